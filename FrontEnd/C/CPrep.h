// The parser's side of the preprocessor: the per-file compile, the token
// stream and the pragma-line readers, the keyword checks and the pragma
// table.
#pragma once

#include <cstdint>
#include <vector>

#include "FrontEnd/Common/CPrepLexer.h"

#include "FrontEnd/C/CInt64.h"

// A token as the parser reads it. Every record has one size, so the token
// buffer and recorded lists are plain arrays.
struct Token {
    std::int16_t code;         // 0 end, keywords from 256, punctuators, -1 int, -2 float, -3 identifier,
                               // -4 string, -5 wide string, -6 other, -7 end of line
    std::int16_t subCode;      // the type code of a constant, the element type of a string
    CInt64 integer;            // integer constants
    double floating;           // floating constants
    NameNode *name;            // identifiers
    const char *text;          // strings: the element array
    std::uint32_t textLength;  // strings: bytes in bits 0-30, bit 31 the Pascal-string flag
    SourceRef pos;
    std::uint8_t flags1;  // white space before
    std::uint8_t flags2;  // first on its line
};

// A recorded token sequence, replayed by splicing it into the stream.
struct TokenList {
    std::uint32_t count;
    Token *tokens;
};

// The current token's values, published by every read.
extern std::int16_t CurTokenCode;
extern std::uint8_t CurTokenFlags;
extern CInt64 CurTokenInt;
extern double CurTokenFloat;
extern NameNode *CurTokenName;
extern const char *CurTokenText;
extern std::int32_t CurTokenLength;
extern std::uint16_t CurTokenTextFlag;
extern std::int16_t CurTokenSubCode;
// Set while the inline assembler's lexing is on.
extern std::uint8_t AsmMode;
extern std::uint8_t KeepNewlineTokens;
extern std::uint8_t PragmaExpandMacros;

// The token buffer of one file: made at its start, freed at its end.
void CPrep_InitTokenBuffer();
void CPrep_FreeTokenBuffer();

// Reading.
std::int16_t CPrep_GetToken(bool lookUpKeywords);
std::int16_t CPrep_NextToken();
std::int16_t CPrep_LookAheadToken();
std::int16_t CPrep_PeekTokenSkipNewlines();
Token *CPrep_CurrentTokenRecord();
std::int16_t CPrep_RereadCurrentToken(bool lookUpKeywords);

// Positions are record indexes: the buffer moves when it grows.
void CPrep_GetTokenPosition(std::int32_t *index);
std::int32_t CPrep_SetTokenPosition(std::int32_t index);
void CPrep_RestoreTokenPosition(std::int32_t index);
// The token before the current one becomes current again (the line ends
// between them, when a replayed body holds them, passed over).
void CPrep_RestorePreviousToken();
void CPrep_BackUpToken();
void CPrep_ResetTokenBuffer();
// How far the parser has read into the stream: unlike a record index it
// keeps growing when the buffer is reset at the end of a statement, so two
// readings are equal only when nothing was consumed in between.
std::uint64_t CPrep_StreamOffset();
void CPrep_DropLookAheadTokens(std::int32_t count);

// Replay of recorded lists.
void CPrep_InsertTokens(const TokenList *list, std::int32_t *index);
void CPrep_RemoveTokens(const TokenList *list, std::int32_t index);
std::uint32_t CPrep_GrowTokenBuffer(std::uint32_t records);

// Recorders; the hook sees (and may rewrite) each identifier.
using CPrepIdentifierHook = void (*)(Token *token);
void CPrep_CollectTokens(TokenList *list, CPrepIdentifierHook hook);
std::uint32_t CPrep_SkipFunctionBody(CPrepIdentifierHook hook, std::uint32_t count);
void CPrep_CollectDefaultArgTokens(TokenList *list);
Token *CPrep_CollectStatementTokens(TokenList *list, CPrepIdentifierHook hook);
void CPrep_CollectDeclarationTokens(TokenList *list, CPrepIdentifierHook hook);
// The records from index `from` up to `to` (not included), still buffered,
// copied into the global pool.
void CPrep_CopyTokenRange(TokenList *list, std::int32_t from, std::int32_t to);
// Takes the end-of-line records a recorder kept out of the tokens still to
// be read, for parsers that look ahead at records.
void CPrep_DropNewlinesAhead();

