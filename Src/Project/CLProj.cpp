#include "Src/OSLib/Assert.h"
#include "Src/Project/CLProj.h"

#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Project/CLProjAssert.h"

Project gProj;
Target *gTarg;

namespace {
constexpr const char *kModule = "Src/Project/CLProj";

void FreeFileNameCache(Target *targ)
{
    for (FileNameCacheEntry *&head : targ->fileNameCache) {
        while (head) {
            FileNameCacheEntry *next = head->next;
            xfree(head->name);
            xfree(head);
            head = next;
        }
    }
}
}  // namespace

namespace qzproj {
void AssertFailed(const char *module, int line, const char *function, const char *text)
{
    std::string source = std::string(module) + ".cpp";
    OS_AssertFailed(source.c_str(), line, function, text);
}
}  // namespace qzproj

int Proj_Initialize(Project *proj)
{
    CLPROJ_ASSERT(kModule, proj != nullptr, "this != ((void *)0)");
    proj->targets = nullptr;
    proj->projectDirectory.s[0] = 0;
    if (OS_GetCWD(&proj->projectDirectory) != 0)
        proj->projectDirectory.s[0] = 0;
    proj->projectName.s[0] = 0;
    return 1;
}

int Proj_Terminate(Project *proj)
{
    CLPROJ_ASSERT(kModule, proj != nullptr, "this != ((void *)0)");
    Targets_Delete(&proj->targets);
    return 1;
}

Target *Target_New(const char *name, uint32_t cpu, uint32_t os, uint32_t lang)
{
    auto *targ = static_cast<Target *>(xcalloc("target", sizeof(Target)));
    targ->targetinfo = static_cast<ProjTargetInfo *>(xcalloc("target info", sizeof(ProjTargetInfo)));
    std::strncpy(targ->targetName, name ? name : "", sizeof(targ->targetName));
    targ->cpu = cpu;
    targ->os = os;
    targ->lang = lang;
    if (OS_GetCWD(&targ->outputDirectory) != 0)
        targ->outputDirectory.s[0] = 0;
    Segments_Initialize(&targ->segs);
    Overlays_Initialize(&targ->linkage);
    targ->linkmodel = kMemoryModelFlat;
    Files_Initialize(&targ->files);
    Files_Initialize(&targ->pchs);
    Paths_Initialize(&targ->sysPaths);
    Paths_Initialize(&targ->userPaths);
    VFiles_Initialize(&targ->virtualFiles);
    Deps_Initialize(&targ->incls, targ);
    return targ;
}

void Target_Delete(Target *targ)
{
    if (!targ)
        return;
    Segments_Terminate(&targ->segs);
    Overlays_Terminate(&targ->linkage);
    FreeFileNameCache(targ);
    Paths_Terminate(&targ->sysPaths);
    Paths_Terminate(&targ->userPaths);
    Files_Terminate(&targ->files);
    Files_Terminate(&targ->pchs);
    VFiles_Terminate(&targ->virtualFiles);
    Deps_Terminate(&targ->incls);
    xfree(targ->targetinfo);
    if (gTarg == targ)
        gTarg = nullptr;
    xfree(targ);
}

void Targets_Add(Target **list, Target *targ)
{
    Target **scan = list;
    while (*scan)
        scan = &(*scan)->next;
    *scan = targ;
    targ->next = nullptr;
}

void Targets_Delete(Target **list)
{
    Target *targ = *list;
    *list = nullptr;
    while (targ) {
        Target *next = targ->next;
        Target_Delete(targ);
        targ = next;
    }
}
