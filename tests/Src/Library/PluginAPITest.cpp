/*
 * Drives the KX plugin calls against a FakeFramework, whose slots record what reaches them in its
 * seen fields and its calls list and give back what a test put in its answer fields. A typical
 * test plants an answer or changes the context, makes the call, then compares the result code, the
 * caller's record and what the fake saw. Two record forms run through the tests: level 3 passes
 * specs as path texts, level 1 as Mac-style specs. Tests that cover both start at level 3 and
 * switch with KXSetPluginAPI, which accepts no way back. The adapter tests at file level need no
 * context and call the conversions directly.
 */
#include "Src/Library/PluginAPI.h"

#include "tests/Src/Library/FakeFramework.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A field of a packed record, by value.
template <typename T> T Val(T value) { return value; }

// Builds the framework's form of a file, a directory text and a name text. Path() simply joins the
// two, so the directory must bring its own trailing slash: "/tmp/" and "a.c" give "/tmp/a.c". An
// empty name stands for the directory itself. The copies are unbounded, so pass short literals.
OSSpec Spec(const char *dir, const char *name)
{
    OSSpec spec{};
    std::strcpy(spec.path.s, dir);
    std::strcpy(spec.name.s, name);
    return spec;
}

std::string Path(const OSSpec &spec) { return std::string(spec.path.s) + spec.name.s; }

// Builds the level-3 form that callers hand in, where the whole path is one text. Calls under test
// split it into the directory and name that Spec() builds.
IDEFileSpec PathSpec(const char *path)
{
    IDEFileSpec spec{};
    std::strcpy(spec.path, path);
    return spec;
}

// Each test gets its own fake and its own run of the Mac spec tables. The fake is built before
// SetUp and destroyed after TearDown, so it outlives the tables. Tests change the context freely,
// since nothing carries over to the next one.
class PluginAPITest : public ::testing::Test {
protected:
    void SetUp() override { MacSpecs_Initialize(); }
    void TearDown() override { MacSpecs_Terminate(); }
    FakeFramework fake;
    // Initialised from the fake, so it has to stay declared after it. The fake keeps ownership;
    // tests must not free the pointer.
    KXPluginPrivateContext *context = fake.Context();
};

// ---- context checks ---------------------------------------------------------

TEST_F(PluginAPITest, RequestStateDecidesWhichBaseCallsAnswer)
{
    IDEFileSpec spec = PathSpec("/tmp/a.c");
    const char *text = nullptr;
    std::int32_t size = 0;
    std::uint16_t type = 0;
    struct Case {
        std::int32_t request;
        KXResult normal;  // KXGetFileText
    };
    // The sign of the request does not decide: -1, -2 and -100 make the file text call answer 3,
    // while -16 is negative too and goes through like 0 and 2. The memory calls and the request
    // getter below must answer in all six states.
    for (const Case &c : {Case{-2, 3}, Case{-1, 3}, Case{-100, 3}, Case{0, 0}, Case{2, 0}, Case{-16, 0}}) {
        SCOPED_TRACE(c.request);
        context->request = c.request;
        EXPECT_EQ(KXGetFileText(context, &spec, &text, &size, &type), c.normal);
        KXMemHandle handle = nullptr;
        EXPECT_EQ(KXAllocMemHandle(context, 8, 0, &handle), kKXNoErr);
        EXPECT_EQ(KXFreeMemHandle(context, handle), kKXNoErr);
        // Starts at 99, a value no case uses, so a getter that reports success without writing is
        // noticed.
        std::int32_t request = 99;
        EXPECT_EQ(KXGetPluginRequest(context, &request), kKXNoErr);
        EXPECT_EQ(request, c.request);
    }
}

TEST_F(PluginAPITest, BaseCallsRefuseNullContextsWrongMagicAndVCSContexts)
{
    IDEFileSpec spec = PathSpec("/tmp/a.c");
    std::int32_t count = 0;
    void *block = nullptr;
    EXPECT_EQ(KXGetProjectFileCount(nullptr, &count), kKXBadArgument);
    EXPECT_EQ(KXAllocateMemory(nullptr, 4, 0, &block), kKXBadArgument);

    // Everything else in the context is still good here, so the refusals come from the signature
    // alone. It is put back afterwards so that the VCS checks further down test the plugin type
    // and nothing else.
    context->shellSignature = 0x12345678;
    EXPECT_EQ(KXGetProjectFileCount(context, &count), kKXBadArgument);
    EXPECT_EQ(KXAllocateMemory(context, 4, 0, &block), kKXBadArgument);
    context->shellSignature = KXSHELLSIGNATURE;

    // A VCS context is refused only by the calls that do not serve it.
    context->pluginType = KXVCSTYPE;
    context->numFiles = 5;
    EXPECT_EQ(KXGetProjectFileCount(context, &count), kKXBadArgument);
    EXPECT_EQ(KXSetModDate(context, &spec, nullptr, 0), kKXBadArgument);
    // The result code alone would not show whether the framework had already been asked to change
    // the date. The refusal has to come before the slot is reached.
    EXPECT_FALSE(fake.Called("SetModDate"));
    const char *text = nullptr;
    std::int32_t size = 0;
    std::uint16_t type = 0;
    EXPECT_EQ(KXGetFileText(context, &spec, &text, &size, &type), kKXNoErr);
    context->pluginType = FakeFramework::kComp;
    // The same call on the same context succeeds once the type is a compiler again, which shows
    // that the type caused the refusal. The 5 is the numFiles value set in the context.
    EXPECT_EQ(KXGetProjectFileCount(context, &count), kKXNoErr);
    EXPECT_EQ(count, 5);
}

TEST_F(PluginAPITest, CompilerCallsCheckTheOutPointerBeforeTheContext)
{
    IDEFileSpec spec{};
    // With both pointers null the out pointer decides and the answer is a bad argument. With a
    // good out pointer the null context shows through as an invalid callback, the same result a
    // parser context gets.
    EXPECT_EQ(KXGetMainFileSpec(nullptr, nullptr), kKXBadArgument);
    EXPECT_EQ(KXGetMainFileSpec(nullptr, &spec), kKXInvalidCallback);
    EXPECT_EQ(KXGetMainFileSpec(fake.ParserContext(), &spec), kKXInvalidCallback);
    // The magic is not theirs to check.
    context->shellSignature = 0;
    fake.cl.sourceFile = Spec("/src/", "main.c");
    EXPECT_EQ(KXGetMainFileSpec(context, &spec), kKXNoErr);
    EXPECT_STREQ(spec.path, "/src/main.c");
    // A linker context is served as well as a compiler context; the parser context above is the
    // kind that is turned away.
    context->pluginType = FakeFramework::kLink;
    EXPECT_EQ(KXGetMainFileSpec(context, &spec), kKXNoErr);
}

