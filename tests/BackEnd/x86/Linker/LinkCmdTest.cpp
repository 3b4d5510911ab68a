// Keyword commands over text in memory: what they do to the settings and
// which requests they record; and the token reader under them.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/FrontEnd/Common/PoolFixture.h"

#include "BackEnd/x86/Linker/LinkAll.h"
#include "BackEnd/x86/Linker/LinkCmd.h"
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

// The object directives' table comes with object loading; the command
// table read in directive mode stands for it here.
void DirectiveKey(TokenReader *reader, int32_t index)
{
    // The index is the keyword's place in the table given to LinkCmd_ParseCommands. 26 has to stay
    // the export keyword's; if the table shifts, exports would go to the standard handler, not
    // marked as directives.
    if (index == 26)
        LinkCmd_ParseExport(reader, true);
    else
        standard_handle_key(reader, index);
}

// Handed to the pools for a failed allocation; it ends the process there, so no test goes on
// without its memory.
void OutOfMemory() { std::abort(); }

// Runs the real command parser on global linker state. That state is rebuilt before every test, so
// a test may change settings and lists without putting them back.
class LinkCmdTest : public ::testing::Test {
protected:
    // The order matters: the plug-in context must be current before the pools are made, and the
    // pools must exist before the tables and modules that are set up after them.
    void SetUp() override
    {
        // The pools get their memory through the current plug-in context.
        KXSetCurrentPluginContext(fake_.Context());
        StartSupportForTest(SupportBuild::Linker);
        ASSERT_EQ(Mem_InitPools(OutOfMemory), 0);
        NameTable_Init();
        // Cleared as a whole first, so that the fields set below are the only ones that are not
        // zero when the modules start.
        std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
        std::memset(&gLinkerRequest, 0, sizeof gLinkerRequest);
        std::snprintf(gLinkerRequest.outputDirectory.path, sizeof gLinkerRequest.outputDirectory.path, "/out");
        // The tests rely on this path: the debug file's name is built from it, and /OUT:app.exe
        // counts as the current name.
        std::snprintf(gLinkSettings.outputPath, sizeof gLinkSettings.outputPath, "/out/app.exe");
        gLinkSettings.useDefaultLibs = 1;
        gLinkSettings.fileAlign = gLinkSettings.sectionAlign = 4096;
        Linker_InitModules();
        LinkCmd_Init();
    }
    // Goes back through SetUp from the end: the modules first, then the pools, then the support
    // code, and the context last, since the pools get their memory through it.
    void TearDown() override
    {
        Linker_TermModules();
        Mem_FreeAllPools();
        SupportBuild_Stop();
        KXClearCurrentPluginContext();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the context taken from
    // it stays valid for the whole test.
    FakeFramework fake_;

    void Parse(const std::string &text, bool directive = false)
    {
        text_ = text;
        TokenReader reader;
        TokenReader_OpenText(&reader, "x.cmd", text_.data(), uint32_t(text_.size()));
        // The directive flag has two effects: it picks the handler for the keywords and it is
        // passed on to the parser, which then ends an entry's qualifiers at the next keyword.
        LinkCmd_ParseCommands(&reader, LinkCmd_CommandKeywords, directive ? DirectiveKey : standard_handle_key,
                              directive);
        TokenReader_Close(&reader);
    }

    // The export as "name internal @ordinal flags".
    static std::vector<std::string> Exports()
    {
        // "-" stands for an entry without an export name, and @0 for one without an ordinal. The
        // flags are added in a fixed order, whatever their order in the record. Entries pile up
        // over several Parse calls until the tables are set up again.
        std::vector<std::string> out;
        for (ExportEntry *e = gLinkExports; e; e = e->next) {
            std::string s = std::string(e->exportName ? e->exportName : "-") + " " + e->internalName + " @" +
                            std::to_string(e->ordinal);
            if (e->noName)
                s += " NONAME";
            if (e->isData)
                s += " DATA";
            if (e->isPrivate)
                s += " PRIVATE";
            if (e->fromDirective)
                s += " directive";
            out.push_back(s);
        }
        return out;
    }

    std::string text_;
};

TEST_F(LinkCmdTest, SubsystemWithColonOrBlankAndAnyCase)
{
    struct Case {
        const char *text;
        uint8_t subsystem;
    } cases[] = {
        {"/SUBSYSTEM:console\n", 3}, {"/subsystem CONSOLE\n", 3}, {"/SUBSYSTEM:windows", 2},
        {"/SUBSYSTEM UNKNOWN\n", 0}, {"/SUBSYSTEM:posix\n", 7},   {"/SUBSYSTEM:wince\n", 9},
        {"/SUBSYSTEM auto\n", 42},  // error 105: left alone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // 42 is none of the subsystem values expected from a valid name, so finding it afterwards
        // proves that the command changed nothing.
        gLinkSettings.subsystem = 42;
        Parse(c.text);
        EXPECT_EQ(gLinkSettings.subsystem, c.subsystem);
    }
}

TEST_F(LinkCmdTest, AlignmentsAreRoundedToPowersOfTwo)
{
    // Values are rounded up: 0x3000 gives 0x4000, and 0 gives 1. A leading 0 means octal, so
    // 010000 is 4096; read as decimal it would round to 16384.
    struct Case {
        const char *text;
        uint32_t file, section;
    } cases[] = {
        {"/FILE_ALIGNMENT 0x200\n", 512, 4096},
        {"/FILE_ALIGNMENT:0\n", 1, 4096},
        // Not a power of two: warning 107, and rounded like the panel value.
        {"/FILE_ALIGNMENT 3000\n", 4096, 4096},
        {"/SECTION_ALIGNMENT 010000\n", 4096, 4096},
        {"/SECTION_ALIGNMENT 0x3000\n", 4096, 0x4000},
        {"/FILE_ALIGNMENT -512\n", 4096, 4096},  // no sign: error 96
        {"/FILE_ALIGNMENT 0x\n", 4096, 4096},    // the whole token must be a number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case names one alignment and checks both, so both start from a known value and a
        // command that touched the wrong one would show.
        gLinkSettings.fileAlign = gLinkSettings.sectionAlign = 4096;
        Parse(c.text);
        EXPECT_EQ(gLinkSettings.fileAlign, c.file);
        EXPECT_EQ(gLinkSettings.sectionAlign, c.section);
    }
}

TEST_F(LinkCmdTest, ExportEntriesAndTheirQualifiers)
{
    // Without '=', a command leaves the export name unset, while a directive fills it in: _v
    // becomes v, but _f@4 and NAME stay whole. The quotes keep @4 part of the name instead of an
    // ordinal.
    struct Case {
        const char *text;
        bool directive;
        std::vector<std::string> exports;
    } cases[] = {
        {"/EXPORT foo=_foo@4 @7 NONAME DATA\n", false, {"foo _foo@4 @7 NONAME DATA"}},
        {"/EXPORT:_f\n", false, {"- _f @0"}},
        {"/EXPORT:\"_f@4\"\n", false, {"- _f@4 @0"}},
        {"/EXPORT _v,DATA\n", false, {"- _v @0 DATA"}},
        {"/EXPORT _v,@3,NONAME,PRIVATE\n", false, {"- _v @3 NONAME PRIVATE"}},
        {"/EXPORT _v DATA PRIVATE # a comment\n", false, {"- _v @0 DATA PRIVATE"}},
        // Qualifiers out of order, or an ordinal of 0: nothing is exported.
        {"/EXPORT _v DATA @3\n", false, {}},
        {"/EXPORT _v @0\n", false, {}},
        // Directives: the qualifiers end at the next keyword.
        {"-export:NAME,data ", true, {"NAME NAME @0 DATA directive"}},
        {"/EXPORT:\"_f@4\" /EXPORT:_v,DATA", true, {"_f@4 _f@4 @0 directive", "v _v @0 DATA directive"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Empties the export list; otherwise the entries of earlier cases would show up in this
        // one.
        LinkSYM_InitTables();
        Parse(c.text, c.directive);
        EXPECT_EQ(Exports(), c.exports);
    }
}

TEST_F(LinkCmdTest, ExportAllAndDirectivesWithoutPragmaExports)
{
    // The asterisk sets a flag and adds no entry, so the list stays empty even with a qualifier
    // behind it.
    Parse("/EXPORT * DATA\n");
    EXPECT_TRUE(gLinkSettings.exportAll);
    EXPECT_TRUE(Exports().empty());

    // With this set, an export from a directive is read but not recorded.
    gLinkSettings.noPragmaExports = 1;
    Parse("-export:_f", true);
    EXPECT_TRUE(Exports().empty());
}

TEST_F(LinkCmdTest, DefaultLibrariesAndTheirExclusion)
{
    // Names are kept without .lib and compared without regard to case, so A.LIB is the same
    // library as a.lib and is not added again.
    Parse("/DEFAULTLIB a.lib,b\n/DEFAULTLIB:A.LIB\n");
    std::vector<std::string> names;
    for (DefaultLibEntry *d = gLinkDefaultLibs; d; d = d->next)
        names.push_back(d->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

    Parse("/NODEFAULTLIB b.lib\n");
    // Excluding a library by name leaves an entry that can be found, with its directive mark off.
    ASSERT_NE(LinkFile_FindDefaultLibrary("b"), nullptr);
    EXPECT_FALSE(LinkFile_FindDefaultLibrary("b")->directive);

    // Without a name the command drops the whole list and turns default libraries off, so the
    // /DEFAULTLIB that follows adds nothing.
    Parse("/NODEFAULTLIB\n");
    EXPECT_EQ(gLinkDefaultLibs, nullptr);
    EXPECT_FALSE(gLinkSettings.useDefaultLibs);
    Parse("/DEFAULTLIB c.lib\n");
    EXPECT_EQ(gLinkDefaultLibs, nullptr);
}

TEST_F(LinkCmdTest, LinkOrderContinuesOnIndentedLinesOnly)
{
    // Commas, blanks and parentheses all separate symbols. The line with _c is indented and
    // continues the list; _f starts in the first column, so it is not taken as a symbol. A second
    // /LINKORDER adds to the list.
    Parse("/LINKORDER _a, _b\n\t_c (_d)\n/LINKORDER _e\n_f\n");
    std::vector<std::string> order;
    for (LinkOrderEntry *e = gLinkOrder; e; e = e->next)
        order.push_back(e->symbol);
    EXPECT_EQ(order, (std::vector<std::string>{"_a", "_b", "_c", "_d", "_e"}));
}

TEST_F(LinkCmdTest, FlagsMergesSectionsIncludesAndDebugFile)
{
    // Several commands may share a line, and the lists keep the order in which the commands come.
    Parse("/DLL\n/WDM_DRIVER /UNIPROCESSOR\n/MERGE .rdata=.text\n/SECTION_CHARACTERISTICS .data 0xC0000040\n"
          "/INCLUDE _a,_b\n/ENTRY _start\n/DEBUG_TO_FILE\n/CODE_FOLDING_ANY\n/MEMORY_CACHE 0x800000\n"
          "/MAX_ERROR_COUNT 7 /SHOW_MESSAGE_NUMBER\n");
    EXPECT_TRUE(gLinkSettings.isDLL);
    EXPECT_EQ(gLinkSettings.dllCharacteristics, 0x2000u);
    // An exact comparison: /DLL is recorded in isDLL alone and adds no bit of its own here.
    EXPECT_EQ(gLinkSettings.characteristics, 0x4000u);
    ASSERT_NE(gLinkMerges, nullptr);
    EXPECT_STREQ(gLinkMerges->from, ".rdata");
    EXPECT_STREQ(gLinkMerges->to, ".text");
    ASSERT_NE(gLinkSectionFlags, nullptr);
    EXPECT_STREQ(gLinkSectionFlags->section, ".data");
    EXPECT_EQ(gLinkSectionFlags->flags, 0xC0000040u);
    std::vector<std::string> refs;
    for (LinkReference *r = gLinkReferences; r; r = r->next)
        refs.push_back(r->name);
    // /ENTRY also records its symbol as a reference, after the two from /INCLUDE.
    EXPECT_EQ(refs, (std::vector<std::string>{"_a", "_b", "_start"}));
    EXPECT_STREQ(gLinkSettings.entryName, "_start");
    // The extension of the output path is replaced: /out/app.exe gives /out/app.dbg. The one
    // command also turns on the three debug settings checked next.
    EXPECT_STREQ(gLinkSettings.debugPath, "/out/app.dbg");
    EXPECT_TRUE(gLinkSettings.writeCodeView && gLinkSettings.debugToFile && gLinkSettings.debugMisc);
    EXPECT_TRUE(gLinkSettings.foldCode && gLinkSettings.foldAny);
    EXPECT_EQ(gLinkSettings.dataCacheSize, 0x800000u);
    EXPECT_EQ(gLinkCmdMessageOptions.errorLimit, 7u);
    EXPECT_TRUE(gLinkCmdMessageOptions.showNumbers);
}

TEST_F(LinkCmdTest, UnknownKeywordsSkipTheirLineAndParsingGoesOn)
{
    // An unknown word discards the rest of its line, so neither /DLL takes effect. The skipping
    // stops at the line end, and linkError stays 0 because such a line does not fail the link.
    Parse("/FOO /DLL\nnot a command /DLL\n/CHECKSUM\n/CALCULATE_CHECKSUM\n");
    EXPECT_FALSE(gLinkSettings.isDLL);
    EXPECT_TRUE(gLinkSettings.checksum);
    EXPECT_EQ(linkError, 0);
}

// ---- the token reader --------------------------------------------------

class TokenReaderTest : public LinkCmdTest {
protected:
    TokenReader reader_;
    // Hides the member of the same name in the base class: Open uses this one, Parse the other.
    std::string text_;
    void Open(const std::string &text)
    {
        // The reader works on this buffer after Open has returned, when a string built for the
        // call is already gone, so the text has to be kept in the fixture.
        text_ = text;
        TokenReader_OpenText(&reader_, "t", text_.data(), uint32_t(text_.size()));
    }
};

TEST_F(TokenReaderTest, LineEndsOfEveryKindCountAlike)
{
    // Two line ends take the count from 1 to 3. A reader that counted \r and \n apart would reach
    // 5 on the first text.
    for (const char *text : {"a\r\nb\r\nc", "a\nb\nc", "a\rb\rc"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        Open(text);
        while (TokenReader_Next(&reader_)) {}
        EXPECT_EQ(reader_.line, 3u);
    }
}

TEST_F(TokenReaderTest, TokenClassesQuotesAndTerminators)
{
    Open("a b");
    EXPECT_STREQ(TokenReader_ReadToken(&reader_, kTokenNonBlank, nullptr, nullptr), "a");
    Open("\"a b\" c");
    EXPECT_STREQ(TokenReader_ReadToken(&reader_, kTokenNonBlank, nullptr, nullptr), "a b");
    EXPECT_TRUE(reader_.quoted);
    Open("\"a b\nc\"");
    const char *open = TokenReader_ReadToken(&reader_, kTokenNonBlank, nullptr, nullptr);
    // There are three outcomes: null when there is no token, reader_.token for a good one, and
    // some other pointer for a bad one such as this quote left open at the line end. Testing for
    // null alone would accept the bad one.
    EXPECT_NE(open, nullptr);
    EXPECT_NE(open, reader_.token);
    Open("x=1");
    EXPECT_STREQ(TokenReader_ReadToken(&reader_, kTokenNonBlank, nullptr, ",="), "x");
    // A terminator ends the token but is not consumed, so reading again gives an empty token with
    // '=' still waiting. The caller has to take it before going on.
    EXPECT_STREQ(TokenReader_ReadToken(&reader_, kTokenNonBlank, nullptr, ",="), "");
    EXPECT_EQ(TokenReader_Peek(&reader_), '=');
    Open("abc");
    EXPECT_EQ(TokenReader_ReadToken(&reader_, kTokenDigits, nullptr, nullptr), nullptr);
    Open("");
    EXPECT_EQ(TokenReader_ReadToken(&reader_, kTokenNonBlank, nullptr, nullptr), nullptr);
}

TEST_F(TokenReaderTest, TheLongestTokenHas4094Characters)
{
    Open(std::string(4094, 'a'));
    const char *whole = TokenReader_ReadToken(&reader_, kTokenLetters, nullptr, nullptr);
    EXPECT_EQ(whole, reader_.token);
    EXPECT_EQ(std::strlen(whole), 4094u);
    Open(std::string(4095, 'a'));
    const char *cut = TokenReader_ReadToken(&reader_, kTokenLetters, nullptr, nullptr);
    // With one letter too many the result no longer points at reader_.token, though the buffer
    // holds all 4095 letters. The pointer has to be compared; the text does not show the error.
    EXPECT_NE(cut, reader_.token);
    EXPECT_EQ(std::strlen(reader_.token), 4095u);
}

TEST_F(TokenReaderTest, SkippingBlankAndCommentLines)
{
    // With "\n" given as skippable, the call runs over line ends and whole comment lines up to the
    // word. With null, below, it passes the comment but stops at the end of that line.
    Open("  \n; comment\n\t\n;x\n  word");
    TokenReader_SkipSpace(&reader_, "\n", ";");
    EXPECT_STREQ(TokenReader_ReadToken(&reader_, kTokenLetters, nullptr, nullptr), "word");
    Open("  ; comment\nnext");
    TokenReader_SkipSpace(&reader_, nullptr, ";");
    EXPECT_TRUE(TokenReader_AtLineEnd(&reader_));
}

// ---- settings ------------------------------------------------------------

TEST_F(LinkCmdTest, SettingsAlignmentsAndOutputNames)
{
    // The panels are zeroed and given only a version, so that GetLinkInfo starts from empty names
    // and from the values each case fills in.
    gLinkProjectPanel = X86ProjectPanel{};
    gLinkProjectPanel.version = 6;
    gLinkLinkerPanel = X86LinkerPanel{};
    gLinkLinkerPanel.version = 5;
    gLinkCOFFPanel = X86COFFPanel{};
    gLinkCOFFPanel.version = 1;
    gLinkExtrasPanel = X86CmdLineExtrasPanel{};

    // A file alignment above the section alignment is lowered to it and counts as an error: 8192
    // over 4096 gives 4096. A section alignment of 3000 is rounded up to 4096 without one, whether
    // warnings are suppressed or not.
    struct Case {
        uint32_t file, section;
        uint8_t suppress;
        uint32_t wantFile, wantSection;
        uint8_t error;
    } cases[] = {
        {8192, 4096, 0, 4096, 4096, 1},  // error 82
        {512, 3000, 0, 512, 4096, 0},    // warning 86
        {512, 3000, 1, 512, 4096, 0},
        {0, 0, 0, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        // Cleared for each case, so that the error expected from the first is not still there in
        // the next.
        linkError = 0;
        gLinkCOFFPanel.file_align = c.file;
        gLinkCOFFPanel.section_align = c.section;
        gLinkLinkerPanel.suppress_warnings = c.suppress;
        GetLinkInfo();
        EXPECT_EQ(gLinkSettings.fileAlign, c.wantFile);
        EXPECT_EQ(gLinkSettings.sectionAlign, c.wantSection);
        EXPECT_EQ(linkError, c.error);
    }

    // Empty names get a default that depends on the project type. For type 2 the output is named
    // after the import library. In the last two rows x.LIB ends up as x.lib, while .imp is kept
    // and .lib is added behind it.
    struct Name {
        uint16_t type;
        const char *output;
        const char *importLib;
        const char *wantOutput;
        const char *wantImportLib;
    } names[] = {
        {0, "", "", "/out/program.exe", "/out/program.lib"}, {1, "", "", "/out/noname.dll", "/out/noname.lib"},
        {3, "", "", "/out/noname.lib", "/out/noname.lib"},   {2, "", "mylib.lib", "/out/mylib.dll", "/out/mylib.lib"},
        {0, "x.LIB", "", "/out/x.LIB", "/out/x.lib"},        {0, "x.imp", "", "/out/x.imp", "/out/x.imp.lib"},
    };
    for (const Name &n : names) {
        SCOPED_TRACE(n.wantOutput);
        gLinkProjectPanel.project_type = n.type;
        // The panel's names carry their length in byte 0 and have no terminator. Bytes left over
        // from a longer name of an earlier case lie past that length and do not count.
        gLinkProjectPanel.output_name[0] = uint8_t(std::strlen(n.output));
        std::memcpy(gLinkProjectPanel.output_name + 1, n.output, std::strlen(n.output));
        gLinkProjectPanel.import_lib_name[0] = uint8_t(std::strlen(n.importLib));
        std::memcpy(gLinkProjectPanel.import_lib_name + 1, n.importLib, std::strlen(n.importLib));
        GetLinkInfo();
        EXPECT_STREQ(gLinkSettings.outputPath, n.wantOutput);
        EXPECT_STREQ(gLinkSettings.importLibPath, n.wantImportLib);
    }
    // These paths come from the last row; the suffix is added behind the full output name, unlike
    // the .dbg name, which replaces the extension.
    EXPECT_STREQ(gLinkSettings.mapPath, "/out/x.imp.iMAP");
    EXPECT_STREQ(gLinkSettings.debugPath, "/out/x.imp.iSYM");
}

TEST(LinkerTimeStampTest, CountsSecondsSinceTheEpochInLocalTime)
{
    uint32_t now = Link_GetTimeStamp();
    // Just a lower bound, because the value moves with the clock and the time zone of the machine.
    EXPECT_GT(now, 1700000000u);
}

}  // namespace

namespace {

// ---- panel conversion ----------------------------------------------------

TEST_F(LinkCmdTest, PanelsOfOlderVersionsMissingOrTooNew)
{
    // "x86 Project" version 2: the types above 1 move down by one.
    uint8_t v2[200] = {};
    // Byte 0 is the version and byte 2 the project type; the output name is a counted string with
    // its length at 56 and its text from 57. Type 3 is expected to come out as 2.
    v2[0] = 2;
    v2[2] = 3;
    v2[56] = 5;
    std::memcpy(v2 + 57, "a.exe", 5);
    X86ProjectPanel project{};
    EXPECT_EQ(Linker_ConvertProjectPanel(nullptr, v2, sizeof v2, &project), 0);
    EXPECT_EQ(project.version, 6);
    EXPECT_EQ(project.project_type, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(project.output_name + 1), project.output_name[0]), "a.exe");
    EXPECT_STREQ(project.import_lib_dir, "/out");

    // A panel that is too new: error 61, the defaults, the link fails.
    uint8_t v9[976] = {9};
    linkError = 0;
    // The same project variable is used again, so the defaults must overwrite the a.exe of the
    // first conversion. The return value 2 means that defaults were filled in.
    EXPECT_EQ(Linker_ConvertProjectPanel(nullptr, v9, sizeof v9, &project), 2);
    EXPECT_EQ(linkError, 1);
    EXPECT_EQ(project.no_import_library, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(project.output_name + 1), project.output_name[0]), "noname.exe");

    // "x86 Linker": a missing panel uses the default libraries, a bad
    // version does not.
    X86LinkerPanel linker{};
    EXPECT_EQ(Linker_ConvertLinkerPanel(nullptr, nullptr, 0, &linker), 2);
    EXPECT_EQ(linker.default_libs, 1);
    EXPECT_EQ(linker.entry_mode, 1);
    uint8_t zero[158] = {};
    // Version 0 also returns 2, like a missing panel, so the result does not tell the two apart;
    // default_libs does, going from 1 to 0.
    EXPECT_EQ(Linker_ConvertLinkerPanel(nullptr, zero, sizeof zero, &linker), 2);
    EXPECT_EQ(linker.default_libs, 0);
    EXPECT_EQ(linker.debug_format, 1);

    // "x86 Disassembler" version 1: twelve flags mapped onto version 2.
    uint8_t d1[14] = {1,
                      0,
                      /*headers*/ 1,
                      /*symbols*/ 0,
                      /*verbose*/ 1,
                      /*relocations*/ 0,
                      /*code*/ 1,
                      /*source*/ 0,
                      /*hex*/ 1,
                      /*data*/ 0,
                      /*exceptions*/ 1,
                      /*debug*/ 1,
                      /*raw*/ 1,
                      /*comments*/ 0};
    X86DisassemblerPanel dis{};
    // Most neighbouring flags differ in the input, so a mapping off by one place would show. Some
    // old flags must set more than one new flag, as more fields are checked below than were given.
    EXPECT_EQ(Linker_ConvertDisassemblerPanel(nullptr, d1, sizeof d1, &dis), 0);
    EXPECT_EQ(dis.version, 2);
    EXPECT_TRUE(dis.show_headers && dis.show_section_headers && dis.show_unmangled && dis.show_verbose);
    EXPECT_TRUE(dis.show_all_raw && dis.show_locals && dis.show_code && dis.show_hex && dis.show_exceptions);
    EXPECT_FALSE(dis.show_symbols || dis.show_definitions || dis.show_relocs || dis.show_source || dis.show_data);
}

TEST_F(LinkCmdTest, OutputNameAndExportListing)
{
    Parse("/OUT:app.exe\n");  // the current name: nothing changes
    EXPECT_STREQ(gLinkSettings.outputPath, "/out/app.exe");
    // The name has no extension, so .exe is added, and it is placed in the output directory.
    Parse("/OUT \"other\"\n");
    EXPECT_STREQ(gLinkSettings.outputPath, "/out/other.exe");
    Parse("/LIST_EXPORTS_AND_ADD:" + std::string(300, 'n') + "\n");
    EXPECT_TRUE(gExportListing.requested && gExportListing.addToProject);
    // A longer name is cut to 255 characters, and the request itself is still recorded.
    EXPECT_EQ(std::strlen(gExportListing.listingName), 255u);
}

}  // namespace
