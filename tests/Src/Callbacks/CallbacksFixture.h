// A small world for the callback tests: a scratch working directory, a
// project with one target, the console set up for the IDE message style, and
// compiler, linker and parser contexts as the request module makes them.
// A "plug-in" in these tests is code that only uses its context's tables.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPrefs.h"
#include "Src/Callbacks/CLCompilerLinkerCallbacks.h"
#include "Src/Callbacks/CLParserCallbacks.h"
#include "Src/Envir/CLIO.h"
#include "Src/CLDependencies.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/Src/Plugins/StandInPlugin.h"

// Code under test reaches the project through the globals gProj, gTarg, gPanels and gMain, so
// SetUp gives them known values and TearDown takes the world apart again for the next test.
// Derived tests use the two contexts through the short accessors below.
class CallbacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qzcallbacksXXXXXX";
        const char *made = ::mkdtemp(tmpl);
        ASSERT_NE(made, nullptr);
        // Resolves symbolic links, so that names built from dir_ match those the system derives
        // from the working directory.
        char real[PATH_MAX];
        ASSERT_NE(::realpath(made, real), nullptr);
        dir_ = real;
        ASSERT_NE(::getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);

        InstallCommandLineStrings();
        // Clears settings that an earlier test may have left, before the few needed here are set.
        std::memset(&gPanels, 0, sizeof gPanels);
        gPanels.environment.cols = 80;
        gPanels.cmdline.msgStyle = messagestyleIDE;
        gMain.programName = "qzcomp";
        gMain.stdoutFile = nullptr;
        gMain.pluginDebug = 0;
        Prefs_Initialize();
        Plugins_Init();
        ResetStandIns();

        Proj_Initialize(&gProj);
        gTarg = Target_New("t", MakeOSType('8', '0', '8', '6'), MakeOSType('w', 'i', 'n', 't'),
                           MakeOSType('c', '+', '+', ' '));
        Targets_Add(&gProj.targets, gTarg);

        // The stand-in plug-ins: a compiler and the command-line parser.
        gStandIns[0].name = "cc";
        gStandIns[1].name = "parser";
        gStandIns[1].flags = {2, KXDROPINPARSERTYPE, 7, 0, MakeOSType('S', 'e', 'e', 'p'), 15};
        gStandIns[1].compilerLinker = false;
        gStandIns[1].parser = true;
        compiler_ = MakeStandIn(0);
        parser_ = MakeStandIn(1);
        ASSERT_TRUE(Plugins_Add(compiler_));
        ASSERT_TRUE(Plugins_Add(parser_));
        ASSERT_TRUE(SendInitOrTermRequest(compiler_, true));
        ASSERT_TRUE(SendInitOrTermRequest(parser_, true));
        // Each context is readied for one kind of request, after the plug-in has had its init
        // request. A test that needs a certain project file calls StartCompile on top of this.
        PrepareContext(compiler_, reqCompile);
        PrepareContext(parser_, reqParseStage2);
    }

    void TearDown() override
    {
        // Needs the contexts, so it comes before the plug-ins are terminated.
        PluginMem_FreeTracked(Comp());
        PluginMem_FreeTracked(Pars());
        for (StandInDesc &d : gStandIns)
            d.action = nullptr;
        SendInitOrTermRequest(compiler_, false);
        SendInitOrTermRequest(parser_, false);
        Plugins_Term();
        // Walks the files while gTarg still exists. For each handle OS_FreeHandle releases the
        // contents and xfree the handle record itself, and the pointer is then nulled.
        for (Files *list : {&gTarg->files, &gTarg->pchs}) {
            for (File *f = list->files; f; f = f->next) {
                for (OSHandle **h : {&f->objectdata, &f->browsedata, &f->textdata}) {
                    if (*h) {
                        OS_FreeHandle(*h);
                        xfree(*h);
                        *h = nullptr;
                    }
                }
                xfree(f->deps.list);
                f->deps.list = nullptr;
            }
        }
        Proj_Terminate(&gProj);
        // The target went with the project, so the global must not keep pointing at it.
        gTarg = nullptr;
        Prefs_Terminate();
        IncludeCache_Terminate();
        ResetStandIns();
        StaticStrings_Reset();
        // Leaves the scratch directory before it is removed.
        ASSERT_EQ(::chdir(oldCwd_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    KXPluginPrivateContext *Comp() { return compiler_->context; }
    KXPluginPrivateContext *Pars() { return parser_->context; }
    // The cast relies on the larger context beginning with the private context that the plug-in
    // holds; ParserTable() depends on the same layout.
    KXCompilerLinkerContext &CompCL() { return *reinterpret_cast<KXCompilerLinkerContext *>(Comp()); }
    KXShadowRecord &CompShadow() { return *Comp()->shadow; }
    const KXBaseCallbacks &Base() { return *Comp()->callbacks; }
    const KXCompilerLinkerCallbacks &CLTable() { return *CompCL().clCallbacks; }
    const KXParserCallbacks &ParserTable() { return *reinterpret_cast<KXParserContext *>(Pars())->parserCallbacks; }

    // Path and name are kept apart: the directory part ends in a slash and the name part has none.
    // The file need not exist.
    OSSpec Spec(const char *name)
    {
        OSSpec spec{};
        std::snprintf(spec.path.s, sizeof spec.path.s, "%s/", dir_.c_str());
        std::snprintf(spec.name.s, sizeof spec.name.s, "%s", name);
        return spec;
    }

    // The name is relative to dir_ and may contain a subdirectory, provided that it exists
    // already. Text is written byte for byte.
    void WriteFile(const std::string &name, const std::string &text)
    {
        FILE *f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    // Unlike WriteFile, takes the path as given, without putting dir_ in front. A file that can't
    // be opened yields a marker text, so a comparison fails with a readable value.
    std::string ReadFile(const std::string &path)
    {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f)
            return "<missing>";
        std::string text;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        return text;
    }

    // A project file for `name` in the working directory; answers its number.
    int32_t AddFile(const char *name)
    {
        // Makes the project entry alone; a test that needs contents on disk calls WriteFile as
        // well.
        File *file = File_New();
        DepList_Initialize(&file->deps, &gTarg->incls);
        EXPECT_EQ(OS_MakeFileSpec(name, &file->srcfss), 0);
        std::snprintf(file->filename, sizeof file->filename, "%s", name);
        Files_AddFile(&gTarg->files, file);
        return file->filenum;
    }

    // Makes project file `number` the file of a compile request.
    void StartCompile(int32_t number)
    {
        // The number must be one that AddFile answered, since the file found is used without a
        // null check.
        File *file = Files_GetFile(&gTarg->files, number);
        Comp()->request = reqCompile;
        CompCL().whichFile = number;
        CompCL().sourceFile = file->srcfss;
    }

    std::string dir_;
    char oldCwd_[PATH_MAX]{};
    Plugin *compiler_ = nullptr;
    Plugin *parser_ = nullptr;
};
