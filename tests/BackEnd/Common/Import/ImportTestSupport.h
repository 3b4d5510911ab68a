// Shared by the reader and importer tests: a scratch directory with the
// pools and the name table up, the Windows tools that make the real inputs,
// and little-endian builders for hand-made inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "tests/support/FrameworkFixture.h"

namespace importtest {

inline void OutOfMemory()
{
    std::fprintf(stderr, "out of pool memory\n");
    std::abort();
}

class ReaderTest : public ScratchDirTest {
protected:
    ReaderTest() : ScratchDirTest("qzcoffread") {}
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        ASSERT_EQ(Mem_InitPools(OutOfMemory), 0);
        NameTable_Init();
    }
    void TearDown() override
    {
        Mem_FreeAllPools();
        ScratchDirTest::TearDown();
    }
};

// Runs a command in the scratch directory; the tools are installed in CI, so
// a missing one fails the test.
inline void RunTool(const std::string &command)
{
    int status = std::system((command + " >tool.log 2>&1").c_str());
    std::ifstream log("tool.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << command << "\n" << text;
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void Put16(std::string &s, size_t at, uint16_t v)
{
    if (s.size() < at + 2)
        s.resize(at + 2, '\0');
    s[at] = char(v & 0xff);
    s[at + 1] = char(v >> 8);
}

inline void Put32(std::string &s, size_t at, uint32_t v)
{
    Put16(s, at, uint16_t(v));
    Put16(s, at + 2, uint16_t(v >> 16));
}

inline uint32_t Get32(const std::string &s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// A 60-byte archive member header and its data, padded to an even length.
inline std::string Member(const std::string &name, const std::string &data)
{
    char header[61];
    std::snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10u`\n", name.c_str(), "0", "0", "0", "644",
                  unsigned(data.size()));
    std::string member(header, 60);
    member += data;
    if (member.size() & 1)
        member += '\n';
    return member;
}

// A short import record for `machine` naming `symbol` in "x.dll".
inline std::string ShortImport(uint16_t machine, const std::string &symbol)
{
    std::string names = symbol + '\0' + "x.dll" + '\0';
    std::string s(20, '\0');
    Put16(s, 0, 0);
    Put16(s, 2, 0xFFFF);
    Put16(s, 6, machine);
    Put32(s, 12, uint32_t(names.size()));
    Put16(s, 18, 1 << 2);
    return s + names;
}

}  // namespace importtest