TEST_F(PluginAPITest, OldDriversGetTheGateResults)
{
    IDEFileSpec spec = PathSpec("/tmp/a.c");
    std::uint32_t word = 0;
    std::int32_t count = 0;
    const char *text = nullptr;
    KXAccessPathListInfo paths{};
    KXDisassemblyInfo disassembly{};
    int first = 0, second = 0;
    struct Case {
        const char *call;
        // Each call runs with the driver version exactly on this value, the refusing side of its
        // boundary. For AddProjectEntry the value is 7, so version 7 must give 2. Which refusal
        // code applies, 2 or 4, differs from call to call and is part of what plugins see.
        std::int32_t lastRefused;  // the newest driver API version that is refused
        KXResult refused;
        std::function<KXResult()> run;
    };
    const Case cases[] = {
        {"AddProjectEntry", 7, 2, [&] { return KXAddProjectEntry(context, &spec, 0, nullptr, nullptr); }},
        {"GetTargetName", 7, 2, [&] { return KXGetTargetName(context, nullptr, 0); }},
        {"RemoveProjectEntry", 12, 2, [&] { return KXRemoveProjectEntry(context, &spec); }},
        {"GetFileTextExtended", 14, 2,
         [&] { return KXGetFileTextExtended(context, &spec, &first, &first, &first, &first); }},
        {"GetAccessPathListInfo", 9, 4, [&] { return KXGetAccessPathListInfo(context, &paths); }},
        {"GetCompileOption", 7, 2, [&] { return KXGetCompileOption(context, &word); }},
        {"GetModifiedFiles", 8, 4, [&] { return KXGetModifiedFiles(context, &first, &second); }},
        {"GetSuggestedObjectFileSpec", 9, 4, [&] { return KXGetSuggestedObjectFileSpec(context, 0, &spec); }},
        {"GetRuntimeCommandLine", 10, 4, [&] { return KXGetRuntimeCommandLine(context, &text); }},
        {"GetFrameworkCount", 11, 4, [&] { return KXGetFrameworkCount(context, &count); }},
        {"GetDisassemblyInfo", 13, 4, [&] { return KXGetDisassemblyInfo(context, &disassembly, &word); }},
    };
    // The lambdas capture by reference, so each one reads the version set in its own round. The
    // call list is emptied first and must stay empty: a gated call may not reach the framework at
    // all.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        context->apiVersion = c.lastRefused;
        fake.calls.clear();
        EXPECT_EQ(c.run(), c.refused);
        EXPECT_TRUE(fake.calls.empty());
    }
}

TEST_F(PluginAPITest, ExtendedTextCallsGateBeforeLookingAtTheContext)
{
    IDEFileSpec spec = PathSpec("/tmp/a.c");
    int out = 0;
    // Both the version and the signature are wrong here, and the two checks have different result
    // codes, so the code tells which came first. Request failed means the version gate won. A null
    // context has no version to read and stays a bad argument.
    context->apiVersion = 14;
    context->shellSignature = 0;
    EXPECT_EQ(KXGetFileTextExtended(context, &spec, &out, &out, &out, &out), kKXRequestFailed);
    EXPECT_EQ(KXReleaseFileTextExtended(context, "t"), kKXRequestFailed);
    EXPECT_EQ(KXGetFileTextExtended(nullptr, &spec, &out, &out, &out, &out), kKXBadArgument);
    // With version 15 the gate opens, and the wrong signature that was hidden behind it now
    // decides the result.
    context->apiVersion = 15;
    EXPECT_EQ(KXReleaseFileTextExtended(context, "t"), kKXBadArgument);
}

TEST_F(PluginAPITest, NullTextsAndBlocksAreReleasedWithoutACall)
{
    // Null counts as already released: the calls report success and the slots stay untouched. The
    // non-null text at the end shows that the empty call list is not just a fake that fails to
    // record.
    EXPECT_EQ(KXReleaseFileText(context, nullptr), kKXNoErr);
    EXPECT_EQ(KXFreeMemory(context, nullptr, 0), kKXNoErr);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(KXReleaseFileText(context, "t"), kKXNoErr);
    EXPECT_TRUE(fake.Called("ReleaseFileText"));
}

// ---- API level ----------------------------------------------------------------

TEST_F(PluginAPITest, OnlyLevelOneCanBeSet)
{
    struct Case {
        std::int32_t level;
        KXResult result;
        std::uint32_t after;
    };
    // Asking for 3 while the level is already 3 is refused like 0, 2 and -1, and a refusal leaves
    // the level as it was. Only the case with 1 returns 0 and moves the level, from 3 to 1.
    for (const Case &c : {Case{3, 3, 3}, Case{0, 3, 3}, Case{2, 3, 3}, Case{-1, 3, 3}, Case{1, 0, 1}}) {
        SCOPED_TRACE(c.level);
        // Put back in each round, so that a case does not depend on what the one before it did to
        // the level.
        fake.shadow.apiLevel = 3;
        EXPECT_EQ(KXSetPluginAPI(context, c.level), c.result);
        EXPECT_EQ(KXPlugin_GetAPILevel(context), c.after);
    }
    // Any request state will do.
    context->request = kKXReqInitialize;
    EXPECT_EQ(KXSetPluginAPI(context, 1), kKXNoErr);
}

