#include "Src/CLDependencies.h"

#include "Src/OSLib/MemUtils.h"

int Deps_Initialize(IncludeList *incls, Target *target) {
    incls->target = target;
    incls->count = 0;
    incls->max = 0;
    incls->entries = nullptr;
    incls->poolMax = 0;
    incls->poolUsed = 0;
    incls->pool = nullptr;
    Paths_Initialize(&incls->dirs);
    return 1;
}

int Deps_Terminate(IncludeList *incls) {
    xfree(incls->pool);
    incls->pool = nullptr;
    incls->poolMax = incls->poolUsed = 0;
    xfree(incls->entries);
    incls->entries = nullptr;
    incls->max = incls->count = 0;
    Paths_Terminate(&incls->dirs);
    return 1;
}

int DepList_Initialize(DepList *deps, IncludeList *incls) {
    deps->count = 0;
    deps->max = 0;
    deps->list = nullptr;
    deps->incls = incls;
    return 1;
}
