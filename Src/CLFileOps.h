// Per-file actions of the compile phase and the files they write.
//
// Only the build notifications, the needs-compiling marks and the
// object-data check the compile request needs are here so far; the per-file
// stages, output naming and object data handling join this module later.
#pragma once

struct File;

// 0 success, 1 failure, 2 user break.
int CompileEntry();
void MarkAllFilesForCompile();
// Whether a file that has a compiler is still marked as needing compilation.
bool AnyFileNeedsCompile();
// Sends a build notification to every compiler and linker that asked for it;
// 0 when every addressed plug-in succeeded.
int SendBuildNotification(int code);

// Whether the object file on disk holds the file's current object data.
bool ObjectDataMatchesDisk(File *file);