TEST_F(PluginAPITest, SpecsGoInAndOutInTheLevelsForm)
{
    fake.answerSpec = Spec("/tmp/", "out.o");
    OSSpec expected = fake.answerSpec;

    // Level 3: path texts.
    IDEFileSpec in = PathSpec("/tmp/sub/../in.c");
    const char *text = nullptr;
    std::int32_t size = 0;
    std::uint16_t type = 0;
    ASSERT_EQ(KXGetFileText(context, &in, &text, &size, &type), kKXNoErr);
    EXPECT_EQ(Path(fake.seenSpec), "/tmp/in.c");
    IDEFileSpec out{};
    ASSERT_EQ(KXFindLogicalDirectory(context, 6, &out), kKXNoErr);
    EXPECT_STREQ(out.path, "/tmp/out.o");

    // Level 1: Mac-style specs through the directory-ID table.
    ASSERT_EQ(KXSetPluginAPI(context, 1), kKXNoErr);
    // This form holds no directory text. The directory becomes a non-zero ID in parID, and the
    // name is a Pascal string with its length in name[0] and its characters from name[1] on, hence
    // the explicit length when the string is built below.
    FSSpec fsOut{};
    ASSERT_EQ(KXFindLogicalDirectory(context, 6, &fsOut), kKXNoErr);
    EXPECT_NE(Val(fsOut.parID), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(fsOut.name + 1), fsOut.name[0]), "out.o");
    // Emptied because the level-3 call above left "/tmp/in.c" here. The spec just received is then
    // passed back in, and its directory ID must lead to the directory it was made from, giving
    // "/tmp/out.o" again.
    fake.seenSpec = OSSpec{};
    ASSERT_EQ(KXGetFileText(context, &fsOut, &text, &size, &type), kKXNoErr);
    EXPECT_EQ(Path(fake.seenSpec), Path(expected));

    // A failing slot leaves the caller's area alone.
    fake.answer = kKXFileNotFound;
    FSSpec untouched{};
    // A marker: 77 can survive only if the failing call writes nothing to this field.
    untouched.parID = 77;
    EXPECT_EQ(KXFindLogicalDirectory(context, 6, &untouched), kKXFileNotFound);
    EXPECT_EQ(Val(untouched.parID), 77u);
}

TEST_F(PluginAPITest, ProjectAndOutputDirectorySpecsComeFromTheContext)
{
    context->projectFile = Spec("/work/", "Project.vlp");
    context->outputFileDirectory = Spec("/work/out/", "");
    IDEFileSpec spec{};
    ASSERT_EQ(KXGetProjectFile(context, &spec), kKXNoErr);
    EXPECT_STREQ(spec.path, "/work/Project.vlp");
    ASSERT_EQ(KXGetOutputFileDirectory(context, &spec), kKXNoErr);
    EXPECT_STREQ(spec.path, "/work/out/");
    // The target directory is held by pointer, unlike the project file and output directory, which
    // are stored in the context. While the pointer is null there is nothing to convert and the
    // call answers with an invalid callback.
    EXPECT_EQ(KXGetTargetDirectory(context, &spec), kKXInvalidCallback);
    context->targetDirectory = &context->outputFileDirectory;
    // The previous calls left "/work/out/" in the spec, the same text that is expected next.
    // Without clearing it, a call that wrote nothing would pass.
    spec = IDEFileSpec{};
    ASSERT_EQ(KXGetTargetDirectory(context, &spec), kKXNoErr);
    EXPECT_STREQ(spec.path, "/work/out/");
    KXIDEInfo info{};
    ASSERT_EQ(KXGetIDEInfo(context, &info), kKXNoErr);
    EXPECT_EQ(Val(info.majorVersion), 4);
    EXPECT_EQ(Val(info.minorVersion), 2);
    EXPECT_EQ(Val(info.apiVersion), 15u);
}

TEST_F(PluginAPITest, CallbackErrorCodeFollowsTheLevel)
{
    std::int32_t code = 0;
    ASSERT_EQ(KXSetCallbackErrorCode(context, -43), kKXNoErr);
    ASSERT_EQ(KXGetCallbackErrorCode(context, &code), kKXNoErr);
    EXPECT_EQ(code, -43);
    // 0x12345 needs more than 16 bits, so getting it back whole shows that level 3 does not narrow
    // the code.
    ASSERT_EQ(KXSetCallbackErrorCode(context, 0x12345), kKXNoErr);
    ASSERT_EQ(KXGetCallbackErrorCode(context, &code), kKXNoErr);
    EXPECT_EQ(code, 0x12345);

    // Level 1 keeps a 16-bit code, sign-extended, and answers 16 bits.
    ASSERT_EQ(KXSetPluginAPI(context, 1), kKXNoErr);
    // The low 16 bits of 0x1FFFF are 0xFFFF, which sign-extends to -1. The context field is
    // checked directly because the narrowing happens on storing, not just on reading back.
    ASSERT_EQ(KXSetCallbackErrorCode(context, 0x1FFFF), kKXNoErr);
    EXPECT_EQ(context->callbackOSError, -1);
    // The second element is a guard behind the 16-bit answer. A 32-bit write would run into it and
    // change 0x5555.
    std::int16_t shortCode[2] = {0, 0x5555};
    ASSERT_EQ(KXGetCallbackErrorCode(context, shortCode), kKXNoErr);
    EXPECT_EQ(shortCode[0], -1);
    EXPECT_EQ(shortCode[1], 0x5555);  // nothing written past the 16 bits
}

TEST(PluginAPIDeathTest, AnUnsupportedLevelIsFatal)
{
    // The statement runs in a child process, since the call ends the process. The fake is built
    // inside the statement and lives in that child. Exit statuses keep 8 bits, so -123 arrives as
    // 133, which the cast to unsigned char works out. The message is matched against stderr.
    EXPECT_EXIT(
        {
            FakeFramework fake;
            fake.shadow.apiLevel = 2;
            IDEFileSpec spec{};
            KXGetProjectFile(fake.Context(), &spec);
        },
        ::testing::ExitedWithCode(static_cast<unsigned char>(-123)), "Unsupported KXPLUGIN_API 2");
}

TEST(PluginAPIAdapterTest, DatesAndErrorsByLevel)
{
    std::uint32_t out = 0;
    const std::uint32_t unixTime = 1700000000u;
    ASSERT_EQ(KXPlugin_OSTimeToAPI(3, unixTime, &out), 0);
    EXPECT_EQ(out, unixTime);
    std::uint32_t mac = 0;
    ASSERT_EQ(KXPlugin_OSTimeToAPI(1, unixTime, &mac), 0);
    // Mac dates count from 1904 and Unix dates from 1970. The sum is about 3.78 billion, beyond a
    // signed 32-bit number but still within an unsigned one, so these values must stay unsigned.
    EXPECT_GT(mac, unixTime);  // 66 years more
    ASSERT_EQ(KXPlugin_APITimeToOS(1, &mac, &out), 0);
    EXPECT_EQ(out, unixTime);
    ASSERT_EQ(KXPlugin_APITimeToOS(3, &unixTime, &out), 0);
    EXPECT_EQ(out, unixTime);

    // No date, or a zero date, is now, at either level.
    const std::uint32_t zero = 0;
    for (std::uint32_t level : {1u, 3u}) {
        // Taken before the conversions, so "now" can be equal or later but not earlier. An exact
        // comparison would fail whenever the clock ticks over between the two lines.
        std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
        ASSERT_EQ(KXPlugin_APITimeToOS(level, nullptr, &out), 0);
        EXPECT_GE(out, before);
        ASSERT_EQ(KXPlugin_APITimeToOS(level, &zero, &out), 0);
        EXPECT_GE(out, before);
    }

    // Level 3 hands codes through unchanged in both directions, even -43. Level 1 translates: the
    // system's 2, no such file, becomes the Mac's -43 and turns back into 2.
    EXPECT_EQ(KXPlugin_OSErrorToAPI(3, 2), 2);
    EXPECT_EQ(KXPlugin_OSErrorToAPI(1, 2), -43);
    EXPECT_EQ(KXPlugin_APIErrorToOS(1, -43), 2);
    EXPECT_EQ(KXPlugin_APIErrorToOS(3, -43), -43);
}

