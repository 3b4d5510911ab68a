#include "Src/CLPluginRequests.h"
#include "Src/CLDependencies.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPrefs.h"
#include "Src/Envir/CLIO.h"
#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/Memory.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Project/CLProj.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/Src/Plugins/StandInPlugin.h"

using ::testing::HasSubstr;

namespace {

constexpr OSType kCpu = MakeOSType('8', '0', '8', '6');
constexpr OSType kWin = MakeOSType('w', 'i', 'n', 't');
constexpr OSType kText = MakeOSType('T', 'E', 'X', 'T');
constexpr OSType kCpp = MakeOSType('c', '+', '+', ' ');

// Positions in gStandIns, not plug-in type codes. SetUp fills the entries in this order.
enum { kCompiler = 0, kLinker = 1, kParser = 2 };

// Valid for the contexts of compilers and linkers, whose record begins with the general context. A
// parser has a KXParserContext instead and must not be passed here.
KXCompilerLinkerContext *CL(KXPluginPrivateContext *context)
{
    return reinterpret_cast<KXCompilerLinkerContext *>(context);
}

// Holds the setup shared by the request tests. Much of it lives in globals (gPanels, gTarg,
// gStandIns), so a change made by a test outside a child lasts until SetUp or TearDown overwrites
// it.
class Requests : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartStandInFramework();
        // With state 2 a compile request reports isLinking as 0; the compile-field test switches
        // to 3 to get 1.
        gPanels.cmdline.state = 2;
        gPanels.cmdline.debugInfo = 0;
        gPanels.compiler.forcePrecompile = 0;
        // The processor and system given here are what a newly initialised plug-in is expected to
        // see in its target information.
        gTarg = Target_New("target", kCpu, kWin, kCpp);

        // The compiler keeps the default description apart from its name; the linker and parser
        // below need flags of their own.
        gStandIns[kCompiler].name = "cc";
        gStandIns[kLinker].name = "ld";
        gStandIns[kLinker].flags = {2, KXDROPINLINKERTYPE, 8, 0, KXANYTYPE, 15};
        gStandIns[kLinker].hasObjectFlagsSlot = false;
        gStandIns[kParser].name = "parser";
        gStandIns[kParser].flags = {2, KXDROPINPARSERTYPE, 7, 0, MakeOSType('S', 'e', 'e', 'p'), 15};
        gStandIns[kParser].compilerLinker = false;
        gStandIns[kParser].parser = true;

        // Not added to the target's file list. That leaves the fixture to free it, and it does not
        // count towards numFiles in the context test.
        file_ = File_New();
        std::strcpy(file_->filename, "a.c");
        OS_MakeFileSpec("a.c", &file_->srcfss);
        // Comes back as whichFile in the context of a compile request.
        file_->filenum = 4;
    }
    // The order matters. Actions are dropped first, plug-ins are terminated while the target and
    // descriptions still exist, and those are released afterwards.
    void TearDown() override
    {
        // the tests' actions capture their own locals
        for (StandInDesc &d : gStandIns)
            d.action = nullptr;
        // Sends the terminate request to the plug-ins still registered, which would run an action
        // if one were left in place.
        Plugins_Term();
        Target_Delete(gTarg);
        // Clears the global so that it does not keep pointing at the deleted target.
        gTarg = nullptr;
        Prefs_Terminate();
        xfree(file_);
        ResetStandIns();
        StaticStrings_Reset();
    }

    Plugin *Add(int n)
    {
        Plugin *pl = MakeStandIn(n);
        EXPECT_TRUE(Plugins_Add(pl)) << gStandIns[n].name;
        return pl;
    }
    // Reduces the recorded requests to their codes in order of arrival, so one comparison covers
    // number, order and value.
    static std::vector<int32_t> Codes(int n)
    {
        std::vector<int32_t> codes;
        for (const SeenRequest &s : gStandIns[n].seen)
            codes.push_back(s.request);
        return codes;
    }

    File *file_ = nullptr;
};

