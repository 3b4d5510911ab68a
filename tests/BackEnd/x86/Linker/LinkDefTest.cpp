// Module-definition statements over text in memory: the settings and
// exports they leave, the errors that fail the link, and the export listing
// read back as the same exports.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/FrontEnd/Common/PoolFixture.h"

#include "BackEnd/x86/Linker/LinkDef.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "tests/Src/Library/FakeFramework.h"

namespace {

// Given to Mem_InitPools as its handler. It ends the process instead of returning, so a test does
// not run on without memory.
void OutOfMemory() { std::abort(); }

// SetUp and TearDown are also called by hand inside tests to get a fresh link, so the two must
// stay an exact pair that can run many times in one test.
class LinkDefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context has to be current before the pools are made, so this comes first; TearDown
        // clears it last, after the pools are gone.
        KXSetCurrentPluginContext(fake_.Context());
        StartSupportForTest(SupportBuild::Linker);
        ASSERT_EQ(Mem_InitPools(OutOfMemory), 0);
        NameTable_Init();
        // Zeroing comes before the values below. Those values are what a failing or absent
        // statement must leave behind, and the table of cases repeats them.
        std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
        std::memset(&gLinkerRequest, 0, sizeof gLinkerRequest);
        std::snprintf(gLinkerRequest.outputDirectory.path, sizeof gLinkerRequest.outputDirectory.path, "/out");
        std::snprintf(gLinkSettings.outputPath, sizeof gLinkSettings.outputPath, "/out/app.exe");
        gLinkSettings.imageBase = 0x400000;
        gLinkSettings.stackReserve = 0x100000;
        Linker_InitModules();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the modules end while the pools they were started on
        // still exist.
        Linker_TermModules();
        Mem_FreeAllPools();
        SupportBuild_Stop();
        KXClearCurrentPluginContext();
    }

    void Read(const std::string &text)
    {
        // The reader gets a pointer into the text, not a string, so the text is kept in the
        // fixture, where it outlives this call.
        text_ = text;
        TokenReader reader;
        TokenReader_OpenText(&reader, "x.def", text_.data(), uint32_t(text_.size()));
        reader.displayName = reader.name;  // as for a file of the project
        LinkDef_ReadDefText(&reader);
        TokenReader_Close(&reader);
    }

    // Flattens the export list in list order so that one string comparison covers names, ordinals,
    // flags and order. For example, bar=_bar@8 with ordinal 4 and no name gives "bar=_bar@8 @4
    // NONAME;". A null export name shows as "-", and ordinal 0 means that none was given.
    static std::string Exports()
    {
        std::string out;
        for (ExportEntry *e = gLinkExports; e; e = e->next) {
            out += std::string(e->exportName ? e->exportName : "-") + "=" + e->internalName;
            if (e->ordinal)
                out += " @" + std::to_string(e->ordinal);
            if (e->noName)
                out += " NONAME";
            if (e->isData)
                out += " DATA";
            if (e->isPrivate)
                out += " PRIVATE";
            out += ";";
        }
        return out;
    }

    FakeFramework fake_;
    std::string text_;
};

// One text and the whole state expected after it. Failing rows fill in every field too, since an
// error must not disturb the other settings.
struct DefCase {
    const char *text;
    bool error;
    const char *exports;  // the export list afterwards
    uint32_t imageBase;
    uint32_t stackReserve, stackCommit;
    uint16_t major, minor;
    uint8_t isDLL;
    const char *outputFile;
};