// A text read in place of the stream: the buffered tokens are saved and
// the text pushed; popping ends the text and puts the tokens back.
struct TokenStreamSave {
    std::int32_t index;
    std::int32_t end;
    std::int32_t lookAhead;
    std::uint64_t base;
    Token *copy;
};
void CPrep_PushStringSaveTokens(TokenStreamSave *save, const char *name, const char *text, std::uint32_t length,
                                bool internal, SourceFile **sourceOut);
void CPrep_PopStringRestoreTokens(const TokenStreamSave *save);

// Readers of the current #pragma line.
std::int16_t CPrep_PragmaLex();
std::int16_t CPrep_PragmaLexChecked(bool allowEnd);
std::int16_t CPrep_PragmaLexRaw();
std::int16_t CPrep_PragmaLexNoStream(bool lookUpKeywords);
bool CPrep_PragmaNotEndOfLine();
void CPrep_PragmaSkipLine();
// A pragma line's start forgets what an earlier line left expanded; its end
// reports an expanded token no handler read (false then).
void CPrep_PragmaLineBegin();
bool CPrep_PragmaLineEnd();
bool CPrep_PragmaTokensQueued();

// Switches inline-assembler lexing on or off; answers the previous mode.
bool CPrep_SetAsmMode(bool on);

// The chain of files that include the current source file, or null.
const char *CPrep_GetIncludeChainText();

struct CompilerRequestState;
struct KeywordRow;
struct TextHandle;

// The per-file compile: compiles, preprocesses or precompiles the request's
// main file (request 0) or runs the template instance manager's step of the
// target's compilation (requests -16, -17, -20). False when the compile
// failed or was abandoned through the recovery point.
bool CPrep_CompileFile(CompilerRequestState *state);

// Checks of the keywords that depend on the language settings: true when
// the word is a keyword now. In EC++ every C++ keyword warns (240).
bool CPrep_KeywordInlineAsm();  // inline, asm
bool CPrep_KeywordBool();       // bool, true, false
bool CPrep_KeywordWcharT();     // wchar_t
bool CPrep_KeywordCplusplus();  // typename, template, throw, try, the casts ...
// The keyword list that every file starts with.
const KeywordRow *CPrep_KeywordRows(std::uint32_t *count);

struct Type;
// The literal-type hook of the lexer: a character constant's or string
// literal's type code, built-in type and sign extension, by the target's
// type sizes and the language settings.
void CPrep_LiteralType(std::uint32_t size, bool isString, bool pascal, bool wide, std::int16_t *subCode, Type **type,
                       bool *signExtend);

// Hashes the #pragma table into the dispatcher's index; once, on the
// initialise request.
void CPrep_InitPragmaTable();

// A row of the #pragma table; the table ends with a row whose name is null.
struct PragmaRow {
    const char *name;
    std::uint32_t control;                          // option byte in the low 16 bits (0xFFFF: none), flags above
    std::uint8_t (*handler)(const PragmaRow *row);  // null: the generic forms
    CInt64 (*valueOf)(const PragmaRow *row);        // null: the option byte is the value
};
inline constexpr std::uint32_t kPragmaNoOption = 0xFFFF;
inline constexpr std::uint32_t kPragmaReconfigure = 0x80000000;
inline constexpr std::uint32_t kPragmaIgnored = 0x40000000;
inline constexpr std::uint32_t kPragmaListForm = 0x20000000;
inline constexpr std::uint32_t kPragmaNotListed = 0x10000000;
inline constexpr std::uint32_t kPragmaNotWhenPreprocessing = 0x04000000;
extern const PragmaRow *CPrep_PragmaTable;
// The hash index over the table's names: {row, next} chains.
struct PragmaHashNode {
    const PragmaRow *row;
    PragmaHashNode *next;
};
inline constexpr unsigned kPragmaBucketCount = 97;
extern PragmaHashNode *CPrep_PragmaBuckets[kPragmaBucketCount];

