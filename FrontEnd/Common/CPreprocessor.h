// Source texts of the preprocessor: one record per file or pushed text.
//
// Only the fields that the compiler's core services read are here so far;
// the file list, loading and the line tables join this module with the
// preprocessor.
#pragma once

#include <cstdint>

struct NameNode;
struct SourceFile;

// How a file was reached by an #include.
struct SourceInclude {
    SourceFile* includer;        // set only for a file found beside its includer
    NameNode* spelledName;       // the name as the #include wrote it
    const char* guardText;
    std::uint16_t useCount;
    std::uint8_t once;
    std::uint8_t isSystem;       // found for #include <...>
    std::uint8_t fromPrecompiledHeader;
};

enum : std::uint8_t {
    kSourceFileKindFile = 0,
    kSourceFileKindLine = 1,     // a #line record
    kSourceFileKindText = 2,     // text pushed as a pseudo-file
    kSourceFileKindDerived = 3,
};

enum : std::uint16_t {
    kSourceTextPlain = 1,
    kSourceTextPrecompiled = 2,  // the contents came from a precompiled header
};

struct SourceFile {
    NameNode* name;              // canonical path of a file; the pushed name of a text
    SourceFile* next;
    std::uint8_t kind;
    std::uint8_t encoding;
    const char* text;            // null while not loaded, or for a file without text
    std::uint32_t length;
    void* lineTable;
    char* path;
    std::uint16_t fileId;
    std::uint16_t textKind;
    std::uint32_t modTime;
    std::uint32_t precompiledWord;
    SourceInclude* include;
    std::uint8_t flags;
};

// Sets up the scanner and the preprocessor once, on the compiler's
// initialise request; tears them down on the terminate request.
void CPreprocessor_Init();
void CPreprocessor_Term();