TEST_F(Requests, EveryRequestCarriesItsCode)
{
    Plugin *cc = Add(kCompiler);
    Plugin *ld = Add(kLinker);
    Plugin *parser = Add(kParser);
    // The parse case needs it: between its two stages the parser request asks the target's linker
    // for target information.
    gTarg->linker = ld;
    KXArgVector args = {0, nullptr, nullptr};

    struct {
        const char *name;
        int who;
        std::function<bool()> send;
        std::vector<int32_t> codes;  // seen by `who`, after the initialise request
    } cases[] = {
        {"compile", kCompiler, [&] { return SendCompilerRequest(cc, file_, kCompileCompile); }, {0}},
        {"syntax check", kCompiler, [&] { return SendCompilerRequest(cc, file_, kCompileSyntaxCheck); }, {0}},
        {"compiler disassembly", kCompiler, [&] { return SendDisassembleRequest(nullptr, file_); }, {2}},
        {"linker disassembly", kLinker, [&] { return SendDisassembleRequest(ld, file_); }, {1}},
        {"target information", kLinker, [&] { return SendTargetInfoRequest(gTarg, ld, 0); }, {2}},
        {"link", kLinker, [&] { return SendLinkerRequest(ld, 0, gTarg->targetinfo); }, {0}},
        {"parse",
         kParser,
         [&] {
             return SendParserRequest(parser, gTarg, &args, kCpu, kWin, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                      "date", "time", nullptr);
         },
         {1, 2}},
    };
    // With a null linker, SendDisassembleRequest turns to the file's own compiler, so this must be
    // set before the cases run.
    file_->compiler = cc;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the initialise request left by Add as well as what the previous case recorded.
        for (StandInDesc &d : gStandIns)
            d.seen.clear();
        EXPECT_TRUE(c.send());
        EXPECT_EQ(Codes(c.who), c.codes);
    }

    // The sequence jumps from -17 to -20. For the codes listed, exactly one request must arrive,
    // carrying the same code, and a name must be known; -18 is checked below as a code without
    // one.
    for (int32_t code : {-6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -20}) {
        gStandIns[kCompiler].seen.clear();
        EXPECT_TRUE(SendStartStopRequest(cc, code));
        ASSERT_EQ(gStandIns[kCompiler].seen.size(), 1u);
        EXPECT_EQ(gStandIns[kCompiler].seen[0].request, code);
        EXPECT_STRNE(StartStopRequestName(code), "unknown start/stop request");
    }
    EXPECT_STREQ(StartStopRequestName(-18), "unknown start/stop request");

    gStandIns[kCompiler].seen.clear();
    // TearDown calls this again, so it has to cope with having no plug-ins left.
    Plugins_Term();
    EXPECT_EQ(Codes(kCompiler), std::vector<int32_t>{-1});
}

// Looks at the state straight after registration, when initialise (-2) is the sole request sent.
// The recorded context type has to match the plug-in's own type in the three kinds.
TEST_F(Requests, InitialiseAndTerminateReachEveryPluginInItsOwnKindOfContext)
{
    Plugin *cc = Add(kCompiler);
    Add(kLinker);
    Add(kParser);
    OSType cpu = CL(cc->context)->targetInfo->targetCPU;
    OSType os = CL(cc->context)->targetInfo->targetOS;
    EXPECT_EQ(cpu, kCpu);  // the target's, until the first request copies its record in
    EXPECT_EQ(os, kWin);
    ASSERT_EQ(gStandIns[kCompiler].seen.size(), 1u);
    EXPECT_EQ(gStandIns[kCompiler].seen[0].request, -2);
    EXPECT_EQ(gStandIns[kCompiler].seen[0].contextType, KXDROPINCOMPILERTYPE);
    EXPECT_EQ(gStandIns[kLinker].seen[0].contextType, KXDROPINLINKERTYPE);
    EXPECT_EQ(gStandIns[kParser].seen[0].contextType, KXDROPINPARSERTYPE);
}

