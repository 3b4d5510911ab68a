/*
 * Exercises three groups of x86 hooks in the C front end: the choice of a hidden argument for
 * function results, the saved block of back-end options, and the parsing and reserving of register
 * variables. The result tests wrap a type in a bare function type and ask the hook for its
 * verdict. The register tests pass a name node and a type to the parser, feed the returned spec to
 * the reservation call, and read back what was reported. Options, reports and reserved registers
 * are global state, so the fixtures prepare them before a test body runs.
 */
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"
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
    // copts is global, so it is zeroed on both sides of a test; a flag left on would otherwise
    // steer the next one.
    void SetUp() override { std::memset(&copts, 0, sizeof copts); }
    void TearDown() override { std::memset(&copts, 0, sizeof copts); }

    // Fills in just the kind and the result and leaves the rest of the function type zero, so the
    // tests vary nothing but the result type and copts.
    bool hidden(Type *result)
    {
        FunctionType f{};
        f.kind = TK_FUNC;
        f.result = result;
        return CMach_PassResultInHiddenArg(&f);
    }
};

TEST_F(HooksTest, StructResults)
{
    for (uint32_t size : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 16u}) {
        StructType st{};
        st.kind = TK_STRUCT;
        st.size = size;
        // With struct_reg_return on, sizes 1, 2, 4 and 8 avoid the hidden argument. Sizes 3, 5, 6
        // and 7 are below eight bytes as well but still need it.
        bool small = size == 1 || size == 2 || size == 4 || size == 8;
        copts.struct_reg_return = 1;
        EXPECT_EQ(hidden(&st), !small) << size;
        copts.struct_reg_return = 0;
        EXPECT_TRUE(hidden(&st)) << size;
        // This struct kind avoids the hidden argument even with the option off, whatever the size.
        // st is rebuilt on each pass, so the kind does not carry over to the next size.
        st.stype = STRUCT_KIND_M128;
        EXPECT_FALSE(hidden(&st)) << size;
    }
}

// Special members are found by their names, so the name table is up.
class HooksClassTest : public FrontEndTest {
protected:
    // The base fixture goes first because N() needs the name table. Clearing copts after it makes
    // the test start from zero options whatever the base left there.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        std::memset(&copts, 0, sizeof copts);
    }
    void TearDown() override
    {
        std::memset(&copts, 0, sizeof copts);
        FrontEndTest::TearDown();
    }

    bool hidden(Type *result)
    {
        FunctionType f{};
        f.kind = TK_FUNC;
        f.result = result;
        return CMach_PassResultInHiddenArg(&f);
    }
};

// One member function is looked up under two names while its flags change. The scope reaches it
// through entry, so assigning entry.name or method.flags alters the class c without rebuilding it.
TEST_F(HooksClassTest, ClassResults)
{
    copts.struct_reg_return = 1;

    // A member scope holding one member function.
    FunctionType method{};
    method.kind = TK_FUNC;
    Object fn{};
    fn.otype = 5;
    fn.datatype = DATA_KIND_FUNCTION;
    fn.type = &method;
    ScopeNameEntry entry{};
    entry.name = N("?1");
    entry.first.object = &fn;
    ScopeRecord scope{};
    scope.names = &entry;

    ClassType c{};
    c.kind = TK_CLASS;
    c.size = 8;
    c.members = &scope;
    entry.name = N("f");
    EXPECT_FALSE(hidden(&c));  // POD with an ordinary member function
    entry.name = N("?1");

    method.flags = FUNC_FLAGS_DESTRUCTOR;
    EXPECT_TRUE(hidden(&c));  // not POD

    // Under abi_orb7 the question becomes whether the special member was generated by the
    // compiler. The same destructor that forced the hidden argument above no longer does so once
    // it carries that flag, while flags of 0 bring the hidden argument back.
    copts.abi_orb7 = 1;
    method.flags = FUNC_FLAGS_COMPILER_GENERATED | FUNC_FLAGS_DESTRUCTOR;
    EXPECT_FALSE(hidden(&c));  // only compiler-generated members
    method.flags = 0;
    EXPECT_TRUE(hidden(&c));
    method.flags = FUNC_FLAGS_COMPILER_GENERATED;
    // The member is compiler-generated again, so the base class alone accounts for the hidden
    // argument here.
    ClassType base{};
    base.kind = TK_CLASS;
    BaseClassRecord rec{};
    rec.base = &base;
    c.bases = &rec;
    EXPECT_TRUE(hidden(&c));
    c.bases = nullptr;

    // With the base removed, the class would qualify for registers again, but 12 bytes is not a
    // register size.
    c.size = 12;
    EXPECT_TRUE(hidden(&c));
}

