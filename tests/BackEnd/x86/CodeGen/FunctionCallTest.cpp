// Calls between generated code and clang's code in both directions, in
// every convention, with scalar and struct arguments and struct results,
// through imports from msvcrt and through pointers, with the arguments
// pushed and with them stored into an area reserved first. One program does
// it all and exits with the number of wrong results.
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/ProgramRun.h"

using namespace sb;

namespace {

const uint32_t kStructSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 31, 64, 127, 128, 129, 200};

// The checksum both sides compute over a struct of n bytes (i*7+3) passed
// between two ints.
int32_t Checksum(uint32_t n, int32_t before, int32_t after)
{
    int32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += int32_t((i * 7 + 3) & 255) * int32_t(i + 1);
    return sum + before * 7 + after * 13;
}

struct Convention {
    const char *name;  // prefix of the C names
    const char *c;     // the keyword in C
    uint32_t flags;    // the function type's convention bits
};
const Convention kConventions[] = {
    {"cd", "__cdecl", 0}, {"sc", "__stdcall", FUNC_CALL_STDCALL}, {"fc", "__fastcall", FUNC_CALL_FASTCALL}};

// The decorated name of a function of `argBytes` argument bytes.
std::string LinkName(const Convention &cv, const std::string &name, uint32_t argBytes)
{
    if (cv.flags & FUNC_CALL_STDCALL)
        return "_" + name + "@" + std::to_string(argBytes);
    if (cv.flags & FUNC_CALL_FASTCALL)
        return "@" + name + "@" + std::to_string(argBytes);
    return "_" + name;
}

Object *Fn(const std::string &link, FunctionType *type)
{
    Object *f = Function(link.c_str(), type);
    f->linkName = NameTable_GetName(link.c_str());
    return f;
}

Type *Struct(uint32_t size)
{
    auto *t = make<StructType>();
    t->kind = TK_STRUCT;
    t->size = size;
    return t;
}

// The value of type `t` at byte `offset` of what `address` points to.
ENode *At(ENode *address, uint32_t offset, Type *t)
{
    ENode *bytes = Cast(PtrTo(UChar()), address);
    return Deref(Cast(PtrTo(t), Bin(EADD, bytes, Const(int32_t(offset)), bytes->rtype)));
}

// The parameter: arguments stored (func_setup_with_mov) rather than pushed.
class FunctionCallRunTest : public ProgramRunTest, public ::testing::WithParamInterface<bool> {
protected:
    Object *mismatches = nullptr;
    Body main;
    // Counts a mismatch when `value` is not `expected`.
    void Expect(ENode *value, int32_t expected)
    {
        main.expr(Bin(EADDASS, Var(mismatches), Bin(ENOTEQU, value, Const(expected), Int())));
    }
    // Fills the n bytes of `object` with i*7+3.
    void Fill(Body &b, Object *object, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            b.expr(Bin(EASS, At(Ref(object), i, UChar()), Const(int32_t((i * 7 + 3) & 255), UChar())));
    }
};