// Checks that the general part of the context is filled in afresh for a request, whatever the
// previous one left there.
TEST_F(Requests, ContextIsPreparedForEveryRequest)
{
    Plugin *cc = Add(kCompiler);
    // These two files give the expected numFiles of 2.
    Files_AddFile(&gTarg->files, File_New());
    Files_AddFile(&gTarg->files, File_New());
    KXPluginPrivateContext seen = {};
    gStandIns[kCompiler].action = [&](KXPluginPrivateContext *context) {
        // Copies the record during the call, so the checks below see what the plug-in saw.
        // Pointers such as ideInfo and shadow are followed after the call and have to remain valid
        // until then.
        seen = *context;
        // whatever the plug-in leaves in the words is reset next time
        context->reserved12 = 5;
        context->callbackOSError = 9;
    };
    // The second round is the one that proves the reset: the action left 5 and 9 in the two words
    // during the first, and both must read 0 again.
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(SendStartStopRequest(cc, reqTargetBuildStarted));
        EXPECT_EQ(seen.request, reqTargetBuildStarted);
        EXPECT_EQ(seen.apiVersion, 15);
        EXPECT_EQ(seen.reserved12, 0);
        EXPECT_EQ(seen.callbackOSError, 0);
        EXPECT_EQ(seen.shellSignature, MakeOSType('K', 'X', 'I', 'E'));
        EXPECT_EQ(seen.pluginType, KXDROPINCOMPILERTYPE);
        EXPECT_EQ(seen.numFiles, 2);
        EXPECT_EQ(seen.numOverlayGroups, Overlays_CountGroups(&gTarg->linkage));
        EXPECT_STREQ(seen.projectFile.name.s, "Project.vlp");
        OSPathSpec cwd;
        OS_GetCWD(&cwd);
        EXPECT_STREQ(seen.projectFile.path.s, cwd.s);
        // Compares addresses: the directory is the one inside the plug-in's own context, not a
        // copy.
        EXPECT_EQ(seen.targetDirectory, &cc->context->outputFileDirectory);
        EXPECT_EQ(seen.accessPathList, nullptr);
        ASSERT_NE(seen.ideInfo, nullptr);
        EXPECT_EQ(seen.ideInfo->majorVersion, 4);
        EXPECT_EQ(seen.ideInfo->minorVersion, 2);
        EXPECT_EQ(seen.ideInfo->apiVersion, 15u);
        ASSERT_NE(seen.shadow, nullptr);
        EXPECT_EQ(seen.shadow->plugin, cc);
        EXPECT_EQ(seen.shadow->apiLevel, 3u);
        EXPECT_EQ(seen.shadow->userPathsChanged, 1);
        EXPECT_EQ(seen.callbacks, cc->context->callbacks);
        // Read from the live context, because `seen` is a copy of the general part and does not
        // include the compiler and linker fields.
        EXPECT_NE(CL(cc->context)->clCallbacks, nullptr);
    }
}

// Maps the request flags, the precompile setting, the file's mapping flags and the driver state to
// the fields a compiler reads.
TEST_F(Requests, CompileFieldsFollowTheFlagsAndTheSettings)
{
    Plugin *cc = Add(kCompiler);
    KXCompilerLinkerContext seen = {};
    gStandIns[kCompiler].action = [&](KXPluginPrivateContext *context) { seen = *CL(context); };
    // The rows show which setting wins. Mode 0 follows the file's kExtMapPrecompile flag, mode 2
    // ignores that flag, and mode 1 precompiles even without it. A preprocess request suppresses
    // precompiling in spite of both. Finding dependencies sets preprocess to 2, not 1, and
    // disassembly sets the same no-code field as a syntax check.
    struct {
        int16_t flags;
        uint8_t precompileMode;
        uint32_t mappingflags;
        uint16_t state;
        uint8_t debugInfo;
        uint8_t preprocess, precompile, noCode, linking;
    } cases[] = {
        {kCompileCompile, 0, 0, 2, 0, 0, 0, 0, 0},
        {kCompileCompile, 0, kExtMapPrecompile, 2, 1, 0, 1, 0, 0},
        {kCompileCompile, 2, kExtMapPrecompile, 3, 0, 0, 0, 0, 1},
        {kCompileCompile, 1, 0, 2, 1, 0, 1, 0, 0},
        {kCompilePreprocess, 1, kExtMapPrecompile, 2, 0, 1, 0, 0, 0},
        {kCompileDependencies, 0, 0, 3, 0, 2, 0, 0, 1},
        {kCompileDisassemble, 0, 0, 2, 0, 0, 0, 1, 0},
        {kCompileSyntaxCheck, 0, 0, 2, 0, 0, 0, 1, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.flags);
        gPanels.compiler.forcePrecompile = c.precompileMode;
        gPanels.cmdline.state = c.state;
        gPanels.cmdline.debugInfo = c.debugInfo;
        file_->mappingflags = c.mappingflags;
        ASSERT_TRUE(SendCompilerRequest(cc, file_, c.flags));
        EXPECT_EQ(seen.whichFile, 4);
        EXPECT_STREQ(seen.sourceFile.name.s, "a.c");
        EXPECT_EQ(seen.preprocess, c.preprocess);
        EXPECT_EQ(seen.precompile, c.precompile);
        EXPECT_EQ(seen.precompile2, c.precompile);
        EXPECT_EQ(seen.syntaxCheckOnly, c.noCode);
        EXPECT_EQ(seen.isLinking, c.linking);
        // The debug setting is passed on as it is, whatever the kind of request.
        EXPECT_EQ(seen.driverOption, c.debugInfo);
    }
}

