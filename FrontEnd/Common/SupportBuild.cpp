#include "FrontEnd/Common/SupportBuild.h"

namespace {

const SupportHandleCalls kPluginHandleCalls = {
    PluginOS_TempNewHandle, PluginOS_NewHandle, PluginOS_SetHandleSize,
    PluginOS_HLockHi,       PluginOS_HUnlock,   PluginOS_DisposeHandle,
};

SupportBuild gBuild = SupportBuild::Compiler;
const SupportHandleCalls* gHandleCalls = &kPluginHandleCalls;

}  // namespace

void SupportBuild_Set(SupportBuild build)
{
    gBuild = build;
}

SupportBuild SupportBuild_Get()
{
    return gBuild;
}

void SupportBuild_SetHandleCalls(const SupportHandleCalls* calls)
{
    gHandleCalls = calls ? calls : &kPluginHandleCalls;
}

const SupportHandleCalls& SupportBuild_HandleCalls()
{
    return *gHandleCalls;
}