TEST_P(FunctionCallRunTest, BothDirectionsInEveryConvention)
{
    copts.struct_reg_return = 1;
    const bool stores = GetParam();
    copts.func_setup_with_mov = stores;
    std::string c;
    mismatches = Local("mismatches", Int());
    main.expr(Bin(EASS, Var(mismatches), Const(0)));

    // scalar arguments: char, short, int and pointer
    Object *cell = Local("cell", Int());
    main.expr(Bin(EASS, Var(cell), Const(1000)));
    for (const Convention &cv : kConventions) {
        std::string name = std::string(cv.name) + "_scalars";
        c += std::string("int ") + cv.c + " " + name +
             "(char a, short b, int c, int *p) { return a * 1000000 + b * 1000 + c + *p; }\n";
        FunctionType *ft = Func(Int(), {SChar(), Short(), Int(), PtrTo(Int())}, cv.flags);
        Object *f = Fn(LinkName(cv, name, 16), ft);
        Expect(Call(f, {Const(-5, SChar()), Const(-300, Short()), Const(77), Ref(cell)}),
               -5 * 1000000 - 300 * 1000 + 77 + 1000);
        // and the same signature generated here, called from C
        std::string ours = std::string("q") + name;
        Object *g = Fn(LinkName(cv, ours, 16), ft);
        Object *a = Local("a", SChar()), *b = Local("b", Short()), *x = Local("c", Int()),
               *p = Local("p", PtrTo(Int()));
        Body body;
        body.ret(Bin(EADD,
                     Bin(EADD, Bin(EMUL, Var(a), Const(1000000), Int()), Bin(EMUL, Var(b), Const(1000), Int()), Int()),
                     Bin(EADD, Var(x), Deref(Var(p)), Int()), Int()));
        GenerateFunction(g, body, {a, b, x, p});
        c += std::string("int ") + cv.c + " " + ours + "(char, short, int, int *);\n";
        c += "static int check_" + ours + "(void) { int v = 9; return " + ours +
             "(-7, 1234, -55, &v) != -7 * 1000000 + 1234 * 1000 - 55 + 9; }\n";
    }

    // regparm 1..3 (and 5, which acts as 3) both ways; the char arrives in a
    // register as well
    for (int n : {1, 2, 3, 5}) {
        std::string name = "rp" + std::to_string(n), ours = "q" + name;
        std::string attr = "__attribute__((regparm(" + std::to_string(n > 3 ? 3 : n) + ")))";
        c += "int " + attr + " " + name + "(int a, char b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; }\n";
        FunctionType *ft = Func(Int(), {Int(), SChar(), Int(), Int()});
        ft->registerParams = int8_t(n);
        Expect(Call(Fn("_" + name, ft), {Const(4), Const(-3, SChar()), Const(2), Const(1)}), 4000 - 300 + 20 + 1);
        Object *a = Local("a", Int()), *b = Local("b", SChar()), *x = Local("c", Int()), *d = Local("d", Int());
        Body body;
        body.ret(Bin(EADD, Bin(EADD, Bin(EMUL, Var(a), Const(1000)), Bin(EMUL, Var(b), Const(100), Int())),
                     Bin(EADD, Bin(EMUL, Var(x), Const(10)), Var(d))));
        GenerateFunction(Fn("_" + ours, ft), body, {a, b, x, d});
        c += "int " + attr + " " + ours + "(int, char, int, int);\n";
        c += "static int check_" + ours + "(void) { return " + ours + "(9, 8, -7, 6) != 9000 + 800 - 70 + 6; }\n";
    }

    // struct arguments of 1..200 bytes between two ints
    for (uint32_t n : kStructSizes) {
        std::string sn = "S" + std::to_string(n);
        c += "struct " + sn + " { unsigned char b[" + std::to_string(n) + "]; };\n";
        Type *st = Struct(n);
        Object *value = Local(("v" + std::to_string(n)).c_str(), st);
        Fill(main, value, n);
        for (const Convention &cv : kConventions) {
            if (cv.flags && n != 3 && n != 8 && n != 200)
                continue;
            std::string name = std::string(cv.name) + "_take" + std::to_string(n), ours = "q" + name;
            uint32_t bytes = 8 + ((n + 3) & ~3u);
            c += std::string("int ") + cv.c + " " + name + "(int before, struct " + sn +
                 " s, int after) { int i, sum = 0; for (i = 0; i < " + std::to_string(n) +
                 "; i++) sum += s.b[i] * (i + 1); return sum + before * 7 + after * 13; }\n";
            FunctionType *ft = Func(Int(), {Int(), st, Int()}, cv.flags);
            Expect(Call(Fn(LinkName(cv, name, bytes), ft), {Const(11), Var(value), Const(-22)}), Checksum(n, 11, -22));
            // generated here: the same sum over the parameter's bytes
            Object *before = Local("before", Int()), *s = Local("s", st), *after = Local("after", Int());
            Object *i = Local("i", Int()), *sum = Local("sum", Int());
            CodeLabel *top = NewLabel(), *done = NewLabel();
            Body body;
            body.expr(Bin(EASS, Var(sum), Const(0))).expr(Bin(EASS, Var(i), Const(0)));
            body.label(top).ifFalse(Bin(ELESS, Var(i), Const(int32_t(n)), Int()), done);
            body.expr(Bin(EADDASS, Var(sum),
                          Bin(EMUL, Index(Cast(PtrTo(UChar()), Ref(s)), Var(i)), Bin(EADD, Var(i), Const(1)), Int())));
            body.expr(Un(EPOSTINC, Var(i))).go(top).label(done);
            body.ret(
                Bin(EADD, Var(sum), Bin(EADD, Bin(EMUL, Var(before), Const(7)), Bin(EMUL, Var(after), Const(13)))));
            GenerateFunction(Fn(LinkName(cv, ours, bytes), ft), body, {before, s, after});
            c += std::string("int ") + cv.c + " " + ours + "(int, struct " + sn + ", int);\n";
            c += "static int check_" + ours + "(void) { struct " + sn + " s; int i; for (i = 0; i < " +
                 std::to_string(n) + "; i++) s.b[i] = (unsigned char)(i * 7 + 3); return " + ours +
                 "(-3, s, 5) != " + std::to_string(Checksum(n, -3, 5)) + "; }\n";
        }
    }

    // struct results: 1, 2, 4 and 8 bytes in registers, 3, 12 and 100
    // through the hidden pointer
    struct Result {
        uint32_t size;
        bool hidden;
    } results[] = {{1, false}, {2, false}, {4, false}, {8, false}, {3, true}, {12, true}, {100, true}};
    for (const Result &r : results) {
        std::string rn = "R" + std::to_string(r.size), name = "make" + std::to_string(r.size);
        c += "struct " + rn + " { unsigned char b[" + std::to_string(r.size) + "]; };\n";
        c += "struct " + rn + " " + name + "(int x) { struct " + rn + " v; int i; for (i = 0; i < " +
             std::to_string(r.size) + "; i++) v.b[i] = (unsigned char)(x + i * 3); return v; }\n";
        Type *rt = Struct(r.size);
        FunctionType *ft = Func(rt, {Int()});
        Object *f = Fn("_" + name, ft);
        Object *got = Local(("got" + std::to_string(r.size)).c_str(), rt);
        if (r.hidden) {
            // the front end's shape: the temporary's address comes first and
            // the call yields that pointer
            ENode *call = Call(f, {Ref(got), Const(40)});
            call->rtype = PtrTo(rt);
            main.expr(call);
        } else {
            main.expr(Bin(EASS, Var(got), Call(f, {Const(40)})));
        }
        for (uint32_t i = 0; i < r.size; i += (r.size > 16 ? 7 : 1))
            Expect(At(Ref(got), i, UChar()), int32_t((40 + i * 3) & 255));
    }
    // results generated here: 1, 2 and 4 bytes in EAX, 12 through the
    // pointer, also under __stdcall and __fastcall
    for (uint32_t size : {1u, 2u, 4u}) {
        std::string rn = "R" + std::to_string(size), ours = "qmake" + std::to_string(size);
        Type *rt = Struct(size);
        Object *x = Local("x", Int()), *v = Local("v", rt);
        Body body;
        for (uint32_t i = 0; i < size; ++i)
            body.expr(Bin(EASS, At(Ref(v), i, UChar()), Cast(UChar(), Bin(EADD, Var(x), Const(int32_t(i * 3))))));
        body.ret(Var(v));
        GenerateFunction(Fn("_" + ours, Func(rt, {Int()})), body, {x});
        c += "struct " + rn + " " + ours + "(int);\n";
        c += "static int check_" + ours + "(void) { struct " + rn + " v = " + ours +
             "(60); int i, bad = 0; for (i = 0; i < " + std::to_string(size) +
             "; i++) bad += v.b[i] != (unsigned char)(60 + i * 3); return bad; }\n";
    }
    for (const Convention &cv : kConventions) {
        std::string ours = std::string("q") + cv.name + "_make12";
        Type *rt = Struct(12);
        FunctionType *ft = Func(rt, {Int(), Int()}, cv.flags);
        Object *tp = Local("@temp_ptr@", PtrTo(rt)), *x = Local("x", Int()), *y = Local("y", Int());
        Body body;
        for (uint32_t k = 0; k < 3; ++k)
            body.expr(Bin(EASS, At(Var(tp), 4 * k, Int()), Bin(EADD, Bin(EMUL, Var(x), Const(int32_t(k))), Var(y))));
        body.ret(Var(tp));
        // the hidden pointer is on the stack in every convention (x and y
        // take ECX and EDX under __fastcall); the decoration leaves it out
        Object *f = Fn(LinkName(cv, ours, 8), ft);
        GenerateFunction(f, body, {tp, x, y});
        // generated callers agree with generated callees
        Object *got = Local("got12", rt);
        ENode *call = Call(f, {Ref(got), Const(5), Const(-1)});
        call->rtype = PtrTo(rt);
        main.expr(call);
        for (uint32_t k = 0; k < 3; ++k)
            Expect(At(Ref(got), 4 * k, Int()), 5 * int32_t(k) - 1);
        if (!cv.flags) {
            c += "struct Q12 { int v[3]; };\nstruct Q12 " + ours + "(int, int);\n";
            c += "static int check_" + ours + "(void) { struct Q12 r = " + ours +
                 "(7, 2); return (r.v[0] != 2) + (r.v[1] != 9) + (r.v[2] != 16); }\n";
        }
    }
    // and a regparm function with a hidden result called from generated code
    {
        Type *rt = Struct(12);
        FunctionType *ft = Func(rt, {Int(), Int()});
        ft->registerParams = 3;
        Object *tp = Local("@temp_ptr@", PtrTo(rt)), *x = Local("x", Int()), *y = Local("y", Int());
        Body body;
        for (uint32_t k = 0; k < 3; ++k)
            body.expr(Bin(EASS, At(Var(tp), 4 * k, Int()), Bin(ESUB, Bin(EMUL, Var(x), Const(int32_t(k))), Var(y))));
        body.ret(Var(tp));
        Object *f = Fn("_qrp_make12", ft);
        GenerateFunction(f, body, {tp, x, y});
        Object *got = Local("gotrp", rt);
        ENode *call = Call(f, {Ref(got), Const(3), Const(4)});
        call->rtype = PtrTo(rt);
        main.expr(call);
        for (uint32_t k = 0; k < 3; ++k)
            Expect(At(Ref(got), 4 * k, Int()), 3 * int32_t(k) - 4);
    }

    // a call through a pointer variable
    c += "int add3(int x) { return x + 3; }\n";
    {
        FunctionType *ft = Func(Int(), {Int()});
        Object *fp = Local("fp", PtrTo(ft));
        main.expr(Bin(EASS, Var(fp), Ref(Fn("_add3", ft))));
        ENode *call = Node(EFUNCCALL, Int(), Var(fp));
        auto *arg = make<ENodeList>();
        arg->node = Const(39);
        call->args = arg;
        Expect(call, 42);
    }

    // msvcrt through its import slots
    c += "char g_msg[] = \"hello from qz\";\nchar g_fmt[] = \"%d-%s\\n\";\n";
    {
        Object *msg = Global("g_msg", Array(SChar(), 14)), *fmt = Global("g_fmt", Array(SChar(), 7));
        FunctionType *putsType = Func(Int(), {PtrTo(SChar())}, FUNC_ATTR_DLLIMPORT);
        main.expr(Call(Fn("__imp__puts", putsType), {Ref(msg)}));
        FunctionType *printfType = Func(Int(), {PtrTo(SChar())}, FUNC_ATTR_DLLIMPORT);
        printfType->args->next = &CDecl_EllipsisParam;
        Expect(Call(Fn("__imp__printf", printfType), {Ref(fmt), Const(42), Ref(msg)}), 17);
        FunctionType *mallocType = Func(PtrTo(Int()), {UInt()}, FUNC_ATTR_DLLIMPORT);
        Object *p = Local("heap", PtrTo(Int()));
        main.expr(Bin(EASS, Var(p), Call(Fn("__imp__malloc", mallocType), {Const(64, UInt())})));
        main.expr(Bin(EASS, Index(Var(p), Const(15)), Const(1234)));
        Expect(Index(Var(p), Const(15)), 1234);
    }

    // C's own checks of the generated functions
    c += "int c_checks(void) { return 0";
    for (size_t pos = 0; (pos = c.find("static int check_", pos)) != std::string::npos; pos += 17) {
        size_t end = c.find('(', pos);
        c += " + " + c.substr(pos + 11, end - pos - 11) + "()";
    }
    c += "; }\n";
    main.expr(Bin(EADDASS, Var(mismatches), Call(Fn("_c_checks", Func(Int(), {})), {})));
    main.ret(Var(mismatches));
    GenerateFunction(Function("main", Func(Int(), {})), main);
    ASSERT_TRUE(Reports().empty()) << Reported();
    std::string obj = WriteObject("calls");
    int status =
        LinkAndRun("'" + obj + "' " + CompileC(c, "calls_c"), "calls", "/usr/i686-w64-mingw32/lib/libmsvcrt.a");
    EXPECT_EQ(status, 0) << runOutput;
    EXPECT_NE(runOutput.find("hello from qz"), std::string::npos) << runOutput;
    EXPECT_NE(runOutput.find("42-hello from qz"), std::string::npos) << runOutput;
    std::string text = Disassemble(obj);
    EXPECT_NE(text.find("call\tdword ptr [0]"), std::string::npos);
    EXPECT_NE(text.find("__imp__puts"), std::string::npos);
    EXPECT_NE(text.find("rep\t\tmovsd"), std::string::npos);
    EXPECT_NE(text.find("add\tesp, 16\n"), std::string::npos);
    if (stores) {
        // the area of the int, the 200-byte struct and the int at once,
        // touched first; every argument stored; no pops
        EXPECT_NE(text.find("sub\tesp, 208\n"), std::string::npos);
        EXPECT_NE(text.find("mov\tdword ptr [esp + 204], "), std::string::npos);
        EXPECT_EQ(text.find("pop\tecx"), std::string::npos);
    } else {
        // a 200-byte struct is copied below the lowered stack
        EXPECT_NE(text.find("sub\tesp, 200\n"), std::string::npos);
        // up to 8 bytes of arguments are released by popping ECX, more by ADD
        EXPECT_NE(text.find("pop\tecx"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Setup, FunctionCallRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Stores" : "Pushes"; });

}  // namespace

namespace {

// The one register rule of caller and callee: only integer, enum and pointer
// arguments of at most 4 bytes take registers, in the convention's order;
// the hidden result pointer of a non-member function never does.
TEST(FunctionCallRegisters, OneRuleForCallerAndCallee)
{
    static StructType s3;
    s3.kind = TK_STRUCT;
    s3.size = 3;
    static StructType s12;
    s12.kind = TK_STRUCT;
    s12.size = 12;
    static PointerType p12;
    p12.kind = TK_POINTER;
    p12.size = 4;
    p12.target = &s12;
    static PointerType pint;
    pint.kind = TK_POINTER;
    pint.size = 4;
    pint.target = Int();
    struct Row {
        const char *name;
        uint16_t convention;
        int8_t regparm;
        uint8_t flags;
        std::vector<Type *> args;
        std::vector<int16_t> regs;
    } rows[] = {
        {"cdecl", 0, 0, CALL_CALLER_POPS, {Int(), Int()}, {-1, -1}},
        {"fastcall", FUNC_CALL_FASTCALL, 0, 0, {SChar(), Int(), Int()}, {1, 2, -1}},
        {"fastcall skips a struct", FUNC_CALL_FASTCALL, 0, 0, {&s3, Short(), &pint}, {-1, 1, 2}},
        {"fastcall hidden result", FUNC_CALL_FASTCALL, 0, CALL_HIDDEN_RESULT, {&p12, Int(), Int()}, {-1, 1, 2}},
        {"regparm 2 skips a struct", 0, 2, CALL_CALLER_POPS, {&s3, Int(), Int()}, {-1, 0, 2}},
        {"regparm 3 hidden result", 0, 3, CALL_CALLER_POPS | CALL_HIDDEN_RESULT, {&p12, Int(), Int()}, {-1, 0, 2}},
        {"regparm 5 acts as 3", 0, 5, CALL_CALLER_POPS, {Int(), Int(), Int(), Int()}, {0, 2, 1, -1}},
        {"regparm 1", 0, 1, CALL_CALLER_POPS, {SChar(), Int()}, {0, -1}},
        {"member in ECX", 0, 0, CALL_THIS | CALL_THIS_IN_ECX, {&pint, Int()}, {1, -1}},
        {"fastcall member, hidden result",
         FUNC_CALL_FASTCALL,
         0,
         CALL_THIS | CALL_HIDDEN_RESULT | CALL_THIS_IN_ECX,
         {&p12, &pint, Int()},
         {2, 1, -1}},
    };
    for (const Row &r : rows) {
        FunctionType ft{};
        ft.kind = TK_FUNC;
        ft.attributes = r.convention;
        ft.registerParams = r.regparm;
        std::vector<int16_t> regs(r.args.size());
        FunctionCall_GetArgRegisters(&ft, r.flags, r.args.data(), int(r.args.size()), regs.data());
        EXPECT_EQ(regs, r.regs) << r.name;
    }
}

}  // namespace

namespace {

// The object pointer of a member call: in ECX for thiscall, otherwise
// pushed after every other argument, so that it ends on the stack top even
// below the hidden result pointer; the callee's frame agrees.
using FunctionCallArgOrder = CodeGenTest;

TEST_F(FunctionCallArgOrder, TheObjectPointerOfAMemberCall)
{
    static StructType s12;
    s12.kind = TK_STRUCT;
    s12.size = 12;
    static StructType self;
    self.kind = TK_STRUCT;
    self.size = 4;
    struct Row {
        const char *name;
        uint16_t convention;
        bool hidden;
        std::vector<uint32_t> order;  // argument positions in passing order
        std::vector<uint8_t> kinds;   // 0 stack, 1 register
        int objectSlot;               // index into `order` of the object slot
    } rows[] = {
        {"thiscall", 0, false, {2, 1, 0}, {0, 0, 1}, 2},
        {"thiscall, hidden result", 0, true, {3, 2, 0, 1}, {0, 0, 0, 1}, 3},
        {"stdcall, hidden result", FUNC_CALL_STDCALL, true, {3, 2, 0, 1}, {0, 0, 0, 0}, 3},
        {"cdecl", FUNC_CALL_CDECL, false, {2, 1, 0}, {0, 0, 0}, 2},
    };
    for (const Row &r : rows) {
        Type *result = r.hidden ? static_cast<Type *>(&s12) : Int();
        FunctionType *ft = r.hidden ? Func(result, {PtrTo(&s12), PtrTo(&self), Int(), Int()}, r.convention)
                                    : Func(result, {PtrTo(&self), Int(), Int()}, r.convention);
        ft->flags |= FUNC_FLAGS_METHOD;
        Object *f = Function("member", ft);
        ENode *call = r.hidden ? Call(f, {Const(0, PtrTo(&s12)), Const(0, PtrTo(&self)), Const(1), Const(2)})
                               : Call(f, {Const(0, PtrTo(&self)), Const(1), Const(2)});
        uint8_t flags = FunctionCall_GetCallFlags(call);
        EXPECT_EQ(bool(flags & CALL_THIS_IN_ECX), r.convention == 0) << r.name;
        std::vector<uint32_t> order;
        std::vector<uint8_t> kinds;
        int objectSlot = -1;
        for (ArgSlot *s = FunctionCall_GetArgOrder(call, flags); s; s = s->next) {
            if (s->isObject)
                objectSlot = int(order.size());
            order.push_back(s->position);
            kinds.push_back(s->kind);
        }
        EXPECT_EQ(order, r.order) << r.name;
        EXPECT_EQ(kinds, r.kinds) << r.name;
        EXPECT_EQ(objectSlot, r.objectSlot) << r.name;
    }
}

}  // namespace