// Source text is lent to the compiler for the length of the call, and just for files of type TEXT.
TEST_F(Requests, OnlyATextFileReachesTheCompilerWithItsText)
{
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qzrequestsXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/a.c";
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs("int x;\n", f);
    std::fclose(f);
    // Replaces the bare "a.c" from SetUp with a file that really exists and can be loaded.
    OS_MakeFileSpec(path.c_str(), &file_->srcfss);

    Plugin *cc = Add(kCompiler);
    std::string text;
    // Starts at -1 so that the 0 expected for the first request shows that the action ran.
    int32_t length = -1;
    bool hadText = false;
    gStandIns[kCompiler].action = [&](KXPluginPrivateContext *context) {
        hadText = CL(context)->sourceText != nullptr;
        // Copied during the call, since the context's pointer is null again once the request
        // returns.
        text = hadText ? CL(context)->sourceText : "";
        length = CL(context)->sourceTextSize;
    };

    file_->filetype = MakeOSType('M', 'P', 'L', 'F');
    ASSERT_TRUE(SendCompilerRequest(cc, file_, kCompileCompile));
    EXPECT_FALSE(hadText);
    EXPECT_EQ(length, 0);

    file_->filetype = kText;
    ASSERT_TRUE(SendCompilerRequest(cc, file_, kCompileCompile));
    EXPECT_TRUE(hadText);
    EXPECT_EQ(text, "int x;\r");  // line ends as the file loader gives them
    // Six characters and one line end make 7; a terminator is not counted.
    EXPECT_EQ(length, 7);
    EXPECT_EQ(CL(cc->context)->sourceText, nullptr);
    EXPECT_EQ(CL(cc->context)->sourceTextSize, 0);

    // A text file that cannot be read fails the request before the plug-in sees it.
    std::remove(path.c_str());
    IncludeCache_Terminate();  // the loaded text is cached until the cache is emptied
    // A refused request must leave this count unchanged, which tells a failed load apart from a
    // plug-in that ran and returned an error.
    size_t before = gStandIns[kCompiler].seen.size();
    EXPECT_FALSE(SendCompilerRequest(cc, file_, kCompileCompile));
    EXPECT_EQ(gStandIns[kCompiler].seen.size(), before);
    ::rmdir(dir);
}

