// Source texts of the preprocessor: one record per file or pushed text, the
// list of the compile's files, the loading and release of their texts, the
// hook record that connects the preprocessor to the compiler it serves, and
// the preprocessor's assertion service.
#pragma once

#include <cstdint>

#include "FrontEnd/Common/CPrepLexer.h"
#include "Src/Library/PluginAPI.h"

struct HandleBuffer;
struct LexToken;
struct MacroRecord;
struct MsgContext;
struct NameNode;
struct SourceFile;

// How a file was reached by an #include.
struct SourceInclude {
    SourceFile *includer;   // set only for a file found beside its includer
    NameNode *spelledName;  // the name as the #include or #line wrote it
    const char *guardText;
    std::uint16_t useCount;  // streams reading the file
    std::uint8_t once;
    std::uint8_t isSystem;  // found for #include <...>
    std::uint8_t fromPrecompiledHeader;
};

enum : std::uint8_t {
    kSourceFileKindFile = 0,
    kSourceFileKindLine = 1,  // a #line record
    kSourceFileKindText = 2,  // text pushed as a pseudo-file
    kSourceFileKindDerived = 3,
};

enum : std::uint16_t {
    kSourceTextPlain = 1,
    kSourceTextPrecompiled = 2,  // the contents came from a precompiled header
};

enum : std::uint8_t {
    kSourceFileBrowse = 0x01,
    kSourceFileMain = 0x02,
    kSourceFileHostText = 0x04,       // the text belongs to the host and is given back
    kSourceFileNoText = 0x08,         // no text can be had
    kSourceFileLinesComplete = 0x10,  // the line table covers the whole text
};

struct SourceFile {
    NameNode *name;  // canonical path of a file; the pushed name of a text
    SourceFile *next;
    std::uint8_t kind;
    std::uint8_t encoding;  // 0 until decided
    const char *text;       // null while not loaded
    std::uint32_t length;
    void *lineTable;  // line starts, owned by SourceText
    char *path;       // files: the full path
    std::uint16_t fileId;
    std::uint16_t textKind;
    std::uint32_t modTime;
    std::uint32_t precompiledWord;  // non-zero once loaded as a precompiled header
    SourceInclude *include;
    std::uint8_t flags;
    // Pushed texts and #line records: where they took effect.
    SourceRef parent;
    // #line records: the file the numbering names and the line it gave.
    SourceFile *target;
    std::uint32_t givenLine;
};

// The preprocessor's hooks into the compiler, slot by slot; a null slot
// means the preprocessor does without.
struct Token;
struct Type;

struct PrepCallbacks {
    void *reserved0;
    void *reserved1;
    void (*includeEntered)(const LexToken *directive, SourceFile *file, bool angleBrackets, bool internal);
    // event 0 entered, 1 returned to, 2 renumbered by #line
    void (*fileEvent)(SourceFile *file, NameNode *name, std::int32_t line, std::int32_t depth, bool internal,
                      int event);
    void (*newLine)();
    // A file's text is a precompiled header; loading one (failures end the
    // compile).
    bool (*isPrecompiledHeader)(SourceFile *file, const std::uint8_t *text, std::uint32_t size);
    void (*readPrecompiledHeader)(SourceFile *file, const std::uint8_t *text, std::uint32_t size);
    void *isCompressedHeader;
    void *expandPrecompiledHeader;
    MacroRecord *(*builtinInForce)(MacroRecord *macro);
    const char *(*builtinText)(MacroRecord *macro);
    void (*macroDefined)(SourceFile *file, const LexToken *name, const LexToken *end, MacroRecord *macro);
    void *reserved12;
    std::uint8_t (*pragma)(const LexToken *nameToken);
    bool (*unknownDirective)(const LexToken *name);
    void (*directiveText)(const char *text, std::uint32_t length);
    bool (*keepDirective)(const char *name);
    // The type of a character constant or string literal of `size` bytes
    // (for a string, of one element): its token type code, the built-in
    // type and whether a constant's value is sign-extended from `size`.
    void (*literalType)(std::uint32_t size, bool isString, bool pascal, bool wide, std::int16_t *subCode, Type **type,
                        bool *signExtend);
    void *builtinType;
    // Inline-assembler numbers: returns the end of what it read; when that
    // is the text's terminating NUL it has filled the token.
    const char *(*asmNumber)(Token *out, const char *text);
};

// Once per plug-in lifetime: the scanner's and the lexer's set-up.
void CPreprocessor_Init();
void CPreprocessor_Term();
// The spec, in the plug-in's form, of the innermost source file being read
// (pushed texts passed over); null when none is. The framework's include
// search asks it for the directory of the file that holds an #include.
const void *CPrep_CurrentFileSpec();
void CPreprocessor_OptionsChanged(const std::uint8_t *optionByte);
// Per file.
void CPreprocessor_Setup(KXPluginPrivateContext *context, MsgContext *messages, const PrepCallbacks *callbacks);
void CPreprocessor_Cleanup();
void CPreprocessor_SetCallbacks(const PrepCallbacks *callbacks);
const PrepCallbacks *CPreprocessor_Callbacks();
MsgContext *CPreprocessor_MessageContext();
KXPluginPrivateContext *CPreprocessor_PluginContext();  // the request's, or null between requests

SourceFile *CPreprocessor_GetMainFile();
// The compile's source records, newest first, and the entry of a record
// restored from a precompiled header at the head of that list.
SourceFile *CPreprocessor_FirstFile();
void CPreprocessor_AddFile(SourceFile *file);
// The include search through the host (quoted names search the user paths
// too); null when not found.
SourceFile *CPreprocessor_FindFile(NameNode *spelledName, bool isSystem);
SourceFile *CPreprocessor_FindLineFile(NameNode *name);
SourceFile *CPreprocessor_NewTextFile(NameNode *name, std::uint8_t encoding, const char *text, std::uint32_t length,
                                      const SourceRef *pushedAt);
bool CPreprocessor_LoadFileText(SourceFile *file);
// Offers a file to the precompiled-header hooks: true when it was one and
// has been loaded (its text is then empty); false for a source text.
bool CPreprocessor_LoadPrecompiledInclude(SourceFile *file);
void CPreprocessor_ReleaseFileText(SourceFile *file);
void CPreprocessor_InternalError(int isError, const char *detailFormat, const char *sourcePath,
                                 const char *functionName, int line);
