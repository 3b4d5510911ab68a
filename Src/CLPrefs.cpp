#include "Src/CLPrefs.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/Envir/CLIO.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"

namespace {

PrefPanel *gPanelList;

}  // namespace

void Prefs_Initialize() { gPanelList = nullptr; }

void Prefs_Terminate()
{
    PrefPanel *panel = gPanelList;
    while (panel) {
        PrefPanel *next = panel->next;
        xfree(panel->name);
        if (OS_ValidHandle(&panel->data))
            OS_FreeHandle(&panel->data);
        xfree(panel);
        panel = next;
    }
    gPanelList = nullptr;
}

PrefPanel *PrefPanel_New(const char *name, const void *initdata, uint32_t size)
{
    PrefPanel *panel = static_cast<PrefPanel *>(xmalloc(nullptr, sizeof(PrefPanel)));
    if (OS_NewHandle(size, &panel->data) != 0) {
        static const char kMessage[] = "\n*** Out of memory\n";
        std::fflush(stderr);
        (void)::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        std::exit(-23);
    }
    panel->name = xstrdup(name);
    void *bytes = OS_LockHandle(&panel->data);
    if (size) {
        if (initdata)
            std::memcpy(bytes, initdata, size);
        else
            std::memset(bytes, 0, size);
    }
    OS_UnlockHandle(&panel->data);
    panel->next = nullptr;
    return panel;
}

bool Prefs_AddPanel(PrefPanel *panel)
{
    PrefPanel **scan = &gPanelList;
    for (; *scan; scan = &(*scan)->next) {
        if (std::strcmp((*scan)->name, panel->name) == 0) {
            CLReportError(90, panel->name);
            return false;
        }
    }
    if (gMain.pluginDebug)
        CLPrint("Defining/adding pref panel '%s'\n", panel->name);
    panel->next = nullptr;
    *scan = panel;
    return true;
}

PrefPanel *Prefs_FindPanel(const char *name)
{
    for (PrefPanel *panel = gPanelList; panel; panel = panel->next)
        if (ustrcmp(panel->name, name) == 0)
            return panel;
    return nullptr;
}

OSHandle *PrefPanel_GetData(PrefPanel *panel, OSHandle *out)
{
    if (OS_CopyHandle(&panel->data, out) != 0)
        return nullptr;
    return out;
}

bool PrefPanel_PutData(PrefPanel *panel, OSHandle *data)
{
    // Copy first: a panel whose new data cannot be made keeps its old data.
    OSHandle copy;
    if (OS_CopyHandle(data, &copy) != 0)
        return false;
    if (OS_ValidHandle(&panel->data))
        OS_FreeHandle(&panel->data);
    panel->data = copy;
    return true;
}
