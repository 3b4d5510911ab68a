// The archive walk of the library importer over the libraries the Windows
// tools make and over broken archives: the size totals and the first
// problem's message.
#include <string>

#include <gtest/gtest.h>

#include "BackEnd/Common/Import/LibImport.h"
#include "BackEnd/Common/Import/ObjImport.h"
#include "tests/BackEnd/Common/Import/ImportTestSupport.h"

namespace {

using namespace importtest;

// Walks archives with LibImport_ScanArchive and compares the totals and failure text it leaves
// behind. ScanFile reads from disk and ScanBytes from memory, and both return the outcome in this
// one record. Real libraries are held against the totals of the object inside them, while broken
// ones are put together from Member and ShortImport. The last two tests exercise the in-memory
// file and the string copying without pools or scratch files.
struct Scan {
    bool ok;
    uint32_t code = 0, udata = 0, idata = 0;
    std::string failure;
};

Scan ScanFile(const std::string &path)
{
    ImportFile file;
    EXPECT_EQ(ImportFile_Open(path.c_str(), &file), 0) << path;
    Scan scan{};
    LibImportFailure failure{};
    // Nonzero means success here, whereas ImportFile_Open returns 0 for it.
    scan.ok = LibImport_ScanArchive(&file, &scan.code, &scan.udata, &scan.idata, &failure) != 0;
    char text[256];
    scan.failure = LibImport_FailureText(failure, text, sizeof text);
    ImportFile_Close(&file);
    return scan;
}

Scan ScanBytes(const std::string &bytes)
{
    ImportFile file;
    ImportFile_OpenData("x.lib", bytes.data(), uint32_t(bytes.size()), &file);
    Scan scan{};
    LibImportFailure failure{};
    scan.ok = LibImport_ScanArchive(&file, &scan.code, &scan.udata, &scan.idata, &failure) != 0;
    char text[256];
    // The text is copied into the result before the local buffer goes out of scope.
    scan.failure = LibImport_FailureText(failure, text, sizeof text);
    ImportFile_Close(&file);
    return scan;
}

class LibImportTest : public ReaderTest {};

TEST_F(LibImportTest, WalksTheLibrariesOfTheWindowsTools)
{
    WriteFile("a.c", "int d = 1; int b[100]; int f(void) { return d + b[0]; }\n");
    RunTool("clang --target=i686-pc-windows-msvc -c a.c -o a.obj");
    RunTool("llvm-lib /out:a.lib a.obj");
    RunTool("llvm-ar rcs gnu.a a.obj");
    WriteFile("foo.def", "LIBRARY foo.dll\nEXPORTS\nbar\nbaz@4\n");
    RunTool("llvm-dlltool -m i386 -d foo.def -l foo.lib");

    // The object's own totals, as the object importer counts them.
    std::string object = ReadFile("a.obj");
    uint32_t code = 0, udata = 0, idata = 0;
    ASSERT_EQ(ObjImport_CheckObject(reinterpret_cast<const uint8_t *>(object.data()), uint32_t(object.size()), &code,
                                    &udata, &idata),
              1);
    // Without this, the code comparison below would also hold if both sides had counted nothing.
    EXPECT_GT(code, 0u);

    for (const char *library : {"a.lib", "gnu.a"}) {
        SCOPED_TRACE(library);
        Scan scan = ScanFile(library);
        EXPECT_TRUE(scan.ok) << scan.failure;
        EXPECT_EQ(scan.code, code);
        EXPECT_EQ(scan.udata, udata);
        EXPECT_EQ(scan.idata, idata);
    }

    // Import libraries: short import members add nothing; MinGW's has only
    // the first linker member and a GNU long-name table.
    Scan imports = ScanFile("foo.lib");
    EXPECT_TRUE(imports.ok) << imports.failure;
    const char *mingw = "/usr/i686-w64-mingw32/lib/libkernel32.a";
    ASSERT_EQ(access(mingw, R_OK), 0) << mingw << " is installed with MinGW-w64";
    Scan kernel32 = ScanFile(mingw);
    EXPECT_TRUE(kernel32.ok) << kernel32.failure;
}

TEST_F(LibImportTest, AMemberForAnotherMachineStopsTheWalk)
{
    WriteFile("a.c", "int f(void) { return 1; }\n");
    RunTool("clang --target=x86_64-pc-windows-msvc -c a.c -o a64.obj");
    RunTool("llvm-lib /out:a64.lib a64.obj");
    Scan scan = ScanFile("a64.lib");
    EXPECT_FALSE(scan.ok);
    // The member number counts from zero and leaves out the index members that come first.
    EXPECT_EQ(scan.failure, "Target machine not ix86 or unknown (member 0)");
}

TEST_F(LibImportTest, BrokenArchivesGiveTheirMessage)
{
    const std::string magic = "!<arch>\n";
    const std::string index = Member("/", std::string(4, '\0'));
    std::string object(20, '\0');
    Put16(object, 0, 0x14c);
    Put16(object, 2, 2);  // two section headers announced, one present
    std::string section(40, '\0');
    // This header fills bytes 20 to 59 of the member and can be read. The second would start at
    // 60, where the member ends, so the message names section 1, counted from zero.
    Put32(section, 16, 12);
    Put32(section, 36, 0x60000020);
    std::string hugeIndex(4, '\0');
    // At 4 bytes an offset, 0x40000001 entries need 0x100000004 bytes, which wraps to 4 in 32
    // bits. A size check on the wrapped product would let this count through.
    Put32(hugeIndex, 0, 0x40000001);

    struct Case {
        const char *name;
        std::string bytes;
        bool ok;
        const char *failure;
    } cases[] = {
        {"signature only", magic, true, ""},
        {"line ends converted", "!<arch>\r\n" + index, false,
         "Corrupted archive detected (transferred in ASCII mode?)"},
        {"bad magic", "!<arch>x" + index, false, "Bad magic signature (expected '!<arch>\\n')"},
        {"too short for the magic", "!<ar", false, "Bad magic signature (expected '!<arch>\\n')"},
        {"no member index", magic + Member("a.obj/", object), false, "Could not find member index"},
        {"index of one short import member", magic + index + Member("a.obj/", ShortImport(0x14c, "f")), true, ""},
        {"short import for x64", magic + index + Member("a.obj/", ShortImport(0x8664, "f")), false,
         "Target machine not ix86 or unknown (member 0)"},
        {"section headers past the member", magic + index + Member("a.obj/", object + section), false,
         "Could not read section header (member 0, section 1)"},
        {"member header cut short", magic + index + Member("a.obj/", object + section).substr(0, 30), false,
         "Could not read member header"},
        {"second index larger than the file", magic + index + Member("/", hugeIndex), false,
         "Could not read member address table"},
        {"second index pointing past the end", magic + index + Member("/", std::string("\1\0\0\0\xff\xff\0\0", 8)),
         false, "Could not read object header (member 0)"},
    };
    // In the case of the cut header, substr applies only to the last member, so the walk gets past
    // the magic and the index and meets 30 of 60 header bytes. The last case announces one member
    // at the little-endian offset 0xffff, far beyond the data.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scan scan = ScanBytes(c.bytes);
        EXPECT_EQ(scan.ok, c.ok);
        EXPECT_EQ(scan.failure, c.failure);
    }
}

