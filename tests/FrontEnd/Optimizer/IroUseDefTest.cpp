// Reaching definitions on hand-built linear lists: which stores each read
// sees across a join, after a replacing store, around a loop, and which
// stores an exit, a call or a block-local variable keeps, and what a read
// through a pointer or a narrower store leaves of them.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Optimizer/DefinitionListFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

class IroUseDefTest : public DefinitionListTest {
protected:
    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
        IRO_UseDef();
    }
    // The stores (by their nodes) the read at `load` sees; null for the
    // entry definition.
    std::vector<LinearNode *> Reaching(LinearNode *load)
    {
        std::vector<LinearNode *> found;
        for (UseRecord *u = IRO_FirstUse; u; u = u->next) {
            if (u->node != load->a)
                continue;
            EXPECT_EQ(u->reachingCount, uint32_t(BitVect_CountBits(u->reaching)));
            for (DefRecord *d = IRO_FirstDef; d; d = d->next)
                if (BitVect_TestBit(d->number, u->reaching))
                    found.push_back(d->node);
        }
        return found;
    }
    DefRecord *DefOf(LinearNode *store)
    {
        for (DefRecord *d = IRO_FirstDef; d; d = d->next)
            if (d->node == store)
                return d;
        return nullptr;
    }
    bool Used(LinearNode *store) { return BitVect_TestBit(DefOf(store)->number, IRO_UsedDefs); }
};

TEST_F(IroUseDefTest, BothStoresReachAReadAfterAJoin)
{
    Object *x = Var(), *k = Var();
    LinearNode *first = Assign(x, Int(1));
    CodeLabel *join = NewLabel();
    IfLess(k, 0, join);
    LinearNode *second = Assign(x, Int(2));
    Place(join);
    LinearNode *read = Load(x);
    Return(read);
    Run();
    EXPECT_EQ(Reaching(read), (std::vector<LinearNode *>{first, second}));
    EXPECT_TRUE(Used(first));
    EXPECT_TRUE(Used(second));
}

TEST_F(IroUseDefTest, AReplacingStoreHidesTheOneBefore)
{
    // x is read and written in one block only; y crosses a block.
    Object *x = Var(), *y = Var(), *k = Var();
    LinearNode *first = Assign(x, Int(1));
    LinearNode *second = Assign(x, Int(2));
    LinearNode *readX = Load(x);
    LinearNode *toY = Assign(y, readX);
    LinearNode *overY = Assign(y, Int(5));
    CodeLabel *done = NewLabel();
    IfLess(k, 0, done);
    Place(done);
    LinearNode *readY = Load(y);
    Return(readY);
    Run();
    EXPECT_EQ(Reaching(readX), (std::vector<LinearNode *>{second}));
    EXPECT_FALSE(Used(first));
    EXPECT_EQ(Reaching(readY), (std::vector<LinearNode *>{overY}));
    EXPECT_FALSE(Used(toY));
}

TEST_F(IroUseDefTest, AStoreInALoopReachesTheReadAtItsTop)
{
    Object *x = Var(), *y = Var();
    LinearNode *init = Assign(x, Int(0));
    CodeLabel *top = NewLabel();
    Place(top);
    LinearNode *read = Load(x);
    Assign(y, read);
    LinearNode *step = Assign(x, Add(LK_DIADIC, EADD, Load(x), Int(1)));
    IfLess(x, 10, top);
    Return(Load(y));
    Run();
    EXPECT_EQ(Reaching(read), (std::vector<LinearNode *>{init, step}));
}

TEST_F(IroUseDefTest, AGlobalStoreIsUsedAtTheExitALocalOneIsNot)
{
    Object *g = Var(DATA_KIND_DATA), *x = Var();
    LinearNode *global = Assign(g, Int(1));
    LinearNode *local = Assign(x, Int(2));
    Return(Int(0));
    Run();
    EXPECT_TRUE(Used(global));
    EXPECT_FALSE(Used(local));
    EXPECT_EQ(DefOf(local)->useCount, 0u);
}

