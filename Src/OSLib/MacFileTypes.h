// Mac file types of POSIX files: guessed from a file's first bytes through
// the mappings that plug-ins register, and expressed on disk only as the
// file's permission mode (executable or not).
#pragma once

#include <cstdint>

#include "Src/OSLib/Posix.h"

#pragma pack(push, 2)
// One entry of a plug-in's file-type mapping list.
struct FileTypeMapping {
    uint32_t filetype;     // four-character code
    const char *magic;     // first bytes of such a file, or null
    int8_t length;         // number of magic bytes; 0 matches any file
    uint8_t executable;    // files of this type are executable
    const char *mimeType;  // not used by the framework
};
struct FileTypeMappingList {
    int16_t numMappings;
    const FileTypeMapping *mappings;
};
#pragma pack(pop)

// A chain of registered lists, in registration order.
struct OSFileTypeMappings {
    const FileTypeMappingList *mappingList;
    OSFileTypeMappings *next;
};

// Appends `list` to the chain (null: the default chain).
void OS_AddFileTypeMappingList(OSFileTypeMappings **chain, const FileTypeMappingList *list);
// The type of the first mapping whose magic bytes start `data`; 1, or 0 and
// type 0 when none matches.
int OS_GetMacFileTypeFromData(const void *data, uint32_t count, uint32_t *type);
// The type of a file: by its first 32 bytes, else 'rsrc' when it has a
// non-empty fork side file, else 'TEXT'. Always 0.
int OS_GetMacFileType(const OSSpec *spec, uint32_t *type);
// Sets the file's mode from the type: 0777 for an executable type, else
// 0666 (the umask applies). 0 or an OS error number.
int OS_SetFileModeByType(const OSSpec *spec, uint32_t type);
// The creator is not stored on POSIX; the type becomes the mode.
int OS_SetMacFileType(const OSSpec *spec, uint32_t creator, uint32_t type);