TEST(PluginAPIAdapterTest, PathSpecsThatDoNotFitAnswer36)
{
    // Each text is filled with 255 characters and no terminator is written. The zero behind them
    // comes from this initialisation, and without it the conversion would not know where the texts
    // end.
    OSSpec spec{};
    std::memset(spec.path.s, 'a', 255);
    spec.path.s[0] = '/';
    std::memset(spec.name.s, 'b', 255);
    IDEFileSpec out{};
    EXPECT_EQ(KXPlugin_OSSpecToAPI(3, &spec, &out), 0);  // 510 characters fit the 4096-byte form
    EXPECT_EQ(std::strlen(out.path), 510u);
}

TEST(PluginAPIAdapterTest, ErrorCodesAsResults)
{
    struct Case {
        int error;
        KXResult result;
    };
    // Codes with a result of their own keep it, such as -43 giving 8 and -108 giving 7. The Mac
    // code -36 and the positive code 5 both end up as 2, the general failure.
    for (const Case &c :
         {Case{0, 0}, Case{-128, 1}, Case{-43, 8}, Case{-50, 3}, Case{-108, 7}, Case{-36, 2}, Case{5, 2}}) {
        EXPECT_EQ(KXErrorToResult(c.error), c.result) << c.error;
    }
}

// ---- records by level ------------------------------------------------------------

TEST_F(PluginAPITest, FindAndLoadFileUsesTheLevelsOffsets)
{
    fake.answerFileInfo.fileData = "data";
    fake.answerFileInfo.fileDataLength = 4;
    fake.answerFileInfo.fileDataType = 1;
    fake.answerFileInfo.fileID = 9;
    fake.answerFileInfo.fileSpec = Spec("/tmp/", "found.h");
    fake.answerFileInfo.alreadyIncluded = 1;
    fake.answerFileInfo.recordBrowseInfo = 1;
    fake.answerFileInfo.extra = 0xBEEF;

    // The record travels both ways. The search fields set here must reach the slot, and the slot's
    // findings must come back in the same record. Extra has a different value in each direction,
    // 0xCAFE in and 0xBEEF out, so an untouched field cannot pass as a copied one.
    IDEFileInfo info{};
    info.fullSearch = 1;
    info.dependencyType = 2;
    info.isDependentOfFile = -1;
    info.suppressLoad = 1;
    info.extra = 0xCAFE;
    ASSERT_EQ(KXFindAndLoadFile(context, "found.h", &info), kKXNoErr);
    EXPECT_EQ(Val(fake.seenFileInfo.fullSearch), 1);
    EXPECT_EQ(Val(fake.seenFileInfo.dependencyType), 2);
    EXPECT_EQ(Val(fake.seenFileInfo.isDependentOfFile), -1);
    EXPECT_EQ(Val(fake.seenFileInfo.suppressLoad), 1);
    EXPECT_EQ(Val(fake.seenFileInfo.extra), 0xCAFEu);
    EXPECT_STREQ(info.fileSpec.path, "/tmp/found.h");
    EXPECT_EQ(Val(info.alreadyIncluded), 1);
    EXPECT_EQ(Val(info.extra), 0xBEEFu);
    EXPECT_EQ(Val(info.fileID), 9);

    ASSERT_EQ(KXSetPluginAPI(context, 1), kKXNoErr);
    // The level-1 record embeds a Mac-style spec in place of the path text, so the fields behind
    // it lie at other offsets. Extra and recordBrowseInfo are compared for that reason: reading
    // them at the level-3 offsets would miss them.
    IDEFileInfoL1 mac{};
    mac.extra = 0xF00D;
    ASSERT_EQ(KXFindAndLoadFile(context, "found.h", &mac), kKXNoErr);
    EXPECT_EQ(Val(fake.seenFileInfo.extra), 0xF00Du);
    EXPECT_EQ(Val(mac.extra), 0xBEEFu);
    EXPECT_EQ(Val(mac.recordBrowseInfo), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(mac.fileSpec.name + 1), mac.fileSpec.name[0]), "found.h");

    // A failure copies nothing back.
    fake.answer = kKXFileNotFound;
    // A fresh record, because the fake still holds "data" as its answer. A null fileData after the
    // call means that none of that answer was copied.
    IDEFileInfoL1 missing{};
    EXPECT_EQ(KXFindAndLoadFile(context, "nothere.h", &missing), kKXFileNotFound);
    EXPECT_EQ(Val(missing.fileData), nullptr);
    // The fake is still set to answer file not found, so getting a bad argument here shows that
    // the null name is caught by the call itself.
    EXPECT_EQ(KXFindAndLoadFile(context, nullptr, &missing), kKXBadArgument);
}

TEST_F(PluginAPITest, FileInfoConvertsSpecAndDates)
{
    fake.answerFileEntry.fileSpec = Spec("/tmp/", "a.c");
    fake.answerFileEntry.modDate = 1700000000u;
    fake.answerFileEntry.objModDate = 1700000100u;
    std::strcpy(fake.answerFileEntry.dropInName, "C Compiler");
    fake.answerFileEntry.fileID = 3;
    fake.answerFileEntry.byte788 = 7;
    fake.answerFileEntry.word798 = 0x1234;

    KXFileEntryInfo info{};
    ASSERT_EQ(KXGetFileInfo(context, 2, 0, &info), kKXNoErr);
    EXPECT_EQ(Val(fake.seenNumber), 2);
    EXPECT_STREQ(info.fileSpec.path, "/tmp/a.c");
    EXPECT_EQ(Val(info.modDate), 1700000000u);
    EXPECT_EQ(info.objModDate - info.modDate, 100u);
    EXPECT_STREQ(info.dropInName, "C Compiler");
    EXPECT_EQ(Val(info.byte788), 7);
    EXPECT_EQ(Val(info.word798), 0x1234u);

    ASSERT_EQ(KXSetPluginAPI(context, 1), kKXNoErr);
    KXFileEntryInfoL1 mac{};
    ASSERT_EQ(KXGetFileInfo(context, 2, 0, &mac), kKXNoErr);
    // The expected date is computed with the same Mac conversion instead of being written as a
    // number. At level 3 above, the Unix date came through as it was.
    std::uint32_t expected = 0;
    OS_TimeToMac(1700000000, &expected);
    EXPECT_EQ(Val(mac.modDate), expected);
    EXPECT_EQ(Val(mac.fileID), 3);
    EXPECT_EQ(Val(mac.byte788), 7);
}