// Covers the four ways memory gets into the tracking table during a request, and which entries
// outlive it.
TEST_F(Requests, MemoryTheRequestDidNotKeepIsFreedWhenItReturns)
{
    Plugin *cc = Add(kCompiler);
    void *temporary = nullptr;
    void *permanent = nullptr;
    OSHandle *handle = nullptr;
    OSHandle *attached = nullptr;
    Handle mac = NewHandle(16);
    // The record itself comes from malloc and its contents from OS_NewHandle, so the cleanup at
    // the end needs two steps.
    OSHandle *objectData = static_cast<OSHandle *>(std::malloc(sizeof(OSHandle)));
    OS_NewHandle(32, objectData);

    gStandIns[kCompiler].action = [&](KXPluginPrivateContext *context) {
        const KXBaseCallbacks *cb = context->callbacks;
        // The third argument marks a block as permanent. Here it is 0, so the block goes when the
        // request returns; the next call passes 1 and its block stays, though it asks for 0 bytes.
        ASSERT_EQ(cb->AllocateMemory(context, 100, 0, &temporary), 0);
        ASSERT_EQ(cb->AllocateMemory(context, 0, 1, &permanent), 0);
        ASSERT_EQ(cb->AllocMemHandle(context, 64, 0, &handle), 0);
        ASSERT_EQ(cb->SecretAttachHandle(context, mac, &attached), 0);
        // the object data a file lends the plug-in stays the framework's
        PluginMem_Track(context, objectData, true, true, false, false);
        std::memset(temporary, 1, 100);
    };
    ASSERT_TRUE(SendCompilerRequest(cc, file_, kCompileCompile));
    // The request sent further down would otherwise run the action again and allocate a second
    // set.
    gStandIns[kCompiler].action = nullptr;

    KXPluginPrivateContext *context = cc->context;
    ASSERT_NE(context->shadow->trackingTable, nullptr);
    // The last argument selects the kind, false for plain blocks and true for handles. The three
    // temporary entries must be gone, while the permanent block and the object data are still
    // listed.
    EXPECT_EQ(PluginMem_Find(context, temporary, false), nullptr);
    EXPECT_EQ(PluginMem_Find(context, handle, true), nullptr);
    EXPECT_EQ(PluginMem_Find(context, attached, true), nullptr);
    EXPECT_NE(PluginMem_Find(context, permanent, false), nullptr);
    EXPECT_NE(PluginMem_Find(context, objectData, true), nullptr);
    EXPECT_EQ(MacHandle_FromOSHandle(attached), nullptr);  // the Mac-style record went with it
    // The size is intact, so the handle's contents were not released along with the temporary
    // ones.
    EXPECT_EQ(objectData->size, 32u);

    // What stayed is not carried into the next request's table.
    ASSERT_TRUE(SendStartStopRequest(cc, reqTargetBuildStarted));
    EXPECT_EQ(context->shadow->trackingTable, nullptr);
    // With the table empty, the framework no longer lists what was kept, so the test releases it:
    // the block, the handle's contents and then the handle record.
    std::free(permanent);
    OS_FreeHandle(objectData);
    std::free(objectData);
}

// Works on the tracking table directly, without a plug-in call. An entry is identified by address
// and kind together, so looking up a block as a handle finds nothing, and the reverse.
TEST_F(Requests, TrackingTableKeepsOneNodePerAddressAndKind)
{
    Plugin *cc = Add(kCompiler);
    // Gives the plug-in a prepared context to hang the table on without sending a request.
    PrepareContext(cc, reqCompile);
    KXPluginPrivateContext *context = cc->context;
    void *block = std::malloc(8);
    OSHandle *handle = static_cast<OSHandle *>(std::malloc(sizeof(OSHandle)));
    OS_NewHandle(8, handle);
    PluginMem_Track(context, block, false, false, false, false);
    PluginMem_Track(context, block, false, false, false, false);  // once only: no double free
    PluginMem_Track(context, handle, false, true, false, false);
    EXPECT_EQ(PluginMem_Find(context, block, true), nullptr);  // kinds differ
    EXPECT_EQ(PluginMem_Find(context, handle, false), nullptr);
    ASSERT_NE(PluginMem_Find(context, block, false), nullptr);
    PluginMem_Untrack(context, block, false);
    EXPECT_EQ(PluginMem_Find(context, block, false), nullptr);
    // Untracking dropped the entry but did not free the block. Tracking it again hands it to the
    // release below.
    PluginMem_Track(context, block, false, false, false, false);
    // Frees both the block and the handle, which is why the test does not free them itself. A
    // result of 0 means success.
    EXPECT_EQ(PluginMem_FreeTracked(context), 0);
    EXPECT_EQ(context->shadow->trackingTable, nullptr);
}