// The pragma hook: carries out the pragma whose name the lexer just read;
// the lexer finishes the line afterwards.
std::uint8_t CPrep_DoPragma(const LexToken *nameToken);
void CPrep_PushPragmaOption(std::uint32_t option, std::uint8_t value);
void CPrep_PopPragmaOption(std::uint32_t option);
// The value of an option for __option(NAME); warns (when asked) about
// names it cannot answer for.
CInt64 CPrep_OptionValue(const char *name, bool mayWarn);
// While an option's value is asked for by __option, the next token of the
// argument after the option's name, for options that take a query of their
// own: its code ('(' and ')' as themselves, -3 an identifier, whose text
// `text` then receives; another token its lexer code), 0 past the end. The
// token becomes the lexer position that messages refer to.
std::int16_t CPrep_OptionQueryLex(const char **text);
// Start of every file: empty stacks, the pack stack and targets cleared.
void CPrep_ResetPragmas();

// What the pragmas so far leave for the text after them besides the option
// record itself: the per-option and per-warning save stacks (newest first),
// the warnings whose state they changed (key the message code, value 1 when
// suppressed), the pack stack (innermost first, each level's alignment code
// in `value`) and the template depth (0 when no pragma set it). A saved
// value of kPragmaStartValue stands for the value the compile started
// with, which a compile that takes the state over has of its own.
inline constexpr std::uint16_t kPragmaStartValue = 0x100;
inline constexpr int kPragmaPackDepth = 128;
struct PragmaSavedValue {
    std::int32_t key;
    std::uint16_t value;
    NameNode *label;  // a pack level's name, or null
};
struct PragmaLastingState {
    std::vector<PragmaSavedValue> optionSaves, warningSaves, warnings, pack;
    std::uint32_t templateDepth = 0;
};
void CPrep_GetLastingPragmas(PragmaLastingState *out);
// Takes a state over, in front of what the compile has saved itself.
void CPrep_SetLastingPragmas(const PragmaLastingState &state);
// The first pragma so far whose lasting effect lies outside that state
// and the option record (a section name, a calling convention), or null.
const char *CPrep_UncarriedPragma();
// The name #pragma precompile_target gave, or null.
extern const char *CPrep_PrecompileTarget;
// Raised by #pragma instance_manager_debug; kept over the plug-in's life.
extern std::uint32_t CPrep_InstanceManagerDebugCount;

// A predefined macro as the preprocessor keeps it.
struct MacroRecord;
using CPrepMacroCallback = void (*)(CompilerRequestState *state, MacroRecord *macro, const char *name,
                                    const char *value);
using CPrepLineCallback = void (*)(CompilerRequestState *state, const char *line);

// Enters the predefined macros into the macro table of the file.
void CPrep_DefinePredefinedMacros(CompilerRequestState *state);
// Takes the built-in, predefined and hidden macros out of the macro table,
// leaving what the file's text and the command line defined.
void CPrep_RemoveBuiltinMacros();
// The compiler's predefined macros whose value is a fixed text under the
// options `o`, in the order a file defines them: each name and its text.
struct CompilerOptions;
using CPrepTextMacroCallback = void (*)(const char *name, const char *value, void *arg);
void CPrep_ForEachPredefinedText(const CompilerOptions &o, CPrepTextMacroCallback each, void *arg);
// Calls `callback` with the name and text of each predefined macro a
// compile under the request's options would define, then with each target
// macro's (value null when the back end's text is to be asked for).
void CPrep_ListPredefinedMacros(CompilerRequestState *state, CPrepMacroCallback callback);
// The target's predefined macros, entered after the compiler's own; a
// target macro that its option hides is not in force.
void CPrep_DefineTargetMacros(CompilerRequestState *state);
MacroRecord *CPrep_BuiltinInForce(MacroRecord *macro);
bool CPrep_IsMacroSuppressed(CompilerRequestState *state, MacroRecord *macro);
// The current replacement text of a predefined macro; null when it has none.
const char *CPrep_GetMacroText(CompilerRequestState *state, MacroRecord *macro);
// Calls `callback` with each built-in function declaration line.
void CPrep_ListBuiltinDeclarations(CompilerRequestState *state, CPrepLineCallback callback);

// The settings as each file started, after its prefix texts were pushed;
// null outside a compile.
struct CompilerOptions;
extern CompilerOptions *initialOptions;

// The panel prefix text applies also while precompiling.
extern std::uint8_t prefix_while_precompiling;
