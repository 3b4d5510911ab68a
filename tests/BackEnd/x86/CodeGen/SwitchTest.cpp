// Switch statements: every kind of case list dispatches every value as C
// does (one program, exit code = number of wrong results), with the chain or
// table the estimates choose, one relocation per table entry and two tables
// in one function; overlapping cases are an internal error.
#include <regex>
#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/ProgramRun.h"
#include "BackEnd/x86/CodeGen/Switch.h"

using namespace sb;

namespace {

struct Case {
    int64_t low, high;
    int label;  // index of the case's label: cases with one index share it
};

struct SwitchKind {
    const char *name;
    bool isUnsigned;
    std::vector<Case> cases;
    const char *shape;  // a line the disassembly of its function shows
};

// What the switch gives for x: 100 + the case's label index, else 7.
int Expected(const SwitchKind &k, int64_t x)
{
    for (const Case &c : k.cases)
        if (x >= c.low && x <= c.high)
            return 100 + c.label;
    return 7;
}

// The switch of `k` on `selector`; each label's code stores 100 + its index
// into `out` and jumps to `done`, the default stores 7. A label with an odd
// index is preceded by a second label statement that its cases name, so that
// the label normalisation merges them.
void AddSwitch(Body &b, const SwitchKind &k, ENode *selector, Object *out)
{
    auto *info = make<SwitchInfo>();
    info->type = selector->rtype;
    int labels = 0;
    for (const Case &c : k.cases)
        labels = std::max(labels, c.label + 1);
    std::vector<CodeLabel *> outer(static_cast<std::size_t>(labels)), inner(static_cast<std::size_t>(labels));
    for (int i = 0; i < labels; ++i) {
        outer[std::size_t(i)] = NewLabel();
        inner[std::size_t(i)] = i % 2 ? NewLabel() : outer[std::size_t(i)];
    }
    std::vector<bool> named(static_cast<std::size_t>(labels), false);
    for (const Case &c : k.cases) {
        auto *sc = make<SwitchCase>();
        // the first case of a label names the outer one, the others the inner
        sc->label = named[std::size_t(c.label)] ? inner[std::size_t(c.label)] : outer[std::size_t(c.label)];
        named[std::size_t(c.label)] = true;
        sc->low = CInt64_FromLongLong(c.low);
        sc->high = CInt64_FromLongLong(c.high);
        sc->next = info->cases;
        info->cases = sc;
    }
    CodeLabel *dflt = NewLabel(), *done = NewLabel();
    info->defaultlabel = dflt;
    b.add(ST_SWITCH, selector)->switchInfo = info;
    for (int i = 0; i < labels; ++i) {
        b.label(outer[std::size_t(i)]);
        if (i % 2)
            b.label(inner[std::size_t(i)]);
        b.expr(Bin(EASS, Var(out), Const(100 + i))).go(done);
    }
    b.label(dflt).expr(Bin(EASS, Var(out), Const(7))).label(done);
}

std::vector<int64_t> Probes(const SwitchKind &k)
{
    std::vector<int64_t> v = {0, 1, -1, INT32_MIN, INT32_MAX};
    if (k.isUnsigned)
        v = {0, 1, 0xFFFFFFFFll, 0x80000000ll, 0x7FFFFFFF};
    for (const Case &c : k.cases)
        for (int64_t d : {-1, 0, 1})
            v.insert(v.end(), {c.low + d, c.high + d});
    // as the 32-bit selector sees them
    for (int64_t &x : v)
        x = k.isUnsigned ? int64_t(uint32_t(x)) : int64_t(int32_t(x));
    return v;
}

class SwitchRunTest : public ProgramRunTest {};

TEST_F(SwitchRunTest, EveryCaseKindDispatches)
{
    std::vector<Case> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({10 + i, 10 + i, i});
    std::vector<Case> spread;
    for (int i = 0; i < 12; ++i)
        spread.push_back({i * 1000 - 6000, i * 1000 - 6000, i % 5});
    const SwitchKind kinds[] = {
        {"dense", false, {{1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {4, 4, 3}}, "dec\te"},
        {"sparse", false, {{0, 0, 0}, {1000, 1000, 1}}, "sub\te[a-z]+, 1000"},
        {"rebased", false, ten, "sub\te[a-z]+, 10\n"},
        {"letters", false, {{'a', 'z', 0}, {'0', '9', 2}, {'_', '_', 1}}, "cmp\te[a-z]+, 25"},
        {"merged", false, {{5, 5, 1}, {6, 6, 1}, {8, 9, 2}, {7, 7, 0}}, ""},
        {"negative", false, {{-3, -1, 0}, {-10, -10, 1}, {INT32_MIN, INT32_MIN + 2, 2}, {INT32_MAX, INT32_MAX, 3}}, ""},
        {"spread", false, spread, ""},
        {"unsigned", true, {{0xFFFFFFF0ll, 0xFFFFFFFFll, 0}, {0x80000000ll, 0x80000000ll, 1}, {3, 3, 2}}, ""},
        {"empty", false, {}, ""},
    };
    Object *mismatches = Local("mismatches", Int());
    Body m;
    m.expr(Bin(EASS, Var(mismatches), Const(0)));
    for (const SwitchKind &k : kinds) {
        Type *t = k.isUnsigned ? UInt() : Int();
        Object *x = Local("x", t), *out = Local("out", Int());
        Body f;
        AddSwitch(f, k, Var(x), out);
        f.ret(Var(out));
        Object *fn = Function((std::string("sw_") + k.name).c_str(), Func(Int(), {t}));
        GenerateFunction(fn, f, {x});
        for (int64_t v : Probes(k))
            m.expr(Bin(EADDASS, Var(mismatches),
                       Bin(ENOTEQU, Call(fn, {Const(int32_t(v), t)}), Const(Expected(k, v)), Int())));
    }
    // two tables in one function, the smaller first
    std::vector<Case> small, large;
    for (int i = 0; i < 4; ++i)
        small.push_back({i, i, i});
    for (int i = 0; i < 40; ++i)
        large.push_back({100 + i, 100 + i, i % 7});
    large.push_back({150, 160, 7});
    SwitchKind first{"first", false, small, ""}, second{"second", false, large, ""};
    {
        Object *x = Local("x", Int()), *y = Local("y", Int()), *a = Local("a", Int()), *b = Local("b", Int());
        Body f;
        AddSwitch(f, first, Var(x), a);
        AddSwitch(f, second, Var(y), b);
        f.ret(Bin(EADD, Bin(EMUL, Var(a), Const(1000)), Var(b)));
        Object *fn = Function("sw_two", Func(Int(), {Int(), Int()}));
        GenerateFunction(fn, f, {x, y});
        std::vector<int64_t> xs = Probes(first), ys = Probes(second);
        for (std::size_t i = 0; i < std::max(xs.size(), ys.size()); ++i) {
            int64_t vx = xs[i % xs.size()], vy = ys[i % ys.size()];
            m.expr(Bin(EADDASS, Var(mismatches),
                       Bin(ENOTEQU, Call(fn, {Const(int32_t(vx)), Const(int32_t(vy))}),
                           Const(Expected(first, vx) * 1000 + Expected(second, vy)), Int())));
        }
    }
    m.ret(Cond(Bin(EGREATER, Var(mismatches), Const(255), Int()), Const(255), Var(mismatches)));
    GenerateFunction(Function("main", Func(Int(), {})), m);
    ASSERT_TRUE(Reports().empty()) << Reported();
    std::string obj = WriteObject("switches");
    EXPECT_EQ(LinkAndRun("'" + obj + "'", "switches"), 0) << runOutput;

    std::string text = Disassemble(obj);
    for (const SwitchKind &k : kinds) {
        if (!*k.shape)
            continue;
        std::size_t at = text.find(std::string("<_sw_") + k.name + ">:");
        ASSERT_NE(at, std::string::npos) << k.name;
        std::string body = text.substr(at, text.find("\n\n", at) - at);
        EXPECT_TRUE(std::regex_search(body, std::regex(k.shape))) << k.name << "\n" << body;
    }
    // the chain for two far values has no table jump; the dense one does
    auto bodyOf = [&](const char *name) {
        std::size_t at = text.find(std::string("<_sw_") + name + ">:");
        return text.substr(at, text.find("\n\n", at) - at);
    };
    EXPECT_EQ(bodyOf("sparse").find("[4*"), std::string::npos);
    EXPECT_NE(bodyOf("dense").find("[4*"), std::string::npos);
    // one relocation per entry: dense 4, rebased 10, merged 5 (5..9), empty 1
    // (its default), and the two tables of one function, 4 and 61
    std::string relocs = RunTool("llvm-readobj -r '" + obj + "'").output;
    std::size_t entries = 0;
    for (std::size_t at = 0; (at = relocs.find("IMAGE_REL_I386_DIR32 _sw_", at)) != std::string::npos; ++at)
        ++entries;
    EXPECT_EQ(entries, 4u + 10u + 5u + 1u + 4u + 61u) << relocs;
}

// Copt-driven choices and the errors, without running anything.
class SwitchChoiceTest : public ProgramRunTest {
protected:
    std::string Generated(const SwitchKind &k)
    {
        Object *x = Local("x", Int()), *out = Local("out", Int());
        Body f;
        AddSwitch(f, k, Var(x), out);
        f.ret(Var(out));
        GenerateFunction(Function((std::string("c_") + k.name).c_str(), Func(Int(), {Int()})), f, {x});
        return Disassemble(WriteObject(k.name));
    }
};

TEST_F(SwitchChoiceTest, OptimizeForSizeTakesTheChainForFourCases)
{
    SwitchKind k{"four", false, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, ""};
    copts.optimize_for_size = 1;
    std::string text = Generated(k);
    EXPECT_EQ(text.find("[4*"), std::string::npos) << text;
}

TEST_F(SwitchChoiceTest, OverlappingCasesAreAnInternalError)
{
    SwitchKind k{"overlap", false, {{1, 5, 0}, {5, 9, 1}}, ""};
    Object *x = Local("x", Int()), *out = Local("out", Int());
    Body f;
    AddSwitch(f, k, Var(x), out);
    f.ret(Var(out));
    EXPECT_THROW(GenerateFunction(Function("c_overlap", Func(Int(), {Int()})), f, {x}), CErrorRecovery);
    EXPECT_TRUE(LastReportNames("MakeSwitchRangeTable", 197)) << Reported();
}

}  // namespace
