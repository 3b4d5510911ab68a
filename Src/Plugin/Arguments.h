// The argument tokenizer: response files are expanded and every argument is
// cut into a flat stream of tokens that the option parser walks with one
// cursor. Also the growable argument vectors in which the parser rebuilds the
// command line of another tool (always in the native syntax).
#pragma once

#include <cstdint>

struct KXArgVector;

// Token kinds.
constexpr uint16_t TOK_END_OF_LINE = 0;
constexpr uint16_t TOK_END_OF_ARG = 1;
constexpr uint16_t TOK_TEXT = 2;
constexpr uint16_t TOK_OPTION = 3;
constexpr uint16_t TOK_EQUALS = 4;
constexpr uint16_t TOK_COMMA = 5;

// Bit of an `Arg_ToArgv` kind: insert the text as a new first argument.
constexpr uint16_t ARG_INSERT_FIRST = 0x8000;

struct ArgToken {
    uint16_t kind;
    char *text;  // owned; null for the marks and separators
};

// Command-line syntaxes.
constexpr uint8_t SYNTAX_NATIVE = 0;
constexpr uint8_t SYNTAX_VCSTYLE = 1;
constexpr uint8_t SYNTAX_CUSTOM = 2;

struct ArgSyntax {
    const char *optionChars;  // the first one is printed in help and rebuilt options
    char commaChar;
    char equalsChar;
    char separatorChar;  // "colon or equals"
    char responseChar;
    const char *responsePrefix;
    const char *helpSeparator;  // between an option and its parameter in help
};

// Chosen by the tool glue before tokenizing; selects `argSyntax`.
extern uint8_t ArgCompatMode;
extern ArgSyntax argSyntax;

// ---- the token stream -----------------------------------------------------

void Tok_Tokenize(int argc, char **argv);
void Tok_Append(uint16_t kind, const char *text);
void Tok_Free();
void Tok_Rewind();
ArgToken *Tok_Current();
ArgToken *Tok_Advance();
ArgToken *Tok_Take();
ArgToken *Tok_Back();
bool Tok_AtEnd();
void Tok_Cut(ArgToken *token);
const char *Tok_Describe(const ArgToken *token);
char *Tok_CopyText(const ArgToken *token, char *buffer, int size, bool warn);

// True when the last tokenizing ended early at a response file that could
// not be read (reported as an alert, which by itself does not fail a parse).
bool Tok_Failed();

// Number of tokens and the token at an index (null past the end).
int Tok_Count();
// Records the list holds before it grows; kGrowth more are always there.
int Tok_Capacity();
ArgToken *Tok_At(int index);

// ---- argument vectors -------------------------------------------------------

struct ArgList {
    int32_t last;  // slot being filled; slot 0 stays empty for the program name
    int32_t capacity;
    char **argv;  // capacity + 1 entries, null past the used ones
};

void ArgList_Init(ArgList *list);
void ArgList_NewSlot(ArgList *list);
void Arg_ToArgv(ArgList *list, uint16_t kind, const char *text);
void ArgList_Export(const ArgList *list, KXArgVector *out);
void ArgList_Free(ArgList *list);