TEST(ImportFileTest, ReadingPastTheEndOfMemoryFailsWithoutCopying)
{
    const char data[] = "abcdef";
    ImportFile file;
    // The length 6 leaves out the literal's terminator, so reading 3 bytes from position 4 goes
    // past the end although the array has a seventh byte.
    ImportFile_OpenData("x", data, 6, &file);
    char out[8] = "zzzzzzz";
    ASSERT_EQ(ImportFile_Seek(&file, 4), 0);
    EXPECT_NE(ImportFile_Read(&file, 3, out), 0);
    EXPECT_STREQ(out, "zzzzzzz");
    // The refused read left the position at 4, so the last two bytes can still be read.
    EXPECT_EQ(ImportFile_Read(&file, 2, out), 0);
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_EQ(ImportFile_Tell(&file), 6u);
    ImportFile_Close(&file);
}

TEST(ObjImportCopyStringTest, CopiesWithinTheCapacity)
{
    char buffer[8];
    // The capacity includes the terminator: 1 leaves room for no character and 8 for seven.
    EXPECT_STREQ(ObjImport_CopyString("abc", buffer, 1), "");
    EXPECT_STREQ(ObjImport_CopyString("abcdefghij", buffer, 8), "abcdefg");
    EXPECT_STREQ(ObjImport_CopyStripUnderscore("_f", buffer, 8, true), "f");
    EXPECT_STREQ(ObjImport_CopyStripUnderscore("_f", buffer, 8, false), "_f");
    // A null buffer with capacity 0 still yields a string, cut to 4095 characters. The temporary
    // source lives until the end of the full expression, so the result is measured in time.
    EXPECT_EQ(std::string(ObjImport_CopyString(std::string(5000, 'x').c_str(), nullptr, 0)).size(), 4095u);
}

}  // namespace
