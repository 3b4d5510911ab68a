// The outputs of the project files: naming every output (object code,
// preprocessed text, disassembly, dependency list, browse data), writing text
// outputs to a file or standard output, and moving object data between
// memory and the object file.
//
// Temporary outputs (objects made only for the link, texts that go to
// standard output) live in a directory private to the run, made on first
// use under TEMP, TMP, TMPDIR or /tmp, each with a name of its own; the
// directory and whatever is left in it are removed when the program ends.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"
#include "Src/OSLib/Posix.h"

struct File;

// Names the file's output of `kind` (and makes it the file's output spec
// when the kind is to be written); false after a reported failure.
bool MakeOutputFileName(File *file, uint16_t kind);
// Writes the file's text output (or the plug-in's output file) for `kind`.
bool WriteTextOutput(File *file, uint16_t kind, OSType creator, OSType type);
// Compile-only builds: writes the file's object (and browse) output.
bool StoreObjectData(File *file);
bool WriteObjectFile(File *file, OSType creator, OSType type);
bool WriteBrowseData(File *file, OSType creator, OSType type);
// Builds the file's make rule and writes it as its dependency output.
bool WriteDependencies(File *file, bool sendRequest);
// The rules of all files gathered in the driver's output file (-M -o)
// become that file only here, when the phase succeeded (`keep`); otherwise
// the file stays as it was. False after a reported failure.
bool FinishDependencyOutput(bool keep);
// Whether the object file on disk holds the file's current object data.
bool ObjectDataMatchesDisk(File *file);
// Drops the in-memory object data when the copy on disk matches.
void FlushObjectData(File *file);
// Reads flushed object data back from the output file.
bool ReloadObjectData(File *file);

// Whether the OSSpec names the source of a project file; no output may replace
// one.
bool OutputIsProjectSource(const OSSpec *spec);

// The run's private directory for temporary outputs (made on first use);
// empty when none could be made.
const char *TempOutputDirectory();
// Removes the temporary outputs still on disk and the private directory.
void RemoveTemporaryOutputs();
