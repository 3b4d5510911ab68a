#include "tests/FrontEnd/C/CompileDoubles.h"
#include "FrontEnd/C/CErrorFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplTool.h"
#include "HostCapture.h"

namespace {

class CErrorFormatTest : public CompilerMessagesTest {
protected:
    std::string Format(const char *format, ...)
    {
        va_list ap;
        va_start(ap, format);
        char buffer[256];
        char *text = CError_FormatMessage(buffer, sizeof buffer, format, &ap);
        va_end(ap);
        return text ? text : "<null>";
    }
    std::string TypeText(Type *type, uint32_t qual = 0) { return CError_GetTypeName(type, qual, 0); }
};

TEST_F(CErrorFormatTest, Directives)
{
    EXPECT_EQ(Format("%u and %%", "text"), "text and %");
    EXPECT_EQ(Format("%i|%x", 42L, 0xBEEFu), "42|beef");
    EXPECT_EQ(Format("%i", -7L), "-7");
    EXPECT_EQ(Format("file '%f'", "/src/a.c"), "file '/src/a.c'");
    EXPECT_EQ(Format("%t!", static_cast<Type *>(&stsignedint), 0x1u), "const int!");
    std::string longName(300, 'n');
    EXPECT_EQ(Format("[%n]", longName.c_str()), "[" + std::string(255, 'n') + "]");
    EXPECT_EQ(Format("[%u]", longName.c_str()), "[" + longName + "]");

    va_list *none = nullptr;
    char buffer[16];
    EXPECT_EQ(CError_FormatMessage(buffer, sizeof buffer, nullptr, none), nullptr);
    EXPECT_THROW(Format("bad %q"), CErrorRecovery);
    CError_Init();
    EXPECT_THROW(Format("end %"), CErrorRecovery);
}

TEST_F(CErrorFormatTest, LongTextsComeBackWhole)
{
    std::string longText(400, 'z');
    char buffer[32];
    auto format = [&](const char *f, ...) {
        va_list ap;
        va_start(ap, f);
        char *text = CError_FormatMessage(buffer, sizeof buffer, f, &ap);
        va_end(ap);
        return text;
    };
    char *text = format("<%u>", longText.c_str());
    ASSERT_NE(text, buffer);
    EXPECT_EQ(std::string(text), "<" + longText + ">");
    EXPECT_EQ(buffer[0], '<');  // only what was written before the text grew
    EXPECT_EQ(std::string(format("%u", "short")), "short");
    EXPECT_EQ(format("%u", "short"), buffer);
}

TEST_F(CErrorFormatTest, ReportedThroughTheContext)
{
    CError_Error(27, static_cast<Type *>(&stunsignedlong), 0x2u);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text, "illegal use of type 'volatile unsigned long'");
    EXPECT_EQ(Reports()[0].code, 10126);
}

