// The link sequence for applications, DLLs and import-library-only
// projects, the file-list writer, and what brackets every linker request:
// module set-up and tear-down, the out-of-memory and internal-error exits,
// and the callbacks the COFF and archive readers report through.
#pragma once

#include <cstdint>

struct COFFReader;
struct ProjectFileEntry;
struct DataCache;

int Link_LinkProject();
void Link_CollectProjectFiles(ProjectFileEntry **head, ProjectFileEntry **tail);
void Link_LoadProjectData(ProjectFileEntry *head);
int Link_WriteFileList();
uint32_t Link_GetTimeStamp();
[[noreturn]] void Link_OutOfMemory();
[[noreturn]] void Linker_InternalError(int fatal, int reserved, const char *sourcePath, const char *function, int line);
void Linker_ReaderError(COFFReader *reader, const char *format, ...);
void Linker_ReaderWarning(COFFReader *reader, const char *format, ...);
void Linker_InitModules();
void Linker_TermModules();
void Link_ResizeCache();
// Opens the default libraries found since the last call; true when one was.
bool Link_OpenDefaultLibraries();
// The link's data cache of object bytes.
extern DataCache *gLinkDataCache;
// Rounds the alignments that are not powers of two, with warnings 87 and 86.
void LinkSettings_RoundAlignments();
