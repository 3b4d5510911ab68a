/*
 * Calls the framework's plug-in callbacks through the same function tables a plug-in is given and
 * checks three things: the returned code, the text printed, and the project state left behind.
 * Base() supplies the table, and Comp() or Pars() the compiler or parser context whose tracked
 * memory and request the call works on. Work that prints, or that changes global settings for one
 * case, goes through RunInChild, which returns the captured standard output and error. Memory
 * ownership runs through many of the tests: a block or handle stays tracked for its context until
 * it is freed or a callback takes it over, and PluginMem_FreeTracked plays the end of a request.
 */
#include "Src/Callbacks/CLBaseCallbacks.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Src/CLBrowse.h"
#include "Src/CLDependencies.h"
#include "Src/MacEmul/Memory.h"
#include "tests/Src/Callbacks/CallbacksFixture.h"

namespace {

using BaseCallbacks = CallbacksTest;

// ---------------------------------------------------------------- trace lines

struct TraceCase {
    // The text expected straight after "Callback: "; for slots that are never traced it only
    // labels the failure message.
    const char *name;
    int16_t threshold;  // 0: never traced
    // Takes the table and context as arguments, so the list can be built once and each call made
    // later inside a child.
    std::function<void(const KXBaseCallbacks &, KXPluginPrivateContext *)> call;
};

// The three verbosities cover one below the lower threshold and both thresholds themselves.
// UCBAlert with threshold 5, for example, must stay silent at 3 and 4 and print its line at 5,
// while UCBSetFileDirty with threshold 4 already prints at 4.
TEST_F(BaseCallbacks, EachSlotTracesItsNameAtItsVerbosity)
{
    // Most arguments are null or zero because only the trace line is judged here; the results of
    // the calls are dropped. A slot added to this list has to cope with the arguments it is given,
    // or its child ends early.
    const std::vector<TraceCase> cases = {
        {"UCBGetTargetName", 4,
         [](auto &t, auto c) {
             char b[4];
             t.GetTargetName(c, b, 4);
         }},
        {"UCBGetFileText", 4, [](auto &t, auto c) { t.GetFileText(c, nullptr, nullptr, nullptr, nullptr); }},
        {"UCBCacheAccessPathList", 4, [](auto &t, auto c) { t.CacheAccessPathList(c); }},
        {"UCBGetSegmentInfo", 4, [](auto &t, auto c) { t.GetSegmentInfo(c, 0, nullptr); }},
        {"UCBAllocateMemory", 4, [](auto &t, auto c) { t.AllocateMemory(c, 1, 0, nullptr); }},
        {"UCBSetFileDirty", 4, [](auto &t, auto c) { t.SetFileDirty(c, nullptr, 0); }},
        {"UCBReportMessage", 5, [](auto &t, auto c) { t.ReportMessage(c, nullptr, "x", nullptr, 0, 0); }},
        {"UCBAlert", 5, [](auto &t, auto c) { t.Alert(c, "x", nullptr, nullptr, nullptr); }},
        {"UCBShowStatus", 5, [](auto &t, auto c) { t.ShowStatus(c, nullptr, nullptr); }},
        {"UCBUserBreak", 5, [](auto &t, auto c) { t.UserBreak(c); }},
        {"UCBFreeMemory", 5, [](auto &t, auto c) { t.FreeMemory(c, nullptr, 0); }},
        {"UCBAllocMemHandle", 5, [](auto &t, auto c) { t.AllocMemHandle(c, 1, 0, nullptr); }},
        {"UCBFreeMemHandle", 5, [](auto &t, auto c) { t.FreeMemHandle(c, nullptr); }},
        {"UCBGetMemHandleSize", 5, [](auto &t, auto c) { t.GetMemHandleSize(c, nullptr, nullptr); }},
        {"UCBResizeMemHandle", 5, [](auto &t, auto c) { t.ResizeMemHandle(c, nullptr, 1); }},
        {"UCBLockMemHandle", 5, [](auto &t, auto c) { t.LockMemHandle(c, nullptr, 0, nullptr); }},
        {"UCBUnlockMemHandle", 5, [](auto &t, auto c) { t.UnlockMemHandle(c, nullptr); }},
        {"UCBSecretAttachHandle", 5, [](auto &t, auto c) { t.SecretAttachHandle(c, nullptr, nullptr); }},
        {"UCBSecretDetachHandle", 5, [](auto &t, auto c) { t.SecretDetachHandle(c, nullptr, nullptr); }},
        {"UCBSecretPeekHandle", 5, [](auto &t, auto c) { t.SecretPeekHandle(c, nullptr, nullptr); }},
        {"UCBPreDialog", 0, [](auto &t, auto c) { t.PreDialog(c); }},
        {"UCBPostDialog", 0, [](auto &t, auto c) { t.PostDialog(c); }},
        {"(no operation 40)", 0, [](auto &t, auto c) { t.reserved40(c); }},
        {"(no operation 41)", 0, [](auto &t, auto c) { t.reserved41(c); }},
    };
    for (int16_t verbosity : {3, 4, 5}) {
        for (const TraceCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at verbosity " + std::to_string(verbosity));
            // The verbosity is set inside the child, so no round inherits the setting of the round
            // before it.
            ChildResult r = RunInChild([&] {
                gPanels.cmdline.verbose = verbosity;
                c.call(Base(), Comp());
            });
            std::string line = std::string("Callback: ") + c.name + "\n";
            bool traced = c.threshold != 0 && verbosity >= c.threshold;
            // rfind with position 0 can only match at the very start, so this is a prefix test:
            // the trace line has to come before anything else the callback prints.
            EXPECT_EQ(r.out.rfind(line, 0) == 0, traced) << r.out;
            if (!traced) {
                // The prefix test alone would also accept a trace line that came later or carried
                // another name, so an untraced call must not print the marker anywhere.
                EXPECT_EQ(r.out.find("Callback: "), std::string::npos) << r.out;
            }
        }
    }
}

TEST_F(BaseCallbacks, ReportMessageNamesTypeAndNumberFromVerbosityFive)
{
    // The type and number passed as the last two arguments, 1 and 77, must come back in the second
    // trace line. Only the start of the output is compared, so the layout of the message itself is
    // not fixed here.
    ChildResult r = RunInChild([&] {
        gPanels.cmdline.verbose = 5;
        Base().ReportMessage(Comp(), nullptr, "text", nullptr, 1, 77);
    });
    EXPECT_EQ(r.out.rfind("Callback: UCBReportMessage\nMessage type: 1, number: 77\n", 0), 0u) << r.out;
}

// ---------------------------------------------------------------- names and tables

TEST_F(BaseCallbacks, TargetNameIsCutToTheBufferWithoutATerminator)
{
    // The full name "command-line target" has 19 characters. Size 5 stores "comma" and leaves byte
    // 5 alone; size 19 stores the whole name with no zero after it; size 24 stores the name and
    // fills the remaining 5 bytes with zeros. In each case the byte just past the size must still
    // be 'X'.
    struct Case {
        int16_t size;
        const char *expect;
        // Number of bytes compared, at least one more than size. It is given explicitly because
        // the expected text may contain zero bytes, at which a string comparison would stop.
        size_t compare;
    } cases[] = {
        {5, "commaXXX", 8},
        {1, "cXXXXXXX", 8},
        {0, "XXXXXXXX", 8},
        {19, "command-line targetX", 20},
        {24, "command-line target\0\0\0\0\0X", 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[32];
        // The fill pattern makes each byte the callback did not write recognisable, including
        // those past the given size.
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(Base().GetTargetName(Comp(), buffer, c.size), 0);
        EXPECT_EQ(std::string(buffer, c.compare), std::string(c.expect, c.compare));
    }
}

TEST_F(BaseCallbacks, TablesHoldTheirSlotsInOrder)
{
    // The compared slots lie at the start of the table, on both sides of the reserved run and
    // further on, so an entry put in the wrong place shows up as a wrong function address instead
    // of as a strange call much later.
    const KXBaseCallbacks &t = Base();
    EXPECT_EQ(t.GetFileInfo, &UCBGetFileInfo);
    EXPECT_EQ(t.ReportMessage, &UCBReportMessage);
    EXPECT_EQ(t.SecretPeekHandle, &UCBSecretPeekHandle);
    // Reserved slots have to be null, not merely unused.
    for (void *reserved : t.reserved29)
        EXPECT_EQ(reserved, nullptr);
    EXPECT_EQ(t.GetTargetName, &UCBGetTargetName);
    EXPECT_EQ(t.ReleaseFileTextExtended, &UCBReleaseFileTextExtended);
    // Both contexts come from the same framework but differ in pluginType, which some callbacks
    // use to refuse a caller, as GetPrecompiledHeaderSpec does for a parser.
    EXPECT_EQ(Comp()->shellSignature, MakeOSType('K', 'X', 'I', 'E'));
    EXPECT_EQ(Comp()->pluginType, KXDROPINCOMPILERTYPE);
    EXPECT_EQ(Pars()->pluginType, KXDROPINPARSERTYPE);
    const KXIDEInfo *info = Comp()->ideInfo;
    EXPECT_EQ(info->majorVersion, 4);
    EXPECT_EQ(info->minorVersion, 2);
    EXPECT_EQ(info->apiVersion, 15u);
    EXPECT_EQ(CLTable().StoreObjectData, &UCBStoreObjectData);
    EXPECT_EQ(CLTable().GetLocationForPlaceholderID, &UCBGetLocationForPlaceholderID);
    EXPECT_EQ(ParserTable().SetSegment, &UCBParserSetSegment);
    EXPECT_EQ(uint32_t(CompCL().targetInfo->targetCPU), MakeOSType('8', '0', '8', '6'));
}

TEST_F(BaseCallbacks, UnimplementedSlotsReportAnInternalErrorAndFail)
{
    // Both calls return 2 and both numbers are printed, which shows that reporting the internal
    // error does not end the process: the plug-in gets control back and has to handle the failure.
    ChildResult r = RunInChild([&] {
        std::printf("%d\n", Base().StorePluginData(Comp(), 0, 0, nullptr));
        std::printf("%d\n", Base().PreFileAction(Comp(), nullptr));
    });
    EXPECT_EQ(r.out, "2\n2\n");
    EXPECT_NE(r.err.find("UCBStorePluginData not implemented"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("UCBPreFileAction not implemented"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------- the plug-in's file

// A file that is there but cannot be read is named with the system's reason
// (a directory here: root reads any file whatever its mode); a missing one
// is left to the caller.
TEST_F(BaseCallbacks, UnreadableFileIsNamedWithTheReason)
{
    ASSERT_EQ(::mkdir((dir_ + "/d.c").c_str(), 0755), 0);
    WriteFile("a.c", "int x;\n");
    StartCompile(AddFile("a.c"));
    // Reading a directory fails with EISDIR, which gives a stable system reason to compare with.
    OSSpec dir = Spec("d.c");
    OSSpec missing = Spec("nope.c");
    ChildResult r = RunInChild([&] {
        const char *text = nullptr;
        int32_t length = 0;
        uint16_t type = 0;
        // Both calls return the same code, so the plug-in cannot tell the two situations apart;
        // only the text on standard error differs.
        EXPECT_EQ(Base().GetFileText(Comp(), &dir, &text, &length, &type), kKXFileNotFound);
        EXPECT_EQ(Base().GetFileText(Comp(), &missing, &text, &length, &type), kKXFileNotFound);
    });
    // The whole of standard error is compared, so the missing file must have added nothing. The
    // continuation lines start with 11 blanks, the width of "   Error : ", which keeps the reason
    // aligned under the message.
    EXPECT_EQ(r.err, "   Error : Could not load file '" + dir_ + "/d.c'\n           \n           " +
                         OS_GetErrText(EISDIR) + " (OS error " + std::to_string(EISDIR) + ")\n");
}

// What a compiler does with its file: read the text, report an error at a
// line, hand object data back.
TEST_F(BaseCallbacks, PluginReadsItsTextReportsAnErrorAndStoresObjectData)
{
    WriteFile("a.c", "int x;\nint y = z;\n");
    int32_t number = AddFile("a.c");
    StartCompile(number);

    ChildResult r = RunInChild([&] {
        const char *text = nullptr;
        int32_t length = 0;
        // Starts at 9 so that the expected 1 can only come from the callback.
        uint16_t type = 9;
        EXPECT_EQ(Base().GetFileText(Comp(), &CompCL().sourceFile, &text, &length, &type), 0);
        // Each line feed is replaced by one carriage return, so the length stays that of the file:
        // 7 characters for the first line and 11 for the second make 18. The length is printed
        // along with the text because the plug-in works with text and length, not with a
        // terminator.
        std::printf("[%.*s] %d %u\n", int(length), text, length, type);

        KXMessageRefOS ref{};
        ref.sourceFile = CompCL().sourceFile;
        ref.fileReference = 2;
        // The token offset counts from the start of the line, the selection offset from the start
        // of the text. Line two begins at 7, after "int x;" and its line end, and is 10 characters
        // long without its own; the 'z' stands at offset 8 within it, which is 15 in the whole
        // text.
        ref.tokenOffset = 8;
        ref.tokenLength = 1;
        ref.selectionOffset = 7;
        ref.selectionLength = 10;
        // The whole file text is handed over as the second text, yet only the selected 10
        // characters are quoted after the position in the output.
        EXPECT_EQ(Base().ReportMessage(Comp(), &ref, "undefined identifier 'z'", text, 2, 1), 0);
        EXPECT_EQ(Base().ReleaseFileText(Comp(), text), 0);
    });
    EXPECT_EQ(r.out, "[int x;\rint y = z;\r] 18 1\n");
    EXPECT_EQ(r.err, "   Error : undefined identifier 'z'\na.c line 2\tint y = z;\n");

    // Object data handed over belongs to the framework from then on.
    OSHandle *object = nullptr;
    ASSERT_EQ(Base().AllocMemHandle(Comp(), 4, 0, &object), 0);
    std::memcpy(OS_LockHandle(object), "OBJ!", 4);
    KXObjectDataOS data{};
    data.objectData = object;
    data.codeSize = 12;
    data.compiledLines = 2;
    // File number -1 selects the file being compiled, so a compiler need not know its own index.
    ASSERT_EQ(CLTable().StoreObjectData(Comp(), -1, &data), 0);
    // Ends the life of all memory still tracked for the request. The handle has to have left the
    // tracked list in StoreObjectData, otherwise the checks below would read freed memory.
    PluginMem_FreeTracked(Comp());
    File *file = Files_GetFile(&gTarg->files, number);
    // The very same handle is kept, not a copy, so the plug-in must not free it after a successful
    // store.
    ASSERT_EQ(file->objectdata, object);
    EXPECT_EQ(std::memcmp(object->data, "OBJ!", 4), 0);
    EXPECT_EQ(file->codesize, 12u);
    EXPECT_EQ(file->compiledlines, 2u);
}

TEST_F(BaseCallbacks, MessageLayoutFollowsTheTextsAndThePosition)
{
    // Type 0 is printed as a note on standard output, types 1 and 2 as warning and error on
    // standard error. Each case therefore names the full content of both streams, with an empty
    // string for the one that must stay silent.
    struct Case {
        const char *name;
        // Without a reference the message has no position, and the callback gets a null pointer
        // for it.
        bool withRef;
        const char *line1;
        const char *line2;
        int16_t type;
        uint16_t style;
        const char *out;
        const char *err;
    } cases[] = {
        {"a first text ending in a line feed adds no empty line", false, "done\n", nullptr, 0, messagestyleIDE,
         "    Note : done\n", ""},
        {"two texts on two lines", false, "one", "two", 1, messagestyleIDE, "", " Warning : one\n           two\n"},
        {"an empty second text is left out", false, "one", "", 2, messagestyleIDE, "", "   Error : one\n"},
        {"a null first text is empty", false, nullptr, nullptr, 2, messagestyleIDE, "", "   Error : \n"},
        {"negative offsets become 0", true, "bad", "int y = z;", 2, messagestyleParseable, "",
         "qzcomp|Usage|Error\n($DIR/a.c|2|0|0|0|0)\n=int y = z;\n>bad\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            gPanels.cmdline.msgStyle = c.style;
            KXMessageRefOS ref{};
            ref.sourceFile = Spec("a.c");
            ref.fileReference = 2;
            ref.tokenOffset = -4;
            ref.tokenLength = -1;
            ref.selectionOffset = -9;
            ref.selectionLength = -3;
            Base().ReportMessage(Pars(), c.withRef ? &ref : nullptr, c.line1, c.line2, c.type, 0);
        });
        std::string err = c.err;
        // The test directory is only known at run time, so the table writes it as $DIR and it is
        // filled in here. Cases without the mark are compared unchanged.
        size_t at = err.find("$DIR");
        if (at != std::string::npos)
            err.replace(at, 4, dir_);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, err);
    }
}

// ---------------------------------------------------------------- include files

TEST_F(BaseCallbacks, FindAndLoadFileCases)
{
    // real.h is placed in a subdirectory, so a bare "real.h" can only be found through the access
    // path added below.
    WriteFile("main.c", "x");
    ::mkdir((dir_ + "/inc").c_str(), 0777);
    WriteFile("inc/real.h", "real\n");
    int32_t number = AddFile("main.c");
    StartCompile(number);
    Path *inc = Path_New((dir_ + "/inc/").c_str());
    Paths_AddPath(&gTarg->sysPaths, inc);
    OSHandle text{};
    OS_NewHandle(0, &text);
    // Six bytes include the terminating zero of the literal. The length reported for the loaded
    // text is still 5, as the comparison with "virt\r" shows, so that zero is not counted as text.
    OS_AppendHandle(&text, "virt\n", 6);
    VFiles_AddFile(&gTarg->virtualFiles, VFile_New("v.h", &text));
    // The local handle is released before any lookup, while the first case still reads the text:
    // the virtual file does not depend on this handle afterwards.
    OS_FreeHandle(&text);

    struct Case {
        const char *name;
        const char *include;
        // Asks only where the file is. The call succeeds and fills the spec, but text, length and
        // type must all come back empty.
        uint8_t suppress;
        // Copied to ignoreMissingFiles. When it is on, a missing include succeeds with an empty
        // but non-null text; when it is off, the same name ends with result 8.
        uint8_t missingIsEmpty;
        int32_t result;
        const char *specName;
        const char *text;  // null: no text
        uint16_t type;
    } cases[] = {
        {"a virtual file wins even with directory parts", "some/dir/v.h", 0, 0, 0, "v.h", "virt\r", 1},
        {"a file found through the access paths", "real.h", 0, 0, 0, "real.h", "real\r", 1},
        {"load suppressed: the file spec without a text", "real.h", 1, 0, 0, "real.h", nullptr, 0},
        {"missing with the missing-include field on: empty text", "gone.h", 0, 1, 0, "gone.h", "", 1},
        {"missing otherwise: not found", "gone.h", 0, 0, 8, "", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gPanels.compiler.ignoreMissingFiles = c.missingIsEmpty;
        IDEFileInfoOS info{};
        // With -1 the include is recorded as a dependency of the file being compiled, which the
        // count at the end relies on.
        info.isDependentOfFile = -1;
        info.suppressLoad = c.suppress;
        // No case expects 77, so a call that left the type alone would be noticed, even where 0 is
        // expected.
        info.fileDataType = 77;
        EXPECT_EQ(Base().FindAndLoadFile(Comp(), c.include, &info), c.result);
        // After a failure the rest of the record is not checked; the name, text and type in that
        // row are only placeholders.
        if (c.result != 0)
            continue;
        EXPECT_STREQ(info.fileSpec.name.s, c.specName);
        if (c.text) {
            ASSERT_NE(info.fileData, nullptr);
            EXPECT_EQ(std::string(info.fileData, size_t(info.fileDataLength)), c.text);
            // A loaded text is given back by the plug-in, just as after GetFileText. The branch
            // without a text has nothing to release.
            Base().ReleaseFileText(Comp(), info.fileData);
        } else {
            EXPECT_EQ(info.fileData, nullptr);
            EXPECT_EQ(info.fileDataLength, 0u);
        }
        EXPECT_EQ(info.fileDataType, c.type);
    }
    // real.h once (the second find was already included), gone.h once.
    File *main = Files_GetFile(&gTarg->files, number);
    // Dependencies are counted per distinct file, not per lookup, and the virtual file v.h adds
    // none.
    EXPECT_EQ(main->deps.count, 2);
}

TEST_F(BaseCallbacks, IncludedFilesAreReportedByVerbosity)
{
    WriteFile("main.c", "x");
    WriteFile("h.h", "h");
    StartCompile(AddFile("main.c"));
    Paths_AddPath(&gTarg->sysPaths, Path_New((dir_ + "/").c_str()));
    ChildResult r = RunInChild([&] {
        gPanels.cmdline.verbose = 3;
        gPanels.compiler.browserEnabled = 1;
        // The same header is looked up twice, because only the first find is announced as
        // "Including", with its browse file ID; the repeat is announced as "Included" without one.
        for (int i = 0; i < 2; i++) {
            IDEFileInfoOS info{};
            info.isDependentOfFile = -1;
            // Loading is suppressed, so the status lines come from finding the file and there is
            // no text to release.
            info.suppressLoad = 1;
            Base().FindAndLoadFile(Comp(), "h.h", &info);
        }
    });
    // Status lines: tabs are laid out as blanks.
    std::string path = dir_ + "/h.h";
    EXPECT_EQ(r.out, "  Status : Including:   '" + path +
                         "' (browse fileID 1)\n"
                         "  Status : Included:    '" +
                         path + "'\n");
    Browser_Terminate(&gBrowseTable);
}

// ---------------------------------------------------------------- text documents

TEST_F(BaseCallbacks, DocumentNamesStayFilesOfTheWorkingDirectory)
{
    ::mkdir((dir_ + "/work").c_str(), 0777);
    ::mkdir((dir_ + "/work/sub").c_str(), 0777);
    ASSERT_EQ(::chdir((dir_ + "/work").c_str()), 0);
    Comp()->request = reqCompile;
    // An absolute name outside the working directory, in the test's own.
    const std::string absolute = dir_ + "/abs.txt";
    // Every slash turns into an underscore, so an absolute name such as /t/abs.txt ends up as the
    // plain file name _t_abs.txt in the working directory.
    std::string flattened = absolute;
    std::replace(flattened.begin(), flattened.end(), '/', '_');
    // Blanks, slashes and backslashes become underscores. The dots of "../escape.txt" may stay,
    // since without the slash the name can no longer climb out of the directory, but a bare ".."
    // would still name the parent and becomes "__".
    struct Case {
        const char *name;
        const char *file;
    } cases[] = {
        {"listing one.txt", "listing_one.txt"},
        {"../escape.txt", ".._escape.txt"},
        {"sub/inner.txt", "sub_inner.txt"},
        {absolute.c_str(), flattened.c_str()},
        {"..", "__"},
        {"a\\b", "a_b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OSHandle *text = nullptr;
        ASSERT_EQ(Base().AllocMemHandle(Comp(), 0, 0, &text), 0);
        OS_AppendHandle(text, "body\n", 5);
        KXNewTextDocumentInfo info{c.name, text, 0};
        EXPECT_EQ(Base().CreateNewTextDocument(Comp(), &info), 0);
        // A successful call takes the text handle over, so it is no longer tracked for the
        // plug-in, which must not free or reuse it.
        EXPECT_EQ(PluginMem_Find(Comp(), text, 1), nullptr);
        EXPECT_EQ(ReadFile(dir_ + "/work/" + c.file), "body\n");
    }
    // These are the places the raw names would have reached. Checking them as well catches a
    // document written twice or through the original path.
    EXPECT_EQ(ReadFile(dir_ + "/escape.txt"), "<missing>");
    EXPECT_EQ(ReadFile(dir_ + "/work/sub/inner.txt"), "<missing>");
    EXPECT_EQ(ReadFile(absolute), "<missing>");
}

TEST_F(BaseCallbacks, DocumentsWithoutANameOrWithTheStdoutSwitch)
{
    Comp()->request = reqCompile;
    // Builds a tracked handle holding the text without its terminating zero, which would otherwise
    // end up in the written document.
    auto make = [&](const char *body) {
        OSHandle *text = nullptr;
        Base().AllocMemHandle(Comp(), 0, 0, &text);
        OS_AppendHandle(text, body, uint32_t(std::strlen(body)));
        return text;
    };
    ChildResult r = RunInChild([&] {
        KXNewTextDocumentInfo plain{nullptr, make("to stdout\n"), 0};
        Base().CreateNewTextDocument(Comp(), &plain);
        // From here on nameless documents go to this file. The first and second document, one with
        // a null name and one with an empty name, are collected there in order, while a named
        // document gets a file of its own made from the switch value, an underscore and the
        // cleaned name.
        gMain.stdoutFile = "out.txt";
        KXNewTextDocumentInfo first{nullptr, make("one\n"), 0};
        Base().CreateNewTextDocument(Comp(), &first);
        KXNewTextDocumentInfo second{"", make("two\n"), 0};
        Base().CreateNewTextDocument(Comp(), &second);
        KXNewTextDocumentInfo named{"my list", make("three\n"), 0};
        Base().CreateNewTextDocument(Comp(), &named);
    });
    EXPECT_EQ(r.out, "to stdout\n");
    // "to stdout" is missing from the file because it was created before the switch was set.
    EXPECT_EQ(ReadFile(dir_ + "/out.txt"), "one\ntwo\n");
    EXPECT_EQ(ReadFile(dir_ + "/out.txt_my_list"), "three\n");
}

// A document may be a Mac-style handle the plug-in attached: the framework
// takes the MacHandle with it rather than freeing the record inside it.
TEST_F(BaseCallbacks, AttachedHandleDocumentsAreShownAndReleased)
{
    Comp()->request = reqCompile;
    ChildResult r = RunInChild([&] {
        Handle mac = NewHandle(0);
        // Appends exactly the 9 characters of the text to the empty handle, without the
        // terminating zero.
        PtrAndHand("attached\n", mac, 9);
        OSHandle *text = nullptr;
        // The separate exit codes 3 and 4 tell which of the two calls failed, as the child has no
        // other way to report it.
        if (Base().SecretAttachHandle(Comp(), mac, &text) != 0)
            std::_Exit(3);
        KXNewTextDocumentInfo doc{nullptr, text, 0};
        if (Base().CreateNewTextDocument(Comp(), &doc) != 0)
            std::_Exit(4);
        // _Exit does not flush stdio buffers, so without this the document text could be lost
        // before the parent reads it.
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.ExitCode(), 0) << r.err;
    EXPECT_EQ(r.out, "attached\n");
}

TEST_F(BaseCallbacks, PreprocessedTextBecomesTheFilesOutput)
{
    WriteFile("a.c", "x");
    int32_t number = AddFile("a.c");
    StartCompile(number);
    // Changes where a document goes: in preprocess mode its text becomes the text data of the file
    // being compiled, and the name "a.i" does not lead to a file on disk.
    CompCL().preprocess = 1;
    OSHandle *text = nullptr;
    ASSERT_EQ(Base().AllocMemHandle(Comp(), 0, 0, &text), 0);
    OS_AppendHandle(text, "pp", 2);
    KXNewTextDocumentInfo info{"a.i", text, 0};
    EXPECT_EQ(Base().CreateNewTextDocument(Comp(), &info), 0);
    // The text has to outlive the request, as the file entry now refers to the same handle.
    PluginMem_FreeTracked(Comp());
    EXPECT_EQ(Files_GetFile(&gTarg->files, number)->textdata, text);
    EXPECT_EQ(ReadFile(dir_ + "/a.i"), "<missing>");
}

TEST_F(BaseCallbacks, ParserDocumentsBecomeVirtualFilesOrAreShown)
{
    OSHandle *text = nullptr;
    ASSERT_EQ(Base().AllocMemHandle(Pars(), 0, 0, &text), 0);
    OS_AppendHandle(text, "int v;\n", 7);
    // The last field is 1 for the documents meant to become virtual files. Such a document needs a
    // name to be included by, so this one is refused with 3.
    KXNewTextDocumentInfo nameless{nullptr, text, 1};
    EXPECT_EQ(Base().CreateNewTextDocument(Pars(), &nameless), 3);
    // A refused document is not taken over: the handle is still tracked for the parser, and the
    // child below can use it for a second attempt.
    EXPECT_NE(PluginMem_Find(Pars(), text, 1), nullptr);

    ChildResult r = RunInChild([&] {
        KXNewTextDocumentInfo info{"prefix.h", text, 1};
        int32_t result = Base().CreateNewTextDocument(Pars(), &info);
        // The document also becomes an entry of the target's file list, so the count printed after
        // the result 0 is 1.
        std::printf("%d %d\n", result, Files_Count(&gTarg->files));
        VFile *vf = VFiles_FindFile(gTarg->virtualFiles, "prefix.h");
        // The stored text has its line feed changed to a carriage return, the same form in which
        // files are handed to plug-ins.
        std::printf("%s\n", vf && std::memcmp(vf->data.data, "int v;\r", 7) == 0 ? "virtual" : "missing");
        OSHandle shown{};
        OS_NewHandle(0, &shown);
        OS_AppendHandle(&shown, "help\n", 5);
        // With 0 in the last field a parser's document is only shown, between two ruled lines and
        // without its name. This handle was made directly and not through the callback, and is
        // accepted all the same.
        KXNewTextDocumentInfo show{"Help", &shown, 0};
        Base().CreateNewTextDocument(Pars(), &show);
    });
    EXPECT_EQ(r.out, "0 1\nvirtual\n===============\nhelp\n===============\n");
}

// ---------------------------------------------------------------- memory

TEST_F(BaseCallbacks, MemoryIsOnlyUsedWithItsOwnKind)
{
    void *block = nullptr;
    // A request for 0 bytes must still succeed with a non-null pointer that can be freed like any
    // other block.
    ASSERT_EQ(Base().AllocateMemory(Comp(), 0, 0, &block), 0);
    ASSERT_NE(block, nullptr);
    OSHandle *handle = nullptr;
    ASSERT_EQ(Base().AllocMemHandle(Comp(), 8, 0, &handle), 0);

    // Blocks and handles are tracked as separate kinds. A pointer is only accepted by the
    // functions of its own kind, so a mix-up is answered with 3 and nothing is freed; both are
    // still usable below.
    EXPECT_EQ(Base().FreeMemory(Comp(), handle, 0), 3);
    EXPECT_EQ(Base().FreeMemHandle(Comp(), reinterpret_cast<OSHandle *>(block)), 3);
    int local = 0;
    // The address of a local variable was never handed out by the framework and must be refused
    // before anything tries to free it.
    EXPECT_EQ(Base().FreeMemory(Comp(), &local, 0), 3);
    // A well-formed but untracked handle is refused as well: what counts is that the context knows
    // the address, not what it points to.
    OSHandle stranger{};
    uint32_t size = 0;
    EXPECT_EQ(Base().GetMemHandleSize(Comp(), &stranger, &size), 3);
    EXPECT_EQ(Base().ResizeMemHandle(Comp(), &stranger, 4), 3);
    EXPECT_EQ(Base().UnlockMemHandle(Comp(), &stranger), 3);

    EXPECT_EQ(Base().ResizeMemHandle(Comp(), handle, 300), 0);
    EXPECT_EQ(Base().GetMemHandleSize(Comp(), handle, &size), 0);
    EXPECT_EQ(size, 300u);
    void *data = nullptr;
    EXPECT_EQ(Base().LockMemHandle(Comp(), handle, 0, &data), 0);
    // Compared after the resize, because growing from 8 to 300 bytes may move the data; a pointer
    // from before the resize must not be used again.
    EXPECT_EQ(data, handle->data);
    EXPECT_EQ(Base().UnlockMemHandle(Comp(), handle), 0);

    EXPECT_EQ(Base().FreeMemory(Comp(), block, 0), 0);
    // A second free is refused, since the first one removed the address from the tracked list. The
    // same holds for the handle below.
    EXPECT_EQ(Base().FreeMemory(Comp(), block, 0), 3);
    EXPECT_EQ(Base().FreeMemHandle(Comp(), handle), 0);
    EXPECT_EQ(Base().FreeMemHandle(Comp(), handle), 3);

    // Forgotten memory goes with the request; permanent memory stays.
    void *forgotten = nullptr;
    void *permanent = nullptr;
    // The third argument marks memory as permanent: 0 ties it to the request, 1 keeps it until it
    // is freed explicitly.
    Base().AllocateMemory(Comp(), 16, 0, &forgotten);
    Base().AllocateMemory(Comp(), 16, 1, &permanent);
    PluginMem_FreeTracked(Comp());
    // The last argument of PluginMem_Find chooses the kind, 0 for blocks and 1 for handles, so a
    // lookup with the wrong value finds nothing.
    EXPECT_EQ(PluginMem_Find(Comp(), forgotten, 0), nullptr);
    ASSERT_NE(PluginMem_Find(Comp(), permanent, 0), nullptr);
    EXPECT_EQ(Base().FreeMemory(Comp(), permanent, 0), 0);
}

TEST_F(BaseCallbacks, SecretHandlesBridgeToMacHandles)
{
    uint8_t bytes[3] = {1, 2, 3};
    PrefPanel *panel = PrefPanel_New("Panel", bytes, 3);
    ASSERT_TRUE(Prefs_AddPanel(panel));

    OSHandle *prefs = nullptr;
    // The panel was added as "Panel" and is found as "panel": the lookup ignores case.
    ASSERT_EQ(Base().GetNamedPreferences(Comp(), "panel", &prefs), 0);
    ASSERT_NE(prefs, nullptr);
    Handle copy = nullptr;
    EXPECT_EQ(Base().SecretPeekHandle(Comp(), prefs, &copy), 0);
    ASSERT_NE(copy, nullptr);
    // Peeking at a handle that did not come from a Mac handle makes a new Mac handle around other
    // storage. The caller has to dispose of it, and prefs stays valid and tracked.
    EXPECT_NE(MacHandle_GetOSHandle(copy), prefs);
    DisposeHandle(copy);
    OSHandle scratch;
    // The Mac handles of this test are ended in this order, DisposeHandle first and then the
    // detach on the same handle, so that neither part is left behind.
    MacHandle_DetachOSHandle(copy, &scratch);

    Handle detached = nullptr;
    // Unlike peeking, detaching ends the plug-in's tracking of prefs: its 3 bytes live on in the
    // Mac handle, which the caller now has to dispose of.
    EXPECT_EQ(Base().SecretDetachHandle(Comp(), prefs, &detached), 0);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(GetHandleSize(detached), 3u);
    EXPECT_EQ(std::memcmp(*detached, bytes, 3), 0);
    EXPECT_EQ(PluginMem_Find(Comp(), prefs, 1), nullptr);
    DisposeHandle(detached);
    MacHandle_DetachOSHandle(detached, &scratch);

    Handle mac = NewHandle(4);
    OSHandle *attached = nullptr;
    EXPECT_EQ(Base().SecretAttachHandle(Comp(), mac, &attached), 0);
    // Attaching makes no copy. The plug-in gets the record inside the Mac handle, which is why
    // peeking and detaching below lead back to the same mac.
    EXPECT_EQ(attached, MacHandle_GetOSHandle(mac));
    Handle back = nullptr;
    EXPECT_EQ(Base().SecretPeekHandle(Comp(), attached, &back), 0);
    EXPECT_EQ(back, mac);
    EXPECT_EQ(Base().SecretDetachHandle(Comp(), attached, &back), 0);
    EXPECT_EQ(back, mac);
    EXPECT_EQ(GetHandleSize(mac), 4u);
    DisposeHandle(mac);
    MacHandle_DetachOSHandle(mac, &scratch);

    OSHandle unknown{};
    // Starts as a non-null value so that the null expected after the failed peek proves the
    // callback clears its output.
    back = reinterpret_cast<Handle>(&unknown);
    EXPECT_EQ(Base().SecretPeekHandle(Comp(), &unknown, &back), 3);
    EXPECT_EQ(back, nullptr);
}

TEST_F(BaseCallbacks, MissingPreferencesAreReported)
{
    ChildResult r = RunInChild([&] {
        // A non-null start value; the call must overwrite it with null even though it fails with
        // 2.
        OSHandle *data = reinterpret_cast<OSHandle *>(1);
        int32_t result = Base().GetNamedPreferences(Comp(), "Nope", &data);
        std::printf("%d %s\n", result, data ? "set" : "null");
    });
    EXPECT_EQ(r.out, "2 null\n");
    EXPECT_NE(r.err.find("Preferences for 'Nope' not found"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------- project

TEST_F(BaseCallbacks, ProjectStructureQueriesNeedTheirMemoryModel)
{
    char info[300];
    int32_t file = 0;
    // The target starts with a memory model that has neither segments nor overlays, so all four
    // queries are refused with 4 before the index matters.
    EXPECT_EQ(Base().GetSegmentInfo(Comp(), 0, info), 4);
    EXPECT_EQ(Base().GetOverlay1GroupInfo(Comp(), 0, info), 4);
    EXPECT_EQ(Base().GetOverlay1Info(Comp(), 0, 0, info), 4);
    EXPECT_EQ(Base().GetOverlay1FileInfo(Comp(), 0, 0, 0, &file), 4);
    gTarg->linkmodel = kMemoryModelSegmented;
    // With the segmented model set, the same query gets past the model check and segment 3 is
    // answered with 513 instead.
    EXPECT_EQ(Base().GetSegmentInfo(Comp(), 3, info), 513);
}

TEST_F(BaseCallbacks, AddProjectEntryCases)
{
    ::mkdir((dir_ + "/adir").c_str(), 0777);
    WriteFile("first.c", "");
    WriteFile("second.c", "");
    AddFile("first.c");
    OSSpec dirSpec{};
    std::snprintf(dirSpec.path.s, sizeof dirSpec.path.s, "%s/adir/", dir_.c_str());
    int32_t number = -5;
    // A spec with a path but no file name stands for a directory, which cannot be a project entry
    // and is refused with 3.
    EXPECT_EQ(Base().AddProjectEntry(Pars(), &dirSpec, 0, nullptr, &number), 3);

    KXProjectEntryPosition where = {-1, -1, -1, -1, 0, {0, 0, 0}};
    OSSpec second = Spec("second.c");
    ChildResult r = RunInChild([&] {
        // Called and printed inside the child, since neither the new entry nor the value stored in
        // number reaches the parent.
        std::printf("%d\n", Base().AddProjectEntry(Pars(), &second, 0, &where, &number));
        // Position and number are independent: second.c becomes the head of the list, yet it gets
        // number 1 because first.c already has 0.
        std::printf("%d %s\n", number, gTarg->files.files->srcfss.name.s);
    });
    // Placed first, numbered after the file that was there.
    EXPECT_EQ(r.out, "0\n1 second.c\n");
}

TEST_F(BaseCallbacks, ProjectEntriesFindTheirPluginAndRefuseDuplicates)
{
    WriteFile("one.c", "");
    WriteFile("Makefile", "");
    // The stand-in compiler takes ".c" files and files without an extension.
    gStandIns[2].name = "cc2";
    gStandIns[2].mappings = {Mapping(0, ".c"), Mapping(0, ".")};
    Plugin *cc2 = MakeStandIn(2);
    ASSERT_TRUE(Plugins_Add(cc2));
    gStandIns[3].name = "ld";
    gStandIns[3].flags = {2, KXDROPINLINKERTYPE, 8, 0, KXANYTYPE, 15};
    gStandIns[3].hasObjectFlagsSlot = false;
    Plugin *ld = MakeStandIn(3);
    ASSERT_TRUE(Plugins_Add(ld));
    gTarg->linker = ld;
    // Without flags the linker does not declare that it accepts duplicate files, which is what
    // makes the second one.c be skipped.
    gTarg->linkerDropinFlags = 0;

    OSSpec one = Spec("one.c");
    OSSpec bare = Spec("Makefile");
    int32_t number = -1;
    ChildResult r = RunInChild([&] {
        gPanels.cmdline.verbose = 2;
        // Keeps the warning on one line; wrapped output could break the text searched for below.
        gPanels.cmdline.noWrapOutput = 1;
        std::printf("%d ", Base().AddProjectEntry(Pars(), &one, 0, nullptr, &number));
        // A repeated file is no error for the caller: the result is 0 again, but the list does not
        // grow, so Makefile becomes number 1 and the count ends at 2.
        std::printf("%d ", Base().AddProjectEntry(Pars(), &one, 0, nullptr, &number));
        std::printf("%d ", Base().AddProjectEntry(Pars(), &bare, 0, nullptr, &number));
        std::printf("%d %d\n", number, Files_Count(&gTarg->files));
        for (int32_t i = 0; i < 2; i++) {
            // Both entries must have found cc2, one.c by its extension and Makefile by the mapping
            // for names without one.
            File *f = Files_GetFile(&gTarg->files, i);
            std::printf("%s %s %u %u\n", f->filename, f->compiler == cc2 ? "cc2" : "none", f->sourceUsage,
                        f->objectUsage);
        }
    });
    EXPECT_EQ(r.out, "0 0 0 1 2\none.c cc2 1 3\nMakefile cc2 1 3\n") << r.err;
    EXPECT_NE(r.err.find("The linker does not expect duplicate files; ignoring repeated 'one.c'"), std::string::npos)
        << r.err;
    gTarg->linker = nullptr;
}

TEST_F(BaseCallbacks, FileInfoDescribesAProjectFile)
{
    WriteFile("a.c", "");
    int32_t number = AddFile("a.c");
    File *f = Files_GetFile(&gTarg->files, number);
    f->srcmoddate = 1234;
    f->segnum = 2;
    f->filetype = MakeOSType('T', 'E', 'X', 'T');
    f->entryFlags[kEntryFlagResourceFile] = 1;
    KXFileEntryInfoOS info;
    // Fills the record with a pattern so that a field the callback leaves unset does not pass as
    // zero.
    std::memset(&info, 0x55, sizeof info);
    // An unknown file number is answered with 9; the checks after it rely on the second call
    // alone.
    EXPECT_EQ(Base().GetFileInfo(Comp(), 9, 0, &info), 9);
    EXPECT_EQ(Base().GetFileInfo(Comp(), number, 0, &info), 0);
    EXPECT_EQ(std::string(info.fileSpec.name.s), "a.c");
    EXPECT_EQ(uint32_t(info.modDate), 1234u);
    EXPECT_EQ(int(info.segment), 2);
    // The flags in the record are shifted down by one against the entry's flags, so each flag is
    // found one index lower than its constant says.
    EXPECT_EQ(int(info.flags[kEntryFlagResourceFile - 1]), 1);
    EXPECT_EQ(uint32_t(info.word794), MakeOSType('T', 'E', 'X', 'T'));
    EXPECT_STREQ(info.dropInName, "");
    EXPECT_EQ(int(info.fileID), 0);
}

TEST_F(BaseCallbacks, ModDateAndDirtyFlagFollowTheSpec)
{
    WriteFile("a.c", "");
    int32_t number = AddFile("a.c");
    OSSpec spec = Spec("a.c");
    uint32_t date = 1000000000u;
    EXPECT_EQ(Base().SetModDate(Comp(), &spec, &date, 0), 0);
    // The date must be changed in both places, in the project entry and on disk. If only one were
    // updated, a later comparison of the two would take the file for modified.
    EXPECT_EQ(Files_GetFile(&gTarg->files, number)->srcmoddate, date);
    struct stat st;
    ASSERT_EQ(::stat((dir_ + "/a.c").c_str(), &st), 0);
    EXPECT_EQ(uint32_t(st.st_mtime), date);

    EXPECT_EQ(Base().SetFileDirty(Comp(), &spec, 0), 0);
    EXPECT_EQ(Files_GetFile(&gTarg->files, number)->needsCompiling, 1);
    OSSpec other = Spec("b.c");
    // A spec that matches no project file is answered with 8 rather than being added or ignored.
    EXPECT_EQ(Base().SetFileDirty(Comp(), &other, 0), 8);
}

TEST_F(BaseCallbacks, LogicalDirectoriesAndRelativePaths)
{
    OSSpec spec{};
    EXPECT_EQ(Base().FindLogicalDirectory(Comp(), 4, &spec), 0);
    EXPECT_EQ(std::string(spec.path.s), dir_ + "/");
    EXPECT_EQ(Base().FindLogicalDirectory(Comp(), 3, &spec), 0);
    EXPECT_STREQ(spec.path.s, "/bin/");
    // 0 and 15 are directory numbers outside the supported ones and are refused with 3.
    EXPECT_EQ(Base().FindLogicalDirectory(Comp(), 0, &spec), 3);
    EXPECT_EQ(Base().FindLogicalDirectory(Comp(), 15, &spec), 3);

    KXRelativePath rel{};
    rel.pathType = 1;
    // The backslash is treated as a directory separator, so "sub\x.c" splits into the path "sub/"
    // below the test directory and the name "x.c".
    std::snprintf(rel.pathString, sizeof rel.pathString, "sub\\x.c");
    EXPECT_EQ(Base().ResolveRelativePath(Comp(), &rel, &spec, 0), 0);
    EXPECT_EQ(std::string(spec.path.s) + spec.name.s, dir_ + "/sub/x.c");
    // Overwrites the path with a single component of 300 characters, too long for a file name.
    std::memset(rel.pathString, 'a', 300);
    for (int16_t format : {0, 3}) {
        rel.pathFormat = format;
        // Cleared before each format, so that the error code left by the first round cannot
        // satisfy the check in the second.
        Comp()->callbackOSError = 0;
        EXPECT_EQ(Base().ResolveRelativePath(Comp(), &rel, &spec, 0), 2);
        EXPECT_EQ(Comp()->callbackOSError, 36);
    }
    // The path is still too long, but the result is now 3 instead of 2: the version is checked
    // before the path is looked at.
    rel.version = 2;
    ChildResult r = RunInChild([&] { std::printf("%d\n", Base().ResolveRelativePath(Comp(), &rel, &spec, 0)); });
    EXPECT_EQ(r.out, "3\n");
    EXPECT_NE(r.err.find("Unknown KXRelativePath version"), std::string::npos);
}

TEST_F(BaseCallbacks, AccessPathCacheFollowsTheChangedFlags)
{
    Path *user = Path_New((dir_ + "/").c_str());
    Paths_AddPath(&gTarg->userPaths, user);
    EXPECT_EQ(Base().CacheAccessPathList(Comp()), 0);
    // The pointer is kept for the whole test, and the later counts are read through it, so an
    // update has to refill this record in place.
    KXAccessPathCache *cache = Comp()->accessPathList;
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->userCount, 1);
    EXPECT_EQ(cache->systemCount, 0);
    EXPECT_EQ(std::string(cache->user[0].spec.path.s), dir_ + "/");

    Paths_AddPath(&gTarg->userPaths, Path_New("/tmp/"));
    EXPECT_EQ(Base().CacheAccessPathList(Comp()), 0);
    // Adding a path alone does not refresh the cache; whoever changes the path list also has to
    // set the changed flag, or plug-ins go on seeing the old list.
    EXPECT_EQ(cache->userCount, 1);  // not marked as changed
    CompShadow().userPathsChanged = 1;
    EXPECT_EQ(Base().CacheAccessPathList(Comp()), 0);
    EXPECT_EQ(cache->userCount, 2);
    // The flag is cleared by the refresh, so the next call can use the cache again.
    EXPECT_EQ(CompShadow().userPathsChanged, 0);
}

}  // namespace
