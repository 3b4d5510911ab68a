#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/FrontEnd/C/DeclarationSource.h"
#include "tests/FrontEnd/C/FrontEndFixture.h"
#include "tests/support/ToolRun.h"

namespace {

// Classes declared from source, their tables emitted into the file's object,
// and the object read back with llvm-objdump.
class VTableTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        copts.cplusplus = 1;
        copts.RTTI = 1;
        CompileDoubles_UseRealTokens();
    }
    void TearDown() override
    {
        if (codeGen)
            CodeGen_Cleanup();
        lexer_reset_lookahead();
        CDecl_ResetState();
        CompileDoubles::realTokens = false;
        copts.cplusplus = 0;
        FrontEndTest::TearDown();
    }
    void Declare(const std::string &text) { DeclareSource("t.cpp", text, 1000); }
    static ClassType *Class(const char *name)
    {
        Type *t = CScope_FindLocalTypeName(CScope_GlobalNamespace, N(name));
        return t && t->kind == TK_CLASS ? static_cast<ClassType *>(t) : nullptr;
    }
    static Object *Member(ClassType *c, const char *name)
    {
        for (ScopeObjectList *l = CScope_FindName(c->members, N(name)); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
                return static_cast<Object *>(l->object);
        return nullptr;
    }
    // The member function stands as defined in this unit.
    static void Define(ClassType *c, const char *name)
    {
        static_cast<FunctionType *>(Member(c, name)->type)->flags |= FUNC_FLAGS_DEFINED;
    }
    static void EmitAll()
    {
        while (CClass_EmitPendingClassData()) {}
    }
    void StartCodeGen()
    {
        CodeGen_Setup();
        codeGen = true;
    }
    // Writes the object made so far; then Dump reads it with llvm-objdump.
    void Finish()
    {
        std::vector<uint8_t> bytes = ObjGen_Finish();
        obj = testing::TempDir() + "/vtable_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".obj";
        std::ofstream(obj, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string Dump(const std::string &flags)
    {
        if (obj.empty())
            Finish();
        ToolResult r = RunTool("llvm-objdump " + flags + " '" + obj + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    // The relocations of the section that holds the table: offset -> target.
    static std::vector<std::pair<unsigned, std::string>> Relocations(const std::string &dump,
                                                                     const std::string &section)
    {
        std::vector<std::pair<unsigned, std::string>> out;
        size_t at = dump.find("RELOCATION RECORDS FOR [" + section + "]");
        if (at == std::string::npos)
            return out;
        size_t end = dump.find("RELOCATION RECORDS FOR", at + 1);
        std::string part = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::regex line("([0-9a-f]{8}) IMAGE_REL_I386_DIR32 +([^\n]*)");
        for (std::sregex_iterator i(part.begin(), part.end(), line), e; i != e; ++i)
            out.push_back({unsigned(std::stoul((*i)[1], nullptr, 16)), (*i)[2]});
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string LinkName(Object *o) { return CMangler_GetLinkName(o)->text; }

    bool codeGen = false;
    std::string obj;
};

const char kThree[] = "struct A { virtual int f(); virtual int g(); virtual int h(); int x; };";

TEST_F(VTableTest, ThreeSlotsRelocateToTheirFunctions)
{
    struct Row {
        const char *source;
        uint8_t rtti;
        std::vector<const char *> slots;  // null: a pure slot, left 0
    };
    const Row rows[] = {
        {kThree, 1, {"f", "g", "h"}},
        {kThree, 0, {"f", "g", "h"}},
        {"struct A { virtual int f(); virtual int g() = 0; virtual int h(); };", 1, {"f", nullptr, "h"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.source);
        TearDown();
        obj.clear();
        SetUp();
        copts.RTTI = row.rtti;
        Declare(row.source);
        ClassType *a = Class("A");
        ASSERT_TRUE(a && a->vtable && a->vtable->object);
        EXPECT_EQ(a->vtable->size, 20);
        EXPECT_STREQ(a->vtable->object->name->text, "??_7A@@6B@~");
        Define(a, "f");
        EmitAll();
        ASSERT_FALSE(CError_AnyErrors);
        std::string dump = Dump("-s -r -t");
        auto relocs = Relocations(dump, ".rdata");
        std::vector<std::pair<unsigned, std::string>> expected;
        if (row.rtti)
            expected.push_back({0, "??_R0?AUA@@@8~"});
        for (size_t i = 0; i < row.slots.size(); ++i)
            if (row.slots[i])
                expected.push_back({unsigned(8 + 4 * i), LinkName(Member(a, row.slots[i]))});
        EXPECT_EQ(relocs, expected) << dump;
        // The header's second word is minus the offset of the complete
        // object, 0; every word of the image stays 0 for the linker to fill.
        EXPECT_NE(dump.find(" 0000 00000000 00000000 00000000 00000000"), std::string::npos) << dump;
        EXPECT_NE(dump.find("??_7A@@6B@~"), std::string::npos);
        EXPECT_EQ(dump.find("??_R0?AUA@@@8~") != std::string::npos, row.rtti != 0) << dump;
    }
}

// The table goes with the key function's definition, or, for a class whose
// virtual functions are all inline, to every unit that refers to it.
TEST_F(VTableTest, TablesAreEmittedWhereTheirClassSaysSo)
{
    Declare("struct K { virtual void f(); virtual void g(); };\n"
            "struct I { virtual void f() { } };\n"
            "struct R { virtual void f() { } };\n"
            "struct L { virtual void f(); };\n");
    ClassType *k = Class("K"), *i = Class("I"), *r = Class("R"), *l = Class("L");
    EXPECT_EQ(k->objectModel, 1);
    EXPECT_EQ(i->objectModel, 0);
    EXPECT_EQ(l->objectModel, 1);
    r->vtable->object->flags |= OBJECT_FLAGS_NEEDED;
    // L's key function turns out to be inline: its table becomes shared,
    // emitted once referenced.
    Object *lf = Member(l, "f");
    lf->qual |= Q_INLINE;
    l->vtable->object->flags |= OBJECT_FLAGS_NEEDED;
    EmitAll();
    EXPECT_EQ(l->objectModel, 0);
    EXPECT_FALSE(static_cast<FunctionType *>(lf->type)->flags & 0x4);
    EXPECT_TRUE(l->vtable->object->flags & OBJECT_FLAGS_DEFINED);
    EXPECT_FALSE(k->vtable->object->flags & OBJECT_FLAGS_DEFINED);
    EXPECT_FALSE(i->vtable->object->flags & OBJECT_FLAGS_DEFINED);
    EXPECT_TRUE(r->vtable->object->flags & OBJECT_FLAGS_DEFINED);
    // Marked classes are not looked at again.
    Define(k, "f");
    EXPECT_FALSE(CClass_EmitPendingClassData());
    std::string dump = Dump("-t");
    EXPECT_EQ(dump.find("??_7K@@6B@~"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("??_7I@@6B@~"), std::string::npos) << dump;
    EXPECT_NE(dump.find("??_7R@@6B@~"), std::string::npos) << dump;
}

TEST_F(VTableTest, VirtualDestructorSlotHoldsTheVectorDeletingDestructor)
{
    Declare("struct D { virtual void f(); virtual ~D(); };");
    ClassType *d = Class("D");
    Define(d, "f");
    EmitAll();
    Object *vector = Member(d, "?_E");
    ASSERT_TRUE(vector);
    auto relocs = Relocations(Dump("-r"), ".rdata");
    ASSERT_EQ(relocs.size(), 3u);
    EXPECT_EQ(relocs[2], std::make_pair(12u, LinkName(vector)));
}

// C derives from two polymorphic bases. A is primary: its part, at 0, holds
// C::f. B's part, at 12, with minus B's offset (8) in its header, holds
// thunks that move `this` from the B subobject to C; C's own slots for g and
// h, after B's part, hold the functions themselves.
TEST_F(VTableTest, SecondBaseSlotsGoThroughAThunk)
{
    StartCodeGen();
    Declare("struct A { virtual void f(); int a; };\n"
            "struct B { virtual void g(); virtual void h(); int b; };\n"
            "struct C : A, B { void f(); void g(); void h(); };\n");
    ClassType *c = Class("C");
    Define(c, "f");
    EmitAll();
    ASSERT_FALSE(CError_AnyErrors);
    ASSERT_EQ(CClass_Thunks().size(), 2u);
    for (const CClassThunk &t : CClass_Thunks()) {
        EXPECT_EQ(t.adjustment, -8);
        EXPECT_EQ(t.displacement, -1);
        EXPECT_EQ(std::string(t.thunk->name->text), "@8@" + LinkName(t.target));
    }
    CClass_GenerateThunks();
    for (const CClassThunk &t : CClass_Thunks())
        CodeGen_GenThunk(t.thunk, t.target, t.adjustment, t.displacement);
    std::string dump = Dump("-d");
    std::string descriptor = "??_R0?AUC@@@8~";
    std::vector<std::pair<unsigned, std::string>> expected = {
        {0, descriptor},
        {8, LinkName(Member(c, "f"))},
        {12, descriptor},
        {20, CClass_Thunks()[0].thunk->name->text},
        {24, CClass_Thunks()[1].thunk->name->text},
        {28, LinkName(Member(c, "g"))},
        {32, LinkName(Member(c, "h"))},
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Relocations(Dump("-r"), ".rdata"), expected);
    EXPECT_NE(Dump("-s").find(" 0010 f8ffffff"), std::string::npos);
    // Each thunk: add $-8 to ECX, then jump to the overrider.
    std::regex thunk("addl\\s+\\$-8, %ecx\\s*\\n[^\\n]*jmp");
    auto n = std::distance(std::sregex_iterator(dump.begin(), dump.end(), thunk), std::sregex_iterator());
    EXPECT_EQ(n, 2) << dump;
}

// A virtual base's part follows the class's own part; its header holds
// minus the virtual base's offset in the complete object.
TEST_F(VTableTest, VirtualBasePartHasItsOwnHeaderAndThunk)
{
    Declare("struct V { virtual void f(); int v; };\n"
            "struct D : virtual V { void f(); virtual void g(); };\n");
    ClassType *d = Class("D");
    ASSERT_EQ(d->vtable->size, 28);
    Define(d, "f");
    EmitAll();
    ASSERT_FALSE(CError_AnyErrors);
    ASSERT_EQ(CClass_Thunks().size(), 1u);
    EXPECT_EQ(CClass_Thunks()[0].adjustment, -8);
    std::string descriptor = "??_R0?AUD@@@8~";
    std::vector<std::pair<unsigned, std::string>> expected = {
        {0, descriptor},
        {8, LinkName(Member(d, "f"))},
        {12, LinkName(Member(d, "g"))},
        {16, descriptor},
        {24, CClass_Thunks()[0].thunk->name->text},
    };
    EXPECT_EQ(Relocations(Dump("-r"), ".rdata"), expected);
    EXPECT_NE(Dump("-s").find(" 0010 00000000 f8ffffff 00000000"), std::string::npos) << Dump("-s");
}

// The mend: thunks that differ only in their displacement slot are two
// thunks with two names; equal ones are shared.
TEST_F(VTableTest, ThunksAreKeptApartByTheirDisplacement)
{
    Declare("struct A { virtual void f(); };");
    Object *f = Member(Class("A"), "f");
    Object *plain = CClass_GetThunk(f, -8, -1);
    Object *slot12 = CClass_GetThunk(f, -8, 12);
    Object *slot16 = CClass_GetThunk(f, -8, 16);
    EXPECT_EQ(CClass_GetThunk(f, -8, 12), slot12);
    EXPECT_EQ(CClass_GetThunk(f, -8, -1), plain);
    EXPECT_NE(slot12, slot16);
    EXPECT_NE(plain, slot12);
    EXPECT_EQ(CClass_Thunks().size(), 3u);
    std::string target = LinkName(f);
    EXPECT_EQ(std::string(plain->name->text), "@8@" + target);
    EXPECT_EQ(std::string(slot12->name->text), "@8@0@12@" + target);
    EXPECT_EQ(std::string(slot16->name->text), "@8@0@16@" + target);
    EXPECT_EQ(std::string(CMangler_ThunkName(f, 4, 0, -1)->text), "@-4@" + target);
    // With a displacement the thunk adds the value stored in the slot.
    StartCodeGen();
    CodeGen_GenThunk(slot12, f, -8, 12);
    std::string dump = Dump("-d");
    std::regex code("movl\\s+%ecx, %eax\\s*\\n[^\\n]*movl\\s+12\\(%eax\\), %eax\\s*\\n[^\\n]*addl\\s+%eax, %ecx\\s*\\n"
                    "[^\\n]*addl\\s+\\$-8, %ecx\\s*\\n[^\\n]*jmp");
    EXPECT_TRUE(std::regex_search(dump, code)) << dump;
}

// A thunk to an overrider in a virtual base follows the class's virtual-base
// pointers after the displacement: thunks that follow different pointers
// are different code with different names.
TEST_F(VTableTest, ThunksAreKeptApartByTheVirtualBasePointersTheyFollow)
{
    Declare("struct A { virtual void f(); };");
    Object *f = Member(Class("A"), "f");
    Object *slotOnly = CClass_GetThunk(f, 4, 8);
    Object *via4 = CClass_GetThunk(f, 4, 8, -12, {4});
    Object *via8 = CClass_GetThunk(f, 4, 8, -12, {8});
    Object *twice = CClass_GetThunk(f, 4, 8, -12, {4, 8});
    EXPECT_EQ(CClass_GetThunk(f, 4, 8, -12, {4}), via4);
    EXPECT_NE(slotOnly, via4);
    EXPECT_NE(via4, via8);
    EXPECT_NE(via4, twice);
    EXPECT_EQ(CClass_Thunks().size(), 4u);
    std::string target = LinkName(f);
    EXPECT_EQ(std::string(via4->name->text), "@-4@-12@8@v4@" + target);
    EXPECT_EQ(std::string(twice->name->text), "@-4@-12@8@v4@v8@" + target);
    // The slot's value moves this to where the class placed the slot's
    // subobject; from the class's start the pointers lead to the overrider.
    StartCodeGen();
    const int32_t path[] = {4, 8};
    CodeGen_GenThunk(twice, f, 4, 8, -12, path, 2);
    std::string dump = Dump("-d");
    std::regex code("movl\\s+8\\(%eax\\), %eax\\s*\\n[^\\n]*addl\\s+%eax, %ecx\\s*\\n"
                    "[^\\n]*movl\\s+%ecx, %eax\\s*\\n[^\\n]*addl\\s+\\$-12, %eax\\s*\\n"
                    "[^\\n]*movl\\s+4\\(%eax\\), %eax\\s*\\n[^\\n]*movl\\s+8\\(%eax\\), %eax\\s*\\n"
                    "[^\\n]*movl\\s+%eax, %ecx\\s*\\n[^\\n]*addl\\s+\\$4, %ecx\\s*\\n[^\\n]*jmp");
    EXPECT_TRUE(std::regex_search(dump, code)) << dump;
}

TEST_F(VTableTest, SpecialNames)
{
    Declare("class A { virtual void f(); };\nstruct S { struct I { virtual void g(); }; };");
    EXPECT_STREQ(CMangler_VTableName(Class("A"))->text, "??_7A@@6B@~");
    EXPECT_STREQ(CMangler_TypeDescriptorName(Class("A"), 0)->text, "??_R0?AVA@@@8~");
    Type *i = CScope_FindLocalTypeName(Class("S")->members, N("I"));
    ASSERT_TRUE(i);
    EXPECT_STREQ(CMangler_VTableName(static_cast<ClassType *>(i))->text, "??_7I@S@@6B@~");
    EXPECT_STREQ(CMangler_TypeDescriptorName(i, 0)->text, "??_R0?AUI@S@@@8~");
}

TEST_F(VTableTest, AmbiguousFinalOverriderIsReportedWhenTheTableIsBuilt)
{
    Declare("struct V { virtual void f(); };\n"
            "struct X : virtual V { void f(); };\n"
            "struct Y : virtual V { void f(); };\n"
            "struct Z : X, Y { virtual void k(); };\n");
    ClearReports();
    Define(Class("Z"), "k");
    EmitAll();
    EXPECT_EQ(Numbers(), std::vector<int>{152});
}

// The descriptor of a class with a public base lists the base and its
// offset; the base's own descriptor is emitted too.
TEST_F(VTableTest, TypeDescriptorsListTheirBases)
{
    Declare("struct P { int p; };\nstruct Q : P { virtual void f(); };\n");
    Define(Class("Q"), "f");
    EmitAll();
    ASSERT_FALSE(CError_AnyErrors);
    ASSERT_TRUE(Class("Q")->rttiObject);
    EXPECT_TRUE(Class("Q")->rttiObject->flags & OBJECT_FLAGS_DEFINED);
    ASSERT_TRUE(Class("P")->rttiObject);
    EXPECT_TRUE(Class("P")->rttiObject->flags & OBJECT_FLAGS_DEFINED);
    std::string dump = Dump("-r -t");
    std::regex base(
        "RELOCATION RECORDS FOR \\[\\.data\\]:\\s*\\n[^\\n]*\\n[0-9a-f]{8} IMAGE_REL_I386_DIR32 +\\?\\?_R0\\?AUP@@@8~");
    EXPECT_TRUE(std::regex_search(dump, base)) << dump;
}

}  // namespace
