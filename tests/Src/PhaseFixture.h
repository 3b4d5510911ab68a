// A scratch project for the compile-phase tests: a fresh directory made the
// working directory, a target made current, and helpers to add files and
// directories to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Src/CLDependencies.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

// gTarg, gPanels and the working directory belong to the whole process, so only one such test can
// run at a time in it. SetUp must have made gTarg before a helper such as AddFile uses it.
class PhaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzphaseXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char real[4096];
        // Links in the path are resolved, so that dir_ agrees with what getcwd reports after the
        // chdir below.
        ASSERT_NE(realpath(pattern, real), nullptr);
        dir_ = std::string(real) + "/";
        ASSERT_EQ(getcwd(oldCwd_, sizeof oldCwd_), oldCwd_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        savedPanels_ = gPanels;
        gPanels = MainDriverPanels{};
        gTarg = Target_New("test", 0, 0, 0);
    }

    void TearDown() override
    {
        // The dependency lists are released here, before Target_Delete, because the walk reads the
        // file list that hangs off gTarg.
        for (File *f = gTarg->files.files; f; f = f->next) {
            std::free(f->deps.list);
            f->deps.list = nullptr;
        }
        IncludeCache_Terminate();
        Target_Delete(gTarg);
        gTarg = nullptr;
        gPanels = savedPanels_;
        // The process leaves the scratch directory before it is removed, so later tests start from
        // a directory that exists.
        ASSERT_EQ(chdir(oldCwd_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // In a child: the console and the framework's messages.
    static void Console()
    {
        gPanels.environment.cols = 80;
        gPanels.cmdline.noWrapOutput = 1;
        StaticStrings_Add(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings);
        CLSetupConsole();
    }

    std::string Path(const std::string &rel) const { return dir_ + rel; }

    // Makes one level only, so a nested directory needs its parent made first.
    void MakeDir(const std::string &rel) const { ::mkdir(Path(rel).c_str(), 0755); }

    void Write(const std::string &rel, const std::string &text) const
    {
        // The temporary stream closes at the end of the statement, so the text is in the file on
        // return.
        std::ofstream(Path(rel), std::ios::binary) << text;
    }

    std::string Read(const std::string &rel) const
    {
        std::ifstream in(Path(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string &rel) const
    {
        struct stat st;
        // lstat does not follow links, so a symbolic link counts as existing even when its target
        // is gone.
        return ::lstat(Path(rel).c_str(), &st) == 0;
    }

    // A project file by its name relative to the scratch directory.
    File *AddFile(const std::string &name)
    {
        File *f = File_New();
        // A name longer than the filename field is cut, not overrun.
        std::snprintf(f->filename, sizeof f->filename, "%s", name.c_str());
        OS_MakeFileSpec(name.c_str(), &f->srcfss);
        DepList_Initialize(&f->deps, &gTarg->incls);
        Files_AddFile(&gTarg->files, f);
        return f;
    }

    ::Path *AddPath(Paths *list, const std::string &rel, uint16_t flags)
    {
        ::Path *p = Path_New(Path(rel).c_str());
        p->flags = flags;
        Paths_AddPath(list, p);
        return p;
    }

    // Ends in a slash, which lets Path join a relative name by plain appending.
    std::string dir_;

private:
    char oldCwd_[4096];
    MainDriverPanels savedPanels_;
};
