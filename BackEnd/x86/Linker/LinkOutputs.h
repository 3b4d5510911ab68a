// The .SYM debug writer a link ends with, as the link sequence calls it;
// CodeView output lives in LinkCV5.
#pragma once

#include <cstdint>

#include "BackEnd/x86/Linker/LinkDef.h"
#include "BackEnd/x86/Linker/LinkLib.h"

void LinkSymFile_Init();
void LinkSymFile_Prepare(const char *path);
bool LinkSymFile_WriteSymFile();
void LinkSymFile_Term();
void LinkSymFile_Abort();