// A linker that is a separate executable cannot be asked for target information, so the record is
// filled with defaults and the request still succeeds. A null linker is treated the same way.
TEST_F(Requests, ExecutableLinkerGetsNoTargetInformationRequest)
{
    // Both settings are made before Add, because the plug-in is built from the description there.
    gStandIns[kLinker].flags.dropinflags = kDropInIsExecutableTool;
    gStandIns[kLinker].hasEntry = false;
    Plugin *ld = Add(kLinker);
    struct {
        Plugin *linker;
        uint32_t flags;
    } cases[] = {{ld, kDropInIsExecutableTool}, {nullptr, 0}};
    for (auto &c : cases) {
        *gTarg->targetinfo = ProjTargetInfo{};
        // Leftover values that have to be overwritten: the checks below expect 0 for both.
        gTarg->targetinfo->linkType = 2;
        gTarg->targetinfo->canRun = 1;
        EXPECT_TRUE(SendTargetInfoRequest(gTarg, c.linker, c.flags));
        const ProjTargetInfo &info = *gTarg->targetinfo;
        EXPECT_EQ(info.outputType, 1);
        EXPECT_STREQ(info.outfile.name.s, "(unknown file)");
        EXPECT_STREQ(info.symfile.name.s, "(unknown file)");
        EXPECT_STREQ(info.runfile.name.s, "(unknown file)");
        EXPECT_EQ(info.linkType, 0);
        EXPECT_EQ(info.canRun, 0);
        // The record was emptied above, so the processor and system must have been taken from the
        // target itself.
        EXPECT_EQ(info.targetCPU, kCpu);
        EXPECT_EQ(info.targetOS, kWin);
    }
    // Asked anything else, a tool without an entry point fails the request.
    EXPECT_FALSE(SendLinkerRequest(ld, kDropInIsExecutableTool, gTarg->targetinfo));
    EXPECT_FALSE(SendDisassembleRequest(ld, file_));
    EXPECT_FALSE(SendStartStopRequest(ld, reqTargetLinkStarted));
    EXPECT_TRUE(gStandIns[kLinker].seen.empty());
}

// The target's record is copied into the linker's context before the call and back afterwards, so
// a change made by the plug-in reaches the target.
TEST_F(Requests, TargetInformationTravelsToTheLinkerAndBack)
{
    Plugin *ld = Add(kLinker);
    gTarg->targetinfo->targetCPU = kCpu;
    std::strcpy(gTarg->targetinfo->outfile.name.s, "in.exe");
    std::string seenName;
    gStandIns[kLinker].action = [&](KXPluginPrivateContext *context) {
        KXTargetInfoContext *info = CL(context)->targetInfo;
        // Saved before the next statement overwrites it; this proves the inward copy, and
        // "out.exe" in the target proves the outward one.
        seenName = info->outfile.name.s;
        std::strcpy(info->outfile.name.s, "out.exe");
        std::strcpy(info->linkAgainstFile.name.s, "out.lib");
        info->linkType = 2;
        info->canDebug = 1;
    };
    ASSERT_TRUE(SendTargetInfoRequest(gTarg, ld, 0));
    EXPECT_EQ(seenName, "in.exe");
    EXPECT_STREQ(gTarg->targetinfo->outfile.name.s, "out.exe");
    // The same file under two names: linkAgainstFile in the plug-in's record is fourthFile in the
    // target's.
    EXPECT_STREQ(gTarg->targetinfo->fourthFile.name.s, "out.lib");
    EXPECT_EQ(gTarg->targetinfo->linkType, 2);
    EXPECT_EQ(gTarg->targetinfo->canDebug, 1);
}

