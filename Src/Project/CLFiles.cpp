#include "Src/Project/CLFiles.h"

#include <cstring>

#include "Src/MacEmul/Memory.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Project/CLProjAssert.h"

namespace {
constexpr const char *kModule = "Src/Project/CLFiles";

void FreeFile(File *file)
{
    File_FreeHandedOverHandle(file->textdata);
    File_FreeHandedOverHandle(file->objectdata);
    File_FreeHandedOverHandle(file->browsedata);
    xfree(file->deps.list);
    xfree(file);
}

void BuildMap(Files *files)
{
    files->fileMap = static_cast<File **>(
        xcalloc("file map", sizeof(File *) * static_cast<size_t>(files->fileCount > 0 ? files->fileCount : 1)));
    for (File *file = files->files; file; file = file->next) {
        CLPROJ_ASSERT(kModule, file->filenum < files->fileCount, "file->filenum < this->fileCount");
        CLPROJ_ASSERT(kModule, file->filenum >= 0, "file->filenum >= 0");
        files->fileMap[file->filenum] = file;
    }
}
}  // namespace

// A handle a plug-in handed over: either a memory handle record of its own or
// the one embedded in a Mac-style handle.
void File_FreeHandedOverHandle(OSHandle *h)
{
    if (!h)
        return;
    if (Handle mh = MacHandle_FromOSHandle(h)) {
        DisposeHandle(mh);
        OSHandle released;
        MacHandle_DetachOSHandle(mh, &released);
        return;
    }
    OS_FreeHandle(h);
    xfree(h);
}

int Files_Initialize(Files *files)
{
    CLPROJ_ASSERT(kModule, files != nullptr, "this != ((void *)0)");
    files->files = nullptr;
    files->fileCount = 0;
    files->fileMap = nullptr;
    files->last = nullptr;
    return 1;
}

int Files_Terminate(Files *files)
{
    CLPROJ_ASSERT(kModule, files != nullptr, "this != ((void *)0)");
    File *file = files->files;
    while (file) {
        File *next = file->next;
        FreeFile(file);
        file = next;
    }
    files->files = nullptr;
    files->fileCount = 0;
    xfree(files->fileMap);
    files->fileMap = nullptr;
    files->last = nullptr;
    return 1;
}

int Files_InsertFile(Files *files, File *file, int32_t position)
{
    CLPROJ_ASSERT(kModule, files != nullptr, "this != ((void *)0)");
    CLPROJ_ASSERT(kModule, file != nullptr, "file != ((void *)0)");
    if (position < 0)
        position = 0;
    if (position > files->fileCount)
        position = files->fileCount;
    File **link = &files->files;
    if (position == files->fileCount && position > 0 && files->last)
        link = &files->last->next;
    else
        while (position-- > 0 && *link)
            link = &(*link)->next;
    file->next = *link;
    *link = file;
    if (!file->next)
        files->last = file;
    file->filenum = files->fileCount++;
    xfree(files->fileMap);
    files->fileMap = nullptr;
    return 1;
}

int Files_AddFile(Files *files, File *file)
{
    CLPROJ_ASSERT(kModule, files != nullptr, "this != ((void *)0)");
    CLPROJ_ASSERT(kModule, file != nullptr, "file != ((void *)0)");
    return Files_InsertFile(files, file, files->fileCount);
}

File *Files_GetFile(Files *files, int32_t filenum)
{
    CLPROJ_ASSERT(kModule, files != nullptr, "this != ((void *)0)");
    CLPROJ_ASSERT(kModule, filenum >= 0, "filenum >= 0");
    if (filenum >= files->fileCount)
        return nullptr;
    if (!files->fileMap)
        BuildMap(files);
    return files->fileMap[filenum];
}

File *Files_FindFile(Files *files, const OSSpec *spec)
{
    CLPROJ_ASSERT(kModule, files != nullptr, "this != ((void *)0)");
    for (File *file = files->files; file; file = file->next)
        if (OS_EqualSpec(&file->srcfss, spec))
            return file;
    return nullptr;
}

int32_t Files_Count(Files *files)
{
    CLPROJ_ASSERT(kModule, files != nullptr, "this != ((void *)0)");
    return files->fileCount;
}

File *File_New() { return static_cast<File *>(xcalloc(nullptr, sizeof(File))); }

void VFiles_Initialize(VFile **list) { *list = nullptr; }

VFile *VFile_New(const char *name, OSHandle *text)
{
    auto *vf = static_cast<VFile *>(xcalloc(nullptr, sizeof(VFile)));
    strcpyn(vf->displayName, name ? name : "", static_cast<size_t>(-1), sizeof(vf->displayName));
    if (!text || OS_CopyHandle(text, &vf->data) != 0) {
        xfree(vf);
        return nullptr;
    }
    // Judge every line feed by the original text, so that a run of bare
    // line feeds becomes a run of carriage returns.
    const char *src = static_cast<const char *>(text->data);
    char *dst = static_cast<char *>(vf->data.data);
    for (uint32_t i = 0; i < vf->data.size; i++)
        if (src[i] == '\n' && (i == 0 || src[i - 1] != '\r'))
            dst[i] = '\r';
    return vf;
}

void VFiles_AddFile(VFile **list, VFile *entry)
{
    VFile **scan = list;
    while (*scan)
        scan = &(*scan)->next;
    entry->next = nullptr;
    *scan = entry;
}

VFile *VFiles_FindFile(VFile *list, const char *name)
{
    for (VFile *vf = list; vf; vf = vf->next)
        if (std::strcmp(vf->displayName, name) == 0)
            return vf;
    return nullptr;
}

void VFiles_Terminate(VFile **list)
{
    VFile *vf = *list;
    *list = nullptr;
    while (vf) {
        VFile *next = vf->next;
        if (vf->data.data)
            OS_FreeHandle(&vf->data);
        xfree(vf);
        vf = next;
    }
}