TEST_F(PluginAPITest, MessageReferencesAreConvertedAndNullStaysNull)
{
    // A message without a source position is legal. The slot must see null, not an empty record
    // that would look like a position in a nameless file.
    ASSERT_EQ(KXReportMessage(context, nullptr, "text", nullptr, 3, 0), kKXNoErr);
    EXPECT_TRUE(fake.seenNull);
    KXMessageRef ref{};
    std::strcpy(ref.sourceFile.path, "/tmp/a.c");
    ref.fileReference = 12;
    ref.tokenOffset = 3;
    ref.tokenLength = 4;
    ref.selectionOffset = 100;
    ref.selectionLength = 20;
    ASSERT_EQ(KXReportMessage(context, &ref, "text", nullptr, 3, 0), kKXNoErr);
    EXPECT_FALSE(fake.seenNull);
    EXPECT_EQ(Path(fake.seenMessage.sourceFile), "/tmp/a.c");
    EXPECT_EQ(Val(fake.seenMessage.fileReference), 12u);
    EXPECT_EQ(Val(fake.seenMessage.tokenOffset), 3);
    EXPECT_EQ(Val(fake.seenMessage.tokenLength), 4);
    EXPECT_EQ(Val(fake.seenMessage.selectionOffset), 100u);
    EXPECT_EQ(Val(fake.seenMessage.selectionLength), 20u);
}

TEST_F(PluginAPITest, TargetInfoRoundTripsAtBothLevels)
{
    KXTargetInfoContext &target = fake.targetInfo;
    target.outputType = 1;
    target.outfile = Spec("/tmp/", "a.exe");
    target.symfile = Spec("/tmp/", "a.sym");
    target.runfile = Spec("/tmp/", "a.run");
    target.linkAgainstFile = Spec("/tmp/", "a.lib");
    target.linkType = 2;
    target.targetCPU = 0x38303836;
    target.targetOS = 0x77696E74;
    std::strcpy(target.args, "-x");
    std::strcpy(target.debugHelper, "dbg");

    // The order matters: level 1 can be set but level 3 cannot be set again, so the level-3 round
    // has to come first. The context stays at level 1 after the loop.
    for (std::int32_t level : {3, 1}) {
        SCOPED_TRACE(level);
        if (level == 1) {
            ASSERT_EQ(KXSetPluginAPI(context, 1), kKXNoErr);
        }
        KXTargetInfo info{};  // large enough for either form
        ASSERT_EQ(KXGetTargetInfo(context, &info), kKXNoErr);
        // The target is copied and then emptied, so each value checked below can only have come
        // through the plugin's record: out with the getter, back in with the setter.
        KXTargetInfoContext saved = target;
        target = KXTargetInfoContext{};
        ASSERT_EQ(KXSetTargetInfo(context, &info), kKXNoErr);
        EXPECT_EQ(Val(target.outputType), 1);
        EXPECT_EQ(Path(target.outfile), "/tmp/a.exe");
        EXPECT_EQ(Path(target.runfile), "/tmp/a.run");
        EXPECT_EQ(Path(target.linkAgainstFile), "/tmp/a.lib");
        EXPECT_EQ(Val(target.linkType), 2);
        EXPECT_EQ(Val(target.targetCPU), 0x38303836u);
        EXPECT_EQ(Val(target.targetOS), 0x77696E74u);
        EXPECT_STREQ(target.args, "-x");
        EXPECT_STREQ(target.debugHelper, "dbg");
        // Puts the full original back, so the next round and the check after the loop start from
        // the planted values instead of a round-tripped copy.
        target = saved;
    }
    // The level-1 form puts the fourth spec at its own offset.
    KXTargetInfoL1 mac{};
    ASSERT_EQ(KXGetTargetInfo(context, &mac), kKXNoErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(mac.linkAgainstFile.name + 1), mac.linkAgainstFile.name[0]),
              "a.lib");
    EXPECT_EQ(Val(mac.targetCPU), 0x38303836u);
}

// ---- compiler/linker calls ------------------------------------------------------

TEST_F(PluginAPITest, StoreObjectDataBuildsTheFrameworkRecord)
{
    // No dependencies and no object file are fine as long as the count is zero; both pointers must
    // then reach the framework as null. The file number -1 is passed on as it is.
    KXObjectData data{};
    data.codeSize = 100;
    data.idataSize = 20;
    data.compiledLines = 7;
    data.flag = 1;
    data.word34 = 0x55;
    ASSERT_EQ(KXStoreObjectData(context, -1, &data), kKXNoErr);
    EXPECT_EQ(Val(fake.seenNumber), -1);
    EXPECT_EQ(Val(fake.seenObject.dependencies), nullptr);
    EXPECT_EQ(Val(fake.seenObject.objectFileSpec), nullptr);
    EXPECT_EQ(Val(fake.seenObject.codeSize), 100u);
    EXPECT_EQ(Val(fake.seenObject.compiledLines), 7u);
    EXPECT_EQ(Val(fake.seenObject.word34), 0x55u);

    // The plugin's entry carries a path text, the framework's a shorter split spec, so the entries
    // have to be rebuilt one by one. The trailing words move with them: word4100 arrives as
    // word516 and word4102 as word518.
    KXDependency deps[2] = {};
    deps[0].tag = 11;
    std::strcpy(reinterpret_cast<char *>(deps[0].spec), "/tmp/a.h");
    deps[0].word4100 = 1;
    deps[1].tag = 12;
    std::strcpy(reinterpret_cast<char *>(deps[1].spec), "/tmp/b.h");
    deps[1].word4102 = 2;
    data.dependencies = deps;
    data.dependencyCount = 2;
    IDEFileSpec object = PathSpec("/tmp/a.o");
    data.objectFileSpec = &object;

    // Before API version 10 the object file spec is not read.
    context->apiVersion = 9;
    ASSERT_EQ(KXStoreObjectData(context, 3, &data), kKXNoErr);
    EXPECT_EQ(Val(fake.seenObject.objectFileSpec), nullptr);
    ASSERT_EQ(fake.seenDependencies.size(), 2u);
    EXPECT_EQ(Val(fake.seenDependencies[0].tag), 11u);
    EXPECT_EQ(Path(fake.seenDependencies[0].spec), "/tmp/a.h");
    EXPECT_EQ(Val(fake.seenDependencies[0].word516), 1);
    EXPECT_EQ(Path(fake.seenDependencies[1].spec), "/tmp/b.h");
    EXPECT_EQ(Val(fake.seenDependencies[1].word518), 2);

    // The data is the same as in the call before. Only the version moved from 9 to 10, and that
    // alone makes the object file spec appear in the framework's record.
    context->apiVersion = 10;
    ASSERT_EQ(KXStoreObjectData(context, 3, &data), kKXNoErr);
    EXPECT_NE(Val(fake.seenObject.objectFileSpec), nullptr);
    EXPECT_EQ(Path(fake.seenObjectFile), "/tmp/a.o");

    EXPECT_EQ(KXStoreObjectData(context, 3, nullptr), kKXBadArgument);
    // The count is still 2, so the record promises entries it does not have. It must be refused
    // before the slot runs, which is why the call list is emptied next: earlier successful calls
    // are still recorded in it.
    data.dependencies = nullptr;  // a count without its array
    fake.calls.clear();
    EXPECT_EQ(KXStoreObjectData(context, 3, &data), kKXBadArgument);
    EXPECT_FALSE(fake.Called("StoreObjectData"));
    // Makes the record valid again, so the parser context is the one thing left to refuse.
    data.dependencies = deps;
    EXPECT_EQ(KXStoreObjectData(fake.ParserContext(), 3, &data), kKXInvalidCallback);
}

