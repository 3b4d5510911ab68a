// Running a linker, pre-linker or post-linker that is an executable tool as
// a separate program, and the objects that only exist for the link.
//
// Only the interface is here so far; the program search, the command line
// and the temporary objects join this module later.
#pragma once

#include <cstdint>

struct Plugin;
struct File;

// Runs the tool for the whole project (file null) or for one file; 1 on
// success, 0 after a reported failure.
int ExecuteLinker(Plugin* tool, uint32_t dropinflags, File* file, const char* stdoutFile, const char* stderrFile);
int MarkTemporaryObjects();
int DeleteTemporaryObjects();
