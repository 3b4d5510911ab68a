// Vector expression trees, built by hand as the loop vectorizer would hand
// them over, generated under each instruction set and run under Wine over
// arrays against a scalar loop of clang's: one function per operator,
// element type and option set that the capability admits. The capability
// answers themselves, the instruction choices the listing shows, and the
// 3DNow! forms (which CI's processor cannot run) are checked from the
// generated code.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/ProgramRun.h"
#include "BackEnd/x86/CodeGen/Vector.h"

using namespace sb;

namespace {

struct Elem {
    const char *name, *c, *u;  // suffix, C type, its unsigned twin for shifts
    Type *type;
};
const Elem kElems[] = {
    {"sc", "signed char", "unsigned char", &stsignedchar},
    {"uc", "unsigned char", "unsigned char", &stunsignedchar},
    {"s", "short", "unsigned short", &stsignedshort},
    {"us", "unsigned short", "unsigned short", &stunsignedshort},
    {"i", "int", "unsigned", &stsignedint},
    {"u", "unsigned", "unsigned", &stunsignedint},
    {"ll", "long long", "unsigned long long", &stsignedlonglong},
    {"ull", "unsigned long long", "unsigned long long", &stunsignedlonglong},
    {"f", "float", "float", &stfloat},
    {"d", "double", "double", &stdouble},
};

enum Form { BIN, ASSIGN, SHIFT_CONST, SHIFT_VAR, PRE, POST, BCAST, ACROSS, DOT, CALL };
struct Op {
    const char *name;
    uint8_t kind;
    Form form;
    const char *cop;  // the scalar operator
};
const Op kOps[] = {
    {"add", EVECADD, BIN, "+"},           {"sub", EVECSUB, BIN, "-"},          {"mul", EVECMUL, BIN, "*"},
    {"div", EVECDIV, BIN, "/"},           {"and", EVECAND, BIN, "&"},          {"or", EVECOR, BIN, "|"},
    {"xor", EVECXOR, BIN, "^"},           {"addass", EVECADDASS, ASSIGN, "+"}, {"subass", EVECSUBASS, ASSIGN, "-"},
    {"mulass", EVECMULASS, ASSIGN, "*"},  {"divass", EVECDIVASS, ASSIGN, "/"}, {"andass", EVECANDASS, ASSIGN, "&"},
    {"orass", EVECORASS, ASSIGN, "|"},    {"xorass", EVECXORASS, ASSIGN, "^"}, {"shlk", EVECSHL, SHIFT_CONST, "<<"},
    {"shrk", EVECSHR, SHIFT_CONST, ">>"}, {"shl", EVECSHL, SHIFT_VAR, "<<"},   {"shr", EVECSHR, SHIFT_VAR, ">>"},
    {"preinc", EVECPREINC, PRE, "+"},     {"predec", EVECPREDEC, PRE, "-"},    {"postinc", EVECPOSTINC, POST, "+"},
    {"postdec", EVECPOSTDEC, POST, "-"},  {"bcast", EVECASS, BCAST, ""},       {"sum", EVECADDACROSS, ACROSS, ""},
    {"dot", EVECADDACROSS, DOT, ""},      {"addcall", EVECADD, CALL, "+"},
};

struct OptionSet {
    const char *name;
    uint16_t processor;
    bool mmx, k63d, sse, sse2;
    bool runs;  // CI's processor can run it
};
const OptionSet kSets[] = {
    {"mmx", 3, true, false, false, false, true},    // -proc PII -inst mmx
    {"sse", 6, false, false, true, false, true},    // -proc PIII -inst sse
    {"sse2", 7, false, false, true, true, true},    // -proc Pentium4 -inst sse2
    {"mmxsse", 6, true, false, true, false, true},  // -proc PIII -inst mmx -inst sse
    {"k6", 4, true, true, false, false, false},     // -proc K6 -inst mmx -inst 3dnow
};

void apply(const OptionSet &s)
{
    copts.x86_processor = s.processor;
    copts.mmx = s.mmx;
    copts.k63d = s.k63d;
    copts.sse = s.sse;
    copts.sse2 = s.sse2;
    // locals in registers: a shift count read twice is the same operand
    copts.optimization_level = 1;
}

ENode *Vec(uint8_t kind, Type *elem, ENode *l = nullptr, ENode *r = nullptr) { return Node(kind, elem, l, r); }
ENode *VecAt(Object *pointer, Type *elem) { return Vec(EVECINDIRECT, elem, Var(pointer)); }

Object *Fn(const std::string &link, FunctionType *type)
{
    Object *f = Function(link.c_str(), type);
    f->linkName = NameTable_GetName(link.c_str());
    return f;
}

class VectorRunTest : public ProgramRunTest {
protected:
    // Generates the function of one row; returns its C declaration and the
    // driver's check, or "" when the capability admits no vector.
    std::string Row(const OptionSet &set, const Op &op, const Elem &el, std::string *check);
};

std::string VectorRunTest::Row(const OptionSet &set, const Op &op, const Elem &el, std::string *check)
{
    Type *T = el.type;
    bool isFloat = T->kind == TK_FLOAT;
    if (op.form == DOT && T->size != 2)
        return "";
    uint8_t asked = op.form == BCAST ? uint8_t(EVECASS) : op.kind;
    uint32_t kind = Vector_RegisterKindFor(asked, T, true);
    // the tree's assignment must go to the same register file
    if (!kind || (op.form != ACROSS && op.form != DOT && Vector_RegisterKindFor(EVECASS, T, true) != kind))
        return "";
    uint32_t lanes = (kind == 0x20 ? 16 : 8) / T->size;
    std::string fn = std::string("v_") + set.name + "_" + op.name + "_" + el.name;
    Type *P = PtrTo(T);
    Object *a = Local("a", P), *b = Local("b", P), *out = Local("out", P), *n = Local("n", Int());
    Object *x = Local("x", T);
    Body body;
    std::string decl, lanesExpr = std::to_string(lanes), c;
    std::string N = std::to_string(lanes);
    // the scalar loop
    auto loop = [&](const std::string &stmt) { return "for (k = 0; k < " + N + "; ++k) { " + stmt + " }\n"; };
    switch (op.form) {
    case BIN:
        body.expr(Vec(EVECASS, T, VecAt(out, T), Vec(op.kind, T, VecAt(a, T), VecAt(b, T))));
        body.ret(Const(0));
        GenerateFunction(Fn("_" + fn, Func(Int(), {P, P, P})), body, {a, b, out});
        decl = "int " + fn + "(T *, T *, T *);";
        c = fn + "(a, b, out);\n" + loop("want[k] = (T)(a[k] " + std::string(op.cop) + " b[k]);");
        break;
    case ASSIGN:
        // a op= b twice in one statement list: the second reads the first's result
        body.expr(Vec(op.kind, T, VecAt(a, T), VecAt(b, T)));
        body.expr(Vec(EVECASS, T, VecAt(out, T), Vec(op.kind, T, VecAt(a, T), VecAt(b, T))));
        body.ret(Const(0));
        GenerateFunction(Fn("_" + fn, Func(Int(), {P, P, P})), body, {a, b, out});
        decl = "int " + fn + "(T *, T *, T *);";
        c = "copyb(keep, a, sizeof a);\n" + fn + "(a, b, out);\n" +
            loop("want[k] = (T)(keep[k] " + std::string(op.cop) + " b[k]); want[k] = (T)(want[k] " +
                 std::string(op.cop) + " b[k]); if (a[k] != want[k]) ++bad;");
        break;
    case SHIFT_CONST: {
        body.expr(Vec(EVECASS, T, VecAt(out, T), Vec(op.kind, T, VecAt(a, T), Const(3))));
        body.ret(Const(0));
        GenerateFunction(Fn("_" + fn, Func(Int(), {P, P, P})), body, {a, b, out});
        decl = "int " + fn + "(T *, T *, T *);";
        std::string shifted = op.kind == EVECSHL ? "(T)((U)a[k] << 3)" : "(T)(a[k] >> 3)";
        c = fn + "(a, b, out);\n" + loop("want[k] = " + shifted + ";");
        break;
    }
    case SHIFT_VAR: {
        // out = a op n; n = n + 1; b op= n: the second shift must not reuse
        // the first count
        body.expr(Vec(EVECASS, T, VecAt(out, T), Vec(op.kind, T, VecAt(a, T), Var(n))));
        body.expr(Bin(EASS, Var(n), Bin(EADD, Var(n), Const(1))));
        body.expr(Vec(op.kind == EVECSHL ? EVECSHLASS : EVECSHRASS, T, VecAt(b, T), Var(n)));
        body.expr(Vec(op.kind == EVECSHL ? EVECSHLASS : EVECSHRASS, T, VecAt(b, T), Var(n)));
        body.ret(Const(0));
        GenerateFunction(Fn("_" + fn, Func(Int(), {P, P, P, Int()})), body, {a, b, out, n});
        decl = "int " + fn + "(T *, T *, T *, int);";
        auto sh = [&](const std::string &v, const std::string &count) {
            return op.kind == EVECSHL ? "(T)((U)" + v + " << " + count + ")" : "(T)(" + v + " >> " + count + ")";
        };
        c = "copyb(keep, b, sizeof b);\n" + fn + "(a, b, out, 2);\n" +
            loop("want[k] = " + sh("a[k]", "2") + "; if (b[k] != " + sh(sh("keep[k]", "3"), "3") + ") ++bad;");
        break;
    }
    case PRE:
    case POST:
        body.expr(Vec(EVECASS, T, VecAt(out, T), Vec(op.kind, T, VecAt(a, T))));
        body.ret(Const(0));
        GenerateFunction(Fn("_" + fn, Func(Int(), {P, P, P})), body, {a, b, out});
        decl = "int " + fn + "(T *, T *, T *);";
        c = "copyb(keep, a, sizeof a);\n" + fn + "(a, b, out);\n" +
            loop("T now = (T)(keep[k] " + std::string(op.cop) +
                 " 1); if (a[k] != now) ++bad; want[k] = " + (op.form == PRE ? "now" : "keep[k]") + ";");
        break;
    case BCAST: {
        ENode *scalar = Var(x);
        scalar->flags |= 0x200;
        body.expr(Vec(EVECASS, T, VecAt(out, T), scalar));
        // and a broadcast constant
        ENode *k = isFloat ? Node(EFLOATCONST, T) : Const(-3, T);
        if (isFloat)
            k->floatval = -3.0;
        k->flags |= 0x200;
        body.expr(Vec(EVECASS, T, VecAt(b, T), k));
        body.ret(Const(0));
        GenerateFunction(Fn("_" + fn, Func(Int(), {P, P, P, T})), body, {a, b, out, x});
        decl = "int " + fn + "(T *, T *, T *, T);";
        c = fn + "(a, b, out, a[1]);\n" + loop("want[k] = a[1]; if (b[k] != (T)-3) ++bad;");
        break;
    }
    case CALL: {
        // (a + b) + k(): the sum is in a vector register while k runs
        Object *k = Fn("_k_" + fn, Func(T, {}));
        ENode *scalar = Call(k, {});
        scalar->flags |= 0x200;
        ENode *sum = Vec(EVECADD, T, Vec(EVECADD, T, VecAt(a, T), VecAt(b, T)), scalar);
        body.expr(Vec(EVECASS, T, VecAt(out, T), sum));
        body.ret(Const(0));
        GenerateFunction(Fn("_" + fn, Func(Int(), {P, P, P})), body, {a, b, out});
        decl = "int " + fn + "(T *, T *, T *);\nT k_" + fn + "(void) { return (T)-5; }";
        c = fn + "(a, b, out);\n" + loop("want[k] = (T)((T)(a[k] + b[k]) + (T)-5);");
        break;
    }
    case ACROSS:
    case DOT: {
        ENode *v = op.form == DOT ? Vec(EVECMUL, T, VecAt(a, T), VecAt(b, T)) : VecAt(a, T);
        ENode *sum = Vec(EVECADDACROSS, T, v);
        Type *R = isFloat ? T : Int();
        body.ret(isFloat ? sum : Cast(Int(), sum));
        GenerateFunction(Fn("_" + fn, Func(R, {P, P, P})), body, {a, b, out});
        decl = std::string(isFloat ? "T" : "int") + " " + fn + "(T *, T *, T *);";
        std::string term = op.form == DOT ? "a[k] * b[k]" : "a[k]";
        c = std::string("{ ") + (isFloat ? "T" : "int") + " s = 0, got = " + fn + "(a, b, out); " +
            loop("s += " + term + ";") + " if ((T)got != (T)s) ++bad; copyb(want, out, sizeof out); }\n";
        break;
    }
    }
    // lanes past the vector keep their values in every array
    *check = "{\n#define T " + std::string(el.c) + "\n#define U " + el.u + "\n" +
             "T a[LANES], b[LANES], out[LANES], want[LANES], keep[LANES]; int k, bad = 0;\n" + "fill_" + el.name +
             "(a, b, out, " + N + "); copyb(want, out, sizeof out);\n" + c +
             "for (k = 0; k < LANES; ++k) if (cmpb(&out[k], &want[k], sizeof(T))) ++bad;\n" + "for (k = " + N +
             "; k < LANES; ++k) if (a[k] != (T)(k + 1) || b[k] != (T)(k + 2)) ++bad;\n" +
             "++checks; if (bad && !first) first = checks;\n" + "#undef T\n#undef U\n}\n";
    return "#define T " + std::string(el.c) + "\n" + decl + "\n#undef T\n";
}

TEST_F(VectorRunTest, EveryOperatorTypeAndOptionSetMatchesTheScalarLoop)
{
    try {
        for (const OptionSet &set : kSets) {
            SCOPED_TRACE(set.name);
            // a new object file: its own pooled constants
            CodeGen_Cleanup();
            ObjGen_Cleanup();
            ObjGen_Setup();
            CodeGen_Setup();
            apply(set);
            std::string decls, checks;
            std::vector<std::string> names;
            int rows = 0;
            for (const Op &op : kOps)
                for (const Elem &el : kElems) {
                    std::string check;
                    std::string decl = Row(set, op, el, &check);
                    if (decl.empty())
                        continue;
                    decls += decl;
                    names.push_back(std::string(op.name) + "_" + el.name);
                    checks += check;
                    ++rows;
                }
            ASSERT_FALSE(CError_AnyErrors) << Reported();
            std::string ours = WriteObject(std::string("ours_") + set.name);
            if (!set.runs) {
                // the 3DNow! forms are read from the code
                std::string listing = Disassemble(ours);
                for (const char *mnemonic : {"pfadd", "pfsub", "pfmul", "pfacc", "pmaddwd", "paddw", "psraw"})
                    EXPECT_NE(listing.find(mnemonic), std::string::npos) << mnemonic;
                EXPECT_EQ(listing.find("xmm"), std::string::npos);
                continue;
            }
            std::string c = "#define LANES 16\nint checks, first;\n"
                            "static void copyb(void *d, const void *s, int n) { char *p = d; const char *q = s; while "
                            "(n--) *p++ = *q++; }\n"
                            "static int cmpb(const void *d, const void *s, int n) { const char *p = d, *q = s; while "
                            "(n--) if (*p++ != *q++) return 1; return 0; }\n";
            for (const Elem &el : kElems) {
                bool f = el.type->kind == TK_FLOAT;
                // floats: small halves and powers of two, so that every
                // operation is exact; integers: values that wrap
                std::string av = f ? "(T)((k % 7) - 3) * 1.5" : "(T)(0x5A3C96E1u * (k + 3) >> 7)";
                std::string bv = f ? "(T)(k % 2 ? 0.5 : -4.0)" : "(T)(0x3E1F0B57u * (k + 5) >> 9)";
                c += "#define T " + std::string(el.c) + "\nstatic void fill_" + el.name +
                     "(T *a, T *b, T *out, int n) { int k; for (k = 0; k < LANES; ++k) { a[k] = (T)(k + 1); b[k] = "
                     "(T)(k + 2); out[k] = (T)(0x77 + k); }\n"
                     "  for (k = 0; k < n; ++k) { a[k] = " +
                     av + "; b[k] = " + bv + "; } }\n#undef T\n";
            }
            c += decls + "int main(void) {\n" + checks +
                 "return first ? (first < 240 ? 10 + first : 250) : checks != " + std::to_string(rows) +
                 " ? 2 : 0;\n}\n";
            std::string theirs = CompileC(c, std::string("theirs_") + set.name);
            int status = LinkAndRun("'" + ours + "' " + theirs, set.name);
            EXPECT_EQ(status, 0) << (status >= 11 && status < 250 ? names[size_t(status - 11)] : "") << runOutput;
        }
    } catch (...) {
        ADD_FAILURE() << Reported();
    }
}

}  // namespace

