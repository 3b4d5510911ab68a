/*
 * Drives the compiler plug-in's entry points against a fake framework and checks what reaches the
 * host: result code, messages, stored object data, text documents, status lines and query answers.
 * A test fills the fake's request block and panel bytes, hooks the parse or finish double, sends a
 * request code, then reads back the global options and the recorded calls. The hooks and callbacks
 * are plain function pointers, so what they touch lives in static members or globals, which SetUp
 * and TearDown put back between tests. The last group leaves requests aside and works directly on
 * the stack of saved option records behind push and pop.
 */
#include "FrontEnd/C/CCompiler.h"

#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/C/COptions.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MessageTables.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/OSLib/MacFileTypes.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/C/HostCapture.h"
#include "tests/Src/Library/FakeFramework.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fields of packed interface records are read by value.
template <typename T> T Copy(T value) { return value; }

// One message as the host's ReportMessage callback received it. The code still includes the offset
// that Reported adds to a message number.
struct Report {
    std::int16_t kind;
    std::int32_t code;
    std::string text;
};

// A compiler request context of the fake framework, with panels, reports,
// status lines and object files served the way the framework serves them.
class CompilerEntryTest : public ::testing::Test {
protected:
    // Static because the framework callbacks are lambdas without captures, which can reach static
    // members but not the fixture object. SetUp clears them, since they outlive a single test.
    static inline std::map<std::string, std::vector<std::uint8_t>> panels;
    static inline std::vector<Report> reports;
    static inline std::vector<std::string> statuses;
    static inline std::string suggestedObject;

    // Builds a compile request for a C main file with no panels stored, so a test that adds
    // nothing exercises the panel defaults. Tests change the fake or add panels afterwards, before
    // calling Request.
    void SetUp() override
    {
        HostCapture::Install();
        // Saved before a request can make the fake's context current, so TearDown can put it back
        // and no pointer to a destroyed fake stays behind.
        previousContext = KXGetCurrentPluginContext();
        panels.clear();
        reports.clear();
        statuses.clear();
        suggestedObject.clear();
        CompileDoubles::Reset();
        std::memset(&copts, 0, sizeof copts);
        fake.cl.sourceText = kMainText;
        fake.cl.sourceTextSize = static_cast<std::int32_t>(std::strlen(kMainText));
        fake.targetInfo.targetCPU = 0x38303836;
        fake.targetInfo.targetOS = 0x77696E74;
        SetMainFile("/src/main.c");
        fake.cl.whichFile = 7;
        // Serves panels by name. An unknown name gives kKXFileNotFound with a null handle, which
        // is how a test makes a panel missing; a known one gives a fresh handle holding a copy of
        // the bytes, so the compiler cannot alter the stored panel.
        fake.base.GetNamedPreferences = [](KXCtx, const char *name, OSHandle **data) -> KXResult {
            *data = nullptr;
            auto it = panels.find(name);
            if (it == panels.end())
                return kKXFileNotFound;
            auto *handle = new OSHandle{};
            OS_NewHandle(static_cast<std::uint32_t>(it->second.size()), handle);
            std::memcpy(handle->data, it->second.data(), it->second.size());
            // The handle is entered in the fake's own set, so it counts as one the framework
            // handed out.
            FakeFramework::Current().handles.insert(handle);
            *data = handle;
            return kKXNoErr;
        };
        fake.base.ReportMessage = [](KXCtx, const KXMessageRefOS *, const char *text, const char *, std::int16_t kind,
                                     std::int32_t code) -> KXResult {
            // A null text is kept as an empty string, because a std::string may not be built from
            // a null pointer.
            reports.push_back({kind, code, text ? text : ""});
            return kKXNoErr;
        };
        fake.base.ShowStatus = [](KXCtx, const char *line, const char *) -> KXResult {
            statuses.emplace_back(line);
            return kKXNoErr;
        };
        fake.clTable.DisplayLines = [](KXCtx, std::int32_t) -> KXResult { return kKXNoErr; };
        // The path is read when the callback runs, so a test may change suggestedObject between
        // two requests.
        fake.clTable.GetSuggestedObjectFileSpec = [](KXCtx, std::int32_t, OSSpec *spec) -> KXResult {
            return OS_MakeFileSpec(suggestedObject.c_str(), spec) == 0 ? kKXNoErr : kKXRequestFailed;
        };
    }
    void TearDown() override
    {
        // A request ends by clearing the current plug-in context.
        KXSetCurrentPluginContext(previousContext);
        CompileDoubles::Reset();
        std::memset(&copts, 0, sizeof copts);
    }
    static constexpr const char *kMainText = "int\n";

