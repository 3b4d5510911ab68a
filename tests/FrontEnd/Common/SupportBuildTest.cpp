#include "PoolFixture.h"

#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/SupportBuild.h"

#include <gtest/gtest.h>

namespace {

// No program's choices are taken for granted: a library that was not
// started stops at its first use.
TEST(SupportBuildDeathTest, UseBeforeTheProgramStartsItIsFatal)
{
    SupportBuild_Stop();
    EXPECT_FALSE(SupportBuild_Started());
    EXPECT_DEATH(SupportBuild_Get(), "FrontEnd/Common/SupportBuild.*SupportBuild_Started");
    EXPECT_DEATH(Mem_InitPools(ThrowSupportAbort), "SupportBuild_Started");
    EXPECT_DEATH(Msg_Init(), "SupportBuild_Started");
    SupportSetup incomplete = SupportTestSetup(SupportBuild::Compiler);
    incomplete.internalError = nullptr;
    EXPECT_DEATH(SupportBuild_Start(incomplete), "setup.internalError");
}

// What each program passes in decides the pools, the name table and the
// handle kind.
TEST(SupportBuild, TheProgramsSetupDecides)
{
    StartSupportForTest(SupportBuild::ResourceCompiler);
    ASSERT_EQ(Mem_InitPools(ThrowSupportAbort), 0);
    EXPECT_TRUE(Mem_RoundByFour);
    EXPECT_EQ(Mem_PoolTable[kMemPoolScheduler].blocks, nullptr);
    NameTable_Init();
    EXPECT_EQ(NameTable_BucketCount(), kNameTableSmallBuckets);
    Mem_FreeAllPools();

    StartSupportForTest(SupportBuild::Compiler);
    ASSERT_EQ(Mem_InitPools(ThrowSupportAbort), 0);
    EXPECT_FALSE(Mem_RoundByFour);
    EXPECT_NE(Mem_PoolTable[kMemPoolScheduler].blocks, nullptr);
    NameTable_Init();
    EXPECT_EQ(NameTable_BucketCount(), kNameTableCompilerBuckets);
    Mem_FreeAllPools();
    SupportBuild_Stop();
}

// An internal error goes to the program's reporter, never to another
// program's.
TEST(SupportBuild, InternalErrorsGoToTheProgramsReporter)
{
    StartSupportForTest(SupportBuild::Linker);
    try {
        SupportBuild_InternalError("here.cpp", 12);
        ADD_FAILURE() << "the reporter returned";
    } catch (const SupportAbort &abort) {
        EXPECT_STREQ(abort.file, "here.cpp");
        EXPECT_EQ(abort.line, 12);
    }
    SupportBuild_Stop();
}

}  // namespace
