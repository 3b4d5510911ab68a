// The name decorator's pieces that whole compiles cannot reach yet or only
// through many declarations: numbers, the limits of the back-reference
// tables, guard names taken apart, template instances and the names of
// type descriptors.
#include <gtest/gtest.h>

#include <string>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CRTTI.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEndFixture.h"

namespace {

class CManglerTest : public FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        saved_ = copts;
        copts.cplusplus = 1;
        copts.wchar_type = 1;
    }
    void TearDown() override
    {
        copts = saved_;
        CMangler_InstanceArgs = nullptr;
        instance_ = nullptr;
        FrontEndTest::TearDown();
    }

    static std::string Link(Object *o)
    {
        o->qual |= Q_CPP_LINKAGE;
        return CMangler_GetLinkName(o)->text;
    }

    static TemplArg *TypeArg(Type *type, TemplArg *next = nullptr)
    {
        TemplArg *a = Alloc<TemplArg>();
        a->kind = 0;
        a->type = type;
        a->next = next;
        return a;
    }

    // The one function-template instance of a test and its arguments.
    static inline Object *instance_ = nullptr;
    static inline TemplArg *instanceArgs_ = nullptr;
    static TemplArg *InstanceArgs(Object *f) { return f == instance_ ? instanceArgs_ : nullptr; }

    CompilerOptions saved_;
};

TEST_F(CManglerTest, Numbers)
{
    const struct {
        int64_t value;
        const char *text;
    } cases[] = {{0, "A@"},   {1, "0"},   {10, "9"},     {11, "L@"},
                 {16, "BA@"}, {-1, "?0"}, {-16, "?BA@"}, {0x7FFFFFFF, "HPPPPPPP@"}};
    for (const auto &c : cases) {
        CMangler_BeginName();
        CMangler_EncodeNumber(c.value);
        EXPECT_EQ(CMangler_Text(), c.text) << c.value;
    }
}

TEST_F(CManglerTest, NameFragments)
{
    CMangler_BeginName();
    for (const char *name : {"@unnamed@a@b", "@tag", "?H", "?Bx", "n", "n"})
        CMangler_EncodeName(name);
    // Operator and conversion codes are neither ended nor remembered; the
    // repeated "n" is its back-reference.
    EXPECT_EQ(CMangler_Text(), "~unnamed~a~b@~tag@?H?Bn@2");

    // The eleventh distinct fragment is written in full, again and again.
    CMangler_BeginName();
    for (const char *name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "k", "a"})
        CMangler_EncodeName(name);
    EXPECT_EQ(CMangler_Text(), "a@b@c@d@e@f@g@h@i@j@k@k@0");
}

