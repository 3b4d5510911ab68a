// Running a linker, pre-linker or post-linker that is an executable tool as
// a separate program, and the objects that only exist for the link.
//
// The program is found along PATH by the tool's name (or the name given
// with the linker-name option, or one guessed from the program's own name);
// its command line is the start-up switches that are passed on, the
// arguments the parser collected for the tool, and the files and objects
// that go to the linker. The framework waits for it and reports a failure
// to start it or a non-zero exit status.
#pragma once

#include <cstdint>

struct Plugin;
struct File;

// Runs the tool for the whole project (file null) or for one file; 1 on
// success, 0 after a reported failure.
int ExecuteLinker(Plugin *tool, uint32_t dropinflags, File *file, const char *stdoutFile, const char *stderrFile);
// Before linking: objects that go only to the linker become temporary
// outputs (or requested ones with the keep-objects option).
int MarkTemporaryObjects();
// After linking: deletes the temporary objects that were written.
int DeleteTemporaryObjects();

// A growable, NULL-terminated vector of owned copies.
void Args_Add(int *count, char ***vector, const char *text);
void Args_Free(int *count, char ***vector);

// The program name guessed from the program's own name ("mycc3" gives
// "myld3"); empty when nothing can be guessed.
void GuessLinkerName(const char *ownName, char *out, int size);
