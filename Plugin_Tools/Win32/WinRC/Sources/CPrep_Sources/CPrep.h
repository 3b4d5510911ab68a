// The resource compiler's own preprocessor and lexer: the compile driver, the
// stack of open files, comments, macros, directives and the token stream the
// statement parser pulls from.
#pragma once

#include <cstdint>
#include <string>

// What the preprocessor needs of its surroundings: files, diagnostics and
// progress. The plug-in answers through the framework; tests and the fuzz
// target answer from memory.
struct RCDiagnostic {
    const char *message;     // at most 255 characters
    const char *sourceLine;  // excerpt of the token's line, or null
    const char *file;        // the file's name, or null for a report without place
    int fileId;              // the host's number of the file, -1 without place
    std::int16_t kind;       // 1 warning, 2 error
    std::int32_t number;
    std::uint32_t line;
    std::uint32_t column;  // of the token within the excerpt
    std::uint32_t tokenLength;
    std::uint32_t lineOffset;   // of the excerpt in the file
    std::uint32_t tokenOffset;  // of the token in the file
};

class RCHost {
public:
    virtual ~RCHost() = default;
    // The main file's name, the host's number for it and its text (line
    // ends as CR); false when there is none.
    virtual bool MainFile(std::string *name, int *fileId, std::string *text) = 0;
    // Finds and loads an included file; false when it cannot be found or read.
    // `alreadyIncluded` is set when the file was included before in this compile.
    virtual bool FindFile(const char *name, bool fullSearch, std::string *foundName, int *fileId, std::string *text,
                          bool *alreadyIncluded) = 0;
    // Finds a data file named by a resource statement (full search) and
    // reads its bytes unchanged; false when it is not found. `osError` is 0,
    // or the result of a failing open or read (the file was found then).
    virtual bool ReadDataFile(const char *name, std::string *bytes, std::int16_t *osError)
    {
        std::string found;
        int fileId = -1;
        bool already = false;
        *osError = 0;
        return FindFile(name, true, &found, &fileId, bytes, &already);
    }
    // A line directive names `name` as the current file: the host's number
    // for that name, which later diagnostics name.
    virtual int LineFile(const std::string &name, int currentFileId)
    {
        (void)name;
        return currentFileId;
    }
    // Non-zero asks the compile to stop.
    virtual int Report(const RCDiagnostic &diagnostic) = 0;
    virtual int DisplayLines(std::int32_t lines) = 0;
    // The "WinRC Compiler" panel's prefix file name (may be empty).
    virtual std::string PrefixFileName() = 0;
    // 1 preprocess request, 2 dependency scan, 0 compile.
    virtual std::uint8_t PreprocessMode() = 0;
    virtual bool Precompiling() = 0;
};

// The current token's fields.
struct RCCurrentToken {
    std::int16_t code = 0;
    std::int16_t kind = 0;       // integer kind
    std::uint32_t value = 0;     // integer value
    std::string text;            // string literal bytes (without the NUL), or identifier as written
    bool fromHeader = false;     // read from a file whose name ends in ".h"
    bool lineEndBefore = false;  // an end of line came before this token
};

extern RCCurrentToken gRCToken;

// Runs one compile over the host's main file; true when no error was reported.
bool RCPrep_Compile(RCHost &host);
std::int16_t RCPrep_GetToken();
// Pushes an included file (null: the main file); true when opened or skipped.
bool RCPrep_PushFile(const char *name, bool quoted);
// The host's number for the file being read (not the one a line directive
// names), -1 outside a compile: a quoted include is looked up beside it.
int RCPrep_CurrentDiskFileId();
// Looks a data file up as the resource statements do (full search); true
// when found, with its bytes and the result of reading them.
bool RCPrep_FindDataFile(const char *name, std::string *bytes, std::int16_t *osError);
// Raw-data mode: an end of line reads as ','.
void RCPrep_SetRawData(bool on);
// The text that '*' stands for in the next message.
void RCPrep_SetMessageName(const std::string &name);
const std::string &RCPrep_MessageName();
// The position of the current token for a diagnostic.
void RCPrep_GetMessagePosition(RCDiagnostic *diagnostic, std::string *excerpt, std::string *file);
// Line total of the running compile.
std::uint32_t RCPrep_LineTotal();
// True while the next token starts a new line (a file-name argument ends there).
bool RCPrep_AtLineEnd();
