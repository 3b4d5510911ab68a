// The unroller's count code for a loop the analysis gave no count, read
// back against the number of times the loop's test holds.
#include <gtest/gtest.h>

#include <cstdint>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroUnrollLoop.h"
#include "tests/FrontEnd/Optimizer/DefinitionListFixture.h"
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

class IroUnrollLoopTest : public DefinitionListTest {
protected:
    void SetUp() override
    {
        DefinitionListTest::SetUp();
        NameTable_Init();  // the count's temporary takes a unique name
        CFunc_Locals = nullptr;
    }
    void TearDown() override
    {
        CFunc_Locals = nullptr;
        IRO_FreeLoops();
        DefinitionListTest::TearDown();
    }
};

// i = m; goto T; B: c++; i op= step; T: if (i op n) goto B (or n op i);
// the count is read where the loop is entered, after its first test held.
TEST_F(IroUnrollLoopTest, CountCodeWithoutACountIsHowOftenTheTestHolds)
{
    struct Case {
        const char *what;
        Type *type;
        int32_t step;  // signed: i += step
        uint8_t op;    // as written
        bool inductionLeft;
    } cases[] = {
        {"i < n; i++", &stsignedint, 1, ELESS, true},
        {"i <= n; i++", &stsignedint, 1, ELESSEQU, true},
        {"i < n; i += 3", &stsignedint, 3, ELESS, true},
        {"i <= n; i += 4", &stsignedint, 4, ELESSEQU, true},
        {"n > i; i += 5", &stsignedint, 5, EGREATER, false},
        {"i > n; i -= 2", &stsignedint, -2, EGREATER, true},
        {"i >= n; i--", &stsignedint, -1, EGREATEREQU, true},
        {"n <= i; i -= 3", &stsignedint, -3, ELESSEQU, false},
        {"unsigned u < n; u++", &stunsignedint, 1, ELESS, true},
        {"unsigned u < n; u += 3", &stunsignedint, 3, ELESS, true},
        {"unsigned u <= n; u += 8", &stunsignedint, 8, ELESSEQU, true},
        {"unsigned u >= n; u -= 7", &stunsignedint, -7, EGREATEREQU, true},
        {"unsigned n > u; u++", &stunsignedint, 1, EGREATER, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *i = Var(), *m = Var(), *n = Var(), *count = Var();
        i->type = m->type = n->type = c.type;
        auto load = [&](Object *o) {
            LinearNode *l = Load(o);
            l->type = o->type;
            return l;
        };
        Assign(i, load(m))->type = c.type;
        CodeLabel *body = NewLabel(), *test = NewLabel();
        Add(LK_GOTO)->label = test;
        Place(body);
        Assign(count, Add(LK_DIADIC, EADD, Load(count), Int(1)));
        LinearNode *target = load(i);
        target->flags |= LN_ASSIGNED;
        LinearNode *step = Int(c.step < 0 ? -c.step : c.step);
        step->type = c.type;
        Add(LK_DIADIC, c.step < 0 ? ESUBASS : EADDASS, target, step)->type = c.type;
        Place(test);
        LinearNode *iv = load(i), *bound = load(n);
        LinearNode *cmp = c.inductionLeft ? Add(LK_DIADIC, c.op, iv, bound) : Add(LK_DIADIC, c.op, bound, iv);
        Add(LK_IF, 0, nullptr, cmp)->label = body;
        Return(Load(count));
        Add(LK_END);
        ASSERT_NO_FATAL_FAILURE(AnalyzeLoops(head, tail));
        LoopRecord *loop = IRO_LoopList;
        IRO_AnalyzeLoop(loop);
        ASSERT_EQ(loop->induction ? loop->induction->var->object : nullptr, i);
        loop->hasIterCount = 0;
        loop->iterCountCode = LinearList{};
        loop->iterCountCond = LinearList{};
        LinearList code{};
        LinearNode *read = MakeIterationCountCode(code, loop);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(code.last, nullptr);
        ASSERT_EQ(code.last->op, EASS);
        LinearNode *value = code.last->b;
        EXPECT_TRUE(IRO_IsUnsigned(value->type));

        const bool u = IRO_IsUnsigned(c.type);
        const int64_t lo = u ? 0 : INT32_MIN, hi = u ? int64_t(UINT32_MAX) : INT32_MAX;
        const int64_t samples[] = {lo, lo + 1, lo + 6, -1000,   -3,     -1,     0,      1, 2,
                                   17, 999,    1000,   hi - 10, hi - 8, hi - 3, hi - 1, hi};
        const bool up = c.step > 0;
        const bool strict = c.op == ELESS || c.op == EGREATER;
        const int64_t s = c.step < 0 ? -int64_t(c.step) : c.step;
        int held = 0;
        for (int64_t start : samples)
            for (int64_t limit : samples) {
                if (u && (start < 0 || limit < 0))
                    continue;
                // The first test, as i op n.
                const bool first =
                    up ? (strict ? start < limit : start <= limit) : (strict ? start > limit : start >= limit);
                if (!first)
                    continue;
                ++held;
                // The values i takes while the test holds: start, start ±
                // s, ... up to the bound, counted without the type's
                // wrap-around. 2^32 passes (a test that takes the whole
                // range) read as 0, too few for any block pass.
                const int64_t distance = up ? limit - start : start - limit;
                const int64_t passes = strict ? (distance - 1) / s + 1 : distance / s + 1;
                auto env = [&](Object *o) { return o == i ? start : o == n ? limit : 0; };
                SCOPED_TRACE(testing::Message() << "i = " << start << ", n = " << limit);
                EXPECT_EQ(Evaluate(value, env), passes & 0xFFFFFFFF);
            }
        EXPECT_GT(held, 0);
    }
}

}  // namespace