TEST_F(CManglerTest, ParameterBackReferences)
{
    // Eleven distinct class parameters, then each again: the first ten come
    // back as digits, the eleventh in full; one-letter types never do.
    std::vector<Type *> classes;
    for (const char *name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"})
        classes.push_back(Class(CScope_GlobalNamespace, name));
    FunctionType *ft = FuncType({});
    FunctionParam **tail = &ft->args;
    auto add = [&](Type *t) {
        FunctionParam *p = CDecl_NewFuncParam();
        p->type = t;
        *tail = p;
        tail = &p->next;
    };
    for (int pass = 0; pass < 2; ++pass)
        for (Type *t : classes)
            add(t);
    add(&stsignedint);
    add(&stsignedint);
    EXPECT_EQ(Link(Func(CScope_GlobalNamespace, "f", ft)),
              "?f@@YAXUA@@UB@@UC@@UD@@UE@@UF@@UG@@UH@@UI@@UJ@@UK@@0123456789UK@@HH@Z");

    // A pointer to a class already written refers to it by name, and still
    // matches a parameter that spelled the name out.
    PointerType *pa = CDecl_NewPointerType(classes[0]);
    EXPECT_EQ(Link(Func(CScope_GlobalNamespace, "g", FuncType({classes[0], pa, pa}))), "?g@@YAXUA@@PAU1@1@Z");
}

TEST_F(CManglerTest, GuardNames)
{
    const struct {
        const char *guarded, *guard;
    } cases[] = {
        {"?x@?1??f@@YAXXZ@4HA", "??_B?1??f@@YAXXZ@51"},
        {"?x@?L@??f@N@@YAXXZ@4HA", "??_B?L@??f@N@@YAXXZ@5L@"},
        {"?x@??f@@YAXXZ@4HA", "??_B??f@@YAXXZ@50"},
        // Not a local static's shape: the whole name before "@5".
        {"?x@@3HA", "??_B??x@@3HA@50"},
        {"?x@?1f", "??_B??x@?1f@50"},
        {"_plain", "_plain$guard"},
    };
    for (const auto &c : cases) {
        Object *guarded = Var(CScope_GlobalNamespace, "x");
        guarded->linkName = N(c.guarded);
        Object *guard = Var(CScope_GlobalNamespace, "g");
        CMangler_GuardName(guard, guarded);
        EXPECT_STREQ(static_cast<NameNode *>(guard->linkName)->text, c.guard) << c.guarded;
    }
}

TEST_F(CManglerTest, LocalStaticsAndStrings)
{
    ScopeRecord *n = Namespace(CScope_GlobalNamespace, "N");
    Object *f = Func(n, "f", FuncType({}));
    f->qual |= Q_CPP_LINKAGE;
    Object *x = Var(CScope_GlobalNamespace, "x");
    CMangler_LocalObjectName(x, f, 1);
    EXPECT_STREQ(static_cast<NameNode *>(x->linkName)->text, "?x@?1??f@N@@YAXXZ@4HA");
    // The function's name goes on with the back-references of the whole
    // name: a static named "N" makes the namespace a repeat.
    Object *nn = Var(CScope_GlobalNamespace, "N");
    CMangler_LocalObjectName(nn, f, 2);
    EXPECT_STREQ(static_cast<NameNode *>(nn->linkName)->text, "?N@?2??f@0@YAXXZ@4HA");
    Object *s = Var(CScope_GlobalNamespace, "@s", CDecl_NewArrayType(&stchar, 3));
    CMangler_LocalStringName(s, f, 0);
    EXPECT_STREQ(static_cast<NameNode *>(s->linkName)->text, "??_C?0??f@N@@YAXXZ@4PADA");
}

TEST_F(CManglerTest, TemplateInstances)
{
    // A class-template instance's name takes the class's '@' where the class
    // is written.
    EXPECT_STREQ(CMangler_TemplateInstanceName(N("X"), TypeArg(&stsignedint))->text, "?$X@H");
    ENode *seven = Alloc<ENode>();
    seven->type = EINTCONST;
    seven->rtype = &stsignedint;
    seven->intval = CInt64_FromLongLong(7);
    TemplArg *value = Alloc<TemplArg>();
    value->kind = 1;
    value->expr = seven;
    value->next = TypeArg(&stsignedint);
    value->next->qual = Q_CONST;
    EXPECT_STREQ(CMangler_TemplateInstanceName(N("Y"), value)->text, "?$Y@$06$$CBH");

    ClassType *inst = Class(CScope_GlobalNamespace, "?$X@H");
    EXPECT_EQ(Link(Func(CScope_GlobalNamespace, "take", FuncType({inst, inst}))), "?take@@YAXU?$X@H@@0@Z");

    // f<int> of f(T) is named by its template-id under both settings, so
    // that it never meets a plain f(int) at the link and links with other
    // compilers' objects of the same instance.
    Object *plain = Func(CScope_GlobalNamespace, "f", FuncType({&stsignedint}));
    for (uint8_t ms : {0, 1}) {
        copts.mangling_mscompatible = ms;
        instance_ = Func(CScope_GlobalNamespace, "f", FuncType({&stsignedint}));
        instanceArgs_ = TypeArg(&stsignedint);
        CMangler_InstanceArgs = InstanceArgs;
        EXPECT_EQ(Link(instance_), "??$f@H@@YAXH@Z") << int(ms);
        plain->linkName = nullptr;
        EXPECT_EQ(Link(plain), "?f@@YAXH@Z") << int(ms);
    }
    // The template-id keeps back-references of its own: the class it names
    // is written out again in the parameters.
    ClassType *x = Class(CScope_GlobalNamespace, "X");
    instance_ = Func(CScope_GlobalNamespace, "f", FuncType({x}));
    instanceArgs_ = TypeArg(x);
    EXPECT_EQ(Link(instance_), "??$f@UX@@@@YAXUX@@@Z");
}

TEST_F(CManglerTest, DescriptorsOfOtherTypes)
{
    PointerType *pc = CDecl_NewPointerType(&stchar);
    const struct {
        Type *type;
        uint32_t qual;
        uint8_t ms;
        const char *own, *eh;
    } cases[] = {
        {&stsignedint, 0, 0, "??_R0H@8~", "??_R0H@8"},
        {&stsignedint, Q_CONST, 0, "??_R0$$CBH@8~", "??_R0$$CBH@8"},
        // The Microsoft-compatible setting writes no top-level qualifier.
        {&stsignedint, Q_CONST, 1, "??_R0H@8~", "??_R0H@8"},
        {pc, Q_CONST, 1, "??_R0PBD@8~", "??_R0PBD@8"},
        {CDecl_NewArrayType(&stsignedint, 8), 0, 0, "??_R0$$BY01H@8~", "??_R0$$BY01H@8"},
    };
    for (const auto &c : cases) {
        copts.mangling_mscompatible = c.ms;
        EXPECT_STREQ(CMangler_TypeDescriptorName(c.type, c.qual)->text, c.own);
        EXPECT_STREQ(CMangler_EHTypeDescriptorName(c.type, c.qual)->text, c.eh);
    }
    ClassType *a = Class(Namespace(CScope_GlobalNamespace, "N"), "A");
    EXPECT_STREQ(CMangler_VTableName(a)->text, "??_7A@N@@6B@~");
    EXPECT_STREQ(CMangler_TypeDescriptorName(a, 0)->text, "??_R0?AUA@N@@@8~");
    CMangler_MangleType(a, 0, false);
    CMangler_MangleType(&stsignedint, 0, true);
    EXPECT_EQ(CMangler_Text(), "?AUA@N@@H");
}

TEST_F(CManglerTest, DescriptorObjectsOfOtherTypesAreShared)
{
    Object *i = CRTTI_GetTypeInfoObject(&stsignedint, 0);
    ASSERT_NE(i, nullptr);
    EXPECT_STREQ(i->name->text, "??_R0H@8~");
    EXPECT_EQ(CRTTI_GetTypeInfoObject(&stsignedint, 0), i);
    // Top-level qualifiers do not make another type; what a pointer
    // points to does, and a pointer's own const does not.
    EXPECT_EQ(CRTTI_GetTypeInfoObject(&stsignedint, Q_CONST), i);
    PointerType *p = CDecl_NewPointerType(&stsignedint);
    Object *pci = CRTTI_GetTypeInfoObject(p, Q_CONST);
    EXPECT_EQ(CRTTI_GetTypeInfoObject(p, Q_CONST), pci);
    EXPECT_NE(CRTTI_GetTypeInfoObject(p, 0), pci);
    PointerType *constPointer = CDecl_NewPointerType(&stsignedint);
    constPointer->qual = Q_CONST;
    EXPECT_EQ(CRTTI_GetTypeInfoObject(constPointer, 0), CRTTI_GetTypeInfoObject(p, 0));
}

TEST_F(CManglerTest, VectorStructs)
{
    const struct {
        const char *tag;
        uint8_t kind;
        const char *link;
    } cases[] = {{"__m64", STRUCT_KIND_M64, "?f@@YAXT__m64@@@Z"},
                 {"__m128", STRUCT_KIND_M128, "?f@@YAXT__m128@@@Z"},
                 {"__m128d", STRUCT_KIND_M128D, "?f@@YAXU__m128d@@@Z"},
                 {"__m128i", STRUCT_KIND_M128I, "?f@@YAXT__m128i@@@Z"},
                 {"plain", STRUCT_KIND_STRUCT, "?f@@YAXUplain@@@Z"}};
    for (const auto &c : cases) {
        StructType *v = CDecl_NewStructType(16, 16);
        v->tag = N(c.tag);
        v->stype = c.kind;
        EXPECT_EQ(Link(Func(CScope_GlobalNamespace, "f", FuncType({v}))), c.link);
    }
}

TEST_F(CManglerTest, CLinkageAndMain)
{
    Object *main = Func(CScope_GlobalNamespace, "main", FuncType({}, &stsignedint));
    EXPECT_EQ(Link(main), "_main");
    Object *nmain = Func(Namespace(CScope_GlobalNamespace, "N"), "main", FuncType({}, &stsignedint));
    EXPECT_EQ(Link(nmain), "?main@N@@YAHXZ");
    Object *data = Var(CScope_GlobalNamespace, "d");
    data->qual = Q_DLLIMPORT;
    EXPECT_EQ(Link(data), "__imp_?d@@3HA");
}

}  // namespace
