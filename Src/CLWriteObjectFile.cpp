#include "Src/CLWriteObjectFile.h"

#include <cstdio>
#include <cstring>

#include "Src/CLMain.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

bool MakeOutputFileName(File *file, uint16_t kind)
{
    if (kind != kOutputObject || !gTarg)
        return false;
    const char *ext = gPanels.compiler.objFileExt[0] ? gPanels.compiler.objFileExt : "o";
    char name[256];
    const char *base = file->srcfss.name.s;
    const char *dot = std::strrchr(base, '.');
    int stem = dot && dot != base ? int(dot - base) : int(std::strlen(base));
    if (std::snprintf(name, sizeof name, "%.*s%s%s", stem, base, ext[0] == '.' ? "" : ".", ext) >= int(sizeof name))
        return false;
    OSSpec spec;
    if (OS_MakeSpecWithPath(&gTarg->outputDirectory, name, false, &spec, nullptr) != 0)
        return false;
    if (OS_EqualSpec(&spec, &file->srcfss))
        return false;
    file->outfss = spec;
    file->outputsRequested |= kind;
    return true;
}

void FlushObjectData(File *)
{
    // Whether the copy on disk matches is not known yet: the data stays.
}

bool ReloadObjectData(File *file)
{
    if (!file->objectFlushed)
        return false;
    int fd = -1;
    if (OS_Open(&file->outfss, OS_OPEN_READ, &fd) != 0)
        return false;
    uint32_t size = 0;
    bool ok = OS_GetSize(fd, &size) == 0;
    OSHandle *h = nullptr;
    if (ok) {
        h = static_cast<OSHandle *>(xcalloc("object data", sizeof(OSHandle)));
        ok = OS_NewHandle(size, h) == 0;
        if (ok) {
            uint32_t count = size;
            ok = OS_Read(fd, OS_LockHandle(h), &count) == 0 && count == size;
            OS_UnlockHandle(h);
            if (!ok)
                OS_FreeHandle(h);
        }
        if (!ok) {
            xfree(h);
            h = nullptr;
        }
    }
    OS_Close(fd);
    if (!ok)
        return false;
    file->objectdata = h;
    file->objectFlushed = 0;
    return true;
}