TEST_F(PluginAPITest, RuntimeSettingsAreFetchedOnceAndIndexesChecked)
{
    // Static because the slot function below captures nothing and can use these only if they have
    // static storage. The context also keeps pointers to them after the slot returns.
    static char commandLine[] = "qzcomp -c a.c";
    static OSSpec directory = Spec("/work/", "");
    static KXRuntimeEnvEntry env[] = {{"PATH", "/bin"}, {"HOME", "/root"}};
    fake.clTable.GetRuntimeSettings = [](KXCtx context) {
        // Counts the fetches. The two command-line and count getters, the entry getter and the
        // directory getter all need the settings, yet the count must still be 1 after them.
        ++FakeFramework::Current().runtimeCalls;
        auto *cl = reinterpret_cast<KXCompilerLinkerContext *>(context);
        cl->runtimeCommandLine = commandLine;
        cl->runtimeDirectory = &directory;
        cl->runtimeEnvCount = 2;
        cl->runtimeEnv = env;
        return kKXNoErr;
    };
    const char *text = nullptr;
    ASSERT_EQ(KXGetRuntimeCommandLine(context, &text), kKXNoErr);
    EXPECT_STREQ(text, "qzcomp -c a.c");
    std::int32_t count = 0;
    ASSERT_EQ(KXGetRuntimeEnvironmentCount(context, &count), kKXNoErr);
    EXPECT_EQ(count, 2);
    const char *name = nullptr, *value = nullptr;
    ASSERT_EQ(KXGetRuntimeEnvironmentEntry(context, 1, &name, &value), kKXNoErr);
    EXPECT_STREQ(name, "HOME");
    EXPECT_STREQ(value, "/root");
    // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end. Negative
    // indexes are refused as well and do not wrap around.
    EXPECT_EQ(KXGetRuntimeEnvironmentEntry(context, 2, &name, &value), kKXBadArgument);
    EXPECT_EQ(KXGetRuntimeEnvironmentEntry(context, -1, &name, &value), kKXBadArgument);
    IDEFileSpec spec{};
    ASSERT_EQ(KXGetRuntimeDirectory(context, &spec), kKXNoErr);
    EXPECT_STREQ(spec.path, "/work/");
    EXPECT_EQ(Val(fake.runtimeCalls), 1);

    // An error stored with the settings is returned as it stands, 13 here. The spec still holds
    // "/work/" from the call before and must come back empty, so a caller that ignores the result
    // does not use an old directory.
    fake.cl.runtimeError = 13;
    EXPECT_EQ(KXGetRuntimeDirectory(context, &spec), 13);
    EXPECT_EQ(Val(spec.path[0]), '\0');
}

TEST_F(PluginAPITest, RuntimeSettingsThatCannotBeMadeGive2)
{
    // The slot reports out of memory, but the plugin gets the general failure 2 instead. A failed
    // fetch is not remembered either: two getters make two attempts.
    fake.answer = kKXOutOfMemory;
    const char *text = nullptr;
    EXPECT_EQ(KXGetRuntimeCommandLine(context, &text), kKXRequestFailed);
    std::int32_t count = 0;
    EXPECT_EQ(KXGetRuntimeEnvironmentCount(context, &count), kKXRequestFailed);
    EXPECT_EQ(Val(fake.runtimeCalls), 2);
}

TEST_F(PluginAPITest, DisassemblyInfoOfKind5GetsTheMainFileSpec)
{
    fake.cl.sourceFile = Spec("/src/", "a.obj");
    fake.cl.disassemblyValue = 4;
    fake.cl.disassemblyKind = 5;
    fake.cl.disassemblyWord = 0x99;
    KXDisassemblyInfo info{};
    std::uint32_t word = 0;
    ASSERT_EQ(KXGetDisassemblyInfo(context, &info, &word), kKXNoErr);
    EXPECT_EQ(Val(info.value), 4);
    EXPECT_EQ(Val(info.kind), 5u);
    EXPECT_STREQ(reinterpret_cast<const char *>(info.spec), "/src/a.obj");
    EXPECT_EQ(word, 0x99u);
    EXPECT_EQ(Path(fake.cl.sourceFile), "/src/a.obj");
    EXPECT_EQ(KXGetDisassemblyInfo(context, &info, nullptr), kKXBadArgument);

    // For a kind other than 5 the value and word are still delivered, but the spec stays empty. A
    // fresh record is used because the first one already holds "/src/a.obj".
    fake.cl.disassemblyKind = 1;
    KXDisassemblyInfo other{};
    ASSERT_EQ(KXGetDisassemblyInfo(context, &other, &word), kKXNoErr);
    EXPECT_EQ(Val(other.spec[0]), 0);
}

