#include <gtest/gtest.h>

#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

class HooksTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&copts, 0, sizeof copts); }
    void TearDown() override { std::memset(&copts, 0, sizeof copts); }

    bool hidden(Type *result) {
        FunctionType f{};
        f.kind = TK_FUNC;
        f.result = result;
        return CMach_PassResultInHiddenArg(&f);
    }
};

TEST_F(HooksTest, StructResults) {
    for (uint32_t size : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 16u}) {
        StructType st{};
        st.kind = TK_STRUCT;
        st.size = size;
        bool small = size == 1 || size == 2 || size == 4 || size == 8;
        copts.struct_reg_return = 1;
        EXPECT_EQ(hidden(&st), !small) << size;
        copts.struct_reg_return = 0;
        EXPECT_TRUE(hidden(&st)) << size;
        st.stype = STRUCT_KIND_M128;
        EXPECT_FALSE(hidden(&st)) << size;
    }
}

TEST_F(HooksTest, ClassResults) {
    copts.struct_reg_return = 1;

    // A member scope holding one member function.
    FunctionType method{};
    method.kind = TK_FUNC;
    Object fn{};
    fn.otype = 5;
    fn.datatype = DATA_KIND_FUNCTION;
    fn.type = &method;
    ScopeNameEntry entry{};
    entry.first.object = &fn;
    ScopeRecord scope{};
    scope.names = &entry;

    ClassType c{};
    c.kind = TK_CLASS;
    c.size = 8;
    c.members = &scope;
    EXPECT_FALSE(hidden(&c));  // POD with an ordinary member function

    method.flags = FUNC_FLAGS_DESTRUCTOR;
    EXPECT_TRUE(hidden(&c));   // not POD

    copts.abi_orb7 = 1;
    method.flags = FUNC_FLAGS_COMPILER_GENERATED | FUNC_FLAGS_DESTRUCTOR;
    EXPECT_FALSE(hidden(&c));  // only compiler-generated members
    method.flags = 0;
    EXPECT_TRUE(hidden(&c));
    method.flags = FUNC_FLAGS_COMPILER_GENERATED;
    ClassType base{};
    base.kind = TK_CLASS;
    BaseClassRecord rec{};
    rec.base = &base;
    c.bases = &rec;
    EXPECT_TRUE(hidden(&c));
    c.bases = nullptr;

    c.size = 12;
    EXPECT_TRUE(hidden(&c));
}

TEST_F(HooksTest, OtherResults) {
    MemberPointerType mp{};
    mp.kind = TK_MEMBERPOINTER;
    mp.size = 4;
    EXPECT_FALSE(hidden(&mp));
    mp.size = 8;
    EXPECT_TRUE(hidden(&mp));
    mp.size = 12;
    EXPECT_TRUE(hidden(&mp));
    EXPECT_FALSE(hidden(&stdouble));
    EXPECT_FALSE(hidden(&stvoid));
    EXPECT_FALSE(hidden(&stsignedlonglong));
}

TEST_F(HooksTest, BackEndOptionSnapshot) {
    copts.little_endian = 1;
    copts.register_coloring = 1;
    copts.sse2 = 1;
    copts.runtime_library = 0x50;   // byte 80: last of the block
    copts.keepcomments = 1;         // byte 81: outside
    uint8_t snap[CMACH_BACKEND_OPTIONS_SIZE];
    CMach_SaveBackEndOptions(snap);
    EXPECT_EQ(snap[0], 1);          // byte 1
    EXPECT_EQ(snap[79], 0x50);

    copts.register_coloring = 0;
    copts.sse2 = 0;
    copts.runtime_library = 0;
    copts.little_endian = 0;
    copts.keepcomments = 0;
    CMach_RestoreBackEndOptions(snap);
    EXPECT_EQ(copts.register_coloring, 1);
    EXPECT_EQ(copts.sse2, 1);
    EXPECT_EQ(copts.runtime_library, 0x50);
    EXPECT_EQ(copts.little_endian, 0);  // byte 0 is not part of the block
    EXPECT_EQ(copts.keepcomments, 0);
}

}  // namespace
