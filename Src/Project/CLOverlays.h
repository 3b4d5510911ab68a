// Overlay groups and their overlays (the overlay memory model of a target).
#pragma once

#include <cstdint>

struct Overlay {
    char name[256];  // at most 255 characters
    int32_t *list;   // project file numbers
    int32_t cnt;
    int32_t max;
    Overlay *next;
};

struct OvlGroup {
    char name[256];
    uint32_t addr[2];  // low word first
    Overlay *olys;
    Overlay *lastoly;
    int32_t olyCount;
    OvlGroup *next;
};

struct Overlays {
    OvlGroup *groups;
    OvlGroup *lastgrp;
    int32_t grpCount;
};

int Overlays_Initialize(Overlays *ovls);
int Overlays_Terminate(Overlays *ovls);
int Overlays_AddOvlGroup(Overlays *ovls, OvlGroup *grp, int32_t *index);
OvlGroup *Overlays_GetOvlGroup(Overlays *ovls, int32_t grpnum);
int32_t Overlays_CountGroups(Overlays *ovls);
Overlay *Overlays_GetOverlayInGroup(Overlays *ovls, int32_t grpnum, int32_t olynum);
int32_t Overlays_GetFileInOverlay(Overlays *ovls, int32_t grpnum, int32_t olynum, int32_t filnum);

OvlGroup *OvlGroup_New(const char *name, uint32_t addrLow, uint32_t addrHigh);
void OvlGroup_Delete(OvlGroup *grp);
int OvlGroup_AddOverlay(OvlGroup *grp, Overlay *oly, int32_t *index);
Overlay *OvlGroup_GetOverlay(OvlGroup *grp, int32_t olynum);
int32_t OvlGroup_CountOverlays(OvlGroup *grp);

Overlay *Overlay_New(const char *name);
void Overlay_Delete(Overlay *oly);
int Overlay_AddFile(Overlay *oly, int32_t filenum, int32_t *index);
int32_t Overlay_CountFiles(Overlay *oly);