TEST_F(IroUseDefTest, AGlobalIsReadByACallAndAtTheExitInLaterBlocks)
{
    // Nothing reads the global by name: a call and the exit do, each in a
    // block after the store, and a store replaced in the next block before
    // either is not used.
    Object *g = Var(DATA_KIND_DATA), *k = Var();
    LinearNode *replaced = Assign(g, Int(1));
    CodeLabel *second = NewLabel(), *third = NewLabel(), *exit = NewLabel();
    Place(second);
    LinearNode *beforeCall = Assign(g, Int(2));
    Place(third);
    Add(LK_FUNCCALL);
    LinearNode *onBranch = Assign(g, Int(3));
    IfLess(k, 0, exit);
    LinearNode *last = Assign(g, Int(4));
    Place(exit);
    Return(Int(0));
    Run();
    EXPECT_FALSE(Used(replaced));
    EXPECT_TRUE(Used(beforeCall));
    EXPECT_GE(DefOf(beforeCall)->useCount, 1u);
    EXPECT_TRUE(Used(onBranch));
    EXPECT_TRUE(Used(last));
}

TEST_F(IroUseDefTest, TheEntryValueReachesALoopThatStartsTheFunction)
{
    // The first block has a predecessor: what enters it is the value on
    // entry and the loop's own store.
    Object *x = Var();
    CodeLabel *top = NewLabel();
    Place(top);
    LinearNode *read = Load(x);
    LinearNode *step = Assign(x, Add(LK_DIADIC, EADD, read, Int(1)));
    IfLess(x, 10, top);
    Return(Load(x));
    Run();
    EXPECT_EQ(Reaching(read), (std::vector<LinearNode *>{step, nullptr}));
}

TEST_F(IroUseDefTest, ANarrowerStoreKeepsTheOneBeforeAcrossBlocks)
{
    Object *x = Var(), *k = Var();
    // The read's block follows only the narrower store's block.
    LinearNode *first = Assign(x, Int(1));
    CodeLabel *mid = NewLabel(), *next = NewLabel();
    IfLess(k, 0, mid);
    Place(mid);
    LinearNode *low = Assign(x, Int(2));
    low->type = &stsignedchar;
    Place(next);
    LinearNode *read = Load(x);
    Return(read);
    Run();
    EXPECT_EQ(Reaching(read), (std::vector<LinearNode *>{first, low}));
}

TEST_F(IroUseDefTest, AReadThroughAnAddressUsesTheStoreBeforeIt)
{
    // No read names the array; the load through its address reads it.
    Object *a = Var();
    LinearNode *store = Assign(a, Int(7));
    CodeLabel *next = NewLabel();
    Place(next);
    LinearNode *at = Add(LK_DIADIC, EADD, Ref(a), Int(4));
    at->a->flags &= ~LN_IND;
    Return(Add(LK_MONADIC, EINDIRECT, at));
    Run();
    EXPECT_TRUE(Used(store));
}

TEST_F(IroUseDefTest, TwoReferencesAreOneValueOnlyWhenOneStoreAloneReachesBoth)
{
    // x = 1; a = x; b = x; if (k < 0) x = 2; c = x;
    Object *x = Var(), *k = Var(), *y = Var();
    LinearNode *first = Assign(x, Int(1));
    LinearNode *a = Load(x), *b = Load(x);
    Assign(y, Add(LK_DIADIC, EADD, a, b));
    CodeLabel *join = NewLabel();
    IfLess(k, 0, join);
    Assign(x, Int(2));
    Place(join);
    LinearNode *c = Load(x);
    Return(c);
    Run();
    LinearNode *target = first->a->a;
    EXPECT_EQ(VarsSame(a->a, b->a), 1);
    EXPECT_EQ(VarsSame(target, a->a), 1);
    EXPECT_EQ(VarsSame(b->a, target), 1);
    // The first store reaches c too, but so does the second.
    EXPECT_EQ(VarsSame(a->a, c->a), 0);
    EXPECT_EQ(VarsSame(target, c->a), 0);
    // Whose address escapes may change between the reads.
    static_cast<IroVar *>(x->iroVar)->addressed = 1;
    EXPECT_EQ(VarsSame(a->a, b->a), 0);
}

}  // namespace