    // ASSERT_EQ returns from this helper alone; a bad path marks the test failed, but SetUp
    // carries on.
    void SetMainFile(const char *path) { ASSERT_EQ(OS_MakeFileSpec(path, &fake.cl.sourceFile), 0); }
    void Panel(const char *name, std::vector<std::uint8_t> bytes) { panels[name] = std::move(bytes); }
    // Sends one request the way the host does: the code goes into the parameter block, and the
    // plug-in's main entry reads it from the context. Nothing recorded earlier is cleared here, so
    // a test that sends several requests clears calls and reports itself.
    std::int16_t Request(std::int32_t code)
    {
        fake.cl.base.request = code;
        return Compiler_PluginMain(fake.Context());
    }
    bool Stored() const { return fake.Called("StoreObjectData"); }
    // Looks for a message by its number. The host sees numbers offset by 10099, so message 41 is
    // found as code 10140.
    static bool Reported(std::int32_t number)
    {
        for (const Report &r : reports)
            if (r.code == number + 10099)
                return true;
        return false;
    }
    // Takes the length from the handle and not from a terminator, so zero bytes inside or at the
    // end of the data show up in comparisons. A null handle gives an empty string.
    std::string HandleText(OSHandle *h) { return h ? std::string(static_cast<const char *>(h->data), h->size) : ""; }

    FakeFramework fake;
    KXPluginPrivateContext *previousContext = nullptr;
};

// A compiler panel with default settings and one byte replaced. The offset is not checked and must
// lie below CompilerPanel::kSize.
std::vector<std::uint8_t> CompilerPanelWith(std::uint32_t offset, std::uint8_t value)
{
    std::vector<std::uint8_t> p(CompilerPanel::kSize);
    CompilerPanels_CompilerDefaults(p.data());
    p[offset] = value;
    return p;
}

