#include "Src/OSLib/Assert.h"
#include "Src/OSLib/MacFileTypes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Src/OSLib/MacSpecs.h"

namespace {

OSFileTypeMappings *gDefaultMappings;

constexpr const char *kSourceName = "Src/OSLib/MacFileTypes.cpp";

[[noreturn]] void AssertFailed(const char *text, unsigned line, const char *function)
{
    OS_AssertFailed(kSourceName, line, function, text);
}

constexpr uint32_t kTypeText = 0x54455854;  // 'TEXT'
constexpr uint32_t kTypeRsrc = 0x72737263;  // 'rsrc'

// Reads up to `size` bytes from the start of a file; the count read, 0 when
// the file cannot be read.
uint32_t ReadFileStart(const OSSpec *spec, unsigned char *buffer, uint32_t size)
{
    int fd = -1;
    if (OS_Open(spec, 0, &fd) != 0)
        return 0;
    uint32_t count = size;
    if (OS_Read(fd, buffer, &count) != 0)
        count = 0;
    OS_Close(fd);
    return count;
}

const FileTypeMapping *FindMappingOfType(uint32_t type)
{
    for (const OSFileTypeMappings *m = gDefaultMappings; m; m = m->next)
        for (int i = 0; i < m->mappingList->numMappings; ++i)
            if (m->mappingList->mappings[i].filetype == type)
                return &m->mappingList->mappings[i];
    return nullptr;
}

}  // namespace

void OS_AddFileTypeMappingList(OSFileTypeMappings **chain, const FileTypeMappingList *list)
{
    OSFileTypeMappings **scan = chain ? chain : &gDefaultMappings;
    // A tool run in one process again and again registers its plug-ins'
    // lists each time; a list already in the chain would only make every
    // lookup longer.
    for (; *scan; scan = &(*scan)->next)
        if ((*scan)->mappingList == list)
            return;
    *scan = new (std::nothrow) OSFileTypeMappings{list, nullptr};
    if (!(*scan != ((void *)0)))
        AssertFailed("*scan != ((void *)0)", __LINE__, "OS_AddFileTypeMappingList");
}

int OS_GetMacFileTypeFromData(const void *data, uint32_t count, uint32_t *type)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (const OSFileTypeMappings *m = gDefaultMappings; m; m = m->next)
        for (int i = 0; i < m->mappingList->numMappings; ++i) {
            const FileTypeMapping &map = m->mappingList->mappings[i];
            if (!map.magic || map.length < 0 || static_cast<uint32_t>(map.length) > count)
                continue;
            if (std::memcmp(map.magic, bytes, static_cast<size_t>(map.length)) == 0) {
                *type = map.filetype;
                return 1;
            }
        }
    *type = 0;
    return 0;
}

int OS_GetMacFileType(const OSSpec *spec, uint32_t *type)
{
    unsigned char start[32];
    uint32_t count = ReadFileStart(spec, start, sizeof start);
    if (count > 0 && OS_GetMacFileTypeFromData(start, count, type))
        return 0;
    OSSpec side;
    if (OS_GetRsrcOSSpec(spec, &side, false) == 0) {
        unsigned char byte;
        if (ReadFileStart(&side, &byte, 1) > 0) {
            *type = kTypeRsrc;
            return 0;
        }
    }
    *type = kTypeText;
    return 0;
}

int OS_SetFileModeByType(const OSSpec *spec, uint32_t type)
{
    // A device or a pipe written as an output keeps its own mode.
    if (OS_Status(spec) == 0 && !OS_IsRegularFile(spec))
        return 0;
    const FileTypeMapping *map = FindMappingOfType(type);
    uint32_t mode = map && map->executable ? 0777 : 0666;
    // A file of another owner, written in place, keeps the mode it has.
    int err = OS_SetMode(spec, &mode);
    return err == EPERM ? 0 : err;
}

int OS_SetMacFileType(const OSSpec *spec, uint32_t, uint32_t type) { return OS_SetFileModeByType(spec, type); }