// A parser request calls the parser twice, with codes 1 and 2, and asks the target's linker for
// target information. If the first stage fails, neither the linker nor the second stage is
// reached.
TEST_F(Requests, ParserRequestRunsBothStagesAroundTheTargetInformation)
{
    static const char *const kPanels[] = {"CmdLine Panel"};
    CLPluginInfo info[1] = {{KXDROPINCOMPILERTYPE, kCpp, 0, nullptr, 0}};
    // In the first row the linker's kind 2 is stored as it is. In the second, kind 7 is accepted
    // but stored as 0. In the third, stage 1 returns 3, so the request fails and the target keeps
    // the 0 set before the call.
    struct {
        int16_t stage1Result;
        uint16_t linkerKind;
        bool answer;
        std::vector<int32_t> parser, linker;
        uint16_t targetKind;
    } cases[] = {
        {0, 2, true, {1, 2}, {2}, 2},
        {0, 7, true, {1, 2}, {2}, 0},
        {3, 2, false, {1}, {}, 0},
    };
    Plugin *ld = Add(kLinker);
    Plugin *parser = Add(kParser);
    gTarg->linker = ld;
    for (auto &c : cases) {
        gStandIns[kParser].seen.clear();
        gStandIns[kLinker].seen.clear();
        // The first row leaves 2 here; without the reset, a later row could start from that value.
        gTarg->targetinfo->linkType = 0;
        std::vector<std::string> dates;
        gStandIns[kParser].action = [&](KXPluginPrivateContext *context) {
            auto *pc = reinterpret_cast<KXParserContext *>(context);
            gStandIns[kParser].entryResult = context->request == 1 ? c.stage1Result : 0;
            dates.push_back(pc->buildDate);
            EXPECT_EQ(pc->numPlugins, 1);
            // An address comparison: the parser is given the caller's own array, not a copy.
            EXPECT_EQ(pc->plugins, info);
            EXPECT_EQ(pc->numPanels, 1);
            EXPECT_EQ(pc->cpu, kCpu);
            EXPECT_EQ(pc->commandLine->argc, 2);
        };
        gStandIns[kLinker].action = [&](KXPluginPrivateContext *context) {
            CL(context)->targetInfo->linkType = c.linkerKind;
        };
        // Writable arrays, because argv holds pointers to non-const characters.
        char arg0[] = "qzcomp", arg1[] = "-c";
        char *argv[] = {arg0, arg1, nullptr};
        KXArgVector args = {2, argv, nullptr};
        EXPECT_EQ(SendParserRequest(parser, gTarg, &args, kCpu, kWin, 1, info, 1, kPanels, nullptr, nullptr,
                                    "Dec 21 2026", "16:00:00", nullptr),
                  c.answer);
        EXPECT_EQ(Codes(kParser), c.parser);
        EXPECT_EQ(Codes(kLinker), c.linker);
        EXPECT_EQ(gTarg->targetinfo->linkType, c.targetKind);
        for (const std::string &d : dates)
            EXPECT_EQ(d, "Dec 21 2026");
    }
    // The last row leaves 3 here, and the terminate request in TearDown would return it.
    gStandIns[kParser].entryResult = 0;
}

// Both a compile request and a notification need the plug-in's panels. The output "0 0 1" means
// that the two failed and that one request, the initialise one, was recorded. Each attempt prints
// its own pair of messages, first the panel and then the plug-in.
TEST_F(Requests, MissingPanelStopsTheRequestBeforeThePlugin)
{
    ChildResult r = RunInChild([&] {
        static const char *const kPanels[] = {"C/C++ Compiler"};
        // Names a panel for which no preferences are registered, which is what makes the lookup
        // fail.
        gStandIns[kCompiler].panels.assign(kPanels, kPanels + 1);
        Plugin *cc = Add(kCompiler);  // initialising needs no panels
        bool compiled = SendCompilerRequest(cc, file_, kCompileCompile);
        bool notified = SendStartStopRequest(cc, reqProjectBuildStarted);
        std::printf("%d %d %zu\n", compiled, notified, gStandIns[kCompiler].seen.size());
    });
    EXPECT_EQ(r.out, "0 0 1\n");
    EXPECT_EQ(r.err, "qzcomp: Preferences for 'C/C++ Compiler' not found\n"
                     "qzcomp: Some preferences needed by the plugin 'cc' have not been registered\n"
                     "qzcomp: Preferences for 'C/C++ Compiler' not found\n"
                     "qzcomp: Some preferences needed by the plugin 'cc' have not been registered\n");
}

// There is no context layout for an unrecognised type, so sending to such a plug-in ends the
// process with status 133, as CLFatalError does.
TEST_F(Requests, UnknownPluginTypeIsFatal)
{
    ChildResult r = RunInChild([&] {
        gStandIns[0].flags.dropintype = MakeOSType('V', 'C', 'S', ' ');
        Plugin *pl = MakeStandIn(0);
        // Sent directly, so the failure comes from the request itself and not from registration.
        SendInitOrTermRequest(pl, true);
    });
    EXPECT_EQ(r.ExitCode(), 133);
    // The four characters of the type in hexadecimal: V is 56, C is 43, S is 53 and the space is
    // 20.
    EXPECT_THAT(r.err, HasSubstr("unknown plugin type 0x56435320"));
}

