// The preference panel store: named blocks of settings that travel between
// the command-line parser, the driver and the plug-ins.
//
// Each panel keeps its own copy of its bytes. Names are unique by exact
// comparison when a panel is added; lookups ignore case.
#pragma once

#include <cstdint>

#include "Src/OSLib/Posix.h"

struct PrefPanel {
    char *name;
    OSHandle data;
    PrefPanel *next;
};

void Prefs_Initialize();
void Prefs_Terminate();
// A new panel of `size` bytes holding a copy of `initdata` (zeros when null);
// not yet in the store.
PrefPanel *PrefPanel_New(const char *name, const void *initdata, uint32_t size);
bool Prefs_AddPanel(PrefPanel *panel);
PrefPanel *Prefs_FindPanel(const char *name);
// Copies the panel's bytes into a new handle in `out`, which the caller
// owns; answers `out`, or null when the copy cannot be made.
OSHandle *PrefPanel_GetData(PrefPanel *panel, OSHandle *out);
// Replaces the panel's bytes by a copy of `data`'s.
bool PrefPanel_PutData(PrefPanel *panel, OSHandle *data);