TEST_F(PluginAPITest, AnswersFromTheCompileContext)
{
    fake.cl.precompile = 1;
    fake.cl.preprocess = 2;
    fake.cl.whichFile = 4;
    fake.cl.fileID = 12;
    fake.cl.browseOptions[1] = 0xAB;
    fake.cl.browseOption8 = 1;
    std::uint8_t byte = 0;
    ASSERT_EQ(KXIsPrecompiling(context, &byte), kKXNoErr);
    EXPECT_EQ(byte, 1);
    ASSERT_EQ(KXGetPreprocessMode(context, &byte), kKXNoErr);
    EXPECT_EQ(byte, 2);
    // The mode 2 came through unchanged above, but 9 is not passed on and reads as 0.
    fake.cl.preprocess = 9;
    ASSERT_EQ(KXGetPreprocessMode(context, &byte), kKXNoErr);
    EXPECT_EQ(byte, 0);
    std::int32_t number = 0;
    ASSERT_EQ(KXGetMainFileNumber(context, &number), kKXNoErr);
    EXPECT_EQ(number, 4);
    KXBrowseOptions browse{};
    ASSERT_EQ(KXGetBrowseOptions(context, &browse), kKXNoErr);
    EXPECT_EQ(Val(browse.words[1]), 0xABu);
    EXPECT_EQ(Val(browse.byte), 1);
    // Both variables start with something in them, so the null text and the zero length must have
    // been written by the call. A missing text is a success here, not an error.
    const char *text = "x";
    std::int32_t length = 5;
    ASSERT_EQ(KXGetMainFileText(context, &text, &length), kKXNoErr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(KXIsPrecompiling(context, nullptr), kKXBadArgument);
    ASSERT_EQ(KXSetCompileOption(context, 0x77), kKXNoErr);
    std::uint32_t option = 0;
    ASSERT_EQ(KXGetCompileOption(context, &option), kKXNoErr);
    EXPECT_EQ(option, 0x77u);
}

TEST_F(PluginAPITest, PrecompiledHeaderSpecIsConvertedBackWhateverTheResult)
{
    fake.answerSpec = Spec("/tmp/", "a.pch");
    fake.answer = kKXRequestFailed;
    // One spec serves as input and output: "/tmp/a.h" goes in, the header's spec comes back in its
    // place. The slot fails on purpose, and the answer must be converted all the same, unlike
    // KXFindLogicalDirectory, which leaves the caller's area alone on failure.
    IDEFileSpec spec = PathSpec("/tmp/a.h");
    EXPECT_EQ(KXGetPrecompiledHeaderSpec(context, &spec, nullptr), kKXRequestFailed);
    EXPECT_EQ(Path(fake.seenSpec), "/tmp/a.h");
    EXPECT_STREQ(spec.path, "/tmp/a.pch");
}

TEST_F(PluginAPITest, FrameworkSharedLibraryClearsTheCallersSpecFirst)
{
    // Starts with an old path, so that an empty one after the failing call proves the call cleared
    // it. A caller that overlooks the failure then does not load the earlier library.
    IDEFileSpec spec = PathSpec("/old/path");
    fake.answer = kKXRequestFailed;
    EXPECT_EQ(KXGetFrameworkSharedLibrary(context, 0, &spec), kKXRequestFailed);
    EXPECT_EQ(Val(spec.path[0]), '\0');

    fake.answer = kKXNoErr;
    fake.answerFrameworkEntry.spec = Spec("/fw/", "lib");
    std::strcpy(fake.answerFrameworkEntry.text, "Carbon");
    KXFrameworkEntryL1 entry{};
    ASSERT_EQ(KXSetPluginAPI(context, 1), kKXNoErr);
    ASSERT_EQ(KXGetFrameworkEntry(context, 0, &entry), kKXNoErr);
    EXPECT_STREQ(entry.text, "Carbon");
    EXPECT_EQ(Val(entry.spec.name[0]), 3);
}

// ---- access paths ------------------------------------------------------------------

TEST_F(PluginAPITest, AccessPathsComeFromTheCacheFilledOnDemand)
{
    // The fake has no cache to install yet, so the slot is called but leaves nothing to read from.
    // That has to end as a failed request, not as two empty lists.
    KXAccessPathListInfo list{};
    // The slot could not make the cache.
    EXPECT_EQ(KXGetAccessPathListInfo(context, &list), kKXRequestFailed);
    EXPECT_TRUE(fake.Called("CacheAccessPathList"));

    OSSpec subdirs[2] = {Spec("/usr/include/sys/", ""), Spec("/usr/include/net/", "")};
    KXAccessPathEntry user[1] = {{Spec("/home/u/inc/", ""), 0, 0, nullptr}};
    KXAccessPathEntry system[2] = {{Spec("/usr/include/", ""), 1, 2, subdirs}, {Spec("/opt/inc/", ""), 0, 0, nullptr}};
    // The user list comes first in the cache, with one path, then the system list with two. The
    // calls below number them the other way round: list 0 is the system list, list 1 the user
    // list.
    KXAccessPathCache cache{1, user, 2, system, 1, 0};
    fake.cacheToInstall = &cache;
    ASSERT_EQ(KXGetAccessPathListInfo(context, &list), kKXNoErr);
    EXPECT_EQ(Val(list.systemPathCount), 2);
    EXPECT_EQ(Val(list.userPathCount), 1);
    EXPECT_EQ(Val(list.flag1), 1);

    KXAccessPathInfo info{};
    ASSERT_EQ(KXGetAccessPathInfo(context, 0, 0, &info), kKXNoErr);
    EXPECT_STREQ(reinterpret_cast<const char *>(info.spec), "/usr/include/");
    EXPECT_EQ(Val(info.recursive), 1);
    EXPECT_EQ(Val(info.subdirectoryCount), 2u);
    ASSERT_EQ(KXGetAccessPathInfo(context, 1, 0, &info), kKXNoErr);
    EXPECT_STREQ(reinterpret_cast<const char *>(info.spec), "/home/u/inc/");

    IDEFileSpec spec{};
    ASSERT_EQ(KXGetAccessPathSubdirectory(context, 0, 0, 1, &spec), kKXNoErr);
    EXPECT_STREQ(spec.path, "/usr/include/net/");

    struct Case {
        std::int32_t list, index, subindex;
    };
    // Lists 2 and -1 do not exist. The system list has indexes 0 and 1, so 2 is past its end, and
    // the user list has just 0. Path 0 of the system list has two subdirectories, so subindex 2 is
    // out. The last case names a real path, "/opt/inc/", that has none at all.
    for (const Case &c : {Case{2, 0, 0}, Case{-1, 0, 0}, Case{0, 2, 0}, Case{1, 1, 0}, Case{0, -1, 0}, Case{0, 0, 2},
                          Case{0, 0, -1}, Case{0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.list << "," << c.index << "," << c.subindex);
        EXPECT_EQ(KXGetAccessPathSubdirectory(context, c.list, c.index, c.subindex, &spec), kKXBadArgument);
        // The info call takes no subindex, so it is tried only where the path itself is wrong.
        // Skipped are system path 1, which exists, and the cases whose bad part is the subindex,
        // since their path 0 is valid.
        if (c.subindex == 0 && !(c.list == 0 && c.index == 1)) {
            EXPECT_EQ(KXGetAccessPathInfo(context, c.list, c.index, &info), kKXBadArgument);
        }
    }
    // The cache and its arrays are locals of this test, while the fixture's context lives on into
    // TearDown. The pointer is taken out before they disappear.
    context->accessPathList = nullptr;
}

// ---- parser calls --------------------------------------------------------------------

TEST_F(PluginAPITest, ParserCallsWantAParserContext)
{
    KXPluginPrivateContext *parser = fake.ParserContext();
    KXArgVector slots[2] = {};
    // The parser context points at an array the test owns. Its length is given by numPlugins, so
    // with 2 the accepted indexes are 0 and 1.
    fake.parser.pluginArgs = slots;
    fake.parser.numPlugins = 2;
    static char arg0[] = "-O2";
    static char *argv[] = {arg0, nullptr};
    KXArgVector args{1, argv, reinterpret_cast<void *>(0x42)};
    ASSERT_EQ(KXParserSetPluginArgs(parser, 1, &args), kKXNoErr);
    EXPECT_EQ(Val(slots[1].argc), 1);
    // The slot holds the very same argv pointer, not a copy of the strings. Whoever passes
    // arguments in has to keep them alive as long as the parser context may read them.
    EXPECT_EQ(Val(slots[1].argv), argv);
    EXPECT_EQ(Val(slots[1].word3), reinterpret_cast<void *>(0x42));
    EXPECT_EQ(KXParserSetPluginArgs(parser, 2, &args), kKXBadArgument);
    EXPECT_EQ(KXParserSetPluginArgs(parser, -1, &args), kKXBadArgument);
    EXPECT_EQ(KXParserSetPluginArgs(parser, 0, nullptr), kKXBadArgument);
    EXPECT_EQ(KXParserSetPanelArgs(parser, 0, &args), kKXBadArgument);  // no panels
    // The index and the arguments are good here, so the kind of context is what is refused. A null
    // context gets the same invalid callback, not a bad argument.
    EXPECT_EQ(KXParserSetPluginArgs(context, 0, &args), kKXInvalidCallback);
    EXPECT_EQ(KXParserSetPluginArgs(nullptr, 0, &args), kKXInvalidCallback);

    fake.parser.cpu = 1;
    fake.parser.os = 2;
    std::uint32_t cpu = 0, os = 0;
    ASSERT_EQ(KXParserGetTargetCPUOS(parser, &cpu, &os), kKXNoErr);
    EXPECT_EQ(cpu, 1u);
    EXPECT_EQ(os, 2u);
    EXPECT_EQ(KXParserGetTargetCPUOS(parser, &cpu, nullptr), kKXBadArgument);
}

TEST_F(PluginAPITest, ParserAccessPathsAndDocuments)
{
    KXPluginPrivateContext *parser = fake.ParserContext();
    KXParserAccessPath path{};
    std::strcpy(reinterpret_cast<char *>(path.spec), "/usr/include/");
    // The position -1 must arrive as a signed value together with the flags behind it; the path
    // text in front is rebuilt as a split spec on the way.
    path.position = -1;
    path.recursive = 1;
    path.flags = 3;
    ASSERT_EQ(KXParserAddAccessPath(parser, &path), kKXNoErr);
    EXPECT_EQ(Path(fake.seenAccessPath.spec), "/usr/include/");
    EXPECT_EQ(Val(fake.seenAccessPath.position), -1);
    EXPECT_EQ(Val(fake.seenAccessPath.recursive), 1);
    EXPECT_EQ(Val(fake.seenAccessPath.flags), 3);
    EXPECT_EQ(KXParserAddAccessPath(parser, nullptr), kKXBadArgument);

    // A virtual file and a shown text document arrive in the same kind of record and differ by its
    // mode: 1 for the file, 0 for the document.
    ASSERT_EQ(KXParserCreateVirtualFile(parser, "prefix.h", nullptr), kKXNoErr);
    EXPECT_STREQ(fake.seenDocument.name, "prefix.h");
    EXPECT_EQ(Val(fake.seenDocument.mode), 1u);
    ASSERT_EQ(KXParserShowTextDocument(parser, "help", nullptr), kKXNoErr);
    EXPECT_EQ(Val(fake.seenDocument.mode), 0u);
}

// ---- memory and preferences ------------------------------------------------------------

TEST_F(PluginAPITest, PreferencesDataTurnsTheHandleIntoAMacHandle)
{
    Handle handle = reinterpret_cast<Handle>(1);
    EXPECT_EQ(KXGetNamedPreferencesData(context, "Panel", nullptr), kKXBadArgument);
    // Two slots have to work together: the first fetches the preferences, the second detaches the
    // handle so that it can be passed on as a Mac handle.
    ASSERT_EQ(KXGetNamedPreferencesData(context, "Panel", &handle), kKXNoErr);
    EXPECT_TRUE(fake.Called("GetNamedPreferences"));
    EXPECT_TRUE(fake.Called("SecretDetachHandle"));
    // Forgets the detach recorded by the successful call. Otherwise the last check could not tell
    // that a failed fetch leaves nothing to detach and stops there.
    fake.calls.clear();
    fake.answer = kKXFileNotFound;
    EXPECT_EQ(KXGetNamedPreferencesData(context, "Panel", &handle), kKXFileNotFound);
    EXPECT_FALSE(fake.Called("SecretDetachHandle"));
}

TEST_F(PluginAPITest, CurrentContextAndItsErrorByte)
{
    // Raised while no context is current. It must do no harm and must not show up as an error of
    // the context that is set next, which starts at 0. The same call with a current context turns
    // the byte to 1.
    KXSetCurrentPluginError();
    KXSetCurrentPluginContext(context);
    EXPECT_EQ(KXGetCurrentPluginContext(), context);
    EXPECT_EQ(KXGetCurrentPluginError(), 0);
    KXSetCurrentPluginError();
    EXPECT_EQ(KXGetCurrentPluginError(), 1);
    KXClearCurrentPluginContext();
    EXPECT_EQ(KXGetCurrentPluginContext(), nullptr);
}

}  // namespace
