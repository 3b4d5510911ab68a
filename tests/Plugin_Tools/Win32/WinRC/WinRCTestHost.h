// A resource compile run from memory: the main text and included files are
// strings, diagnostics are collected, the .res image comes back as bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Src/MacEmul/Memory.h"

// A diagnostic copied into owned strings, as the compiler's record holds only pointers. A line of
// 0 with an empty file name means that it had no position in a file.
struct RCTestDiagnostic {
    std::int32_t number;
    std::int16_t kind;
    std::string message;
    std::uint32_t line;
    std::string file;
};

// Tests fill the public members before the compile and read the diagnostics after it. Nothing is
// reset between compiles, so a host used twice collects the reports of both.
class MemoryRCHost : public RCHost {
public:
    std::string mainText;
    std::map<std::string, std::string> files;
    std::vector<RCTestDiagnostic> diagnostics;
    std::string prefix;
    std::uint8_t preprocessMode = 0;
    int stopAfterReports = -1;  // >= 0: ask to stop at that many reports

    bool MainFile(std::string *name, int *fileId, std::string *text) override
    {
        *name = "main.rc";
        *fileId = 0;
        *text = Crs(mainText);
        return true;
    }
    // Looks the name up exactly as written and ignores the flag passed after it, so both include
    // forms find the same entry. Every included file gets id 1, the main file has 0. A repeated
    // include is never called already seen, so its text is handed over again.
    bool FindFile(const char *name, bool, std::string *found, int *fileId, std::string *text, bool *already) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return false;
        *found = name;
        *fileId = 1;
        *text = Crs(it->second);
        *already = false;
        return true;
    }
    // Data files named by resource statements, read as bytes.
    std::map<std::string, std::string> dataFiles;
    // Names missing from the map go to the base class, which decides the answer and the error
    // code.
    bool ReadDataFile(const char *name, std::string *bytes, std::int16_t *osError) override
    {
        auto it = dataFiles.find(name);
        if (it == dataFiles.end())
            return RCHost::ReadDataFile(name, bytes, osError);
        *bytes = it->second;
        *osError = 0;
        return true;
    }
    int Report(const RCDiagnostic &d) override
    {
        // The line is kept only together with a file name.
        diagnostics.push_back(
            {d.number, d.kind, d.message ? d.message : "", d.file ? d.line : 0, d.file ? d.file : ""});
        // The report just added counts: with a limit of 2, the second report is the first to
        // return 1. The default of -1 never stops the compile.
        return stopAfterReports >= 0 && int(diagnostics.size()) >= stopAfterReports;
    }
    int DisplayLines(std::int32_t) override { return 0; }
    std::string PrefixFileName() override { return prefix; }
    std::uint8_t PreprocessMode() override { return preprocessMode; }
    bool Precompiling() override { return false; }

    // The framework hands texts over with CR line ends.
    static std::string Crs(std::string text)
    {
        // Replaces character by character, so the length stays the same and a CR LF pair would
        // turn into two returns.
        for (char &c : text)
            if (c == '\n')
                c = '\r';
        return text;
    }

    std::vector<std::int32_t> Numbers() const
    {
        std::vector<std::int32_t> n;
        for (const auto &d : diagnostics)
            n.push_back(d.number);
        return n;
    }
};

// ok is the compiler's own answer, and hadOutput says whether a handle came back. They are kept
// apart so that a test can also see output from a failed compile.
struct RCTestResult {
    bool ok = false;
    bool hadOutput = false;
    std::vector<std::uint8_t> bytes;
};

inline RCTestResult CompileScript(MemoryRCHost &host)
{
    RCTestResult r;
    Handle out = nullptr;
    r.ok = WinRC_CompileToHandle(host, &out);
    if (out) {
        r.hadOutput = true;
        // A Handle points to a pointer to the block, hence the extra dereference. The bytes are
        // copied before the handle is disposed of.
        auto *p = reinterpret_cast<const std::uint8_t *>(*out);
        r.bytes.assign(p, p + GetHandleSize(out));
        DisposeHandle(out);
    }
    return r;
}

// Pass a host to preset included files or to read the diagnostics afterwards; its main text is
// overwritten. Without one, a temporary host serves.
inline RCTestResult CompileText(const std::string &text, MemoryRCHost *hostOut = nullptr)
{
    MemoryRCHost local;
    MemoryRCHost &host = hostOut ? *hostOut : local;
    host.mainText = text;
    return CompileScript(host);
}

// One parsed .res entry.
struct ResTestEntry {
    std::string type;  // "#n" for an ordinal
    std::string name;
    std::uint16_t memoryFlags = 0;
    std::uint16_t language = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    std::vector<std::uint8_t> data;
};

// Walks the image entry by entry. Each begins with data size and header size, followed by type,
// name and 16 bytes of fixed fields; the data comes after the header. The leading empty entry is
// returned like the others.
inline std::vector<ResTestEntry> ParseRes(const std::vector<std::uint8_t> &b)
{
    auto u16 = [&](std::size_t p) { return std::uint16_t(b[p] | (b[p + 1] << 8)); };
    auto u32 = [&](std::size_t p) { return std::uint32_t(u16(p)) | (std::uint32_t(u16(p + 2)) << 16); };
    std::vector<ResTestEntry> out;
    std::size_t p = 0;
    while (p + 32 <= b.size()) {
        std::uint32_t ds = u32(p), hs = u32(p + 4);
        // A header below the smallest possible size, or an entry running past the end, stops the
        // walk. The entries read so far are still returned, so tests should check the count.
        if (hs < 32 || p + hs + ds > b.size())
            break;
        std::size_t q = p + 8;
        auto field = [&](std::string &s) {
            // A first word of 0xFFFF marks an ordinal in the next word, so FFFF 000A reads as
            // "#10". Otherwise the field is text ending in a zero word, of which the low bytes are
            // kept.
            if (u16(q) == 0xFFFF) {
                s = "#" + std::to_string(u16(q + 2));
                q += 4;
                return;
            }
            while (u16(q)) {
                s += char(u16(q));
                q += 2;
            }
            q += 2;
        };
        ResTestEntry e;
        field(e.type);
        field(e.name);
        // Type and name vary in length and may be padded, so the fixed fields are found by
        // counting back from the header's end. The first four of these bytes are the data version,
        // which is not kept.
        std::size_t t = p + hs - 16;
        e.memoryFlags = u16(t + 4);
        e.language = u16(t + 6);
        e.version = u32(t + 8);
        e.characteristics = u32(t + 12);
        e.data.assign(b.begin() + long(p + hs), b.begin() + long(p + hs + ds));
        out.push_back(e);
        // Entries start on multiples of four: one at 32 with a 32-byte header and 2 data bytes
        // ends at 66, and the next starts at 68.
        p = (p + hs + ds + 3) & ~std::size_t(3);
    }
    return out;
}
