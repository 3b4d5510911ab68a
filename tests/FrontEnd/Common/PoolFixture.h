// Starts the pools and the optimizer heaps around each test, with an
// out-of-memory hook that unwinds like the compiler's.
#pragma once

#include "FrontEnd/C/CError.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/SupportBuild.h"

#include <gtest/gtest.h>

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SupportBuild_Set(Build());
        ASSERT_EQ(Mem_InitPools(CError_Abort), 0);
        IroMalloc_InitAll();
    }
    void TearDown() override
    {
        IroMalloc_ForgetAll();
        Mem_FreeAllPools();
        SupportBuild_SetHandleCalls(nullptr);
        SupportBuild_Set(SupportBuild::Compiler);
    }
    virtual SupportBuild Build() const { return SupportBuild::Compiler; }
};

// Host handle calls that count requests and can refuse them.
struct RefusingHost {
    static inline int tempCalls = 0;
    static inline int plainCalls = 0;
    static inline int resizeCalls = 0;
    static inline std::int32_t refuseTempAbove = 0x7FFFFFFF;   // temporary requests larger than this fail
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
        static const SupportHandleCalls calls = {Temp, Plain, Resize, PluginOS_HLockHi, PluginOS_HUnlock,
                                                 PluginOS_DisposeHandle};
        tempCalls = plainCalls = resizeCalls = 0;
        refuseTempAbove = 0x7FFFFFFF;
        refusePlain = refuseResize = false;
        SupportBuild_SetHandleCalls(&calls);
    }
};
