// The debug writers a link ends with, as the link sequence calls them:
// CodeView and .SYM output.
#pragma once

#include <cstdint>

#include "BackEnd/x86/Linker/LinkDef.h"
#include "BackEnd/x86/Linker/LinkLib.h"


void LinkCV5_Init();
void LinkCV5_Term();

void LinkSymFile_Init();
void LinkSymFile_Prepare(const char *path);
bool LinkSymFile_WriteSymFile();
void LinkSymFile_Term();
void LinkSymFile_Abort();