// At level 1 the message names the file, at level 2 it adds the plug-in, and the notification case
// uses level 3. Level 0 prints nothing.
TEST_F(Requests, StatusMessagesFollowTheVerbosity)
{
    struct {
        const char *name;
        int16_t verbose;
        // The plug-ins are passed in because they are created inside the child, after this table
        // has been built.
        std::function<void(Plugin *cc, Plugin *ld)> send;
        const char *text;
    } cases[] = {
        {"preprocess", 1, [&](Plugin *cc, Plugin *) { SendCompilerRequest(cc, file_, kCompilePreprocess); },
         "Preprocessing: 'a.c'\n"},
        {"compile", 1, [&](Plugin *cc, Plugin *) { SendCompilerRequest(cc, file_, kCompileCompile); },
         "Compiling: 'a.c'\n"},
        {"compile, verbose", 2, [&](Plugin *cc, Plugin *) { SendCompilerRequest(cc, file_, kCompileCompile); },
         "Compiling: 'a.c' with 'cc'\n"},
        {"precompile", 1,
         [&](Plugin *cc, Plugin *) {
             // Changed in the child, so the rows that follow still start with the value from
             // SetUp.
             gPanels.compiler.forcePrecompile = 1;
             SendCompilerRequest(cc, file_, kCompileCompile);
         },
         "Precompiling: 'a.c'\n"},
        {"dependencies", 2, [&](Plugin *cc, Plugin *) { SendCompilerRequest(cc, file_, kCompileDependencies); },
         "Finding dependencies: 'a.c' with 'cc'\n"},
        {"disassemble", 1, [&](Plugin *cc, Plugin *) { SendCompilerRequest(cc, file_, kCompileDisassemble); },
         "Disassembling: 'a.c'\n"},
        {"syntax", 1, [&](Plugin *cc, Plugin *) { SendCompilerRequest(cc, file_, kCompileSyntaxCheck); },
         "Syntax checking: 'a.c'\n"},
        {"linker disassembly", 2, [&](Plugin *, Plugin *ld) { SendDisassembleRequest(ld, file_); },
         "Disassembling: 'a.c' with 'ld'\n"},
        {"link", 1, [&](Plugin *, Plugin *ld) { SendLinkerRequest(ld, 0, gTarg->targetinfo); }, "Linking project\n"},
        {"pre-link", 2, [&](Plugin *, Plugin *ld) { SendLinkerRequest(ld, kLinkerIsPreLinker, gTarg->targetinfo); },
         "Pre-linking project with 'ld'\n"},
        {"post-link", 1, [&](Plugin *, Plugin *ld) { SendLinkerRequest(ld, kLinkerIsPostLinker, gTarg->targetinfo); },
         "Post-linking project\n"},
        {"target info", 2, [&](Plugin *, Plugin *ld) { SendTargetInfoRequest(gTarg, ld, 0); },
         "Getting target info from 'ld'\n"},
        {"notification", 3, [&](Plugin *cc, Plugin *) { SendStartStopRequest(cc, reqTargetLinkEnded); },
         "Sending build engine request 'reqTargetLinkEnded' to 'cc'\n"},
        {"quiet", 0, [&](Plugin *cc, Plugin *) { SendCompilerRequest(cc, file_, kCompileCompile); }, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            Plugin *cc = Add(kCompiler);
            Plugin *ld = Add(kLinker);
            // Set after both plug-ins are registered, so their initialise requests are not sent at
            // this level and the expected text covers one request.
            gPanels.cmdline.verbose = c.verbose;
            c.send(cc, ld);
        });
        EXPECT_EQ(r.out, c.text);
        EXPECT_EQ(r.err, "");
    }
}

// The trace of the two lifecycle requests depends on pluginDebug. A driver-type plug-in is used,
// which shows that this type is accepted too.
TEST_F(Requests, PluginDebugTracesInitialiseAndTerminate)
{
    ChildResult r = RunInChild([&] {
        gMain.pluginDebug = 1;
        gStandIns[kCompiler].compilerLinker = false;
        gStandIns[kCompiler].flags.dropintype = KXDROPINDRIVERTYPE;
        Plugin *pl = MakeStandIn(kCompiler);
        SendInitOrTermRequest(pl, true);
        // Terminating also takes the context away, so the line printed next reads "none".
        SendInitOrTermRequest(pl, false);
        std::printf("%s\n", pl->context ? "context" : "none");
        // This plug-in was not registered, so Plugins_Term would not reach it and it is freed by
        // hand.
        Plugin_Free(pl);
    });
    EXPECT_EQ(r.out, "Initializing 'cc'\nTerminating 'cc'\nnone\n");
}

}  // namespace
