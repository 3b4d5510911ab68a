// Test doubles of the subsystems the per-file compile and the diagnostics
// call that are not built yet (the parser's top level and token stream, the
// object generator). They replace the
// programs' stand-ins in the test binary, so that a test can play the part
// of the parser or the object generator inside a real compile request.
#pragma once

#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"

#include <cstdint>
#include <functional>

struct CompilerRequestState;

struct CompileDoubles {
    // Runs as the parse of the translation unit; null: a parse that finds
    // nothing to report.
    static inline std::function<void(CompilerRequestState *)> parse;
    // Runs as the writing of the object; null: nothing is written.
    static inline std::function<void(CompilerRequestState *)> finish;
    static inline int parses = 0;

    // The parser's token stream: the codes CPrep_NextToken reads in turn (0
    // after the last), else `tokensLeftOnLine` tokens 'x' of a pragma line
    // and then its end; the include chain text.
    static inline const std::int16_t *tokens = nullptr;
    static inline int tokenCount = 0;
    static inline int tokenIndex = 0;
    static inline int tokensLeftOnLine = 0;
    static inline const char *includeChain = nullptr;
    // Set: the token stream is the real one over the lexer (parser tests).
    static inline bool realTokens = false;

    // The predefined macros and built-in declarations the listings find.
    struct Macro {
        const char *name;
        const char *value;  // null: taken through CPrep_GetMacroText
        const char *text;   // the current replacement text
    };
    static inline const Macro *macros = nullptr;
    static inline int macroCount = 0;
    static inline const char *const *builtins = nullptr;
    static inline int builtinCount = 0;

    static void Reset()
    {
        parse = nullptr;
        finish = nullptr;
        parses = 0;
        tokens = nullptr;
        tokenCount = tokenIndex = tokensLeftOnLine = 0;
        includeChain = nullptr;
        realTokens = false;
        macros = nullptr;
        builtins = nullptr;
        macroCount = builtinCount = 0;
    }
};

// Makes a token at `ref` the parser's current token, as reading it would.
inline void CompileDoubles_CurrentTokenAt(const SourceRef &ref)
{
    Token token{};
    token.code = -3;
    token.pos = ref;
    TokenList list{1, &token};
    std::int32_t at;
    CPrep_InsertTokens(&list, &at);
    CPrep_GetToken(true);
}

// A fresh token stream over the lexer with the language's keywords, which
// the parser then reads as it reads a file.
inline void CompileDoubles_UseRealTokens()
{
    CPrep_InitTokenBuffer();
    lexer_reset_lookahead();
    lexer_reset_keywords();
    std::uint32_t count = 0;
    const KeywordRow *rows = CPrep_KeywordRows(&count);
    lexer_add_keywords(rows, count);
    CompileDoubles::realTokens = true;
}