TEST_F(CErrorFormatTest, BuiltInAndTaggedTypes)
{
    FixedName tag("point");
    FixedName enumName("color");
    FixedName nsName("geo");
    ScopeRecord ns{};
    ns.name = nsName.node;

    StructType st{};
    st.kind = TK_STRUCT;
    st.tag = tag.node;
    StructType un = st;
    un.stype = STRUCT_KIND_UNION;
    StructType vec{};
    vec.kind = TK_STRUCT;
    vec.stype = STRUCT_KIND_M128;
    EnumType en{};
    en.kind = TK_ENUM;
    en.scope = &ns;
    en.name = enumName.node;
    EnumType unnamed{};
    unnamed.kind = TK_ENUM;
    FixedName generated("@enum$1t_c");
    EnumType named{};
    named.kind = TK_ENUM;
    named.name = generated.node;
    BitfieldType bits{};
    bits.kind = TK_BITFIELD;
    bits.bitlength = 5;
    Type unknown{};
    unknown.kind = 0xFF;

    struct Case {
        Type *type;
        uint32_t qual;
        const char *text;
    };
    const Case cases[] = {
        {&stvoid, 0, "void"},
        {&stbool, 0, "bool"},
        {&stwchar, 0, "wchar_t"},
        {&stunsignedlonglong, 0, "unsigned long long"},
        {&stlongdouble, 0, "long double"},
        {&stsignedint, 0x1, "const int"},
        {&stsignedchar, 0x8 | 0x1 | 0x2 | 0x40 | 0x200000, "pascal const volatile explicit restrict signed char"},
        {&stfloat, 0x800 | 0x1000 | 0x400 | 0x2000,
         "__declspec(dllimport) __declspec(dllexport) __declspec(thread) __declspec(nothrow) float"},
        {&st, 0, "struct point"},
        {&un, 0x1, "const union point"},
        {&vec, 0, ""},
        {&en, 0, "geo::color"},
        {&unnamed, 0, "{unnamed-enum}"},
        {&named, 0, "{unnamed-enum}"},
        {&bits, 0, "bitfield:5"},
        {&unknown, 0, "<unknown-type>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypeText(c.type, c.qual), c.text);

    IntegralType bad{};
    bad.kind = TK_INT;
    bad.integral = 16;
    EXPECT_THROW(TypeText(&bad), CErrorRecovery);
}

TEST_F(CErrorFormatTest, PointersFunctionsAndArrays)
{
    PointerType pint{};
    pint.kind = TK_POINTER;
    pint.target = &stsignedint;
    PointerType cpint = pint;
    cpint.qual = Q_CONST;
    PointerType rint = pint;
    rint.qual = Q_REFERENCE;
    PointerType ppchar{};
    ppchar.kind = TK_POINTER;
    PointerType pchar = pint;
    pchar.target = &stchar;
    ppchar.target = &pchar;

    FunctionParam second{nullptr, &stdouble, 0, nullptr, nullptr, 0, 0};
    FunctionParam first{&second, &stchar, Q_CONST, nullptr, nullptr, 0, 0};
    FunctionParam variadic{&CDecl_EllipsisParam, &stsignedint, 0, nullptr, nullptr, 0, 0};
    FunctionType stdcallFn{};
    stdcallFn.kind = TK_FUNC;
    stdcallFn.result = &stsignedint;
    stdcallFn.attributes = 0x2000;
    FunctionType twoArgs = stdcallFn;
    twoArgs.attributes = 0x4000 | 0x8000;
    twoArgs.args = &first;
    FunctionType printfLike = stdcallFn;
    printfLike.attributes = 0;
    printfLike.args = &variadic;
    FunctionType oldStyle = printfLike;
    oldStyle.args = &CDecl_OldStyleParam;
    FunctionType imported = printfLike;
    imported.attributes = 0x0200;
    imported.flags = FUNC_FLAGS_PASCAL;
    PointerType pfn = pint;
    pfn.target = &stdcallFn;

    ArrayType inner{};
    inner.kind = TK_ARRAY;
    inner.element = &stsignedint;
    inner.count = 20;
    ArrayType outer = inner;
    outer.element = &inner;
    outer.count = 10;
    ArrayType open{};
    open.kind = TK_ARRAY;
    open.element = &stsignedint;
    ArrayType starred = open;
    starred.variable = 1;
    PointerType parr = pint;
    parr.target = &inner;

    struct Case {
        Type *type;
        uint32_t qual;
        const char *text;
    };
    const Case cases[] = {
        {&pint, 0, "int *"},
        {&cpint, 0, "int *const "},
        {&rint, 0, "int &"},
        {&ppchar, 0, "char **"},
        {&stdcallFn, 0, "int __stdcall ()"},
        {&pfn, 0, "__stdcall int (*)()"},
        {&twoArgs, 0, "int __cdecl __fastcall (const char, double)"},
        {&printfLike, 0, "int (int, ...)"},
        {&oldStyle, 0, "int (...)"},
        {&imported, 0, "pascal __declspec(dllimport) int (int, ...)"},
        {&imported, 0x800, "pascal __declspec(dllimport) int (int, ...)"},
        {&outer, 0, "int[10][20]"},
        {&open, 0, "int[]"},
        {&starred, 0, "int[*]"},
        {&parr, 0, "int (*)[20]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypeText(c.type, c.qual), c.text);
}

TEST_F(CErrorFormatTest, ClassesAndTemplateInstances)
{
    FixedName nsName("std");
    FixedName className("vector");
    ScopeRecord ns{};
    ns.name = nsName.node;
    ScopeRecord members{};
    members.parent = &ns;

    ENode yes{};
    yes.type = EINTCONST;
    yes.rtype = &stbool;
    yes.intval = CInt64{1, 0};
    ENode minus{};
    minus.type = EINTCONST;
    minus.rtype = &stsignedint;
    minus.intval = CInt64_FromLongLong(-3);
    ENode other{};
    other.type = EOBJREF;

    TemplArg a3{nullptr, 1, nullptr, &other, 0, 0, 0};
    TemplArg a2{&a3, 1, nullptr, &minus, 0, 0, 0};
    TemplArg a1{&a2, 1, nullptr, &yes, 0, 0, 0};
    TemplArg a0{&a1, 0, &stsignedint, nullptr, Q_CONST, 0, 0};
    TemplClassInst inst{};
    inst.kind = TK_CLASS;
    inst.name = className.node;
    inst.members = &members;
    inst.flags = CLASS_FLAGS_TEMPL_INST;
    inst.args = &a0;
    members.ownerClass = &inst;

    EXPECT_EQ(TypeText(&inst), "std::vector<const int, true, -3, {targ_expr}>");
    ClassType anon{};
    anon.kind = TK_CLASS;
    EXPECT_EQ(TypeText(&anon, Q_CONST), "const {unnamed-class}");

    // A pointer to a const member function: the implicit leading entries
    // are left out and the object parameter's qualifiers follow the list.
    FunctionParam pi{nullptr, &stsignedint, 0, nullptr, nullptr, 0, 0};
    FunctionParam hidden{&pi, &stsignedint, 0, nullptr, nullptr, 0, 0};
    FunctionParam self{&hidden, nullptr, Q_CONST, nullptr, nullptr, 0, 0};
    FunctionType method{};
    method.kind = TK_FUNC;
    method.result = &stvoid;
    method.args = &self;
    method.flags = FUNC_FLAGS_METHOD | 0x8000;
    MemberPointerType pmf{};
    pmf.kind = TK_MEMBERPOINTER;
    pmf.ty1 = &method;
    pmf.ty2 = &anon;
    EXPECT_EQ(TypeText(&pmf), "void ({unnamed-class}::*)(int)const ");
    // The member function type itself leaves out only its object parameter.
    EXPECT_EQ(TypeText(&method), "void (int, int)const ");

    TemplArg bad{nullptr, 7, nullptr, nullptr, 0, 0, 0};
    inst.args = &bad;
    EXPECT_THROW(TypeText(&inst), CErrorRecovery);
}

TEST_F(CErrorFormatTest, ObjectsAndNames)
{
    FixedName className("Shape");
    FixedName fnName("area");
    FixedName varName("count");
    ScopeRecord classScope{};
    classScope.name = className.node;
    ClassType shape{};
    shape.kind = TK_CLASS;
    shape.name = className.node;
    shape.members = &classScope;
    classScope.ownerClass = &shape;

    // A member function carries its object parameter first.
    FunctionParam self{nullptr, nullptr, Q_CONST, nullptr, nullptr, 0, 0};
    FunctionType method{};
    method.kind = TK_FUNC;
    method.result = &stdouble;
    method.args = &self;
    method.flags = FUNC_FLAGS_METHOD | 0x8000;
    Object fn{};
    fn.nspace = &classScope;
    fn.name = fnName.node;
    fn.type = &method;
    Object var{};
    var.nspace = &classScope;
    var.name = varName.node;
    var.type = &stsignedint;

    EXPECT_STREQ(CError_GetObjectName(&fn), "Shape::area() const");
    EXPECT_STREQ(CError_GetObjectName(&var), "Shape::count");
    EXPECT_STREQ(CError_GetFunctionName(&classScope, fnName.node, nullptr), "Shape::area()");
    EXPECT_STREQ(CError_GetQualifiedName(&classScope, varName.node), "Shape::count");
    EXPECT_STREQ(CError_GetNameString(&classScope, varName.node), "Shape::count");
    // In the global scope the name's own text is answered.
    EXPECT_EQ(CError_GetNameString(nullptr, varName.node), varName.node->text);
    EXPECT_THROW(CError_GetNameString(nullptr, nullptr), CErrorRecovery);

    // Special member names print the class name.
    FixedName ctor("__ct");
    FixedName dtor("__dt");
    FixedName arrayDtor("__dta");
    CMangler_ConstructorName = ctor.node;
    CMangler_DestructorName = dtor.node;
    CMangler_ArrayDestructorName = arrayDtor.node;
    EXPECT_STREQ(CError_GetFunctionName(&classScope, ctor.node, nullptr), "Shape::Shape()");
    EXPECT_STREQ(CError_GetFunctionName(&classScope, dtor.node, nullptr), "Shape::~Shape()");
    EXPECT_STREQ(CError_GetFunctionName(&classScope, arrayDtor.node, nullptr), "Shape::~Shape `array destructor'()");
    CMangler_ConstructorName = CMangler_DestructorName = CMangler_ArrayDestructorName = nullptr;

    // A conversion function names its result type.
    FixedName conv("__op");
    FunctionType toInt{};
    toInt.kind = TK_FUNC;
    toInt.result = &stsignedint;
    toInt.flags = FUNC_FLAGS_CONVERSION;
    EXPECT_STREQ(CError_GetFunctionName(nullptr, conv.node, &toInt), "operator int()");

    // A permanent type name lives in the global pool.
    const char *permanent = CError_GetTypeName(&stsignedint, 0, 1);
    EXPECT_STREQ(permanent, "int");
}

TEST_F(CErrorFormatTest, InstantiationContextAndIncludeChain)
{
    FixedName fnName("run");
    FunctionType fnType{};
    fnType.kind = TK_FUNC;
    fnType.result = &stvoid;
    Object fn{};
    fn.name = fnName.node;
    fn.type = &fnType;
    FixedName aName("A");
    FixedName bName("B");
    ClassType a{};
    a.kind = TK_CLASS;
    a.name = aName.node;
    ClassType b = a;
    b.name = bName.node;

    TemplStack bottom{nullptr, &fn, 1, 1};
    TemplStack middle{&bottom, &a, 0, 0};
    TemplStack top{&middle, &b, 0, 0};
    CTemplTool_InstantiationTop = &top;
    EXPECT_EQ(Format("oops"),
              "oops\n (point of instantiation: 'run()')\n  (instantiating: 'A')\n   (instantiating: 'B')");
    CTemplTool_InstantiationTop = nullptr;

    CompileDoubles::includeChain = "'a.h' line 3";
    EXPECT_EQ(Format("x"), "x");
    copts.show_error_filestack = 1;
    EXPECT_EQ(Format("x"), "x\n(included from:\n'a.h' line 3)");
    CompileDoubles::includeChain = nullptr;
    EXPECT_EQ(Format("x"), "x");
}

TEST_F(CErrorFormatTest, OverloadedFunctionMessage)
{
    FixedName fName("f");
    FunctionParam pi{nullptr, &stsignedint, 0, nullptr, nullptr, 0, 0};
    FunctionParam pd{nullptr, &stdouble, 0, nullptr, nullptr, 0, 0};
    FunctionType ti{};
    ti.kind = TK_FUNC;
    ti.result = &stvoid;
    ti.args = &pi;
    FunctionType td = ti;
    td.args = &pd;
    Object fi{};
    fi.name = fName.node;
    fi.type = &ti;
    Object fd = fi;
    fd.type = &td;
    CErrorObjectList second{nullptr, &fd};
    CErrorObjectList first{&second, &fi};
    CError_OverloadedFunctionError(nullptr, &first);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text, "ambiguous access to overloaded function \n'f(int)'\n'f(double)'");
    EXPECT_EQ(Reports()[0].code, 10199);
}

TEST_F(CErrorFormatTest, CallMessages)
{
    FixedName className("Box");
    FixedName fName("put");
    ScopeRecord classScope{};
    classScope.name = className.node;
    ClassType box{};
    box.kind = TK_CLASS;
    box.name = className.node;
    box.members = &classScope;
    classScope.ownerClass = &box;

    FunctionParam pi{nullptr, &stsignedint, 0, nullptr, nullptr, 0, 0};
    FunctionParam self{&pi, nullptr, 0, nullptr, nullptr, 0, 0};  // the implicit object parameter
    FunctionType method{};
    method.kind = TK_FUNC;
    method.result = &stvoid;
    method.args = &self;
    method.flags = FUNC_FLAGS_METHOD;
    FunctionType staticFn = method;
    staticFn.args = &pi;
    staticFn.flags = 0;
    Object putInt{};
    putInt.nspace = &classScope;
    putInt.name = fName.node;
    putInt.type = &method;
    Object putStatic = putInt;
    putStatic.type = &staticFn;
    putStatic.qual = Q_EXPLICIT;

    ENode object{};
    object.type = EOBJREF;
    object.rtype = &box;
    object.flags = Q_CONST;
    ENode lvalue{};
    lvalue.type = EINDIRECT;
    lvalue.rtype = &stdouble;
    ENode rvalue{};
    rvalue.type = EINTCONST;
    rvalue.rtype = &stchar;
    rvalue.flags = Q_VOLATILE;
    ENodeList second{nullptr, &rvalue};
    ENodeList first{&second, &lvalue};

    CErrorObjectList two{nullptr, &putStatic};
    CErrorObjectList one{&two, &putInt};
    copts.cplusplus = 1;
    CError_CallError(149, &one, &object, &first);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text, "function call '[const Box].put({lval} double, volatile char)' does not match\n"
                                 "'Box::put(int)' (non-static)\n'Box::put(int)' (static) (explicit)");
    EXPECT_EQ(Reports()[0].code, 10248);

    ClearReports();
    CError_AmbiguousCallError(&one, nullptr, nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text.substr(0, 38), "function call 'put()' is ambiguous\n'Bo");
    EXPECT_EQ(Reports()[0].code, 10392);

    CErrorObjectList none{nullptr, nullptr};
    EXPECT_THROW(CError_CallError(149, &none, nullptr, nullptr), CErrorRecovery);
}

TEST_F(CErrorFormatTest, TemplateDependentTypes)
{
    auto dep = [](uint8_t kind, void *first, void *second) {
        TemplDepType t{};
        t.kind = TK_TEMPLDEP;
        t.size = 1;
        t.dtype = kind;
        t.first = first;
        t.second = second;
        return t;
    };
    auto word = [](uintptr_t v) { return reinterpret_cast<void *>(v); };
    FixedName member("value_type");
    FixedName tmplName("list");
    ClassType tmpl{};
    tmpl.kind = TK_CLASS;
    tmpl.name = tmplName.node;
    ENode bound{};
    bound.type = EINTCONST;
    bound.rtype = &stsignedint;
    bound.intval = CInt64{4, 0};

    TemplDepType param = dep(0, word(2), word(0));
    TemplDepType nested = dep(11, word(1 | 3 << 16), nullptr);
    TemplArg arg{nullptr, 0, &param, nullptr, 0, 0, 0};
    TemplDepType qualified = dep(1, &param, member.node);
    TemplDepType withArgs = dep(2, &tmpl, &arg);
    TemplDepType noArgs = dep(4, &tmpl, nullptr);
    TemplDepType array = dep(3, &param, &bound);
    TemplDepType wrapped = dep(7, &stsignedint, nullptr);
    TemplDepType typeOf = dep(9, nullptr, nullptr);
    TemplDepType bad = dep(10, nullptr, nullptr);

    EXPECT_EQ(TypeText(&param, Q_CONST), "const __T2");
    EXPECT_EQ(TypeText(&nested), "__T3_1");
    EXPECT_EQ(TypeText(&qualified), "__T2::value_type");
    EXPECT_EQ(TypeText(&withArgs), "list<__T2>");
    EXPECT_EQ(TypeText(&noArgs), "list");
    EXPECT_EQ(TypeText(&array), "__T2[4]");
    EXPECT_EQ(TypeText(&wrapped), "int");
    EXPECT_EQ(TypeText(&typeOf), "__typeof__({targ_expr})");
    EXPECT_THROW(TypeText(&bad), CErrorRecovery);
}

}  // namespace
