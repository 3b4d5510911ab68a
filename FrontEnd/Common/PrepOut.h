// The preprocessed-output writer: when a file is only preprocessed, the
// per-file compile runs this writer in place of the parser. It pulls the
// preprocessed tokens from the lexer and writes them as source text into an
// output buffer, with line markers that tie the text to the source files and
// lines, the kept #pragma, #define and #undef lines, an #include line for
// each precompiled header read, and inline-assembler blocks read in
// assembler mode.
#pragma once

#include <cstdint>

struct HandleBuffer;
struct NameNode;
struct SourceFile;

// Creates the output and scratch buffers (no memory: CError_Abort) and
// resets the writer for a new file.
void PrepOut_Init();
// Writes the whole input; at the end the output buffer is compacted.
void PrepOut_Run();
// The output buffer while a file is preprocessed, else null. The per-file
// compile detaches or frees it.
HandleBuffer *PrepOut_OutputBuffer();

// Preprocessor hooks, only while preprocessing.
void PrepOut_FileEntered(SourceFile *file, NameNode *name, std::int32_t line, std::int32_t depth, bool noMarker);
void PrepOut_EndLine();
void PrepOut_PrecompiledInclude(SourceFile *file);
bool PrepOut_KeepDirective(const char *name);
void PrepOut_DirectiveLine(const char *text, std::uint32_t length);
