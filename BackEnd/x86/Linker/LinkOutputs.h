// The writers a link ends with and the readers of the other project files,
// as the link sequence calls them: module-definition files, static and
// import libraries, CodeView and .SYM
// output, and the dump of a disassemble request.
#pragma once

#include <cstdint>

struct ProjectFileEntry;

bool LinkDef_ReadDefFile(ProjectFileEntry *entry);
bool LinkDef_WriteExportListing();

int LinkLibrary();
bool LinkLib_WriteImportLibrary();
void LinkLib_DeleteImportLibrary();
void LinkLib_ClearWriter();

void LinkCV5_Init();
void LinkCV5_Term();

void LinkSymFile_Init();
void LinkSymFile_Prepare(const char *path);
bool LinkSymFile_WriteSymFile();
void LinkSymFile_Term();
void LinkSymFile_Abort();

