#include "Src/Callbacks/CLParserCallbacks.h"

#include <cstdio>
#include <cstring>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPrefs.h"
#include "Src/Envir/CLIO.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

using namespace Callbacks;

KXResult UCBParserAddAccessPath(KXCtx context, const KXParserAccessPathOS *path)
{
    Trace(__func__);
    if (!path || !gTarg)
        return kKXBadArgument;
    const char *text = path->spec.path.s;
    if (Verbosity() >= 3)
        CLReport(77, " search path", text);
    bool user = (path->flags & 1) != 0;
    Paths *list = user ? &gTarg->userPaths : &gTarg->sysPaths;
    if (path->position < 0) {
        // Already there, unless only as a plain path and now wanted recursive.
        for (uint16_t i = 0; i < Paths_Count(list); i++) {
            Path *old = Paths_GetPath(list, i);
            if (old && old->spec && OS_EqualPath(old->spec->s, text) && (!path->recursive || old->recursive))
                return kKXNoErr;
        }
    }
    Path *entry = Path_New(text);
    entry->flags = uint16_t(path->flags & 0xFFFF);
    if (path->position < 0)
        Paths_AddPath(list, entry);
    else
        Paths_InsertPath(list, uint16_t(path->position), entry);
    if (path->recursive) {
        Path_MakeRecursive(entry);
        if (CLCheckUserBreak())
            return kKXUserBreak;
    } else {
        Path_ScanFiles(entry);
    }
    if (context->shadow) {
        if (user)
            context->shadow->userPathsChanged = 1;
        else
            context->shadow->systemPathsChanged = 1;
    }
    return kKXNoErr;
}

KXResult UCBParserSwapAccessPaths(KXCtx)
{
    Trace(__func__);
    if (!gTarg)
        return kKXBadArgument;
    uint16_t i = 0;
    while (i < Paths_Count(&gTarg->sysPaths)) {
        Path *path = Paths_GetPath(&gTarg->sysPaths, i);
        if (path->flags & kPathFlagDefault) {
            i++;
            continue;
        }
        Paths_AddPath(&gTarg->userPaths, path);
        Paths_RemovePath(&gTarg->sysPaths, i);
    }
    return kKXNoErr;
}

KXResult UCBParserSetNamedPreferences(KXCtx, const char *name, OSHandle *data)
{
    Trace(__func__);
    if (!name || !data)
        return kKXBadArgument;
    PrefPanel *panel = Prefs_FindPanel(name);
    if (!panel) {
        uint32_t size = 0;
        OS_GetHandleSize(data, &size);
        panel = PrefPanel_New(name, OS_LockHandle(data), size);
        OS_UnlockHandle(data);
        if (!panel || !Prefs_AddPanel(panel))
            return kKXRequestFailed;
    } else if (!PrefPanel_PutData(panel, data)) {
        return kKXRequestFailed;
    }
    if (gMainPanelHook)
        gMainPanelHook(name);
    return kKXNoErr;
}

KXResult UCBParserSetFileOutputName(KXCtx, int32_t number, int16_t kind, const char *name)
{
    Trace(__func__);
    if (number < 0 || !name)
        return kKXBadArgument;
    File *file = gTarg ? Files_GetFile(&gTarg->files, number) : nullptr;
    if (!file)
        return kKXFileNotInProject;
    if (file->outfilename[0])
        CLReportError(103, file->filename, file->outfilename);
    std::snprintf(file->outfilename, sizeof file->outfilename, "%s", name);
    switch (kind) {
    case 1: file->outfileowner = kOutputObject; break;
    case 2: file->outfileowner = kOutputPreprocessed; break;
    case 3: file->outfileowner = kOutputDisassembly; break;
    default: return kKXBadArgument;
    }
    return kKXNoErr;
}

KXResult UCBParserSetOutputFileDirectory(KXCtx context, const OSSpec *spec)
{
    Trace(__func__);
    if (!spec || !gTarg)
        return kKXBadArgument;
    gTarg->outputDirectory = spec->path;
    context->outputFileDirectory = *spec;
    return kKXNoErr;
}

KXResult UCBParserAddOverlay1Group(KXCtx context, const char *name, const uint32_t *address, int32_t *group)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelOverlays)
        return kKXInvalidCallback;
    if (!name || !address || !group)
        return kKXBadArgument;
    OvlGroup *grp = OvlGroup_New(name, address[0], address[1]);
    Overlays_AddOvlGroup(&gTarg->linkage, grp, group);
    context->numOverlayGroups++;
    if (Verbosity() >= 3)
        CLReport(79, name, address[1], address[0]);
    return kKXNoErr;
}

KXResult UCBParserAddOverlay1(KXCtx, const char *name, int32_t group, int32_t *overlay)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelOverlays)
        return kKXInvalidCallback;
    if (!name || !overlay)
        return kKXBadArgument;
    OvlGroup *grp = Overlays_GetOvlGroup(&gTarg->linkage, group);
    if (!grp)
        return kKXRequestFailed;
    Overlay *oly = Overlay_New(name);
    if (!oly || !OvlGroup_AddOverlay(grp, oly, overlay))
        return kKXOutOfMemory;
    if (Verbosity() >= 3)
        CLReport(78, name, grp->name);
    return kKXNoErr;
}

KXResult UCBParserAddSegment(KXCtx, const char *name, int16_t attributes, int32_t *segment)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelSegmented)
        return kKXInvalidCallback;
    if (!name || !segment)
        return kKXBadArgument;
    Segment *seg = Segment_New(name, uint16_t(attributes));
    uint16_t index = 0;
    Segments_AddSegment(&gTarg->segs, seg, &index);
    *segment = index;
    return kKXNoErr;
}

KXResult UCBParserSetSegment(KXCtx, int32_t segment, const char *name, int16_t attributes)
{
    Trace(__func__);
    if (!gTarg || gTarg->linkmodel != kMemoryModelSegmented)
        return kKXInvalidCallback;
    Segment *seg = segment >= 0 && segment <= 0xFFFF ? Segments_GetSegment(&gTarg->segs, uint16_t(segment)) : nullptr;
    if (!seg)
        return kCBBadSegment;
    if (!name)
        return kKXBadArgument;
    std::snprintf(seg->name, sizeof seg->name, "%s", name);
    seg->attrs = uint16_t(attributes);
    return kKXNoErr;
}

const KXParserCallbacks gParserCallbacks = {
    UCBParserAddAccessPath,
    UCBParserSwapAccessPaths,
    UCBParserSetNamedPreferences,
    UCBParserSetFileOutputName,
    UCBParserSetOutputFileDirectory,
    UCBParserAddOverlay1Group,
    UCBParserAddOverlay1,
    UCBParserAddSegment,
    UCBParserSetSegment,
};