// struct_reg_return stays 0 throughout, yet a 4-byte member pointer and the scalar results avoid
// the hidden argument: the option matters to structs, not to these.
TEST_F(HooksTest, OtherResults)
{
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

// The snapshot starts at byte 1 of copts, so snap[i] holds byte i + 1 and snap[79] holds byte 80.
// One option on either side of the block is set as well, to show that restoring leaves both
// neighbours alone.
TEST_F(HooksTest, BackEndOptionSnapshot)
{
    copts.little_endian = 1;
    copts.register_coloring = 1;
    copts.sse2 = 1;
    copts.runtime_library = 0x50;  // byte 80: last of the block
    copts.keepcomments = 1;        // byte 81: outside
    uint8_t snap[CMACH_BACKEND_OPTIONS_SIZE];
    CMach_SaveBackEndOptions(snap);
    EXPECT_EQ(snap[0], 1);  // byte 1
    EXPECT_EQ(snap[79], 0x50);

    // Everything is cleared after the save, so a 1 seen later can come only from the snapshot, and
    // a 0 shows a byte that the restore did not touch.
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

#include <new>
#include <string>

#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "HostCapture.h"

namespace {

// A name node outside the name table, for register texts.
struct TestName {
    // The node is built inside the object's own buffer, and the text runs on into the 300 spare
    // bytes, which limits its length. node points into this object, so it must not outlive it; a
    // temporary lasts just to the end of the full expression that uses it.
    explicit TestName(const char *text)
    {
        node = new (storage) NameNode{};
        std::strcpy(node->text, text);
    }
    alignas(NameNode) char storage[sizeof(NameNode) + 300];
    NameNode *node;
};

class RegisterVariableTest : public CompilerMessagesTest {
protected:
    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        // 12000 is the base that the tests below hand to LastNumber when they look for x86
        // messages.
        CodeGen_MessageContext = Msg_NewContext(HostCapture::PluginContext(), 10001, 1, 98, 0, 12000, 0, 2, 1);
        ASSERT_NE(CodeGen_MessageContext, nullptr);
        std::memset(RegAll_GlobalRegisterVars, 0, sizeof RegAll_GlobalRegisterVars);
    }
    void TearDown() override
    {
        Msg_DisposeContext(&CodeGen_MessageContext);
        CompilerMessagesTest::TearDown();
    }
};

// The rest of the line is consumed whether or not a warning is given; message 87 appears only with
// warn_illpragma on.
TEST_F(RegisterVariableTest, PragmaParameterSkipsTheLine)
{
    ClearReports();
    CompileDoubles::tokensLeftOnLine = 3;
    CMach_PragmaParameter();
    EXPECT_EQ(CompileDoubles::tokensLeftOnLine, 0);
    EXPECT_EQ(Count(MSG_WARNING), 0);
    copts.warn_illpragma = 1;
    CompileDoubles::tokensLeftOnLine = 2;
    CMach_PragmaParameter();
    EXPECT_EQ(CompileDoubles::tokensLeftOnLine, 0);
    EXPECT_EQ(LastNumber(kCErrorCodeBase), 87);
}

// An accepted spec is 1 plus the register number shifted by 2 for general registers, so esi gives
// 1 + 24 = 25. For edx:eax, eax sits in that field and edx in the one shifted by 5, stored as 3,
// one above its x86 number 2, since 0 there means no second register. eax with a char is accepted
// but draws warning 85 if warn_possunwant is on; esi has no byte form and is rejected.
TEST_F(RegisterVariableTest, ParseAndCheck)
{
    struct Case {
        const char *text;
        Type *type;
        uint8_t warnPossUnwant;
        uint8_t sse2;
        uint16_t spec;  // 0: rejected
        int message;    // x86 message reported, 0 none
        int32_t type_;  // its type
    };
    const Case cases[] = {
        {"eax", &stsignedint, 0, 0, 1, 0, -1},
        {"esi", &stsignedint, 0, 0, 1 + (6 << 2), 0, -1},
        {"edx:eax", &stsignedlonglong, 0, 0, 1 + (0 << 2) + (3 << 5), 0, -1},
        {"edx:eax", &stsignedint, 0, 0, 0, 85, MSG_ERROR},
        {"eax:ax", &stsignedlonglong, 0, 0, 0, 83, MSG_ERROR},
        {"eax:mm0", &stsignedlonglong, 0, 0, 0, 83, MSG_ERROR},
        {"esi", &stchar, 0, 0, 0, 85, MSG_ERROR},
        {"eax", &stchar, 0, 0, 1, 0, -1},
        {"eax", &stchar, 1, 0, 1, 85, MSG_WARNING},
        {"al", &stchar, 1, 0, 1, 0, -1},
        {"eax", &stsignedlonglong, 0, 0, 0, 85, MSG_ERROR},
        {"foo", &stsignedint, 0, 0, 0, 82, MSG_ERROR},
        {"", &stsignedint, 0, 0, 0, 82, MSG_ERROR},
        {"eax:", &stsignedlonglong, 0, 0, 0, 82, MSG_ERROR},
        {"xmm1", &stsignedint, 0, 0, 0, 84, MSG_ERROR},
        {"xmm1", &stfloat, 0, 0, 0, 84, MSG_ERROR},  // float in XMM needs sse
        {"st1", &stdouble, 0, 0, 2 + (1 << 2), 0, -1},
        {"mm2", &stdouble, 0, 0, 0, 84, MSG_ERROR},
    };
    for (const Case &c : cases) {
        copts.warn_possunwant = c.warnPossUnwant;
        copts.sse2 = c.sse2;
        // Reports are cleared per row, so LastNumber reads 0 when a row reports nothing.
        ClearReports();
        TestName name(c.text);
        EXPECT_EQ(CMach_ParseRegisterVariable(name.node, c.type), c.spec) << c.text;
        EXPECT_EQ(LastNumber(12000), c.message) << c.text;
        if (c.message) {
            EXPECT_EQ(LastKind(), c.type_) << c.text;
        }
    }
    EXPECT_EQ(CMach_ParseRegisterVariable(TestName("eax").node, nullptr), 0);
}

// Names match in either case, and both scalar types give 4 + 12 = 16 once the SSE options are on.
TEST_F(RegisterVariableTest, XmmScalars)
{
    copts.sse = 1;
    copts.sse2 = 1;
    ClearReports();
    EXPECT_EQ(CMach_ParseRegisterVariable(TestName("xmm3").node, &stfloat), 4 + (3 << 2));
    EXPECT_EQ(CMach_ParseRegisterVariable(TestName("XMM3").node, &stdouble), 4 + (3 << 2));
    EXPECT_EQ(int(Reports().size()), 0);
}

// Spec 0, the parser's answer for a rejected variable, is ignored without a report. Reservations
// add up in one bit mask indexed by register number: esi sets bit 6, and ebx with ecx adds bits 3
// and 1. Reserving esi twice only warns and leaves its bit set.
TEST_F(RegisterVariableTest, GlobalRegisters)
{
    CMach_ReserveGlobalRegister(0);
    EXPECT_EQ(int(Reports().size()), 0);

    uint16_t esi = CMach_ParseRegisterVariable(TestName("esi").node, &stsignedint);
    CMach_ReserveGlobalRegister(esi);
    EXPECT_EQ(int(Reports().size()), 0);
    EXPECT_EQ(RegAll_GlobalRegisterVars[0], 1u << 6);
    CMach_ReserveGlobalRegister(esi);
    EXPECT_EQ(LastNumber(12000), 88);
    EXPECT_EQ(LastKind(), MSG_WARNING);

    ClearReports();
    uint16_t pair = CMach_ParseRegisterVariable(TestName("ebx:ecx").node, &stsignedlonglong);
    CMach_ReserveGlobalRegister(pair);
    EXPECT_EQ(LastNumber(12000), 89);  // ecx is not preserved across calls
    EXPECT_EQ(int(Reports().size()), 1);
    EXPECT_EQ(RegAll_GlobalRegisterVars[0], (1u << 6) | (1u << 3) | (1u << 1));
}

}  // namespace