TEST_F(LinkDefTest, StatementsSetTheLinkAndErrorsKeepThePreviousValue)
{
    // A failing statement can still leave the part read before the error: "STACKSIZE 0x20000 ,
    // 64k" sets the reserve and keeps the old commit, and a bare LIBRARY still makes a DLL.
    // Reading also goes on after an error, so VERSION 4 takes effect after the unknown FOO. A
    // quoted "VERSION" is an export name, while the bare word ends the export list.
    const DefCase cases[] = {
        {"NAME app.exe BASE=0x500000\n", false, "", 0x500000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"NAME app.exe BASE 0x500000\n", true, "", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"NAME app BASE=0x1000z\n", true, "", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"LIBRARY mylib\n", false, "", 0x400000, 0x100000, 0, 0, 0, 1, "mylib.dll"},
        {"LIBRARY\n", true, "", 0x400000, 0x100000, 0, 0, 0, 1, "app.exe"},
        {"STACKSIZE 0x100000,0x2000\n", false, "", 0x400000, 0x100000, 0x2000, 0, 0, 0, "app.exe"},
        {"STACKSIZE 64k\n", true, "", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"STACKSIZE 0x20000 , 64k\n", true, "", 0x400000, 0x20000, 0, 0, 0, 0, "app.exe"},
        {"VERSION 2.5\n", false, "", 0x400000, 0x100000, 0, 2, 5, 0, "app.exe"},
        {"VERSION 3\n", false, "", 0x400000, 0x100000, 0, 3, 0, 0, "app.exe"},
        {"VERSION x\n", true, "", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"DESCRIPTION 'my library'\n", false, "", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"DELAYLOAD x.dll\n", true, "", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"HEAPSIZE 0x1000\n", true, "", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"EXPORTS\nfoo\nbar=_bar@8 @4 NONAME\nbaz @ 7 DATA PRIVATE\n", false,
         "foo=foo;bar=_bar@8 @4 NONAME;baz=baz @7 DATA PRIVATE;", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"EXPORTS foo @3 bar ; comment\n  baz", false, "foo=foo @3;bar=bar;baz=baz;", 0x400000, 0x100000, 0, 0, 0, 0,
         "app.exe"},
        {"EXPORTS\n_ExitProcess@4\n", false, "ExitProcess=_ExitProcess@4;", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"EXPORTS\nfoo\nVERSION 1.0\n", false, "foo=foo;", 0x400000, 0x100000, 0, 1, 0, 0, "app.exe"},
        {"EXPORTS\n\"VERSION\"\n", false, "VERSION=VERSION;", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"EXPORTS\nfoo @x\nbar\n", true, "foo=foo;bar=bar;", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"EXPORTS\nfoo =\n", true, "foo=foo;", 0x400000, 0x100000, 0, 0, 0, 0, "app.exe"},
        {"FOO\nVERSION 4\n", true, "", 0x400000, 0x100000, 0, 4, 0, 0, "app.exe"},
    };
    for (const DefCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The framework has already run SetUp once, so each row tears down first; the last row's
        // SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        Read(c.text);
        // Failing rows are followed by rows that expect no error, so this relies on the restart
        // above to bring linkError back to 0; the fixture does not clear it directly.
        EXPECT_EQ(linkError != 0, c.error);
        EXPECT_EQ(Exports(), c.exports);
        EXPECT_EQ(gLinkSettings.imageBase, c.imageBase);
        EXPECT_EQ(gLinkSettings.stackReserve, c.stackReserve);
        EXPECT_EQ(gLinkSettings.stackCommit, c.stackCommit);
        EXPECT_EQ(gLinkSettings.imageMajor, c.major);
        EXPECT_EQ(gLinkSettings.imageMinor, c.minor);
        EXPECT_EQ(gLinkSettings.isDLL, c.isDLL);
        // Compares the file name alone; the directory part of the path is not checked.
        EXPECT_STREQ(PluginOS_GetFileNamePtr(gLinkSettings.outputPath), c.outputFile);
    }
}

TEST_F(LinkDefTest, ExportAllTakesNoNameAndWarnsOfOtherQualifiers)
{
    Read("EXPORTS * NONAME\n");
    EXPECT_TRUE(gLinkSettings.exportAll);
    EXPECT_TRUE(gLinkSettings.exportAllNoName);
    // The star sets a flag and adds no entry, so the list stays empty.
    EXPECT_EQ(Exports(), "");
    // Starts again so that the no-name flag set by the first text cannot reach the second check.
    TearDown();
    SetUp();
    Read("EXPORTS * DATA\n");
    EXPECT_TRUE(gLinkSettings.exportAll);
    EXPECT_FALSE(gLinkSettings.exportAllNoName);
    EXPECT_EQ(linkError, 0);  // a warning only
}

TEST_F(LinkDefTest, SectionsReplaceOnlyTheMemoryBits)
{
    // Execute plus initialized data. The text asks for read, write and shared, 0x4 + 0x8 + 0x1 =
    // 0xD in the top digit, so execute goes and the content bit 0x40 stays.
    LinkFile_GetOutputSection(".shared")->characteristics = 0x20000040;
    // Keywords are taken in either case, the quoted word after the attributes is accepted, and
    // EXPORTS ends the list of sections.
    Read("SECTIONS\n.shared READ WRITE SHARED\n.code execute read 'x'\nEXPORTS f\n");
    EXPECT_EQ(LinkFile_FindOutputSection(".shared")->characteristics, 0xD0000040u);
    EXPECT_EQ(LinkFile_GetOutputSection(".code")->characteristics & 0xF0000000u, 0x60000000u);
    EXPECT_EQ(Exports(), "f=f;");
    EXPECT_EQ(linkError, 0);
}

TEST_F(LinkDefTest, TheListingReadsBackAsTheSameExports)
{
    Read("EXPORTS\nfoo\nbar=_bar@8 @4 NONAME\nbaz @7 DATA PRIVATE\n");
    // Copied into a string now, because the entries do not outlast the TearDown below.
    std::string before = Exports();
    char *text = nullptr;
    LinkDef_FormatExports(&text);
    // Copied before the listing is freed, then used both for the comparison and as the next input.
    std::string listing = text;
    LinkUtil_FreeString(text);
    // An internal name equal to the export name is left out, and two blanks stand before the
    // flags.
    EXPECT_EQ(listing, "EXPORTS\n\nfoo\nbar = _bar@8 @4  NONAME\nbaz @7  DATA PRIVATE\n");
    TearDown();
    SetUp();
    Read(listing);
    EXPECT_EQ(Exports(), before);
}

}  // namespace