// Codes the plug-in does not handle return 0 and leave no trace. The option set beforehand must
// survive, which shows that the settings are not refilled, and the empty call list shows that the
// framework was not asked for anything.
TEST_F(CompilerEntryTest, UnknownRequestsDoNothing)
{
    copts.warning_errors = 1;
    for (std::int32_t code : {-3, -6, 5}) {
        EXPECT_EQ(Request(code), 0) << code;
    }
    EXPECT_EQ(CompileDoubles::parses, 0);
    EXPECT_EQ(copts.warning_errors, 1);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(CompilerEntryTest, InitialiseAndTerminate)
{
    // The buckets are global and may be filled from an earlier test. Emptying them first means
    // that a row found below was put there by this request.
    for (PragmaHashNode *&bucket : CPrep_PragmaBuckets)
        bucket = nullptr;
    EXPECT_EQ(Request(-2), 0);
    // The pragma index is built: some bucket holds a row.
    bool indexed = false;
    for (PragmaHashNode *bucket : CPrep_PragmaBuckets)
        indexed |= bucket != nullptr;
    EXPECT_TRUE(indexed);
    EXPECT_EQ(Compiler_CurrentState, nullptr);  // nothing is current between requests
    EXPECT_EQ(Request(-1), 0);
    EXPECT_EQ(CompileDoubles::parses, 0);
}

// Follows one successful compile from panel bytes to global options to stored object data. Values
// come from the panels, from the driver option, and from defaults where a panel is missing.
TEST_F(CompilerEntryTest, CompileFillsTheSettingsAndStoresTheObjectData)
{
    Panel(kPanelCompiler, CompilerPanelWith(CompilerPanel::unsigned_char, 1));
    // The vector starts zeroed, so apart from byte 0 the one setting turned on is warning_errors.
    std::vector<std::uint8_t> warnings(WarningsPanel::kSize);
    warnings[0] = 6;
    warnings[WarningsPanel::warning_errors] = 1;
    Panel(kPanelWarnings, warnings);
    Panel(kPanelGlobalOptimizer, {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    fake.cl.driverOption = 1;
    copts.segment = 99;  // nothing of a previous file survives
    // The hook runs inside the request, the one time the state exists, and checks that the parser
    // works on the global option record and not on a copy.
    CompileDoubles::parse = [](CompilerRequestState *state) { EXPECT_EQ(state->options, &copts); };
    EXPECT_EQ(Request(0), 0);
    EXPECT_EQ(CompileDoubles::parses, 1);
    EXPECT_EQ(copts.cplusplus, 0);  // a .c file follows the panel
    EXPECT_EQ(copts.unsigned_char, 1);
    EXPECT_EQ(copts.warning_errors, 1);
    EXPECT_EQ(copts.optimization_level, 2);
    EXPECT_EQ(copts.register_coloring, 1);
    EXPECT_EQ(copts.sym, 1);
    EXPECT_EQ(copts.segment, 0u);
    EXPECT_EQ(copts.little_endian, 1);
    // Missing panels: their defaults.
    EXPECT_EQ(copts.structalignment, 6);
    EXPECT_EQ(copts.line_prepdump, 0);
    ASSERT_TRUE(Stored());
    // The 7 is whichFile from SetUp: object data is stored under the number of the file being
    // compiled.
    EXPECT_EQ(fake.seenNumber, 7);
    EXPECT_EQ(Compiler_MessageContext, nullptr);
}

TEST_F(CompilerEntryTest, PreprocessorPanelGivesPrefixTextAndEncoding)
{
    std::vector<std::uint8_t> pre(PreprocessorPanel::kSize);
    CompilerPanels_PreprocessorDefaults(pre.data());
    pre[PreprocessorPanel::encoding] = 3;
    pre[PreprocessorPanel::prefix_on_precompile] = 0;
    std::strcpy(reinterpret_cast<char *>(pre.data() + PreprocessorPanel::prefix_text), "#define X 1\n");
    Panel(kPanelPreprocessor, pre);
    // Static so that the captureless hook can write to it, and cleared because a static keeps its
    // value when the test is repeated in one process.
    static std::string prefix;
    prefix.clear();
    CompileDoubles::parse = [](CompilerRequestState *state) {
        // A failure here leaves the hook alone, not the test; prefix then stays empty and the
        // comparison after the request fails as well.
        ASSERT_NE(state->prefixText, nullptr);
        prefix.assign(static_cast<const char *>(state->prefixText->data), state->prefixText->size);
    };
    EXPECT_EQ(Request(0), 0);
    // The handle includes the terminating zero: twelve characters of text plus one byte make
    // thirteen.
    EXPECT_EQ(prefix, std::string("#define X 1\n") + '\0');
    EXPECT_EQ(prefix_while_precompiling, 0);
    // With a preprocessor panel present this setting comes out as 1, while the compile without
    // that panel, in the test before, gives 0.
    EXPECT_EQ(copts.line_prepdump, 1);
    // The prefix text does not outlive the request.
    EXPECT_TRUE(fake.Called("FreeMemHandle"));
}

// The hook reports an error and returns normally, so the result 2 comes from the recorded error
// and not from an aborted parse.
TEST_F(CompilerEntryTest, FailedCompileReturnsTwoAndStoresNothing)
{
    CompileDoubles::parse = [](CompilerRequestState *) { CError_Error(41, "zork"); };
    EXPECT_EQ(Request(0), 2);
    EXPECT_FALSE(Stored());
}

TEST_F(CompilerEntryTest, RunningOutOfMemoryFailsTheFileWithTheOutOfMemoryText)
{
    // Memory can run out before the parse or during it. Both must end in the same message and
    // result; the parse count tells them apart, 0 when the pools are refused and 1 otherwise.
    struct Case {
        const char *what;
        bool poolsRefused;
    } cases[] = {{"the pools cannot be set up", true}, {"memory runs out in the parse", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        RefusingHost::Install();
        RefusingHost::refuseTempAbove = 0;
        RefusingHost::refusePlain = c.poolsRefused;
        // Set in both rounds, but reached in the second one alone, since refused pools stop the
        // file before the parse.
        CompileDoubles::parse = [](CompilerRequestState *) { CError_Abort(); };
        EXPECT_EQ(Request(0), 2);
        SupportBuild_SetHandleCalls(nullptr);
        EXPECT_FALSE(Stored());
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().text, "### Error: Out of memory ###");
        EXPECT_EQ(CompileDoubles::parses, c.poolsRefused ? 0 : 1);
        // Back to zero so that the next round's count starts fresh.
        CompileDoubles::parses = 0;
    }
    // A global flag; left set, it would carry the out-of-memory condition into later tests.
    CError_OutOfMemory = 0;
}

// A nonzero answer from DisplayLines is the host asking to stop. The file ends with 2 like a
// failed one, but without a message, as nothing is wrong with the source.
TEST_F(CompilerEntryTest, AHostThatRefusesTheFirstProgressReportStopsTheFileSilently)
{
    fake.clTable.DisplayLines = [](KXCtx, std::int32_t) -> KXResult { return 1; };
    EXPECT_EQ(Request(0), 2);
    EXPECT_EQ(CompileDoubles::parses, 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(Stored());
}

TEST_F(CompilerEntryTest, ReportedErrorFailsThatFileOnly)
{
    // An error that the parse recovers from still fails the file; a warning
    // does not, and the next file starts without the earlier file's errors.
    struct Case {
        const char *name;
        void (*compile)(CompilerRequestState *);
        std::int16_t result;
        // The number expected among the reports, or 0 when there is none to look for. The order of
        // the rows matters: the second one shows that the error of the first is forgotten.
        std::int32_t reported;
    } cases[] = {
        {"error", [](CompilerRequestState *) { CError_Error(41, "zork"); }, 2, 41},
        {"after an error", nullptr, 0, 0},
        {"warning", [](CompilerRequestState *) { CError_Warning(107); }, 0, 107},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored searches the whole call list, so a store from an earlier row would be mistaken
        // for one from this row.
        fake.calls.clear();
        reports.clear();
        CompileDoubles::parse = c.compile;
        EXPECT_EQ(Request(0), c.result);
        EXPECT_EQ(Stored(), c.result == 0);
        if (c.reported) {
            EXPECT_TRUE(Reported(c.reported));
        }
    }
}

// With preprocessing asked for, the output goes to the host as a new text document; nothing is
// parsed and no object data is stored.
TEST_F(CompilerEntryTest, PreprocessedTextBecomesATextDocument)
{
    fake.cl.preprocess = 1;
    std::vector<std::uint8_t> pre(PreprocessorPanel::kSize);
    CompilerPanels_PreprocessorDefaults(pre.data());
    pre[PreprocessorPanel::space_prepdump] = 0;
    Panel(kPanelPreprocessor, pre);
    EXPECT_EQ(Request(0), 0);
    ASSERT_TRUE(fake.Called("CreateNewTextDocument"));
    EXPECT_EQ(Copy(fake.seenDocument.name), nullptr);
    // The expected text is one line directive for the main file followed by the source text from
    // SetUp, unchanged.
    EXPECT_EQ(HandleText(Copy(fake.seenDocument.text)), "#line 1 \"/src/main.c\"\t/* stack depth 0 */\nint\n");
    EXPECT_FALSE(Stored());
    EXPECT_EQ(CompileDoubles::parses, 0);

    // A main file the host cannot give: error 329, no text.
    fake.calls.clear();
    fake.cl.sourceText = nullptr;
    EXPECT_EQ(Request(0), 2);
    EXPECT_TRUE(Reported(329));
}

// A syntax check still calls StoreObjectData, but with neither object data nor a file spec. A
// precompile request fails and stores nothing.
TEST_F(CompilerEntryTest, SyntaxChecksStoreWithoutObjectCodeAndPrecompilingIsNotBuilt)
{
    fake.cl.syntaxCheckOnly = 1;
    // The pointer is no real handle and must not be followed. It has to be non-null, or the null
    // check below would pass even if the compiler forwarded it.
    CompileDoubles::finish = [](CompilerRequestState *state) {
        state->objectData.objectData = reinterpret_cast<KXMemHandle>(&panels);  // never passed on
    };
    EXPECT_EQ(Request(0), 0);
    ASSERT_TRUE(Stored());
    EXPECT_EQ(Copy(fake.seenObject.objectData), nullptr);
    EXPECT_EQ(Copy(fake.seenObject.objectFileSpec), nullptr);

    // Writing a precompiled header fails the file until it is built.
    fake.calls.clear();
    fake.cl.syntaxCheckOnly = 0;
    fake.cl.precompile = 1;
    EXPECT_EQ(Request(0), 2);
    EXPECT_FALSE(Stored());
}

// With store_object_files on, the compiler writes the object file and hands the host a spec in
// place of the data. Three outcomes are checked in turn: the file cannot be created, it is
// written, and there is no object data to write.
TEST_F(CompilerEntryTest, StoringObjectFilesItself)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qzcentryXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string dir = pattern;

    // The object file cannot be created: message 261, nothing stored.
    suggestedObject = dir + "/missing/main.obj";
    CompileDoubles::finish = [](CompilerRequestState *state) {
        // Set from the finish hook and not before the request, because a compile refills the
        // options when it starts and would wipe a value set earlier.
        copts.store_object_files = 1;
        KXMemHandle object = nullptr;
        KXAllocMemHandle(state->context, 4, 0, &object);
        std::memcpy(object->data, "OBJ!", 4);
        state->objectData.objectData = object;
    };
    EXPECT_EQ(Request(0), 2);
    EXPECT_TRUE(Reported(261));
    EXPECT_FALSE(Stored());

    // Written: the host gets the file's spec and no object data.
    reports.clear();
    suggestedObject = dir + "/main.obj";
    EXPECT_EQ(Request(0), 0);
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(Stored());
    EXPECT_EQ(Copy(fake.seenObject.objectData), nullptr);
    EXPECT_STREQ(fake.seenObjectFile.name.s, "main.obj");
    std::ifstream in(suggestedObject, std::ios::binary);
    std::stringstream bytes;
    // The file must hold exactly the four bytes of the handle, with no terminator added.
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "OBJ!");

    // No object data at all: message 402.
    fake.calls.clear();
    reports.clear();
    CompileDoubles::finish = [](CompilerRequestState *) { copts.store_object_files = 1; };
    EXPECT_EQ(Request(0), 2);
    EXPECT_TRUE(Reported(402));
    EXPECT_FALSE(Stored());
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// The host's own code, 9, is returned as it is and not turned into the usual 2. Message 402 is the
// same one that missing object data gives.
TEST_F(CompilerEntryTest, StoreFailureIsReportedAndIsTheResult)
{
    fake.clTable.StoreObjectData = [](KXCtx, std::int32_t, const KXObjectDataOS *) -> KXResult { return 9; };
    EXPECT_EQ(Request(0), 9);
    ASSERT_TRUE(Reported(402));
}

TEST_F(CompilerEntryTest, TargetCompileNotifications)
{
    // Without the instance manager the notifications parse nothing.
    CompileDoubles::parse = [](CompilerRequestState *) { CError_Error(41, "zork"); };
    for (std::int32_t code : {-16, -17, -20}) {
        EXPECT_EQ(Request(code), 0) << code;
    }
    EXPECT_EQ(CompileDoubles::parses, 0);
    EXPECT_FALSE(Stored());
}

// Adds the query helper to the request fixture. Queries go straight to Compiler_AnswerQuery and do
// not pass through Compiler_PluginMain.
class CompilerQueryTest : public CompilerEntryTest {
protected:
    std::string Query(std::uint32_t kind, KXResult expected = kKXNoErr, const void *spec = nullptr)
    {
        // The handle starts with 16 bytes, so an empty string coming back shows that the query
        // shrank it to nothing and did not just leave it alone.
        KXMemHandle answer = nullptr;
        EXPECT_EQ(KXAllocMemHandle(fake.Context(), 16, 0, &answer), kKXNoErr);
        EXPECT_EQ(Compiler_AnswerQuery(fake.Context(), kind, spec, answer), expected);
        return HandleText(answer);
    }
};

TEST_F(CompilerQueryTest, UnknownKindAnswersTwoAndEmpties) { EXPECT_EQ(Query(6, kKXRequestFailed), ""); }

// Kind 3 gives back the text the framework supplies for the defines. No text gives an empty
// answer, and a text that was used is released again.
TEST_F(CompilerQueryTest, CommandLineDefines)
{
    EXPECT_EQ(Query(3), "");
    static const char text[] = "#define A 1\n";
    fake.answerFileInfo.fileData = text;
    // The length leaves out the terminating zero, so the answer is expected without one.
    fake.answerFileInfo.fileDataLength = sizeof text - 1;
    EXPECT_EQ(Query(3), text);
    EXPECT_TRUE(fake.Called("ReleaseFileText"));
}

TEST_F(CompilerQueryTest, PragmaListing)
{
    static std::uint8_t (*const handler)(const PragmaRow *) = [](const PragmaRow *) -> std::uint8_t { return 1; };
    static const PragmaRow rows[] = {
        {"once", 0xFFFF, handler, nullptr},
        {"warning_errors", 0x06D, nullptr, nullptr},
        {"hidden", 0x06D | kPragmaNotListed, nullptr, nullptr},
        {nullptr, 0, nullptr, nullptr},
    };
    // The table pointer is global and must be put back. The checks in between are EXPECT and not
    // ASSERT, so the restoring line is reached even when they fail.
    const PragmaRow *saved = CPrep_PragmaTable;
    CPrep_PragmaTable = rows;
    EXPECT_EQ(Query(1), "once\nwarning_errors on\nwarning_errors off\nwarning_errors reset\n");
    CPrep_PragmaTable = saved;
}

TEST_F(CompilerQueryTest, MacrosAndBuiltins)
{
    // The value may stand in the second or the third field; a macro with neither is left out of
    // the listing.
    static const CompileDoubles::Macro macros[] = {
        {"__QZ__", "1", nullptr},
        {"__DATE__", nullptr, "\"Dec 21 2026\""},
        {"__NOTHING__", nullptr, nullptr},
    };
    CompileDoubles::macros = macros;
    CompileDoubles::macroCount = 3;
    EXPECT_EQ(Query(0), "#define __QZ__ 1\n#define __DATE__ \"Dec 21 2026\"\n");
    static const char *const builtins[] = {"int __builtin_expect(void*);"};
    CompileDoubles::builtins = builtins;
    CompileDoubles::builtinCount = 1;
    // Each builtin line is given without a newline, and the answer adds one.
    EXPECT_EQ(Query(2), "int __builtin_expect(void*);\n");
    EXPECT_EQ(Query(4), "");
}

// A header that cannot be opened fails the query, and the answer is still emptied.
TEST_F(CompilerQueryTest, PrecompiledHeaderThatCannotBeRead)
{
    IDEFileSpec spec{};
    std::strcpy(spec.path, "/nonexistent/x.pch");
    EXPECT_EQ(Query(5, kKXRequestFailed, &spec), "");
}

TEST_F(CompilerEntryTest, FunctionStatusLinesAreShort)
{
    Request(-2);
    // Request left the initialise code in the block, so it is changed to the compile code before
    // the status function is called directly.
    fake.cl.base.request = 0;
    // As during a compile request.
    CompilerRequestState state{};
    state.context = fake.Context();
    // Points at a local variable, so it is set back to null before that variable goes out of
    // scope.
    Compiler_CurrentState = &state;
    // Longer than the limit on purpose: 100 characters go in and 64 come out, while the short name
    // passes whole.
    std::string longName(100, 'f');
    Compiler_ShowFunctionStatus(longName.c_str());
    Compiler_ShowFunctionStatus("main");
    Compiler_CurrentState = nullptr;
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Compiling function:\t" + std::string(64, 'f'));
    EXPECT_EQ(statuses[1], "Compiling function:\tmain");
}

// Checks the static tables through which the host learns what the plug-in is and handles. Their
// records are packed, so fields go through Copy, because gtest takes its arguments by reference.
TEST_F(CompilerEntryTest, DescriptorTables)
{
    const BasePluginCallbacks *base = nullptr;
    const CompilerLinkerPluginCallbacks *cl = nullptr;
    Compiler_GetPluginTables(&base, &cl);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->main, Compiler_PluginMain);
    EXPECT_EQ(base->reserved5, nullptr);
    EXPECT_EQ(cl->reserved2, nullptr);
    EXPECT_EQ(cl->WriteObjectFile, nullptr);

    const DropInFlags *flags = nullptr;
    std::int32_t size = 0;
    EXPECT_EQ(base->GetDropInFlags(&flags, &size), 0);
    EXPECT_EQ(size, 18);
    EXPECT_EQ(Copy(flags->dropintype), KXDROPINCOMPILERTYPE);
    EXPECT_EQ(Copy(flags->dropinflags), 0xB0C00E80u);
    EXPECT_EQ(Copy(flags->earliestCompatibleAPIVersion), 8);
    EXPECT_EQ(Copy(flags->newestAPIVersion), 15);

    const char *text = nullptr;
    base->GetDropInName(&text);
    EXPECT_STREQ(text, "QZ C/C++ x86");
    base->GetDisplayName(&text);
    EXPECT_STREQ(text, "Quorzell C/C++");

    const PanelList *panelList = nullptr;
    base->GetPanelList(&panelList);
    // Asserted and not merely expected, because the lines below index the list up to 5.
    ASSERT_EQ(Copy(panelList->count), 6);
    EXPECT_STREQ(Copy(panelList->names)[0], "x86 CodeGen");
    EXPECT_STREQ(Copy(panelList->names)[5], "x86 Linker");

    const VersionInfo *version = nullptr;
    base->GetVersionInfo(&version);
    EXPECT_EQ(Copy(version->major), 3);
    EXPECT_EQ(Copy(version->minor), 2);

    const FileTypeMappingList *types = nullptr;
    base->GetFileTypeMappingList(&types);
    ASSERT_EQ(Copy(types->numMappings), 4);
    EXPECT_EQ(std::memcmp(Copy(Copy(types->mappings)[1].magic), "\xCE\xFA\xEF\xBE", 4), 0);

    const TargetList *targets = nullptr;
    cl->GetTargetList(&targets);
    EXPECT_EQ(Copy(targets->cpuCount), 1);
    EXPECT_EQ(Copy(targets->osCount), 2);
    EXPECT_EQ(Copy(targets->oses)[1], MakeOSType('q', 'n', 'x', ' '));

    const ExtensionMappingList *ext = nullptr;
    cl->GetExtMapList(&ext);
    ASSERT_EQ(Copy(ext->nMappings), 12);
    // Samples from the twelve mappings: the first, the last, and both sides of the point where
    // plain sources give way to ignored headers.
    struct Case {
        int index;
        const char *extension;
        std::uint32_t flags;
    } cases[] = {{0, ".c", 0}, {5, ".cxx", 0}, {6, ".h", kExtMapIgnored}, {11, ".pch++", kExtMapPrecompile}};
    for (const Case &c : cases) {
        EXPECT_STREQ(Copy(ext->mappings)[c.index].extension, c.extension);
        EXPECT_EQ(Copy(Copy(ext->mappings)[c.index].flags), c.flags) << c.extension;
        EXPECT_EQ(Copy(Copy(ext->mappings)[c.index].type), MakeOSType('T', 'E', 'X', 'T'));
    }

    const ObjectFlags *object = nullptr;
    cl->GetObjectFlags(&object);
    EXPECT_EQ(Copy(object->version), 2);
    EXPECT_EQ(Copy(object->flags), 0x80000000u);
    EXPECT_STREQ(Copy(object->objFileExt), "obj");
    EXPECT_STREQ(Copy(object->pchFileExt), "vlh");
    EXPECT_EQ(Copy(object->brsFileType), MakeOSType('B', 'R', 'W', 'S'));
}

// Uses the message-capturing fixture, since push and pop work on the global options without any
// compile request.
class PushPopTest : public CompilerMessagesTest {};

TEST_F(PushPopTest, PopRestoresTheWholeRecordAndRederivesTheMachine)
{
    COptions_ResetPushStack();
    copts.warning_errors = 0;
    COptions_Push();
    copts.warning_errors = 1;
    copts.ten_byte_long_double = 1;
    // Type sizes are derived from the options by this call, so the changed option has no effect on
    // stlongdouble until it runs.
    CMach_Configure();
    EXPECT_EQ(stlongdouble.size, 12);
    COptions_Pop();
    EXPECT_EQ(copts.warning_errors, 0);
    EXPECT_EQ(copts.ten_byte_long_double, 0);
    // No configure call is made here after the pop; the size going from 12 back to 8 shows that
    // COptions_Pop derives the machine settings again.
    EXPECT_EQ(stlongdouble.size, 8);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PushPopTest, PopWithoutPushReports138AndChangesNothing)
{
    COptions_ResetPushStack();
    copts.warning_errors = 1;
    // A copy of the whole record, so that the byte comparison below notices a change to any option
    // and not just the one set above.
    CompilerOptions before = copts;
    COptions_Pop();
    EXPECT_EQ(LastNumber(10099), 138);
    EXPECT_EQ(std::memcmp(&before, &copts, sizeof copts), 0);
}

// Saved records come back in reverse order: 1 and 2 are pushed while 3 is current, so the pops
// give 2 and then 1, and a third pop finds the stack empty.
TEST_F(PushPopTest, NestedPushes)
{
    COptions_ResetPushStack();
    copts.opt_unroll_count = 1;
    COptions_Push();
    copts.opt_unroll_count = 2;
    COptions_Push();
    copts.opt_unroll_count = 3;
    COptions_Pop();
    EXPECT_EQ(copts.opt_unroll_count, 2);
    COptions_Pop();
    EXPECT_EQ(copts.opt_unroll_count, 1);
    COptions_Pop();
    EXPECT_EQ(LastNumber(10099), 138);
}

}  // namespace
