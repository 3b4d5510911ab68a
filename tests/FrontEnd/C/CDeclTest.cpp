#include "FrontEnd/C/CDecl.h"

#include <gtest/gtest.h>

#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEndFixture.h"

namespace {

class CDeclTest : public FrontEndTest {};

TEST_F(CDeclTest, BitfieldTypes)
{
    struct Case {
        const char *what;
        bool ansi, cplusplus, c99;
        Type *base;
        int32_t width;
        bool zeroAllowed;
        std::vector<int> messages;
        Type *resultBase;
        uint8_t resultWidth;
    };
    const Case cases[] = {
        {"named width 0", false, false, false, &stsignedint, 0, false, {376}, &stsignedint, 1},
        {"unnamed width 0", false, false, false, &stsignedint, 0, true, {}, &stsignedint, 0},
        {"long long base", false, false, false, &stsignedlonglong, 3, false, {}, &stsignedlonglong, 3},
        {"unsigned long long of 64 bits",
         false,
         false,
         false,
         &stunsignedlonglong,
         64,
         false,
         {},
         &stunsignedlonglong,
         64},
        {"long long width 65", false, false, false, &stsignedlonglong, 65, false, {376}, &stsignedlonglong, 1},
        {"strict C char", true, false, false, &stchar, 3, false, {39}, &stunsignedint, 3},
        {"C++ char", true, true, false, &stchar, 3, false, {}, &stchar, 3},
        {"strict C99 bool", true, false, true, &stbool, 1, false, {}, &stbool, 1},
        {"int width 33", false, false, false, &stsignedint, 33, false, {376}, &stsignedint, 1},
        {"float base", false, false, false, &stfloat, 3, false, {39}, &stunsignedint, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        copts.ANSI_strict = c.ansi;
        copts.cplusplus = c.cplusplus;
        copts.c9x = c.c99;
        ClearReports();
        BitfieldType *t = CDecl_NewBitfieldType(c.base, c.width, c.zeroAllowed);
        EXPECT_EQ(Numbers(), c.messages);
        EXPECT_EQ(t->kind, TK_BITFIELD);
        EXPECT_EQ(t->bitfieldType, c.resultBase);
        EXPECT_EQ(t->size, c.resultBase->size);
        EXPECT_EQ(t->bitlength, c.resultWidth);
        EXPECT_EQ(t->offset, 0);
    }
    ClearReports();
    CDecl_NewBitfieldType(&stfloat, 3, false);
    EXPECT_EQ(Reports().back().text, "illegal bitfield type 'float'");
    ClearReports();
    CDecl_NewBitfieldType(&stsignedint, 33, false);
    EXPECT_EQ(Reports().back().text, "illegal bitfield size '33'");
}

TEST_F(CDeclTest, ConstructorsAndCallingConventions)
{
    ArrayType *voidArray = CDecl_NewArrayType(&stvoid, 0);
    EXPECT_EQ(voidArray->count, 0u);
    EXPECT_EQ(CDecl_NewArrayType(&stsignedint, 40)->count, 10u);
    EXPECT_EQ(CDecl_NewReferenceType(&stsignedint)->qual, Q_REFERENCE);
    EXPECT_EQ(CDecl_NewPointerType(&stsignedint)->size, 4u);
    TemplDepType *dep = CDecl_NewTemplDepType(3);
    EXPECT_EQ(dep->size, 1u);
    EXPECT_EQ(dep->dtype, 3);
    StructType *s = CDecl_NewStructType(24, 4);
    EXPECT_EQ(s->stype, STRUCT_KIND_STRUCT);
    EXPECT_EQ(s->align, 4);

    struct Case {
        uint8_t mmcalls, sse2, sse, k63d;
        uint16_t before, after;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 0, FUNC_CALL_SSE2CALL},
        {1, 0, 1, 1, 0, FUNC_CALL_SSECALL},
        {1, 0, 0, 1, 0, FUNC_CALL_3DCALL},
        {1, 1, 0, 0, FUNC_CALL_CDECL, FUNC_CALL_CDECL},
        {0, 1, 0, 0, 0, 0},
        {1, 1, 0, 0, FUNC_ATTR_DLLEXPORT, FUNC_ATTR_DLLEXPORT | FUNC_CALL_SSE2CALL},
    };
    for (const Case &c : cases) {
        copts.mmcalls = c.mmcalls;
        copts.sse2 = c.sse2;
        copts.sse = c.sse;
        copts.k63d = c.k63d;
        FunctionType f{};
        f.kind = TK_FUNC;
        f.attributes = c.before;
        f.reserved = 7;
        CDecl_SetDefaultCallConv(&f);
        EXPECT_EQ(f.attributes, c.after);
        EXPECT_EQ(f.reserved, 0);
    }
}

TEST_F(CDeclTest, PointerToTheDeclaredType)
{
    DeclaratorInfo info{};
    info.type = &stsignedint;
    CDecl_ApplyPointer(&info, Q_CONST);
    ASSERT_EQ(info.type->kind, TK_POINTER);
    EXPECT_EQ(static_cast<PointerType *>(info.type)->qual, Q_CONST);
    EXPECT_TRUE(Numbers().empty());

    info.type = CDecl_NewReferenceType(&stsignedint);
    CDecl_ApplyPointer(&info, 0);
    EXPECT_EQ(info.type->kind, TK_POINTER);
    EXPECT_EQ(Numbers(), std::vector<int>{97});
}

TEST_F(CDeclTest, ThisAndHiddenParameters)
{
    ClassType *c = Class(CScope_GlobalNamespace, "C");
    FunctionType *f = FuncType({&stsignedint});
    f->flags = FUNC_FLAGS_METHOD | FUNC_FLAGS_CONST;
    FunctionParam *declared = f->args;
    CDecl_AddThisParameter(f, c);
    ASSERT_NE(f->args, declared);
    EXPECT_EQ(f->args->next, declared);
    EXPECT_EQ(f->args->qual, Q_CONST);
    EXPECT_STREQ(f->args->name->text, "this");
    auto *thisType = static_cast<PointerType *>(f->args->type);
    EXPECT_EQ(thisType->target, c);
    EXPECT_EQ(thisType->qual, Q_CONST);

    c->sominfo = c;  // a SOM class's `this` points to void
    FunctionType *g = FuncType({});
    CDecl_AddThisParameter(g, c);
    EXPECT_EQ(static_cast<PointerType *>(g->args->type)->target, &stvoid);
    EXPECT_EQ(g->args->qual, 0u);

    // "(void)" becomes a one-parameter list.
    FunctionType *v = FuncType({&stvoid});
    CDecl_AddHiddenParameter(v, &stunsignedint);
    ASSERT_NE(v->args, nullptr);
    EXPECT_EQ(v->args->type, &stunsignedint);
    EXPECT_EQ(v->args->next, nullptr);
    FunctionType *two = FuncType({&stdouble});
    CDecl_AddHiddenParameter(two, &stunsignedint);
    EXPECT_EQ(two->args->next->type, &stdouble);
}

TEST_F(CDeclTest, VariableLengthSizeRecords)
{
    ArrayType a{}, b{}, missing{};
    VLASizeRecord ra{nullptr, &a, nullptr, nullptr, nullptr}, rb{nullptr, &b, nullptr, nullptr, nullptr};
    CDecl_InitArgumentRecords();
    CDecl_PushVLASizeRecord(&ra);
    CDecl_PushVLASizeRecord(&rb);
    EXPECT_EQ(CDecl_FindArgumentRecord(&a), &ra);
    EXPECT_EQ(CDecl_FindArgumentRecord(&b), &rb);
    EXPECT_THROW(CDecl_FindArgumentRecord(&missing), CErrorRecovery);
    // A nested function starts with none and gives the outer list back.
    VLASizeRecord *outer = CDecl_SwapArgumentRecords(nullptr);
    EXPECT_THROW(CDecl_FindArgumentRecord(&a), CErrorRecovery);
    CDecl_SwapArgumentRecords(outer);
    EXPECT_EQ(CDecl_FindArgumentRecord(&a), &ra);
    CDecl_InitArgumentRecords();
}

class TypeCheckTest : public FrontEndTest {
protected:
    StructType *Incomplete()
    {
        StructType *s = CDecl_NewStructType(0, 1);
        s->tag = N("S");
        return s;
    }
};

TEST_F(TypeCheckTest, CompleteAndArrayElementTypes)
{
    StructType *declared = Incomplete();
    StructType *empty = Incomplete();
    empty->defined = 1;
    ArrayType *unbounded = CDecl_NewArrayType(&stsignedint, 0);
    ArrayType *vla = CDecl_NewArrayType(&stsignedint, 0);
    vla->variable = 1;
    ClassType *endsInArray = Class(CScope_GlobalNamespace, "E");
    ClassMember *m = Alloc<ClassMember>();
    m->type = unbounded;
    endsInArray->ivars = m;
    ClassType *abstractClass = Class(CScope_GlobalNamespace, "Abs");
    abstractClass->flags |= CLASS_FLAGS_ABSTRACT;
    ClassType *handle = Class(CScope_GlobalNamespace, "H");
    handle->flags |= CLASS_FLAGS_HANDLEOBJECT;
    ClassType *incompleteClass = Class(CScope_GlobalNamespace, "Inc");
    incompleteClass->flags = 0;
    PointerType *ref = CDecl_NewReferenceType(&stsignedint);

    struct Case {
        const char *what;
        Type *type;
        bool complete;
        std::vector<int> completeMessages;
        bool element;
        std::vector<int> elementMessages;
    };
    const Case cases[] = {
        {"declared struct", declared, false, {37}, false, {37}},
        {"empty defined struct", empty, true, {}, true, {}},
        {"unbounded array", unbounded, false, {46}, false, {46}},
        {"variable-length array", vla, true, {}, true, {}},
        {"class ending in an unbounded array", endsInArray, true, {}, false, {47}},
        {"reference", ref, true, {}, false, {97}},
        {"void", &stvoid, false, {27}, false, {27}},
        {"incomplete class", incompleteClass, false, {37}, false, {37}},
        {"abstract class", abstractClass, true, {}, false, {273}},
        {"handle class", handle, true, {}, false, {92}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearReports();
        EXPECT_EQ(CDecl_CheckCompleteType(c.type), c.complete);
        EXPECT_EQ(Numbers(), c.completeMessages);
        ClearReports();
        EXPECT_EQ(CDecl_CheckArrayElementType(c.type), c.element);
        EXPECT_EQ(Numbers(), c.elementMessages);
    }
    ClearReports();
    CDecl_CheckCompleteType(declared);
    EXPECT_EQ(Reports().back().text, "illegal use of incomplete struct/union/class 'struct S'");

    // During tentative parsing an array of references says no without a word.
    ClearReports();
    ErrorTrap trap{CError_Trap};
    CError_Trap = &trap;
    EXPECT_FALSE(CDecl_CheckArrayElementType(ref));
    CError_Trap = trap.previous;
    EXPECT_TRUE(Reports().empty());
}

TEST_F(TypeCheckTest, ObjectAndVariableTypes)
{
    ClassType *abstractClass = Class(CScope_GlobalNamespace, "Abs");
    abstractClass->flags |= CLASS_FLAGS_ABSTRACT;
    ClassType *handle = Class(CScope_GlobalNamespace, "H");
    handle->flags |= CLASS_FLAGS_HANDLEOBJECT;
    FunctionType *f = FuncType({});
    struct Case {
        Type *type;
        bool object, var;
        std::vector<int> varMessages;
    };
    const Case cases[] = {
        {Incomplete(), true, true, {}},  // no completeness test here
        {&stvoid, false, false, {27}},  {f, false, false, {27}},        {abstractClass, false, false, {273}},
        {handle, true, false, {92}},    {&stsignedint, true, true, {}},
    };
    for (const Case &c : cases) {
        ClearReports();
        EXPECT_EQ(CDecl_CheckObjectType(c.type), c.object);
        ClearReports();
        EXPECT_EQ(CDecl_CheckVarType(c.type), c.var);
        EXPECT_EQ(Numbers(), c.varMessages);
    }
}

TEST_F(TypeCheckTest, CompletionLooksThroughReferencesAndArraysOnly)
{
    // An instance of a class template that is declared but not defined:
    // instantiation cannot complete it.
    ClassTemplateRecord *templ = Alloc<ClassTemplateRecord>();
    templ->kind = TK_CLASS;
    templ->name = N("T");
    templ->flags = CLASS_FLAGS_TEMPLATE;
    TemplClassInst *inst = Alloc<TemplClassInst>();
    inst->templ = templ;
    inst->kind = TK_CLASS;
    inst->name = N("I");
    inst->members = CScope_NewNamespace(inst->name, true);
    inst->members->ownerClass = inst;
    inst->members->parent = CScope_GlobalNamespace;
    inst->flags = CLASS_FLAGS_TEMPL_INST;
    CDecl_CompleteType(CDecl_NewPointerType(inst));
    CDecl_CompleteType(CDecl_NewReferenceType(inst));
    CDecl_CompleteType(CDecl_NewArrayType(inst, 0));
    EXPECT_EQ(inst->flags & CLASS_FLAGS_DEFINED, 0);
    EXPECT_FALSE(CDecl_CheckCompleteType(inst));
    EXPECT_EQ(Numbers(), std::vector<int>{37});
}

}  // namespace
