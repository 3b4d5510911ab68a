#include "Src/Callbacks/CLCompilerLinkerCallbacks.h"

#include <sys/stat.h>

#include <functional>

#include "Src/Library/PluginAPI.h"
#include "tests/Src/Callbacks/CallbacksFixture.h"

namespace {

using CompilerLinkerCallbacks = CallbacksTest;

// Returns a handle holding the text without its terminating zero. It is tracked for the given
// context until a callback takes it over, so tests that hand it on need not free it.
OSHandle *NewHandleWith(const KXBaseCallbacks &t, KXPluginPrivateContext *c, const char *bytes)
{
    OSHandle *h = nullptr;
    EXPECT_EQ(t.AllocMemHandle(c, 0, 0, &h), 0);
    OS_AppendHandle(h, bytes, uint32_t(std::strlen(bytes)));
    return h;
}

// A compile request to the stand-in compiler, which works only through the
// client calls: it reads its text, reports an error at a line, hands back
// object data and writes a listing.
TEST_F(CompilerLinkerCallbacks, ACompileRequestReadsReportsStoresAndWrites)
{
    WriteFile("a.c", "int x;\nint y = z;\n");
    int32_t number = AddFile("a.c");
    File *file = Files_GetFile(&gTarg->files, number);
    file->filetype = MakeOSType('T', 'E', 'X', 'T');
    gStandIns[0].action = [&](KXPluginPrivateContext *context) {
        if (context->request != reqCompile)
            return;
        const char *text = nullptr;
        int32_t length = 0;
        KXGetMainFileText(context, &text, &length);
        std::printf("text [%.*s]\n", int(length), text ? text : "");

        KXMessageRefT<IDEFileSpec> ref{};
        KXGetMainFileSpec(context, ref.sourceFile.path);
        ref.fileReference = 2;
        // The same positions as for a real compiler: line two starts at offset 7 of the text, is
        // 10 characters long, and has its 'z' at offset 8 counted from the line start.
        ref.tokenOffset = 8;
        ref.tokenLength = 1;
        ref.selectionOffset = 7;
        ref.selectionLength = 10;
        KXReportMessage(context, &ref, "undefined identifier 'z'", text, 2, 1);

        KXMemHandle object = nullptr;
        // The usual sequence for producing object data: allocate, lock to get at the bytes, fill,
        // store. After the store the handle is the framework's, so the action neither unlocks nor
        // frees it.
        KXAllocMemHandle(context, 4, 0, &object);
        void *bytes = nullptr;
        KXLockMemHandle(context, object, 0, &bytes);
        std::memcpy(bytes, "OBJ!", 4);
        KXObjectData data{};
        data.objectData = object;
        data.codeSize = 12;
        data.compiledLines = 2;
        std::printf("store %d\n", KXStoreObjectData(context, -1, &data));

        KXMemHandle listing = nullptr;
        KXAllocMemHandle(context, 0, 0, &listing);
        OS_AppendHandle(listing, "listing\n", 8);
        // The blank in the name becomes an underscore, which is why the file read back at the end
        // is a_listing.txt.
        KXNewTextDocumentInfo doc{"a listing.txt", listing, 0};
        std::printf("document %d\n", KXCreateNewTextDocument(context, &doc));
    };
    ChildResult r = RunInChild([&] {
        bool ok = SendCompilerRequest(compiler_, file, kCompileCompile);
        std::printf("request %d\n", ok ? 1 : 0);
        // Read after the request has ended, so this shows that the stored handle survived the
        // cleanup of the plug-in's memory.
        OSHandle *kept = file->objectdata;
        // The precision limits the print to the handle's size, as the four bytes have no
        // terminating zero.
        std::printf("kept [%.*s] %u %u\n", kept ? int(kept->size) : 0, kept ? static_cast<char *>(kept->data) : "",
                    file->codesize, file->compiledlines);
    });
    EXPECT_EQ(r.out, "text [int x;\rint y = z;\r]\nstore 0\ndocument 0\nrequest 1\nkept [OBJ!] 12 2\n");
    EXPECT_EQ(r.err, "   Error : undefined identifier 'z'\na.c line 2\tint y = z;\n");
    EXPECT_EQ(ReadFile(dir_ + "/a_listing.txt"), "listing\n");
}

TEST_F(CompilerLinkerCallbacks, StoreObjectDataFindsTheMainFileAndReplacesHandles)
{
    for (const char *name : {"f0.c", "f1.c", "f2.c", "f3.c"})
        AddFile(name);
    // The last of four files is the current one, so -1 has to resolve to 3; a lookup that fell
    // back to the first file would be noticed.
    StartCompile(3);
    OSHandle *first = NewHandleWith(Base(), Comp(), "one");
    OSHandle *second = NewHandleWith(Base(), Comp(), "two");
    KXObjectDataOS data{};
    data.objectData = first;
    data.fileType = MakeOSType('O', 'B', 'J', ' ');
    EXPECT_EQ(CLTable().StoreObjectData(Comp(), -1, &data), 0);
    File *file = Files_GetFile(&gTarg->files, 3);
    EXPECT_EQ(file->objectdata, first);
    EXPECT_EQ(file->filetype, MakeOSType('O', 'B', 'J', ' '));
    // A stored handle is no longer tracked and now belongs to the file entry.
    EXPECT_EQ(PluginMem_Find(Comp(), first, 1), nullptr);
    // The second store frees the first handle (the sanitizer build sees a leak otherwise).
    data.objectData = second;
    EXPECT_EQ(CLTable().StoreObjectData(Comp(), -1, &data), 0);
    EXPECT_EQ(file->objectdata, second);
    // File 9 does not exist. The number comes back as error 9, and the object data of file 3 is
    // left as it is.
    EXPECT_EQ(CLTable().StoreObjectData(Comp(), 9, &data), 9);

    OSHandle *stranger = NewHandleWith(Base(), Comp(), "x");
    // Only the handle the file really holds can be given back; another one is refused with 3 and
    // the file keeps its data.
    EXPECT_EQ(CLTable().FreeObjectData(Comp(), 3, stranger), 3);
    EXPECT_EQ(file->objectdata, second);
    // Giving the data back does not discard it: the load that follows lends out the same handle
    // again.
    EXPECT_EQ(CLTable().FreeObjectData(Comp(), 3, second), 0);

    OSHandle *lent = nullptr;
    EXPECT_EQ(CLTable().LoadObjectData(Comp(), -1, &lent), 0);
    EXPECT_EQ(lent, second);
    // Lent object data survives the end of the request.
    PluginMem_FreeTracked(Comp());
    EXPECT_EQ(file->objectdata, second);
    EXPECT_EQ(std::memcmp(second->data, "two", 3), 0);
    // A file without object data gives 2, and the output is reset to null instead of keeping the
    // handle from the load before.
    EXPECT_EQ(CLTable().LoadObjectData(Comp(), 0, &lent), 2);
    EXPECT_EQ(lent, nullptr);
}

TEST_F(CompilerLinkerCallbacks, TheObjectsSourceFileReplacesTheFilesSpec)
{
    ::mkdir((dir_ + "/inc").c_str(), 0777);
    WriteFile("inc/gen.c", "");
    WriteFile("real.c", "");
    Paths_AddPath(&gTarg->sysPaths, Path_New((dir_ + "/inc/").c_str()));
    int32_t number = AddFile("a.c");
    StartCompile(number);
    File *file = Files_GetFile(&gTarg->files, number);
    // Three steps in order: a named file that exists is taken as it is; otherwise its bare name is
    // looked for along the access paths, so /nowhere/gen.c turns into the one in inc; if that
    // fails too, the name is kept as given.
    struct Case {
        std::string named;
        std::string expect;
    } cases[] = {
        {dir_ + "/real.c", dir_ + "/real.c"},
        {"/nowhere/gen.c", dir_ + "/inc/gen.c"},
        {"/nowhere/none.c", "/nowhere/none.c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        // No object handle is set, so a store may also carry nothing but the source file name.
        KXObjectDataOS data{};
        data.sourceFileName = c.named.c_str();
        EXPECT_EQ(CLTable().StoreObjectData(Comp(), -1, &data), 0);
        EXPECT_EQ(std::string(file->srcfss.path.s) + file->srcfss.name.s, c.expect);
    }
}

TEST_F(CompilerLinkerCallbacks, ObjectFileWrittenByThePluginIsRecorded)
{
    StartCompile(AddFile("a.c"));
    // The test only fills in a spec and never creates a.obj: the callback records the place in the
    // file entry and marks the object as already flushed.
    OSSpec object = Spec("a.obj");
    KXObjectDataOS data{};
    data.objectFileSpec = &object;
    data.codeSize = 5;
    ChildResult r = RunInChild([&] {
        gPanels.cmdline.verbose = 1;
        std::printf("%d\n", CLTable().StoreObjectData(Comp(), -1, &data));
        File *file = Files_GetFile(&gTarg->files, 0);
        std::printf("%s %d %u\n", file->outfss.name.s, file->objectFlushed, file->codesize);
    });
    EXPECT_EQ(r.out, "  Status : Storing output for 'a.c' in '" + dir_ + "/a.obj'\n0\na.obj 1 5\n");
}

TEST_F(CompilerLinkerCallbacks, UnitNamesAndOSErrors)
{
    char name[32];
    EXPECT_EQ(CLTable().UnitNameToFileName(Comp(), "foo", name), 0);
    EXPECT_STREQ(name, "foo.p");
    // The extension is added only when it is missing, so "foo.p" does not become "foo.p.p".
    EXPECT_EQ(CLTable().UnitNameToFileName(Comp(), "foo.p", name), 0);
    EXPECT_STREQ(name, "foo.p");

    // The two calls differ for error 0: OSErrorMessage says nothing, while OSAlert still shows its
    // text together with the system's wording for 0 in parentheses.
    ChildResult quiet = RunInChild([&] { std::printf("%d\n", CLTable().OSErrorMessage(Comp(), "text", 0)); });
    EXPECT_EQ(quiet.out, "0\n");
    EXPECT_EQ(quiet.err, "");
    ChildResult alert = RunInChild([&] { std::printf("%d\n", CLTable().OSAlert(Comp(), "text", 0)); });
    EXPECT_EQ(alert.out, "0\n");
    EXPECT_NE(alert.err.find("text"), std::string::npos) << alert.err;
    EXPECT_NE(alert.err.find(std::string("(") + OS_GetErrText(0) + ")"), std::string::npos) << alert.err;
    ChildResult error = RunInChild([&] { CLTable().OSErrorMessage(Comp(), "opening", 2); });
    EXPECT_NE(error.err.find("opening"), std::string::npos) << error.err;
    EXPECT_NE(error.err.find(OS_GetErrText(2)), std::string::npos) << error.err;
}

TEST_F(CompilerLinkerCallbacks, UnitsAreWrittenAndLookupsFollowTheUnitMode)
{
    StartCompile(AddFile("main.p"));
    OSHandle *unit = NewHandleWith(Base(), Comp(), "UNIT");
    EXPECT_EQ(CLTable().StoreUnit(Comp(), "mod.p", unit, 0), 0);
    // The unit is written to disk and its handle taken over, so the plug-in no longer has it to
    // free.
    EXPECT_EQ(PluginMem_Find(Comp(), unit, 1), nullptr);
    // The stand-in compiler names "vlh" as its precompiled extension.
    EXPECT_EQ(ReadFile(dir_ + "/mod.vlh"), "UNIT");

    // In this mode the store reports success without writing a file, so a compiler cannot tell
    // from the result whether the unit exists on disk.
    gPanels.compiler.sbmState = 2;
    OSHandle *ignored = NewHandleWith(Base(), Comp(), "NOT");
    EXPECT_EQ(CLTable().StoreUnit(Comp(), "other.p", ignored, 0), 0);
    EXPECT_EQ(ReadFile(dir_ + "/other.vlh"), "<missing>");

    // Both outputs start with values that are neither null nor 0, so the checks below prove that a
    // failed lookup clears them.
    const void *data = &data;
    int32_t size = -1;
    // Mode 1 answers every lookup here with 514, even for mod.p, which was stored above; mode 0
    // does search and reports 8 for a name that is absent.
    gPanels.compiler.sbmState = 1;
    EXPECT_EQ(CLTable().LookUpUnit(Comp(), "mod.p", 0, &data, &size), 514);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    gPanels.compiler.sbmState = 0;
    EXPECT_EQ(CLTable().LookUpUnit(Comp(), "absent.p", 0, &data, &size), 8);
    EXPECT_EQ(CLTable().ReleaseUnit(Comp(), nullptr), 2);
}

TEST_F(CompilerLinkerCallbacks, NotProvidedSlots)
{
    ChildResult r = RunInChild([&] {
        // Points at itself only to be non-null. GetModifiedFiles succeeds with an empty list,
        // unlike the other three, which fail with 2.
        void *list = &list;
        int32_t result = CLTable().GetModifiedFiles(Comp(), &list, nullptr);
        std::printf("%d %s\n", result, list ? "set" : "null");
        std::printf("%d\n", CLTable().BeginSubCompile(Comp(), 0, nullptr));
        int32_t count = 0;
        std::printf("%d\n", CLTable().GetFrameworkCount(Comp(), &count));
        std::printf("%d\n", CLTable().GetFrameworkEntry(Comp(), 0, nullptr));
    });
    EXPECT_EQ(r.out, "0 null\n2\n2\n2\n");
    EXPECT_NE(r.err.find("KXGetModifiedFiles not implemented!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("UCBBeginSubCompile not implemented"), std::string::npos) << r.err;
}

TEST_F(CompilerLinkerCallbacks, CompilerAndParserSlotsTraceFromVerbosityFour)
{
    // The slots sit in two tables and take different contexts, so each case carries its complete
    // call instead of receiving table and context.
    struct Case {
        const char *name;
        std::function<void()> call;
    } cases[] = {
        {"UCBUnitNameToFileName",
         [&] {
             char n[8];
             CLTable().UnitNameToFileName(Comp(), "u", n);
         }},
        {"UCBStoreObjectData", [&] { CLTable().StoreObjectData(Comp(), 99, nullptr); }},
        {"UCBGetRuntimeSettings", [&] { CLTable().GetRuntimeSettings(Comp()); }},
        {"UCBOSAlert", [&] { CLTable().OSAlert(Comp(), "x", 0); }},
        {"UCBParserSwapAccessPaths", [&] { ParserTable().SwapAccessPaths(Pars()); }},
        {"UCBParserSetOutputFileDirectory", [&] { ParserTable().SetOutputFileDirectory(Pars(), nullptr); }},
    };
    for (const Case &c : cases) {
        for (int16_t verbosity : {3, 4}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(verbosity));
            ChildResult r = RunInChild([&] {
                gPanels.cmdline.verbose = verbosity;
                c.call();
            });
            std::string line = std::string("Callback: ") + c.name + "\n";
            // Verbosity 3 must give no trace line at the start and 4 must give one.
            EXPECT_EQ(r.out.rfind(line, 0) == 0, verbosity >= 4) << r.out;
        }
    }
}

TEST_F(CompilerLinkerCallbacks, DisplayLinesTracesOnlyFromVerbositySix)
{
    for (int16_t verbosity : {5, 6}) {
        ChildResult r = RunInChild([&] {
            gPanels.cmdline.verbose = verbosity;
            std::printf("%d\n", CLTable().DisplayLines(Comp(), 10));
        });
        // The whole output is compared, so at 5 nothing but the printed result may appear. The
        // threshold lies above that of the other slots in this file.
        EXPECT_EQ(r.out, verbosity >= 6 ? "Callback: UCBDisplayLines\n0\n" : "0\n");
    }
}

TEST_F(CompilerLinkerCallbacks, PrecompiledHeaderSpecs)
{
    ::mkdir((dir_ + "/a").c_str(), 0777);
    WriteFile("a/b.c", "");
    int32_t number = AddFile("a/b.c");
    StartCompile(number);
    File *file = Files_GetFile(&gTarg->files, number);

    ChildResult r = RunInChild([&] {
        OSSpec spec{};
        // Without a name the header is called after the source file and placed in the test
        // directory, not next to a/b.c; the name is also stored in the entry's outfilename.
        std::printf("%d ", CLTable().GetPrecompiledHeaderSpec(Comp(), &spec, nullptr));
        std::printf("%s%s %s\n", spec.path.s, spec.name.s, file->outfilename);
        std::snprintf(gPanels.compiler.pchFileExt, sizeof gPanels.compiler.pchFileExt, "pch");
        // Removes the name the first call left in the entry, so that the second call has to work
        // from its argument alone.
        file->outfilename[0] = 0;
        file->outfileowner = 0;
        // A given name is resolved from the directory of the source file, so "sub\x.mch" becomes
        // a/sub/x.mch. Its own extension stays, although "pch" has just been set.
        std::printf("%d ", CLTable().GetPrecompiledHeaderSpec(Comp(), &spec, "sub\\x.mch"));
        std::printf("%s%s\n", spec.path.s, spec.name.s);
    });
    EXPECT_EQ(r.out, "  Status : No precompiled header name given, '" + dir_ + "/b.vlh' \n           assumed\n0 " +
                         dir_ + "/b.vlh b.vlh\n0 " + dir_ + "/a/sub/x.mch\n")
        << r.err;

    Comp()->pluginType = KXDROPINPARSERTYPE;
    OSSpec spec{};
    // The same slot is refused with 4 when the context belongs to a parser, whatever the other
    // arguments are.
    EXPECT_EQ(CLTable().GetPrecompiledHeaderSpec(Comp(), &spec, nullptr), 4);
    // Puts the type back, as the context is still that of the compiler for everything that runs
    // after this.
    Comp()->pluginType = KXDROPINCOMPILERTYPE;
}

TEST_F(CompilerLinkerCallbacks, PrecompiledHeadersEnterTheIncludeCache)
{
    OSHandle *text = NewHandleWith(Base(), Comp(), "pch");
    OSSpec spec = Spec("x.pch");
    OSHandle stranger{};
    // An untracked handle is refused with 3, so the cache cannot end up owning memory the
    // framework did not hand out.
    EXPECT_EQ(CLTable().CachePrecompiledHeader(Comp(), &spec, &stranger), 3);
    EXPECT_EQ(CLTable().CachePrecompiledHeader(Comp(), &spec, text), 0);
    EXPECT_EQ(PluginMem_Find(Comp(), text, 1), nullptr);
    uint8_t binary = 0;
    // The cache returns the same handle that was passed in and marks it as binary, which sets it
    // apart from the text of an ordinary include.
    EXPECT_EQ(IncludeCache_Find(&spec, &binary), text);
    EXPECT_EQ(binary, 1);
}

TEST_F(CompilerLinkerCallbacks, ObjectFileSpecs)
{
    int32_t number = AddFile("a.c");
    // A file whose compiler makes object code, with the object extension "o",
    // in a run that writes its objects (not only temporarily for a link).
    Files_GetFile(&gTarg->files, number)->objectflags = kObjectFlagsGeneratesCode;
    std::snprintf(gPanels.compiler.objFileExt, sizeof gPanels.compiler.objFileExt, "o");
    gPanels.cmdline.toDisk = kOutputObject;
    OSSpec spec{};
    // An unknown file number gives 9 here, as it does for StoreObjectData.
    EXPECT_EQ(CLTable().GetSuggestedObjectFileSpec(Comp(), 5, &spec), 9);
    EXPECT_EQ(CLTable().GetSuggestedObjectFileSpec(Comp(), number, &spec), 0);
    EXPECT_STREQ(spec.name.s, "a.o");
    // Suggesting a spec does not store one. Nothing was recorded for this file, so the call fails
    // with 2 and names the file in the error.
    ChildResult r = RunInChild([&] { std::printf("%d\n", CLTable().GetStoredObjectFileSpec(Comp(), number, &spec)); });
    EXPECT_EQ(r.out, "2\n");
    EXPECT_NE(r.err.find("Lost stored object file spec for 'a.c'"), std::string::npos) << r.err;
}

TEST_F(CompilerLinkerCallbacks, RuntimeSettingsAreMadeOnce)
{
    char arg0[] = "qzcomp";
    char arg1[] = "-c";
    char *argv[] = {arg0, arg1, nullptr};
    // The split is made at the first equals sign, so this gives the name "A" and the value "1=2".
    // An entry without the sign, like the next one, keeps its text as the name and gets an empty
    // value.
    char env0[] = "A=1=2";
    char env1[] = "NOVALUE";
    char *envp[] = {env0, env1, nullptr};
    gMain.argc = 2;
    gMain.argv = argv;
    gMain.envp = envp;
    EXPECT_EQ(CLTable().GetRuntimeSettings(Comp()), 0);
    KXCompilerLinkerContext &cl = CompCL();
    EXPECT_STREQ(cl.runtimeCommandLine, "qzcomp -c");
    EXPECT_EQ(std::string(cl.runtimeDirectory->path.s), dir_ + "/");
    ASSERT_EQ(cl.runtimeEnvCount, 2);
    EXPECT_STREQ(cl.runtimeEnv[0].name, "A");
    EXPECT_STREQ(cl.runtimeEnv[0].value, "1=2");
    EXPECT_STREQ(cl.runtimeEnv[1].name, "NOVALUE");
    EXPECT_STREQ(cl.runtimeEnv[1].value, "");
    const char *line = cl.runtimeCommandLine;
    EXPECT_EQ(CLTable().GetRuntimeSettings(Comp()), 0);
    // The pointers are compared, not the texts: a second call must leave the existing settings in
    // place, since a plug-in may still hold pointers into them.
    EXPECT_EQ(cl.runtimeCommandLine, line);
    // The global record points at arrays local to this test, so it has to be reset before they go
    // out of scope.
    gMain.argc = 0;
    gMain.argv = nullptr;
    gMain.envp = nullptr;
}

}  // namespace
