#include "Src/Project/CLOverlays.h"

#include <climits>

#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Project/CLProjAssert.h"

namespace {
constexpr const char *kModule = "Src/Project/CLOverlays";
constexpr int32_t kFileListGrowth = 16;
}  // namespace

int Overlays_Initialize(Overlays *ovls)
{
    CLPROJ_ASSERT(kModule, ovls, "this");
    ovls->groups = nullptr;
    ovls->lastgrp = nullptr;
    ovls->grpCount = 0;
    int32_t idx;
    OvlGroup *grp = OvlGroup_New("main_application", 0, 0);
    Overlays_AddOvlGroup(ovls, grp, &idx);
    CLPROJ_ASSERT(kModule, idx == 0, "idx==0");
    OvlGroup_AddOverlay(grp, Overlay_New("MAIN"), &idx);
    CLPROJ_ASSERT(kModule, idx == 0, "idx==0");
    return 1;
}

int Overlays_Terminate(Overlays *ovls)
{
    CLPROJ_ASSERT(kModule, ovls, "this");
    OvlGroup *grp = ovls->groups;
    while (grp) {
        OvlGroup *next = grp->next;
        OvlGroup_Delete(grp);
        grp = next;
    }
    ovls->groups = nullptr;
    ovls->lastgrp = nullptr;
    ovls->grpCount = 0;
    return 1;
}

int Overlays_AddOvlGroup(Overlays *ovls, OvlGroup *grp, int32_t *index)
{
    CLPROJ_ASSERT(kModule, ovls, "this");
    CLPROJ_ASSERT(kModule, grp, "grp");
    grp->next = nullptr;
    if (ovls->lastgrp)
        ovls->lastgrp->next = grp;
    else
        ovls->groups = grp;
    ovls->lastgrp = grp;
    if (index)
        *index = ovls->grpCount;
    ovls->grpCount++;
    return 1;
}

OvlGroup *Overlays_GetOvlGroup(Overlays *ovls, int32_t grpnum)
{
    CLPROJ_ASSERT(kModule, ovls, "this");
    if (grpnum < 0)
        return nullptr;
    OvlGroup *grp = ovls->groups;
    while (grp && grpnum-- > 0)
        grp = grp->next;
    return grp;
}

int32_t Overlays_CountGroups(Overlays *ovls)
{
    CLPROJ_ASSERT(kModule, ovls, "this");
    return ovls->grpCount;
}

Overlay *Overlays_GetOverlayInGroup(Overlays *ovls, int32_t grpnum, int32_t olynum)
{
    OvlGroup *grp = Overlays_GetOvlGroup(ovls, grpnum);
    return grp ? OvlGroup_GetOverlay(grp, olynum) : nullptr;
}

int32_t Overlays_GetFileInOverlay(Overlays *ovls, int32_t grpnum, int32_t olynum, int32_t filnum)
{
    Overlay *oly = Overlays_GetOverlayInGroup(ovls, grpnum, olynum);
    if (!oly || filnum < 0 || filnum >= oly->cnt)
        return -1;
    return oly->list[filnum];
}

OvlGroup *OvlGroup_New(const char *name, uint32_t addrLow, uint32_t addrHigh)
{
    CLPROJ_ASSERT(kModule, name, "name");
    auto *grp = static_cast<OvlGroup *>(xcalloc(nullptr, sizeof(OvlGroup)));
    strcpyn(grp->name, name, static_cast<size_t>(-1), sizeof(grp->name));
    grp->addr[0] = addrLow;
    grp->addr[1] = addrHigh;
    return grp;
}

void OvlGroup_Delete(OvlGroup *grp)
{
    CLPROJ_ASSERT(kModule, grp, "grp");
    Overlay *oly = grp->olys;
    while (oly) {
        Overlay *next = oly->next;
        Overlay_Delete(oly);
        oly = next;
    }
    xfree(grp);
}

int OvlGroup_AddOverlay(OvlGroup *grp, Overlay *oly, int32_t *index)
{
    CLPROJ_ASSERT(kModule, grp, "this");
    CLPROJ_ASSERT(kModule, oly, "oly");
    oly->next = nullptr;
    if (grp->lastoly)
        grp->lastoly->next = oly;
    else
        grp->olys = oly;
    grp->lastoly = oly;
    if (index)
        *index = grp->olyCount;
    grp->olyCount++;
    return 1;
}

Overlay *OvlGroup_GetOverlay(OvlGroup *grp, int32_t olynum)
{
    CLPROJ_ASSERT(kModule, grp, "this");
    if (olynum < 0)
        return nullptr;
    Overlay *oly = grp->olys;
    while (oly && olynum-- > 0)
        oly = oly->next;
    return oly;
}

int32_t OvlGroup_CountOverlays(OvlGroup *grp)
{
    CLPROJ_ASSERT(kModule, grp, "this");
    return grp->olyCount;
}

Overlay *Overlay_New(const char *name)
{
    CLPROJ_ASSERT(kModule, name, "name");
    auto *oly = static_cast<Overlay *>(xcalloc(nullptr, sizeof(Overlay)));
    strcpyn(oly->name, name, static_cast<size_t>(-1), sizeof(oly->name));
    return oly;
}

void Overlay_Delete(Overlay *oly)
{
    CLPROJ_ASSERT(kModule, oly, "oly");
    xfree(oly->list);
    xfree(oly);
}

int Overlay_AddFile(Overlay *oly, int32_t filenum, int32_t *index)
{
    CLPROJ_ASSERT(kModule, oly, "this");
    if (oly->cnt >= oly->max) {
        CLPROJ_ASSERT(kModule, oly->max <= INT_MAX / 4 - kFileListGrowth, "oly->max <= INT_MAX / 4 - 16");
        int32_t newMax = oly->max + kFileListGrowth;
        oly->list = static_cast<int32_t *>(
            xrealloc("overlay file list", oly->list, sizeof(int32_t) * static_cast<size_t>(newMax)));
        oly->max = newMax;
    }
    if (index)
        *index = oly->cnt;
    oly->list[oly->cnt++] = filenum;
    return 1;
}

int32_t Overlay_CountFiles(Overlay *oly)
{
    CLPROJ_ASSERT(kModule, oly, "this");
    return oly->cnt;
}
