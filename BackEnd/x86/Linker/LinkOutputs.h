// The writers a link ends with and the readers of the other project files,
// as the link sequence calls them: module-definition files,
// the map, the PE image, static and import libraries, CodeView and .SYM
// output, and the dump of a disassemble request.
#pragma once

#include <cstdint>

#include "BackEnd/x86/Linker/LinkDef.h"
#include "BackEnd/x86/Linker/LinkLib.h"

struct ProjectFileEntry;


void LinkMap_Open(const char *path);
void LinkMap_Close();

bool OutputExe(const char *path);
void LinkEXE_DeleteOutput();
void LinkEXE_PrepareDebugDirectory();


void LinkCV5_Init();
void LinkCV5_Term();

void LinkSymFile_Init();
void LinkSymFile_Prepare(const char *path);
bool LinkSymFile_WriteSymFile();
void LinkSymFile_Term();
void LinkSymFile_Abort();

