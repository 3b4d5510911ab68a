// The parser's side of the preprocessor: the per-file compile, the token
// reader (a stand-in until the token stream is built: only the calls that
// pragma handlers and the diagnostics make), the keyword checks and the
// pragma table.
#pragma once

#include <cstdint>

#include "FrontEnd/Common/CPrepLexer.h"

// Reads the next token into the parser's current token; returns its code
// (0 end of input, -7 end of line).
int16_t CPrep_NextToken();

// The code of the token after the current one, without consuming it.
int16_t CPrep_LookAheadToken();

// True while more tokens follow on the current "#pragma" line.
bool CPrep_PragmaNotEndOfLine();

// Switches inline-assembler lexing on or off; answers the previous mode.
bool CPrep_SetAsmMode(bool on);

// The chain of files that include the current source file, or null.
const char *CPrep_GetIncludeChainText();

// The code of the current token.
extern int16_t CurTokenCode;
// Set while the inline assembler's lexing is on.
extern uint8_t AsmMode;

struct CompilerRequestState;
struct TextHandle;

// The per-file compile: compiles, preprocesses or precompiles the request's
// main file (request 0) or runs the template instance manager's step of the
// target's compilation (requests -16, -17, -20). False when the compile
// failed or was abandoned through the recovery point.
bool CPrep_CompileFile(CompilerRequestState* state);

// Checks of the keywords that depend on the language settings: true when
// the word is a keyword now. In EC++ every C++ keyword warns (240).
bool CPrep_KeywordInlineAsm();   // inline, asm
bool CPrep_KeywordBool();        // bool, true, false
bool CPrep_KeywordWcharT();      // wchar_t
bool CPrep_KeywordCplusplus();   // typename, template, throw, try, the casts ...

// Hashes the #pragma table into the dispatcher's lookup table; once, on the
// initialise request.
void CPrep_BuildPragmaTable();

// A row of the #pragma table; the table ends with a row whose name is null.
struct PragmaRow {
    const char* name;
    std::uint32_t id;        // option id in the low 16 bits (0xFFFF: a handler does the work), flags above
    void (*handler)();
    void (*handler2)();
};
inline constexpr std::uint32_t kPragmaNotListed = 0x10000000;
extern const PragmaRow* CPrep_PragmaTable;

// A predefined macro as the preprocessor keeps it.
struct MacroRecord;
using CPrepMacroCallback = void (*)(CompilerRequestState* state, MacroRecord* macro, const char* name,
                                    const char* value);
using CPrepLineCallback = void (*)(CompilerRequestState* state, const char* line);

// Calls `callback` for each predefined macro, then for each target macro.
// Enters the predefined macros into the macro table of the file.
void CPrep_DefinePredefinedMacros(CompilerRequestState* state);
void CPrep_ListPredefinedMacros(CompilerRequestState* state, CPrepMacroCallback callback);
// The current replacement text of a predefined macro; null when it has none.
const char* CPrep_GetMacroText(CompilerRequestState* state, MacroRecord* macro);
// Calls `callback` with each built-in function declaration line.
void CPrep_ListBuiltinDeclarations(CompilerRequestState* state, CPrepLineCallback callback);

// The settings as each file started, after its prefix texts were pushed;
// null outside a compile.
struct CompilerOptions;
extern CompilerOptions* initialOptions;

// The panel prefix text applies also while precompiling.
extern std::uint8_t prefix_while_precompiling;


