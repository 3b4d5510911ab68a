// The dump driver: turns an object, image, short import record, DBG file or
// "!<arch>" library into a text report through one DumpStream. The parts of
// the report (headers and tables, image directories, section contents)
// live in their own modules and print through Dump_Print and Dump_HexDump;
// the dump options choose which parts are shown.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "BackEnd/Common/Import/COFFRead.h"
#include "Src/Library/PluginAPI.h"

struct DumpStream;
struct X86DisassemblerPanel;

// The options the dumpers read: the eighteen switches of the
// "x86 Disassembler" record, copied at the start of each request.
struct DumpOptions {
    uint8_t headers;
    uint8_t sectionHeaders;
    uint8_t symbols;
    uint8_t code;
    uint8_t data;
    uint8_t debug;
    uint8_t exceptions;
    uint8_t raw;
    uint8_t rawAll;
    uint8_t source;
    uint8_t relocTables;
    uint8_t hex;
    uint8_t comments;
    uint8_t defs;
    uint8_t unmangled;
    uint8_t verbose;
    uint8_t relocOperands;
    uint8_t locals;
};
extern DumpOptions gDumpOptions;

// The command-line defaults of the record (version 2, relocation tables on).
void Dump_DefaultPanel(X86DisassemblerPanel *panel);
// Copies the record's switches into the options the dumpers read.
void Dump_SetOptions(const X86DisassemblerPanel *panel);

// One sub-option of "show": its keyword (alternatives split by '|'), help
// text and the record offsets it sets; "only|none" and "all" set every
// switch. Every entry also takes the "no" prefix, which clears instead.
struct DumpShowKeyword {
    const char *names;
    const char *help;
    uint8_t offsets[3];  // 0 ends the list
    bool allSwitches;
    bool helpCategory;  // listed only in the help category 0x1000
};
extern const DumpShowKeyword kDumpShowKeywords[];
extern const uint32_t kDumpShowKeywordCount;
// Applies one keyword ("code", "nocode", "only" ...) to the record; false
// for a word that is no sub-option (the record is left as it was).
bool Dump_ApplyShowKeyword(X86DisassemblerPanel *panel, const char *keyword);

// What the caller gives for each object to dump.
struct DumpObjectDescription {
    const uint8_t *data;
    uint32_t size;
    uint32_t marker;   // 1234 from the disassemble request; not read
    const void *spec;  // the file spec the file was opened with; none for members
    const char *path;  // diagnostics print it; titles show its last component
    uint32_t time;     // the file's (or member's) modification date
    uint32_t reserved;
    const char *displayName;  // the member name of an archive member, else none
};

// Entry points of a disassemble request.
void Dump_DisassembleObjectData(KXPluginPrivateContext *context, const DumpObjectDescription *description,
                                DumpStream *stream);
void Dump_DisassembleFile(KXPluginPrivateContext *context, const DumpObjectDescription *description,
                          DumpStream *stream);
// The disassemble request's dump of one project file: with data, the
// object dump; without, the archive test on the file at the path decides
// between the library dump and reading the file whole.
void Dump_DisassembleProjectFile(KXPluginPrivateContext *context, const DumpObjectDescription *description,
                                 DumpStream *stream);
// True when the file at the path begins with "!<arch>\n".
bool Dump_IsArchiveFile(const char *path);
// A separate debug file: its header's signature is "DI".
bool Dump_IsDebugFile(const char *path);

void Dump_DumpObject(const DumpObjectDescription *description);

// Output; every dump part writes through these.
void Dump_Print(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Dump_VPrint(const char *format, va_list args);
void Dump_WriteText(const char *text, int32_t length);
void Dump_HexDump(const uint8_t *bytes, uint32_t length, uint32_t address, uint32_t width);
void Dump_Warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Dump_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Dump_ReaderWarning(COFFReader *reader, const char *format, ...);
void Dump_ReaderError(COFFReader *reader, const char *format, ...);
void Dump_ReportError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The state the parts share for the object being dumped.
enum DumpDirectoryMark : uint8_t {
    kDumpedExports = 1,
    kDumpedImports = 2,
    kDumpedDebug = 4,
};
struct DumpState {
    KXPluginPrivateContext *context;
    DumpStream *stream;
    uint32_t written;
    int32_t nextPoll;
    const DumpObjectDescription *object;
    const DumpObjectDescription *archive;
    COFFReader reader;
    uint8_t dumped;  // DumpDirectoryMark bits
    bool relocWarningGiven;
    bool hidden;
    char text[256];  // returned by the flag-name and name builders
};
extern DumpState gDump;

// Leaves the object's dump: after the reader's or a directory's report,
// with the abort banner unless memory ran out.
[[noreturn]] void Dump_AbortObject(bool banner = true);
// Leaves the current section's dump; the section's raw bytes follow.
[[noreturn]] void Dump_AbortSection();

// The last path component of the current object, or its display name.
const char *Dump_ObjectTitle();
