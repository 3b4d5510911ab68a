// Object data of the project files and the naming of their outputs.
//
// Only what the compiler and linker callbacks use is here so far: naming a
// file's object output, and moving its object data between memory and the
// output file.
#pragma once

#include <cstdint>

struct File;

// Decides the file's output spec for output kind `kind`; false when it
// cannot be made.
bool MakeOutputFileName(File *file, uint16_t kind);
// Drops the in-memory object data when the copy on disk matches.
void FlushObjectData(File *file);
// Reads flushed object data back from the output file.
bool ReloadObjectData(File *file);
