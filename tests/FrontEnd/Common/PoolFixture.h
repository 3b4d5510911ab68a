// The support library started as each program starts it, with test hooks of
// its own: running out of memory and internal errors unwind with
// `SupportAbort`, the way a program's recovery point would.
#pragma once

#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"

#include <gtest/gtest.h>

struct SupportAbort {
    const char *file;
    int line;
};

[[noreturn]] inline void ThrowSupportAbort() { throw SupportAbort{nullptr, 0}; }

[[noreturn]] inline void ThrowSupportInternalError(const char *file, int line) { throw SupportAbort{file, line}; }

// The four message settings the tests may change.
inline MsgSettingValues gSupportTestSettings;

// The setup a program of the given kind passes in, with the test's hooks.
inline SupportSetup SupportTestSetup(SupportBuild build)
{
    SupportSetup setup = SupportBuild_StandardSetup(build);
    setup.settings = {&gSupportTestSettings.showNumbers, &gSupportTestSettings.warningsAreErrors,
                      &gSupportTestSettings.errorLimit, &gSupportTestSettings.warningsOff};
    setup.internalError = ThrowSupportInternalError;
    return setup;
}

inline void StartSupportForTest(SupportBuild build)
{
    gSupportTestSettings = {};
    SupportBuild_Start(SupportTestSetup(build));
}

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartSupportForTest(Build());
        ASSERT_EQ(Mem_InitPools(ThrowSupportAbort), 0);
        IroMalloc_InitAll();
    }
    void TearDown() override
    {
        IroMalloc_ForgetAll();
        Mem_FreeAllPools();
        SupportBuild_SetHandleCalls(nullptr);
        SupportBuild_Stop();
    }
    virtual SupportBuild Build() const { return SupportBuild::Compiler; }
};

// Host handle calls that count requests and can refuse them.
struct RefusingHost {
    static inline int tempCalls = 0;
    static inline int plainCalls = 0;
    static inline int resizeCalls = 0;
    static inline std::int32_t refuseTempAbove = 0x7FFFFFFF;  // temporary requests larger than this fail
    static inline bool refusePlain = false;
    static inline bool refuseResize = false;

    static PluginOSHandle Temp(std::int32_t size)
    {
        ++tempCalls;
        return size > refuseTempAbove ? nullptr : PluginOS_TempNewHandle(size);
    }
    static PluginOSHandle Plain(std::int32_t size)
    {
        ++plainCalls;
        return refusePlain ? nullptr : PluginOS_NewHandle(size);
    }
    static int Resize(PluginOSHandle handle, std::int32_t size)
    {
        ++resizeCalls;
        return refuseResize ? 0 : PluginOS_SetHandleSize(handle, size);
    }
    // Installs the calls with nothing refused yet.
    static void Install()
    {
        static const SupportHandleCalls calls = {
            Temp, Plain, Resize, PluginOS_HLockHi, PluginOS_HUnlock, PluginOS_DisposeHandle};
        tempCalls = plainCalls = resizeCalls = 0;
        refuseTempAbove = 0x7FFFFFFF;
        refusePlain = refuseResize = false;
        SupportBuild_SetHandleCalls(&calls);
    }
};
