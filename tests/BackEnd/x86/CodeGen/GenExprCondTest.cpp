// Conditions: every relation at every width and signedness, in jump and in
// value form, with constants on either side, and nests of && and ||, checked
// against C's results in one program (exit code = number of wrong results);
// the disassembly shows the narrowed compares, SETcc and the x-- branch.
#include <functional>
#include <regex>
#include <string>

#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "BackEnd/x86/CodeGen/ProgramRun.h"

using namespace sb;

namespace {

struct Width {
    const char *name;
    Type *type;
    int64_t values[5];
};

bool Relation(uint8_t kind, int64_t a, int64_t b)
{
    switch (kind) {
    case ELESS: return a < b;
    case EGREATER: return a > b;
    case ELESSEQU: return a <= b;
    case EGREATEREQU: return a >= b;
    case EEQU: return a == b;
    default: return a != b;
    }
}

class GenExprCondRunTest : public ProgramRunTest {
protected:
    std::string RunAll();
    Object *n = nullptr;
    Body *body = nullptr;
    // n += (value of the condition) != expected, in value form; and the same
    // through a conditional jump.
    void Check(std::function<ENode *()> cond, bool expected)
    {
        body->expr(Bin(EADDASS, Var(n), Bin(ENOTEQU, cond(), Const(expected ? 1 : 0), Int())));
        // the branches test the condition itself
        if (ENode *c = cond(); c->type == ELOGNOT && c->left->type == ELOGNOT)
            cond = [c] { return c->left->left; };
        CodeLabel *yes = NewLabel(), *done = NewLabel();
        Object *x = Local("x", Int());
        body->ifTrue(cond(), yes).expr(Bin(EASS, Var(x), Const(0))).go(done);
        body->label(yes).expr(Bin(EASS, Var(x), Const(1))).label(done);
        body->expr(Bin(EADDASS, Var(n), Bin(ENOTEQU, Var(x), Const(expected ? 1 : 0), Int())));
        // and branching on false
        CodeLabel *no = NewLabel(), *after = NewLabel();
        body->ifFalse(cond(), no).expr(Bin(EASS, Var(x), Const(1))).go(after);
        body->label(no).expr(Bin(EASS, Var(x), Const(0))).label(after);
        body->expr(Bin(EADDASS, Var(n), Bin(ENOTEQU, Var(x), Const(expected ? 1 : 0), Int())));
    }
};

TEST_F(GenExprCondRunTest, RelationsAndLogicalOperatorsGiveCsResults)
{
    std::string text = RunAll();
    // compares of promoted chars are byte compares, of shorts word compares
    EXPECT_TRUE(std::regex_search(text, std::regex("cmp\t[abcd]l, [abcd]l"))) << "no byte compare";
    // (a char variable in its frame slot is compared there)
    EXPECT_TRUE(std::regex_search(text, std::regex("cmp\t([abcd]l|byte ptr \\[[^\\]]*\\]), 127")))
        << "no byte compare with a constant";
    EXPECT_TRUE(std::regex_search(text, std::regex("cmp\t(ax|bx|cx|dx|si|di), "))) << "no word compare";
    // values through SETcc, signed and unsigned, widened by AND
    EXPECT_NE(text.find("setl\t"), std::string::npos);
    EXPECT_NE(text.find("setb\t"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex("set[a-z]+\t[abcd]l\n[^\n]*and\te[abcd]x, 1\n")));
    // the x-- branch: a subtraction and a carry test, no compare
    EXPECT_TRUE(std::regex_search(text, std::regex("sub\tdword ptr \\[ebp - [0-9]+\\], 1\n[^\n]*j(b|ae)\t")))
        << "no x-- branch on the carry";
}

// The values widened by MOVZX, or cleared before the compare, are the same.
TEST_F(GenExprCondRunTest, WideningOptionsGiveTheSameResults)
{
    copts.use_movsx_movzx = 1;
    std::string text = RunAll();
    EXPECT_TRUE(std::regex_search(text, std::regex("set[a-z]+\t[abcd]l\n[^\n]*movzx\te[abcd]x, [abcd]l\n")));
}

TEST_F(GenExprCondRunTest, ClearingBeforeTheCompareGivesTheSameResults)
{
    copts.preclear_with_setcc = 1;
    std::string text = RunAll();
    // nothing widens the byte after SETcc
    EXPECT_FALSE(std::regex_search(text, std::regex("set[a-z]+\t[abcd]l\n[^\n]*(and|movzx)\te[abcd]x, (1|[abcd]l)\n")));
}

// Which ?: may be computed branch-free: both values are then evaluated
// whatever the condition says, so neither may have effects or fault where
// the branch would have skipped it, and their cost must fit the statement's
// execution weight, given as 1, 8, 64 ... or as a loop depth.
TEST_F(GenExprCondRunTest, BranchFreeJudgement)
{
    Object *c = Local("c", Int()), *a = Local("a", Int()), *b = Local("b", Int()), *d = Local("d", Int());
    Object *p = Local("p", PtrTo(Int()));
    auto sum = [&] { return Bin(EADD, Bin(EADD, Var(a), Var(b)), Var(d)); };
    auto difference = [&] { return Bin(ESUB, Bin(ESUB, Var(a), Var(b)), Var(d)); };
    auto second = [&] { return Deref(Bin(EADD, Var(p), Const(4), PtrTo(Int()))); };  // p[1]
    struct Row {
        const char *what;
        std::function<ENode *()> build;
        uint16_t weight;
        bool depths;
        bool branchFree;
    };
    const Row rows[] = {
        {"a cheap select", [&] { return Cond(Var(c), Const(5), Var(a)); }, 1, false, true},
        {"a costly select outside loops", [&] { return Cond(Var(c), sum(), difference()); }, 1, false, false},
        {"a costly select in a loop", [&] { return Cond(Var(c), sum(), difference()); }, 8, false, true},
        {"a costly select at loop depth 0", [&] { return Cond(Var(c), sum(), difference()); }, 0, true, false},
        {"a costly select at loop depth 1", [&] { return Cond(Var(c), sum(), difference()); }, 1, true, true},
        {"a minimum however costly its operands", [&] { return Cond(Bin(ELESS, sum(), Var(b), Int()), sum(), Var(b)); },
         1, false, true},
        {"a value with a side effect", [&] { return Cond(Var(c), Un(EPOSTINC, Var(a)), Var(b)); }, 64, false, false},
        {"a condition that assigns what a value reads",
         [&] { return Cond(Bin(EASS, Var(d), Var(c)), Bin(EADD, Var(d), Const(4)), Const(0)); }, 64, false, false},
        {"a division by a variable", [&] { return Cond(Var(b), Bin(EDIV, Var(a), Var(b)), Const(0)); }, 64, false,
         false},
        {"a division by a constant", [&] { return Cond(Var(b), Bin(EDIV, Var(a), Const(3)), Const(0)); }, 64, false,
         true},
        {"a pointer the condition only tests", [&] { return Cond(Var(p), Deref(Var(p)), Const(0)); }, 64, false, false},
        {"a maximum read through a pointer",
         [&] { return Cond(Bin(EGREATER, second(), Var(b), Int()), second(), Var(b)); }, 1, false, true},
        {"two pointers, each read in one arm only", [&] { return Cond(Var(c), Deref(Var(p)), second()); }, 64, false,
         false},
    };
    for (bool cmov : {true, false}) {
        copts.use_cmov = cmov;
        for (const Row &row : rows) {
            Body f;
            ENode *select = row.build();
            f.expr(Bin(EASS, Var(a), select)).first->loopWeight = row.weight;
            GenExpr_MatchConditionals(f.first, row.depths);
            EXPECT_EQ((select->flags & GENEXPR_FLAG_BRANCHFREE) != 0, cmov && row.branchFree)
                << row.what << (cmov ? "" : " without use_cmov");
        }
    }
}

std::string GenExprCondRunTest::RunAll()
{
    const Width widths[] = {
        {"schar", SChar(), {-128, -1, 0, 1, 127}},
        {"uchar", UChar(), {0, 1, 127, 128, 255}},
        {"short", Short(), {-32768, -1, 0, 1, 32767}},
        {"ushort", &stunsignedshort, {0, 1, 32767, 32768, 65535}},
        {"int", Int(), {INT32_MIN, -1, 0, 1, INT32_MAX}},
        {"uint", UInt(), {0, 1, 0x7FFFFFFF, 0x80000000ll, 0xFFFFFFFFll}},
    };
    const uint8_t relations[] = {ELESS, EGREATER, ELESSEQU, EGREATEREQU, EEQU, ENOTEQU};
    std::vector<Object *> checks;
    for (const Width &w : widths) {
        bool narrow = w.type->size < 4, unsignedInt = w.type == UInt();
        Type *compareType = unsignedInt ? UInt() : Int();
        // C compares char and short after promotion to int
        auto operand = [&](Object *v) { return narrow ? Cast(Int(), Var(v)) : Var(v); };
        Object *a = Local("a", w.type), *b = Local("b", w.type);
        n = Local("n", Int());
        Body f;
        body = &f;
        f.expr(Bin(EASS, Var(n), Const(0)));
        for (int64_t va : w.values)
            for (int64_t vb : w.values) {
                f.expr(Bin(EASS, Var(a), Const(int32_t(va), w.type)))
                    .expr(Bin(EASS, Var(b), Const(int32_t(vb), w.type)));
                for (uint8_t rel : relations) {
                    Check([&] { return Bin(rel, operand(a), operand(b), Int()); }, Relation(rel, va, vb));
                    // a constant on the right, and on the left (swapped)
                    Check([&] { return Bin(rel, operand(a), Const(int32_t(vb), compareType), Int()); },
                          Relation(rel, va, vb));
                    Check([&] { return Bin(rel, Const(int32_t(va), compareType), operand(b), Int()); },
                          Relation(rel, va, vb));
                }
                // the plain value as a condition (its value form through !!),
                // and its negation
                Check([&] { return Un(ELOGNOT, Un(ELOGNOT, Var(a), Int()), Int()); }, va != 0);
                Check([&] { return Un(ELOGNOT, Var(b), Int()); }, vb == 0);
            }
        f.ret(Var(n));
        Object *fn = Function((std::string("check_") + w.name).c_str(), Func(Int(), {}));
        GenerateFunction(fn, f);
        checks.push_back(fn);
    }

    // nests of && and || over relations and plain values
    struct Shape {
        std::function<ENode *(Object *, Object *, Object *, Object *)> build;
        std::function<bool(int, int, int, int)> host;
    };
    auto V = [](Object *o) { return Var(o); };
    const Shape shapes[] = {
        {[&](Object *p, Object *q, Object *r, Object *) {
             return Bin(ELOR, Bin(ELAND, V(p), V(q), Int()), V(r), Int());
         },
         [](int p, int q, int r, int) { return (p && q) || r; }},
        {[&](Object *p, Object *q, Object *r, Object *) {
             return Bin(ELAND, V(p), Bin(ELOR, V(q), Un(ELOGNOT, V(r), Int()), Int()), Int());
         },
         [](int p, int q, int r, int) { return p && (q || !r); }},
        {[&](Object *p, Object *q, Object *r, Object *s) {
             return Bin(ELAND, Un(ELOGNOT, Bin(ELOR, V(p), V(q), Int()), Int()), Bin(ELOR, V(r), V(s), Int()), Int());
         },
         [](int p, int q, int r, int s) { return !(p || q) && (r || s); }},
        {[&](Object *p, Object *q, Object *r, Object *s) {
             return Bin(ELOR, Bin(ELAND, Bin(ELESS, V(p), V(q), Int()), V(r), Int()),
                        Bin(ELAND, Bin(ENOTEQU, V(s), Const(0), Int()), Un(ELOGNOT, V(p), Int()), Int()), Int());
         },
         [](int p, int q, int r, int s) { return (p < q && r) || (s != 0 && !p); }},
        {[&](Object *p, Object *q, Object *r, Object *s) {
             return Bin(ELOR, Bin(ELOR, Bin(EEQU, V(p), V(s), Int()), Bin(ELAND, V(q), V(r), Int()), Int()),
                        Bin(ELAND, Bin(ELAND, V(p), V(q), Int()), Bin(EGREATER, V(r), V(s), Int()), Int()), Int());
         },
         [](int p, int q, int r, int s) { return p == s || (q && r) || (p && q && r > s); }},
    };
    {
        Object *p = Local("p", Int()), *q = Local("q", Int()), *r = Local("r", Int()), *s = Local("s", Int());
        n = Local("n", Int());
        Body f;
        body = &f;
        f.expr(Bin(EASS, Var(n), Const(0)));
        const int vals[] = {0, 3, -2};
        for (int vp : vals)
            for (int vq : vals)
                for (int vr : vals)
                    for (int vs : {0, 3}) {
                        f.expr(Bin(EASS, Var(p), Const(vp))).expr(Bin(EASS, Var(q), Const(vq)));
                        f.expr(Bin(EASS, Var(r), Const(vr))).expr(Bin(EASS, Var(s), Const(vs)));
                        for (const Shape &shape : shapes)
                            Check([&] { return shape.build(p, q, r, s); }, shape.host(vp, vq, vr, vs));
                    }
        f.ret(Var(n));
        Object *fn = Function("check_nests", Func(Int(), {}));
        GenerateFunction(fn, f);
        checks.push_back(fn);
    }

    // a loop on n-- counts down through the carry of the subtraction
    {
        Object *k = Local("k", Int()), *count = Local("count", Int());
        CodeLabel *top = NewLabel(), *done = NewLabel();
        Body f;
        f.expr(Bin(EASS, Var(k), Const(5))).expr(Bin(EASS, Var(count), Const(0)));
        f.label(top).ifFalse(Un(EPOSTDEC, Var(k)), done).expr(Un(EPREINC, Var(count))).go(top).label(done);
        // five passes, and k ends at -1
        f.ret(Bin(EADD, Bin(ENOTEQU, Var(count), Const(5), Int()), Bin(ENOTEQU, Var(k), Const(-1), Int())));
        Object *fn = Function("check_postdec", Func(Int(), {}));
        GenerateFunction(fn, f);
        checks.push_back(fn);
    }

    Object *total = Local("total", Int());
    Body m;
    m.expr(Bin(EASS, Var(total), Const(0)));
    for (Object *fn : checks)
        m.expr(Bin(EADDASS, Var(total), Call(fn, {})));
    m.ret(Cond(Bin(EGREATER, Var(total), Const(255), Int()), Const(255), Var(total)));
    GenerateFunction(Function("main", Func(Int(), {})), m);
    EXPECT_TRUE(Reports().empty()) << Reported();
    std::string obj = WriteObject("conditions");
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "conditions"), 0) << runOutput;
    return Disassemble(obj);
}

}  // namespace
