// The compile phase: the walk over the project's files that runs, for each,
// the stages the command line asked for (syntax check, preprocess, compile or
// precompile, find dependencies, disassemble), with its size and time
// accounting, the verbose listing of paths and files, and the build
// notifications sent to the plug-ins that asked for them.
#pragma once

#include "Src/CLWriteObjectFile.h"

struct File;

// 0 success, 1 failure, 2 user break.
int CompileEntry();
// The access paths and the project files, as status lines.
void DumpFileAndPathInfo();
void MarkAllFilesForCompile();
// Whether a file that has a compiler is still marked as needing compilation.
bool AnyFileNeedsCompile();
// Sends a build notification to every compiler and linker that asked for it;
// 0 when every addressed plug-in succeeded.
int SendBuildNotification(int code);