namespace {

// The capability and the instruction it leads to, one row per question:
// the option set, operator, element type, the register file answered, and
// the instruction (0: none asked).
struct CapabilityRow {
    const char *set;
    uint8_t op;
    Type *elem;
    uint32_t kind;
    uint16_t inst;
};

const OptionSet &setNamed(const char *name)
{
    static const OptionSet all3 = {"mmx3dnowsse", 8, true, true, true, false, false};  // Athlon XP
    for (const OptionSet &s : kSets)
        if (std::string(s.name) == name)
            return s;
    return all3;
}

TEST_F(VectorRunTest, CapabilityAndInstructionChoice)
{
    const CapabilityRow rows[] = {
        // 3DNow! is tried before SSE for adds, SSE first for products
        {"mmx3dnowsse", EVECADD, &stfloat, 0x08, OP_PFADD},
        {"mmx3dnowsse", EVECMUL, &stfloat, 0x20, OP_MULP},
        {"mmx3dnowsse", EVECDIV, &stfloat, 0x20, OP_DIVP},
        {"k6", EVECDIV, &stfloat, 0, 0},
        {"mmx", EVECADD, &stfloat, 0, 0},
        {"sse", EVECADD, &stdouble, 0, 0},
        {"sse2", EVECADD, &stdouble, 0x20, OP_ADDP},
        {"sse", EVECADD, &stsignedint, 0, 0},
        {"mmx", EVECADD, &stsignedint, 0x08, OP_PADDD},
        {"mmx", EVECADD, &stsignedlonglong, 0, 0},
        {"sse2", EVECADD, &stsignedlonglong, 0x20, OP_PADDQ},
        {"sse2", EVECSUB, &stunsignedlonglong, 0x20, OP_PSUBQ},
        {"mmx", EVECMUL, &stsignedshort, 0x08, OP_PMULLW},
        {"mmx", EVECMUL, &stsignedint, 0, 0},
        {"sse2", EVECMUL, &stsignedchar, 0, 0},
        // shifts: none of bytes; right shifts signed or not
        {"sse2", EVECSHL, &stsignedchar, 0, 0},
        {"sse2", EVECSHR, &stunsignedshort, 0x20, OP_PSRLW},
        {"sse2", EVECSHR, &stsignedshort, 0x20, OP_PSRAW},
        {"mmx", EVECSHR, &stsignedint, 0x08, OP_PSRAD},
        {"mmx", EVECSHL, &stsignedlonglong, 0x08, OP_PSLLQ},
        {"mmx", EVECSHR, &stunsignedlonglong, 0, 0},
        {"sse2", EVECSHR, &stunsignedlonglong, 0x20, OP_PSRLQ},
        {"sse2", EVECSHR, &stsignedlonglong, 0, 0},  // no arithmetic shift of quadwords
        {"mmx", EVECAND, &stsignedlonglong, 0x08, OP_PAND},
        {"sse2", EVECXOR, &stunsignedchar, 0x20, OP_PXOR},
        {"sse", EVECAND, &stfloat, 0, 0},
        {"mmx", EVECADDACROSS, &stsignedshort, 0x08, OP_PADDW},
        {"sse", EVECADDACROSS, &stfloat, 0x20, OP_ADDP},
        {"sse2", EVECMODULO, &stsignedint, 0, 0},
        {"sse2", EVECMODASS, &stfloat, 0, 0},
        {"sse", EVECINDIRECT, &stdouble, 0x20, 0},
        {"mmx", EVECINDIRECT, &stsignedlonglong, 0x08, 0},
    };
    for (const CapabilityRow &row : rows) {
        SCOPED_TRACE(std::string(row.set) + " " + std::to_string(row.op) + " " + std::to_string(row.elem->size));
        apply(setNamed(row.set));
        uint32_t kind = Vector_RegisterKindFor(row.op, row.elem, true);
        EXPECT_EQ(kind, row.kind);
        if (row.inst) {
            EXPECT_EQ(VectorInst(row.op, row.elem, kind == 0x20), row.inst);
        }
    }
    // a shift by differing counts stays scalar on MMX, not on XMM for left shifts
    apply(setNamed("mmx"));
    EXPECT_EQ(Vector_RegisterKindFor(EVECSHL, &stsignedshort, false), 0u);
    apply(setNamed("sse2"));
    EXPECT_EQ(Vector_RegisterKindFor(EVECSHL, &stsignedshort, false), 0x20u);
    EXPECT_EQ(Vector_RegisterKindFor(EVECSHR, &stsignedshort, false), 0u);
}

// What the listing shows: broadcasts, the count cache, constants and the
// sum of products.
TEST_F(VectorRunTest, ListingShowsTheSequences)
{
    struct Case {
        const char *set;
        const char *name;
        std::function<void(Body &, Object *, Object *, Object *, Object *)> build;
        std::vector<const char *> want;  // in this order in the listing
        std::vector<const char *> absent;
    };
    auto bcast = [](Type *T) {
        return [T](Body &b, Object *, Object *, Object *out, Object *) {
            Object *x = Local("x", T);
            ENode *v = Var(x);
            v->flags |= 0x200;
            b.expr(Vec(EVECASS, T, VecAt(out, T), v));
        };
    };
    const Case cases[] = {
        {"mmx", "bcast_uc", bcast(&stunsignedchar), {"movd", "punpcklbw", "punpcklwd", "punpckldq"}, {"punpcklqdq"}},
        {"sse2", "bcast_uc", bcast(&stunsignedchar), {"movd", "punpcklbw", "punpcklwd", "punpckldq", "punpcklqdq"}, {}},
        {"sse", "bcast_f", bcast(&stfloat), {"movss", "unpcklps", "unpcklps"}, {}},
        // two shifts by one count in a block: one movd of the count
        {"sse2",
         "shift_twice",
         [](Body &b, Object *a, Object *, Object *out, Object *n) {
             b.expr(Vec(EVECSHLASS, &stsignedshort, VecAt(a, &stsignedshort), Var(n)));
             b.expr(Vec(EVECSHLASS, &stsignedshort, VecAt(out, &stsignedshort), Var(n)));
         },
         {"movd", "psllw", "psllw"},
         {}},
        // a constant count is an immediate
        {"mmx",
         "shift_k",
         [](Body &b, Object *a, Object *, Object *, Object *) {
             b.expr(Vec(EVECSHLASS, &stsignedshort, VecAt(a, &stsignedshort), Const(3)));
         },
         {"psllw\tmm"},
         {"movd"}},
        // zero and all ones need no constant object
        {"sse2",
         "consts",
         [](Body &b, Object *a, Object *bb, Object *, Object *) {
             b.expr(Vec(EVECASS, &stsignedint, VecAt(a, &stsignedint), Const(0)));
             b.expr(Vec(EVECASS, &stsignedint, VecAt(bb, &stsignedint), Const(-1)));
         },
         {"xorp", "pcmpeqd"},
         {"dword ptr [0]"}},
        // a whole vector held across a call goes to a 16-byte slot and back,
        // aligned in a frame rounded down to 16 bytes
        {"sse2",
         "across_call",
         [](Body &b, Object *a, Object *bb, Object *out, Object *) {
             ENode *k = Call(Fn("_k", Func(&stsignedint, {})), {});
             k->flags |= 0x200;
             b.expr(Vec(EVECASS, &stsignedint, VecAt(out, &stsignedint),
                        Vec(EVECADD, &stsignedint,
                            Vec(EVECADD, &stsignedint, VecAt(a, &stsignedint), VecAt(bb, &stsignedint)), k)));
         },
         {"and\tesp, -16", "paddd", "movaps\txmmword ptr", "call", "movaps\txmm", "paddd"},
         {"movups\txmmword ptr [esp", "movups\txmm7, xmmword ptr [esp"}},
        // a sum of 16-bit products is one PMADDWD of the two factors
        {"mmx",
         "dot",
         [](Body &b, Object *a, Object *bb, Object *, Object *) {
             b.ret(Cast(Int(), Vec(EVECADDACROSS, &stsignedshort,
                                   Vec(EVECMUL, &stsignedshort, VecAt(a, &stsignedshort), VecAt(bb, &stsignedshort)))));
         },
         {"pmaddwd", "movd", "psrlq", "movd", "add"},
         {"pmullw"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + c.name);
        CodeGen_Cleanup();
        ObjGen_Cleanup();
        ObjGen_Setup();
        CodeGen_Setup();
        apply(setNamed(c.set));
        Type *P = PtrTo(&stsignedshort);
        Object *a = Local("a", P), *b = Local("b", P), *out = Local("out", P), *n = Local("n", Int());
        // the count's record, as the declaration makes it: its address does not escape
        n->alias = reinterpret_cast<decltype(n->alias)>(CodeGen_NewVarInfo());
        Body body;
        c.build(body, a, b, out, n);
        if (!body.first || body.first->next || body.first->type != ST_RETURN)
            body.ret(Const(0));
        try {
            GenerateFunction(Fn(std::string("_l_") + c.name, Func(Int(), {P, P, P, Int()})), body, {a, b, out, n});
        } catch (...) {
            ADD_FAILURE() << Reported();
            continue;
        }
        std::string listing = Disassemble(WriteObject(std::string("l_") + c.set + c.name));
        size_t at = 0;
        for (const char *w : c.want) {
            size_t found = listing.find(w, at);
            EXPECT_NE(found, std::string::npos) << w << "\n" << listing;
            if (found != std::string::npos)
                at = found + 1;
        }
        for (const char *w : c.absent)
            EXPECT_EQ(listing.find(w), std::string::npos) << w << "\n" << listing;
        if (std::string(c.name) == "shift_twice") {
            size_t movd = 0;
            for (size_t p = listing.find("movd"); p != std::string::npos; p = listing.find("movd", p + 1))
                ++movd;
            EXPECT_EQ(movd, 1u) << listing;
        }
    }
}

// No instruction divides lanes: a modulo vector stops with an internal
// error naming the generator, not an endless hand-back.
TEST_F(VectorRunTest, ModuloIsAnInternalError)
{
    for (uint8_t kind : {uint8_t(EVECMODULO), uint8_t(EVECMODASS)}) {
        apply(setNamed("sse2"));
        Type *P = PtrTo(&stsignedint);
        Object *a = Local("a", P), *b = Local("b", P);
        Body body;
        body.expr(Vec(kind, &stsignedint, VecAt(a, &stsignedint), VecAt(b, &stsignedint)));
        body.ret(Const(0));
        bool threw = false;
        try {
            GenerateFunction(Fn("_m", Func(Int(), {P, P})), body, {a, b});
        } catch (...) {
            threw = true;
        }
        EXPECT_TRUE(threw || CError_AnyErrors);
        EXPECT_NE(Reported().find("Vector_GenExpr"), std::string::npos) << Reported();
    }
}

}  // namespace
