// Loop-invariant marks on a hand-built two-level loop nest:
//
//   j = 0;
//   L1: y = j + 1; i = 0;
//   L2: s = s + x * y; t = v; i = i + 1; if (i < 10) goto L2;
//   j = j + 1; if (j < 10) goto L1;
//   return s;
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

class IroLoopTest : public PoolTest {
public:  // the case tables build their loop bodies through a reference
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<CodeLabel> labels;
    LinearNode *head = nullptr, *tail = nullptr;

    void SetUp() override
    {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_ResetLinear();
    }
    void TearDown() override
    {
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_FreeLoops();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }

    Object *Local(uint32_t qual = 0)
    {
        Object *o = Zeroed(objects);
        o->datatype = DATA_KIND_LOCAL;
        o->type = &stsignedint;
        o->qual = qual;
        return o;
    }
    LinearNode *Add(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr)
    {
        return AppendLinear(head, tail, kind, op, &stsignedint, a, b);
    }
    LinearNode *Ref(Object *o)
    {
        LinearNode *n = Add(LK_OPERAND, EOBJREF);
        n->enode = RefNode(enodes, o);
        n->flags |= LN_IND;
        return n;
    }
    LinearNode *Int(int32_t v)
    {
        LinearNode *n = Add(LK_OPERAND, EINTCONST);
        n->enode = IntNode(enodes, v, &stsignedint);
        return n;
    }
    LinearNode *Load(Object *o) { return Add(LK_MONADIC, EINDIRECT, Ref(o)); }
    void Assign(Object *o, LinearNode *value)
    {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        Add(LK_DIADIC, EASS, target, value);
    }
    CodeLabel *Label()
    {
        CodeLabel *l = Zeroed(labels);
        LinearNode *n = Add(LK_LABEL);
        n->label = l;
        n->flags |= LN_BLOCK_START;
        return l;
    }
    LinearNode *Target(Object *o)
    {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        return target;
    }
    // target op= value, or target++ and its kin with a null value.
    LinearNode *Update(uint8_t op, Object *o, LinearNode *value = nullptr)
    {
        LinearNode *target = Target(o);
        LinearNode *n = Add(value ? LK_DIADIC : LK_MONADIC, op, target, value);
        n->type = o->type;
        return n;
    }
    // Flow graph, variables and loops of the list built so far.
    void Analyze() { AnalyzeLoops(head, tail); }
    void IfLess(Object *o, int32_t bound, CodeLabel *target)
    {
        LinearNode *test = Add(LK_DIADIC, ELESS, Load(o), Int(bound));
        LinearNode *branch = Add(LK_IF, 0, nullptr, test);
        branch->label = target;
    }
    // counter = 0; L: s = s + read; counter = counter + 1;
    // if (counter < 10) goto L;
    void SumTenTimes(Object *counter, Object *s, Object *read)
    {
        Assign(counter, Int(0));
        CodeLabel *top = Label();
        Assign(s, Add(LK_DIADIC, EADD, Load(s), Load(read)));
        Assign(counter, Add(LK_DIADIC, EADD, Load(counter), Int(1)));
        IfLess(counter, 10, top);
    }
    // j = 0; L1: i = 0; L2: s = s + i; then the nest closed as below, and
    // its loops found.
    void SumNest()
    {
        Object *i = Local(), *j = Local(), *s = Local();
        Assign(j, Int(0));
        CodeLabel *outer = Label();
        Assign(i, Int(0));
        CodeLabel *inner = Label();
        Assign(s, Add(LK_DIADIC, EADD, Load(s), Load(i)));
        CloseNest(i, inner, j, outer, s);
        ASSERT_NO_FATAL_FAILURE(Analyze());
    }
    // The end of a two-level nest: i and j stepped and tested against 10,
    // then `return s`.
    void CloseNest(Object *i, CodeLabel *inner, Object *j, CodeLabel *outer, Object *s)
    {
        Assign(i, Add(LK_DIADIC, EADD, Load(i), Int(1)));
        IfLess(i, 10, inner);
        Assign(j, Add(LK_DIADIC, EADD, Load(j), Int(1)));
        IfLess(j, 10, outer);
        Add(LK_RETURN, 0, Load(s));
        Add(LK_END);
    }
};

TEST_F(IroLoopTest, InvariantMarksBelongToTheLoopLastMarked)
{
    Object *i = Local(), *j = Local(), *s = Local(), *t = Local(), *x = Local(), *y = Local();
    Object *v = Local(Q_VOLATILE);
    Assign(j, Int(0));
    CodeLabel *outer = Label();
    Assign(y, Add(LK_DIADIC, EADD, Load(j), Int(1)));
    Assign(i, Int(0));
    CodeLabel *inner = Label();
    LinearNode *product = nullptr;
    {
        LinearNode *target = Load(s);
        target->flags |= LN_ASSIGNED;
        LinearNode *sum = Load(s);
        product = Add(LK_DIADIC, EMUL, Load(x), Load(y));
        Add(LK_DIADIC, EASS, target, Add(LK_DIADIC, EADD, sum, product));
    }
    LinearNode *volatileRead = nullptr;
    {
        LinearNode *target = Load(t);
        target->flags |= LN_ASSIGNED;
        volatileRead = Load(v);
        Add(LK_DIADIC, EASS, target, volatileRead);
    }
    CloseNest(i, inner, j, outer, s);

    ASSERT_NO_FATAL_FAILURE(AnalyzeLoops(head, tail));
    LoopRecord *outerLoop = IRO_LoopList, *innerLoop = IRO_LoopList->next;
    ASSERT_NE(innerLoop, nullptr);
    ASSERT_EQ(innerLoop->next, nullptr);

    IRO_MarkLoopInvariants(innerLoop);
    EXPECT_TRUE(product->flags & LN_LOOP_INVARIANT);
    EXPECT_FALSE(BitVect_TestBit(static_cast<IroVar *>(y->iroVar)->index, innerLoop->killedVars));
    EXPECT_TRUE(BitVect_TestBit(static_cast<IroVar *>(s->iroVar)->index, innerLoop->killedVars));
    // A volatile object is read anew each time, though the loop never
    // writes it.
    EXPECT_FALSE(volatileRead->flags & LN_LOOP_INVARIANT);

    // The outer loop changes y: the inner loop's mark does not survive.
    IRO_MarkLoopInvariants(outerLoop);
    EXPECT_FALSE(product->flags & LN_LOOP_INVARIANT);
    EXPECT_TRUE(product->a->flags & LN_LOOP_INVARIANT);  // x
    EXPECT_FALSE(product->flags & LN_COULD_ERROR);
}

// The passes build the graph and find and analyse the loops again after
// every change: what one round takes, the next gives back, so a function
// rebuilt many times holds one graph's memory, not one per build.
TEST_F(IroLoopTest, RebuildingTheGraphAndTheLoopsTakesNoMoreMemory)
{
    ASSERT_NO_FATAL_FAILURE(SumNest());
    auto round = [] {
        ASSERT_TRUE(IRO_BuildflowGraph(IRO_FirstLinear));
        IRO_ComputeFlowEdges();
        IRO_FindLoops();
        for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next)
            IRO_AnalyzeLoop(loop);
    };
    for (int k = 0; k < 4; ++k)
        ASSERT_NO_FATAL_FAILURE(round());
    const uint32_t settled = Mem_TotalPoolSize();
    for (int k = 0; k < 400; ++k)
        ASSERT_NO_FATAL_FAILURE(round());
    EXPECT_EQ(Mem_TotalPoolSize(), settled);
    ASSERT_NE(IRO_LoopList, nullptr);
    EXPECT_NE(IRO_LoopList->next, nullptr) << "both loops found on the last round";
}

// A function of many loops: each loop's sets take the words of its own node
// numbers, so their room grows with the loop, not with the function.
TEST_F(IroLoopTest, LoopSetsSpanTheirOwnNodes)
{
    constexpr int kLoops = 300;
    Object *s = Local();
    for (int k = 0; k < kLoops; ++k) {
        Object *i = Local();
        SumTenTimes(i, s, i);
    }
    Add(LK_RETURN, 0, Load(s));
    Add(LK_END);
    ASSERT_NO_FATAL_FAILURE(Analyze());
    ASSERT_GT(IRO_NumNodes, 10 * 32);
    int loops = 0;
    for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next, ++loops) {
        IRO_AnalyzeLoop(loop);
        for (const SmallBitVector *set : {loop->members, loop->exitNodes, loop->tailNodes})
            EXPECT_EQ(set->wordCount, 1u) << "loop " << loops;
        EXPECT_TRUE(IRO_IsLoopTail(loop, loop->header));
        EXPECT_TRUE(IRO_IsLoopExit(loop, loop->header));
        ASSERT_NE(loop->preheader, nullptr);
        EXPECT_FALSE(IRO_IsLoopMember(loop, loop->preheader));
        EXPECT_EQ(loop->header->loopDepth, 1u);
    }
    EXPECT_EQ(loops, kLoops);
}

// A node made after the loops were found is in no loop's sets, whatever its
// number; found again, the outer loop holds the inner one's new preheader
// though its number lies past the others'.
TEST_F(IroLoopTest, ANewNodeJoinsItsLoopsWhenTheyAreFoundAgain)
{
    NameTable_Init();  // the new node's label takes a unique name
    ASSERT_NO_FATAL_FAILURE(SumNest());
    LoopRecord *innerLoop = IRO_LoopList->next;
    ASSERT_NE(innerLoop, nullptr);
    IRO_AnalyzeLoop(innerLoop);
    ASSERT_NE(innerLoop->fallInNode, nullptr);
    FNode *pre = IRO_CreatePreheader(innerLoop, innerLoop->header, innerLoop->fallInNode);
    ASSERT_NE(pre, nullptr);
    ASSERT_GE(pre->index, IRO_NumBuiltNodes);
    for (const LoopRecord *loop = IRO_LoopList; loop; loop = loop->next) {
        EXPECT_FALSE(IRO_IsLoopMember(loop, pre));
        EXPECT_FALSE(IRO_IsLoopExit(loop, pre));
    }
    IRO_FindLoops();
    LoopRecord *outerLoop = IRO_LoopList;
    innerLoop = outerLoop->next;
    ASSERT_NE(innerLoop, nullptr);
    EXPECT_TRUE(IRO_IsLoopMember(outerLoop, pre));
    EXPECT_FALSE(IRO_IsLoopMember(innerLoop, pre));
    EXPECT_EQ(pre->loopDepth, 1u);
    IRO_AnalyzeLoop(outerLoop);
    IRO_AnalyzeLoop(innerLoop);
    EXPECT_EQ(innerLoop->preheader, pre);
    EXPECT_EQ(outerLoop->numTails, 1);
    EXPECT_EQ(outerLoop->loopExitNum, 1);
    EXPECT_TRUE(pre->mustReach);
}

// One loop: i = 0; L: body; if (i < 10) goto L; the body's updates decide
// which variables are inductions and by what step.
TEST_F(IroLoopTest, InductionsAreTheVariablesSteppedOncePerPass)
{
    PointerType intPointer;
    std::memset(static_cast<void *>(&intPointer), 0, sizeof intPointer);
    intPointer.kind = TK_POINTER;
    intPointer.size = 4;
    intPointer.target = &stsignedint;
    struct Case {
        const char *what;
        std::function<void(IroLoopTest &, Object *i, Object *p, Object *y)> body;
        bool induction;  // i is an induction
        int64_t step;
        bool decrements;
        uint32_t stepFlags;
        int64_t pointerStep;  // p's step when p is an induction, else 0
    } cases[] = {
        {"i = i + 1",
         [](IroLoopTest &t, Object *i, Object *, Object *) {
             t.Assign(i, t.Add(LK_DIADIC, EADD, t.Load(i), t.Int(1)));
         },
         true, 1, false, LP_STEP_IS_ONE | LP_STEP_IS_POS, 0},
        {"i += -4 subtracts 4", [](IroLoopTest &t, Object *i, Object *, Object *) { t.Update(EADDASS, i, t.Int(-4)); },
         true, 4, true, LP_STEP_IS_NEG, 0},
        {"i = 2 + i adds 2",
         [](IroLoopTest &t, Object *i, Object *, Object *) {
             t.Assign(i, t.Add(LK_DIADIC, EADD, t.Int(2), t.Load(i)));
         },
         true, 2, false, LP_STEP_IS_POS, 0},
        {"i-- steps down by one", [](IroLoopTest &t, Object *i, Object *, Object *) { t.Update(EPOSTDEC, i); }, true, 1,
         true, LP_STEP_IS_NEG_ONE | LP_STEP_IS_NEG, 0},
        {"p++ over ints steps 4",
         [](IroLoopTest &t, Object *i, Object *p, Object *) {
             t.Update(EPREINC, i);
             t.Update(EPOSTINC, p);
         },
         true, 1, false, LP_STEP_IS_ONE | LP_STEP_IS_POS, 4},
        {"i++ twice is no induction",
         [](IroLoopTest &t, Object *i, Object *, Object *) {
             t.Update(EPOSTINC, i);
             t.Update(EPOSTINC, i);
         },
         false, 0, false, 0, 0},
        {"i++ and i = 5 is no induction",
         [](IroLoopTest &t, Object *i, Object *, Object *) {
             t.Update(EPOSTINC, i);
             t.Assign(i, t.Int(5));
         },
         false, 0, false, 0, 0},
        {"i += 0 is no induction",
         [](IroLoopTest &t, Object *i, Object *, Object *) { t.Update(EADDASS, i, t.Int(0)); }, false, 0, false, 0, 0},
        {"i += y with y changed in the loop is no induction",
         [](IroLoopTest &t, Object *i, Object *, Object *y) {
             t.Update(EADDASS, i, t.Load(y));
             t.Update(EPOSTINC, y);
         },
         false, 0, false, 0, 0},
        // A bit-field's scalar wraps at the field's width.
        {"i = i + 1 on a bit-field's scalar is no induction",
         [](IroLoopTest &t, Object *i, Object *, Object *) {
             LinearNode *value = t.Add(LK_DIADIC, EADD, t.Load(i), t.Int(1));
             LinearNode *target = t.Target(i);
             target->flags |= LN_BITFIELD_INDIRECT;
             target->a->flags |= LN_BITFIELD_INDIRECT;
             t.Add(LK_DIADIC, EASS, target, value);
         },
         false, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *i = Local(), *p = Local(), *y = Local();
        p->type = &intPointer;
        Assign(i, Int(0));
        CodeLabel *top = Label();
        c.body(*this, i, p, y);
        IfLess(i, 10, top);
        Add(LK_RETURN, 0, Load(i));
        Add(LK_END);
        Analyze();
        LoopRecord *loop = IRO_LoopList;
        loop->preheader = IRO_FirstNode;
        IRO_MarkLoopInvariants(loop);
        IRO_FindInductionVars(loop);
        InductionVar *found = nullptr, *pointer = nullptr;
        for (InductionVar *iv = loop->inductions; iv; iv = iv->next) {
            if (iv->var->object == i)
                found = iv;
            if (iv->var->object == p)
                pointer = iv;
        }
        EXPECT_EQ(pointer ? CInt64_GetLongLong(pointer->step) : 0, c.pointerStep);
        ASSERT_EQ(found != nullptr, c.induction);
        if (!found)
            continue;
        EXPECT_EQ(CInt64_GetLongLong(found->step), c.step);
        EXPECT_EQ((found->flags & IV_DECREMENTS) != 0, c.decrements);
        loop->induction = found;
        IRO_SetLoopStepFlags(loop);
        EXPECT_EQ(loop->flags & (LP_STEP_IS_ONE | LP_STEP_IS_POS | LP_STEP_IS_NEG_ONE | LP_STEP_IS_NEG), c.stepFlags);
        // The start value is the assignment before the loop.
        IRO_FindInductionInit(loop, found);
        ASSERT_NE(found->init, nullptr);
        EXPECT_EQ(found->initNode, IRO_FirstNode);
        EXPECT_TRUE(IRO_IsIntConstOperand(found->init->b));
    }
}

// Two loops one after the other, analyzed in turn, the way code
// repositioning does: the second must not inherit the first one's
// findings about a variable it only reads, nor stop its walk for the start
// value at marks other passes left on the blocks.
//   i = 0; L1: i = i + 1; if (i < 10) goto L1;
//   j = 0; L2: s = s + i; j = j + 1; if (j < 10) goto L2;
TEST_F(IroLoopTest, EachAnalysisStandsOnItsOwnLoop)
{
    Object *i = Local(), *j = Local(), *s = Local();
    Assign(i, Int(0));
    CodeLabel *first = Label();
    Assign(i, Add(LK_DIADIC, EADD, Load(i), Int(1)));
    IfLess(i, 10, first);
    SumTenTimes(j, s, i);
    Add(LK_RETURN, 0, Load(s));
    Add(LK_END);
    Analyze();
    LoopRecord *loop1 = IRO_LoopList, *loop2 = IRO_LoopList->next;
    ASSERT_NE(loop2, nullptr);
    auto *vi = static_cast<IroVar *>(i->iroVar), *vj = static_cast<IroVar *>(j->iroVar);

    IRO_AnalyzeLoop(loop1);
    ASSERT_NE(loop1->induction, nullptr);
    EXPECT_EQ(loop1->induction->var, vi);
    EXPECT_EQ(vi->inductionState, 2);

    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->visited = 1;
    IRO_AnalyzeLoop(loop2);
    EXPECT_NE(vi->inductionState, 2);  // read in the loop, never stepped
    EXPECT_EQ(vj->inductionState, 2);
    ASSERT_NE(loop2->induction, nullptr);
    EXPECT_EQ(loop2->induction->var, vj);
    ASSERT_NE(loop2->induction->init, nullptr);
    EXPECT_TRUE(loop2->hasIterCount);
    EXPECT_EQ(CInt64_GetLongLong(loop2->iterCount), 10);
}

// A loop of one induction i and its exit test, in the three shapes the
// linearizer makes:
//   top:    i = start; goto T; B: n++; update; T: if (i op bound) goto B;
//   bottom: i = start; B: n++; update; if (i op bound) goto B;
//   while:  i = start; goto T; B: n++; T: if (i--) goto B;
//   header: i = start; goto T; B: n++; T: update; if (i op bound) goto B;
// The test reads i through a conversion when i is narrower than int.
enum Shape { kTop, kBottom, kWhile, kUpdateAtTest };

TEST_F(IroLoopTest, CountsAndFinalValuesOfConstantLoops)
{
    struct Case {
        const char *what;
        Shape shape;
        Type *type;
        int32_t start;
        uint8_t update;  // EPOSTINC, EPOSTDEC, EADDASS or ESUBASS
        int32_t step;
        uint8_t op;
        int32_t bound;
        bool boundLeft;  // the test is written bound op' i
        bool counted;
        int64_t count;
        int64_t final;
        uint8_t testOp;  // the test's operator after the analysis
    } cases[] = {
        {"i < 10", kTop, &stsignedint, 0, EPOSTINC, 1, ELESS, 10, false, true, 10, 10, ELESS},
        {"i <= 10", kTop, &stsignedint, 0, EPOSTINC, 1, ELESSEQU, 10, false, true, 11, 11, ELESSEQU},
        {"i += 3 while i < 10", kTop, &stsignedint, 0, EADDASS, 3, ELESS, 10, false, true, 4, 12, ELESS},
        {"do-while i < 10", kBottom, &stsignedint, 0, EPOSTINC, 1, ELESS, 10, false, true, 10, 10, ELESS},
        {"do-while whose test fails at once", kBottom, &stsignedint, 9, EPOSTINC, 1, ELESS, 10, false, true, 1, 10,
         ELESS},
        {"unsigned char 250 != 4 wraps", kTop, &stunsignedchar, 250, EPOSTINC, 1, ENOTEQU, 4, false, true, 10, 4,
         ENOTEQU},
        {"i = 10; i != 0; i -= 3 never meets 0", kTop, &stsignedint, 10, ESUBASS, 3, ENOTEQU, 0, false, false, 0, 0,
         ENOTEQU},
        {"unsigned char 250 < 254 by 3 wraps past the bound", kTop, &stunsignedchar, 250, EADDASS, 3, ELESS, 254, false,
         false, 0, 0, ELESS},
        {"unsigned char <= 255 never ends", kTop, &stunsignedchar, 250, EPOSTINC, 1, ELESSEQU, 255, false, false, 0, 0,
         ELESSEQU},
        {"signed char 120 < 127 by 4 wraps", kTop, &stsignedchar, 120, EADDASS, 4, ELESS, 127, false, false, 0, 0,
         ELESS},
        {"i = 10; i < 5", kTop, &stsignedint, 10, EPOSTINC, 1, ELESS, 5, false, true, 0, 10, ELESS},
        {"i = 10; i > 0; i--", kTop, &stsignedint, 10, EPOSTDEC, 1, EGREATER, 0, false, true, 10, 0, EGREATER},
        {"i > 0 stepping up never ends", kTop, &stsignedint, 10, EPOSTINC, 1, EGREATER, 0, false, false, 0, 0,
         EGREATER},
        {"10 > i turns round", kTop, &stsignedint, 0, EPOSTINC, 1, EGREATER, 10, true, true, 10, 10, ELESS},
        {"i != 10 upward becomes i < 10", kTop, &stsignedint, 0, EPOSTINC, 1, ENOTEQU, 10, false, true, 10, 10, ELESS},
        {"i != 10 by 4 from 2 becomes i < 10", kTop, &stsignedint, 2, EADDASS, 4, ENOTEQU, 10, false, true, 2, 10,
         ELESS},
        {"i != 10 by 4 from 3 misses the bound", kTop, &stsignedint, 3, EADDASS, 4, ENOTEQU, 10, false, false, 0, 0,
         ENOTEQU},
        {"while (i--) from 5", kWhile, &stsignedint, 5, EPOSTDEC, 1, 0, 0, false, true, 5, -1, EPOSTDEC},
        // Every test sees the stepped value: 1 .. 9 pass, 10 fails.
        {"i++ before the test at the top", kUpdateAtTest, &stsignedint, 0, EPOSTINC, 1, ELESS, 10, false, true, 9, 10,
         ELESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *i = Local(), *n = Local();
        i->type = c.type;
        Assign(i, Int(c.start));
        CodeLabel *body = Zeroed(labels), *test = Zeroed(labels);
        if (c.shape != kBottom)
            Add(LK_GOTO)->label = test;
        Add(LK_LABEL)->label = body;
        tail->flags |= LN_BLOCK_START;
        Update(EPOSTINC, n);
        auto update = [&] { Update(c.update, i, c.update == EADDASS || c.update == ESUBASS ? Int(c.step) : nullptr); };
        if (c.shape == kTop || c.shape == kBottom)
            update();
        if (c.shape != kBottom) {
            Add(LK_LABEL)->label = test;
            tail->flags |= LN_BLOCK_START;
        }
        if (c.shape == kUpdateAtTest)
            update();
        LinearNode *condition;
        if (c.shape == kWhile) {
            condition = Update(c.update, i);
        } else {
            LinearNode *operand = Load(i);
            operand->type = c.type;
            if (c.type != &stsignedint)
                operand = Add(LK_MONADIC, ETYPCON, operand);
            LinearNode *bound = Int(c.bound);
            condition = c.boundLeft ? Add(LK_DIADIC, c.op, bound, operand) : Add(LK_DIADIC, c.op, operand, bound);
        }
        Add(LK_IF, 0, nullptr, condition)->label = body;
        Add(LK_RETURN, 0, Load(n));
        Add(LK_END);
        Analyze();
        LoopRecord *loop = IRO_LoopList;
        ASSERT_EQ(loop->next, nullptr);
        IRO_AnalyzeLoop(loop);
        ASSERT_NE(loop->induction, nullptr);
        EXPECT_EQ(loop->induction->var->object, i);
        EXPECT_TRUE(loop->flags & (c.shape == kWhile ? LP_WHILE_LOOP : LP_INDUCTION_AT_LEFT));
        EXPECT_FALSE(loop->flags & LP_FORM_UNRECOGNIZABLE);
        EXPECT_EQ(loop->testExpr->op, c.testOp);
        EXPECT_EQ(loop->hasIterCount != 0, c.counted);
        if (!c.counted)
            continue;
        EXPECT_EQ(CInt64_GetLongLong(loop->iterCount), c.count);
        ASSERT_TRUE(IRO_ComputeInductionFinalValue(loop, loop->induction, false));
        EXPECT_EQ(CInt64_GetLongLong(loop->induction->finalValue), c.final);
    }
}

// One loop body, several facts: a break leaves through a second exit, i is
// read outside its update (as i & 7 and i >> 2), a call is made, and a
// pointer tested for truth is compared with 0 though it is no induction.
TEST_F(IroLoopTest, FlagsTailsAndExitsOfALoop)
{
    PointerType intPointer;
    std::memset(static_cast<void *>(&intPointer), 0, sizeof intPointer);
    intPointer.kind = TK_POINTER;
    intPointer.size = 4;
    intPointer.target = &stsignedint;
    for (bool pointerTest : {false, true}) {
        SCOPED_TRACE(pointerTest ? "while (p)" : "i < 10 with a break");
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *i = Local(), *y = Local(), *z = Local(), *p = Local();
        p->type = &intPointer;
        Assign(i, Int(0));
        CodeLabel *body = Zeroed(labels), *test = Zeroed(labels), *out = Zeroed(labels);
        Add(LK_GOTO)->label = test;
        Add(LK_LABEL)->label = body;
        tail->flags |= LN_BLOCK_START;
        Assign(y, Add(LK_DIADIC, EAND, Load(i), Int(7)));
        Assign(z, Add(LK_DIADIC, ESHR, Load(i), Int(2)));
        Add(LK_IFNOT, 0, nullptr, Load(y))->label = out;
        LinearNode *call = Add(LK_FUNCCALL);
        call->callee = Load(z);
        Update(EPOSTINC, i);
        Add(LK_LABEL)->label = test;
        tail->flags |= LN_BLOCK_START;
        LinearNode *condition;
        if (pointerTest) {
            condition = Load(p);
            condition->type = &intPointer;
        } else {
            condition = Add(LK_DIADIC, ELESS, Load(i), Int(10));
        }
        Add(LK_IF, 0, nullptr, condition)->label = body;
        Add(LK_LABEL)->label = out;
        tail->flags |= LN_BLOCK_START;
        Add(LK_RETURN, 0, Load(y));
        Add(LK_END);
        Analyze();
        LoopRecord *loop = IRO_LoopList;
        IRO_AnalyzeLoop(loop);
        EXPECT_EQ(loop->loopExitNum, 2);
        EXPECT_EQ(loop->numTails, 1);
        EXPECT_EQ(loop->preheader, IRO_FirstNode);
        EXPECT_EQ(loop->testNode, loop->header);
        EXPECT_TRUE(loop->flags & LP_HAS_MULTIPLE_EXITS);
        EXPECT_TRUE(loop->flags & LP_HAS_CALLS);
        EXPECT_TRUE(loop->flags & LP_HAS_CNTRLFLOW);
        ASSERT_NE(loop->inductions, nullptr);
        EXPECT_EQ(loop->inductions->flags & (IV_HAS_MOD | IV_HAS_DIV), IV_HAS_MOD | IV_HAS_DIV);
        if (pointerTest) {
            EXPECT_TRUE(loop->flags & LP_INDUCTION_NOT_FOUND);
            ASSERT_EQ(loop->testExpr->kind, LK_DIADIC);
            EXPECT_EQ(loop->testExpr->op, ENOTEQU);
            LinearNode *zero = loop->testExpr->b;
            ASSERT_EQ(zero->kind, LK_OPERAND);
            EXPECT_EQ(zero->type, condition->type);
            EXPECT_EQ(IRO_IntConstValue(zero), 0u);
            EXPECT_EQ(loop->testNode->last->b, loop->testExpr);
        } else {
            EXPECT_TRUE(loop->flags & LP_IND_USED_IN_LOOP);
            EXPECT_EQ(loop->induction, loop->inductions);
            // The break may skip the update: no count.
            EXPECT_FALSE(loop->hasIterCount);
            EXPECT_TRUE(IRO_FirstNode->nextNode->mustReach1);  // the body's first block
            EXPECT_FALSE(loop->induction->updateNode->mustReach1);
        }
    }
}

// Whether a loop test `x op b` holds (op an ordering test or !=).
bool LoopTestHolds(uint8_t op, int64_t x, int64_t b)
{
    switch (op) {
    case ELESS: return x < b;
    case ELESSEQU: return x <= b;
    case EGREATER: return x > b;
    case EGREATEREQU: return x >= b;
    default: return x != b;
    }
}

// Loops over i whose start or bound reads the variables n and m (neither
// changed by the loop): top-tested, i op= step, the test i op bound.
//   i = start; [n = n + 5;] goto T; B: c++; i op= step; T: if (i op bound) goto B;
TEST_F(IroLoopTest, CountsFromVariableStartsAndBounds)
{
    enum Value { kConst, kN, kNPlus, kM };  // c, n, n + c, m
    struct Case {
        const char *what;
        Type *type;
        Value start;
        int32_t startConst;
        uint8_t update;
        int32_t step;
        uint8_t op;
        Value bound;
        int32_t boundConst;
        bool killStart;  // n changes between the start and the loop
        bool constant;   // counted without a condition, as a constant
        int64_t count;
        bool withCondition;  // counted as code under a condition
    } cases[] = {
        {"i = n; i < n + 10", &stsignedint, kN, 0, EPOSTINC, 1, ELESS, kNPlus, 10, false, true, 10, true},
        {"i = n; i < n + 10; i += 3", &stsignedint, kN, 0, EADDASS, 3, ELESS, kNPlus, 10, false, true, 4, true},
        {"i = n + 1; i <= n + 20; i += 3", &stsignedint, kNPlus, 1, EADDASS, 3, ELESSEQU, kNPlus, 20, false, true, 7,
         true},
        {"i = n + 9; i > n; i--", &stsignedint, kNPlus, 9, EPOSTDEC, 1, EGREATER, kN, 0, false, true, 9, true},
        {"i = n + 5; i < n", &stsignedint, kNPlus, 5, EPOSTINC, 1, ELESS, kN, 0, false, true, 0, true},
        {"unsigned u = n; u != n + 12; u += 3", &stunsignedint, kN, 0, EADDASS, 3, ENOTEQU, kNPlus, 12, false, true, 4,
         true},
        // n + 10 may wrap below n: no constant and no code.
        {"unsigned u = n; u < n + 10", &stunsignedint, kN, 0, EPOSTINC, 1, ELESS, kNPlus, 10, false, false, 0, true},
        {"i = n; n += 5; i < n + 3", &stsignedint, kN, 0, EPOSTINC, 1, ELESS, kNPlus, 3, true, false, 0, false},
        {"short h = n; h < n + 3 compares after promotion", &stsignedshort, kN, 0, EPOSTINC, 1, ELESS, kNPlus, 3, false,
         false, 0, false},
        {"i = 0; i < n", &stsignedint, kConst, 0, EPOSTINC, 1, ELESS, kN, 0, false, false, 0, true},
        {"i = n; i < m; i += 4", &stsignedint, kN, 0, EADDASS, 4, ELESS, kM, 0, false, false, 0, true},
        {"i = n; i <= 1000; i += 7", &stsignedint, kN, 0, EADDASS, 7, ELESSEQU, kConst, 1000, false, false, 0, true},
        {"i = m; i >= n; i -= 2", &stsignedint, kM, 0, ESUBASS, 2, EGREATEREQU, kN, 0, false, false, 0, true},
        {"unsigned u = n; u < m; u += 5", &stunsignedint, kN, 0, EADDASS, 5, ELESS, kM, 0, false, false, 0, true},
        {"unsigned u = n; u <= m; u++", &stunsignedint, kN, 0, EPOSTINC, 1, ELESSEQU, kM, 0, false, false, 0, true},
        {"unsigned u = 0; u < m; u += 5", &stunsignedint, kConst, 0, EADDASS, 5, ELESS, kM, 0, false, false, 0, true},
        // The bound's step past it must stay in the type: n <= MAX - 3.
        {"i = 0; i <= n; i += 3", &stsignedint, kConst, 0, EADDASS, 3, ELESSEQU, kN, 0, false, false, 0, true},
        // != meets its bound only from below (above, stepping down) and
        // a whole number of steps away.
        {"i = 0; i != n; i++", &stsignedint, kConst, 0, EPOSTINC, 1, ENOTEQU, kN, 0, false, false, 0, true},
        {"unsigned u = 0; u != m; u += 4", &stunsignedint, kConst, 0, EADDASS, 4, ENOTEQU, kM, 0, false, false, 0,
         true},
        {"unsigned u = n; u != m; u++", &stunsignedint, kN, 0, EPOSTINC, 1, ENOTEQU, kM, 0, false, false, 0, true},
        {"i = m; i != n; i -= 3", &stsignedint, kM, 0, ESUBASS, 3, ENOTEQU, kN, 0, false, false, 0, true},
    };
    // The count code is simplified by the expression transformations.
    const uint8_t arith = copts.opt_arithtransformation;
    copts.opt_arithtransformation = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool condition : {false, true}) {
            SCOPED_TRACE(condition ? "with the condition" : "without it");
            TearDown();
            SetUp();
            head = tail = nullptr;
            Object *i = Local(), *n = Local(), *m = Local(), *count = Local();
            i->type = n->type = m->type = c.type;
            auto typed = [&](LinearNode *x) {
                x->type = c.type;
                return x;
            };
            auto konst = [&](int32_t k) {
                LinearNode *x = typed(Int(k));
                x->enode = IntNode(enodes, k, c.type);
                return x;
            };
            auto value = [&](Value v, int32_t k) {
                switch (v) {
                case kConst: return konst(k);
                case kN: return typed(Load(n));
                case kM: return typed(Load(m));
                default: return typed(Add(LK_DIADIC, EADD, typed(Load(n)), konst(k)));
                }
            };
            LinearNode *startValue = value(c.start, c.startConst);
            LinearNode *target = Target(i);
            target->type = c.type;
            Add(LK_DIADIC, EASS, target, startValue)->type = c.type;
            if (c.killStart) {
                LinearNode *sum = typed(Add(LK_DIADIC, EADD, typed(Load(n)), konst(5)));
                LinearNode *t = Target(n);
                Add(LK_DIADIC, EASS, t, sum);
            }
            CodeLabel *body = Zeroed(labels), *test = Zeroed(labels);
            Add(LK_GOTO)->label = test;
            Add(LK_LABEL)->label = body;
            tail->flags |= LN_BLOCK_START;
            Update(EPOSTINC, count);
            bool stepped = c.update == EADDASS || c.update == ESUBASS;
            LinearNode *step = stepped ? konst(c.step) : nullptr;
            Update(c.update, i, step);
            Add(LK_LABEL)->label = test;
            tail->flags |= LN_BLOCK_START;
            LinearNode *operand = typed(Load(i));
            LinearNode *bound = value(c.bound, c.boundConst);
            Add(LK_IF, 0, nullptr, Add(LK_DIADIC, c.op, operand, bound))->label = body;
            Add(LK_RETURN, 0, Load(count));
            Add(LK_END);
            Analyze();
            LoopRecord *loop = IRO_LoopList;
            IRO_AnalyzeLoop(loop);
            ASSERT_EQ(loop->induction ? loop->induction->var->object : nullptr, i);
            IRO_ComputeIterationCount(loop, condition);
            bool code = loop->iterCountCode.last != nullptr;
            if (c.constant) {
                ASSERT_TRUE(loop->hasIterCount);
                EXPECT_FALSE(code);
                EXPECT_EQ(loop->iterCountCond.last, nullptr);
                EXPECT_EQ(CInt64_GetLongLong(loop->iterCount), c.count);
            } else {
                EXPECT_EQ(loop->hasIterCount != 0, condition && c.withCondition);
            }
            if (!loop->hasIterCount)
                continue;
            ASSERT_TRUE(IRO_ComputeInductionFinalValue(loop, loop->induction, condition));
            InductionVar *iv = loop->induction;
            if (!code && c.constant && c.start == kConst)
                continue;
            ASSERT_NE(iv->finalValueCode.last, nullptr);
            if (code) {
                ASSERT_NE(loop->iterCountCond.last, nullptr);
                EXPECT_TRUE(IRO_IsUnsigned(loop->iterCountCode.last->type));
            }
            // Against the loop run step by step, over values of n and m
            // at the edges of the type and between them: where the
            // condition holds, the code gives the count and final value.
            const bool u = IRO_IsUnsigned(c.type);
            const int64_t lo = u ? 0 : INT32_MIN, hi = u ? int64_t(UINT32_MAX) : INT32_MAX;
            const int64_t samples[] = {lo, lo + 1, lo + 7, -1000, -3,      -1,     0,      1,      2,
                                       17, 999,    1000,   1001,  hi - 10, hi - 3, hi - 2, hi - 1, hi};
            int held = 0;
            for (int64_t nv : samples)
                for (int64_t mv : samples) {
                    if ((u && (nv < 0 || mv < 0)))
                        continue;
                    auto env = [&](Object *o) { return o == n ? nv : o == m ? mv : 0; };
                    if (loop->iterCountCond.last && !Evaluate(loop->iterCountCond.last, env))
                        continue;
                    ++held;
                    int64_t iv0 = Evaluate(startValue, env), b = Evaluate(bound, env), s = c.step;
                    if (c.update == ESUBASS || c.update == EPOSTDEC)
                        s = -s;
                    auto holds = [&](int64_t x) { return LoopTestHolds(c.op, x, b); };
                    // A signed sum that leaves its type is undefined: such
                    // a program has no count to check.
                    auto sum = [&](Value v, int32_t k) { return v == kNPlus ? nv + k : 0; };
                    if (!u && (sum(c.start, c.startConst) != int32_t(sum(c.start, c.startConst)) ||
                               sum(c.bound, c.boundConst) != int32_t(sum(c.bound, c.boundConst))))
                        continue;
                    int64_t x = iv0, passes = 0;
                    bool undefined = false, wrapped = false;
                    while (holds(x) && passes < 5000 && !wrapped) {
                        ++passes;
                        uint64_t next = uint64_t(x) + uint64_t(s);
                        undefined |= !u && x + s != int32_t(next);
                        wrapped |= u && x + s != int64_t(uint32_t(next));
                        x = u ? int64_t(uint32_t(next)) : int64_t(int32_t(next));
                    }
                    // An unsigned induction that wraps before an ordering
                    // test fails runs on past any count of its distance.
                    if (wrapped && c.op != ENOTEQU) {
                        ADD_FAILURE() << "counted although u wraps, n = " << nv << ", m = " << mv;
                        continue;
                    }
                    // An unsigned != loop through the wrap: with a step of a
                    // power of two it meets the bound iff the distance
                    // round the type is a whole number of steps.
                    const uint64_t mag = uint64_t(s < 0 ? -s : s);
                    if (u && c.op == ENOTEQU && (wrapped || passes == 5000) && (mag & (mag - 1)) == 0) {
                        uint32_t d = uint32_t(s > 0 ? uint64_t(b) - uint64_t(iv0) : uint64_t(iv0) - uint64_t(b));
                        if (d % mag != 0) {
                            ADD_FAILURE() << "counted a loop that never ends, n = " << nv << ", m = " << mv;
                            continue;
                        }
                        passes = int64_t(d / mag);
                        x = b;
                        wrapped = false;
                    }
                    if (passes == 5000 || undefined || wrapped)
                        continue;  // a long loop, or one the language leaves undefined
                    SCOPED_TRACE(testing::Message() << "n = " << nv << ", m = " << mv);
                    int64_t counted =
                        code ? Evaluate(loop->iterCountCode.last, env) : CInt64_GetLongLong(loop->iterCount);
                    EXPECT_EQ(counted, passes);
                    EXPECT_EQ(Evaluate(iv->finalValueCode.last, env), x);
                }
            EXPECT_GT(held, 0);
        }
    }
    copts.opt_arithtransformation = arith;
}

// Loops over u with no start to count from: the value after the loop is
// the bound itself where a unit step must meet it.
//   goto T; B: c++; [n = c;] u op= step; T: if (u != bound) goto B;   or   T: if (u--) goto B;
TEST_F(IroLoopTest, FinalValueIsTheBoundWithoutAStart)
{
    struct Case {
        const char *what;
        Type *type;
        uint8_t update;  // EPOSTINC, EPOSTDEC, EADDASS; or the test itself with `whileTest`
        int32_t step;
        bool whileTest;
        bool boundIsN;
        int32_t bound;
        bool changeN;
        bool found;
        bool code;
        int64_t final;
    } cases[] = {
        {"u != 10; u++", &stunsignedint, EPOSTINC, 1, false, false, 10, false, true, false, 10},
        {"u != 10; u--", &stunsignedint, EPOSTDEC, 1, false, false, 10, false, true, false, 10},
        {"u != n; u++", &stunsignedint, EPOSTINC, 1, false, true, 0, false, true, true, 0},
        {"while (u--)", &stunsignedint, EPOSTDEC, 1, true, false, 0, false, true, false, 0xFFFFFFFFll},
        {"while (u++)", &stunsignedint, EPOSTINC, 1, true, false, 0, false, true, false, 1},
        {"while (--u)", &stunsignedint, EPREDEC, 1, true, false, 0, false, true, false, 0},
        // A signed variable may overflow before it meets the bound, a
        // wider step may step over it, and a bound the loop changes is
        // none.
        {"int i != 10; i++", &stsignedint, EPOSTINC, 1, false, false, 10, false, false, false, 0},
        {"u != 10; u += 2", &stunsignedint, EADDASS, 2, false, false, 10, false, false, false, 0},
        {"u != n; n = c in the loop", &stunsignedint, EPOSTINC, 1, false, true, 0, true, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *u = Local(), *n = Local(), *count = Local();
        u->type = n->type = c.type;
        CodeLabel *body = Zeroed(labels), *test = Zeroed(labels);
        Add(LK_GOTO)->label = test;
        Add(LK_LABEL)->label = body;
        tail->flags |= LN_BLOCK_START;
        Update(EPOSTINC, count);
        if (c.changeN)
            Assign(n, Load(count));
        if (!c.whileTest) {
            LinearNode *step = nullptr;
            if (c.update == EADDASS) {
                step = Int(c.step);
                step->type = c.type;
            }
            Update(c.update, u, step);
        }
        Add(LK_LABEL)->label = test;
        tail->flags |= LN_BLOCK_START;
        LinearNode *condition;
        if (c.whileTest) {
            condition = Update(c.update, u);
        } else {
            LinearNode *operand = Load(u);
            operand->type = c.type;
            LinearNode *bound = c.boundIsN ? Load(n) : Int(c.bound);
            bound->type = c.type;
            if (!c.boundIsN)
                bound->enode = IntNode(enodes, c.bound, c.type);
            condition = Add(LK_DIADIC, ENOTEQU, operand, bound);
        }
        Add(LK_IF, 0, nullptr, condition)->label = body;
        Add(LK_RETURN, 0, Load(count));
        Add(LK_END);
        Analyze();
        LoopRecord *loop = IRO_LoopList;
        IRO_AnalyzeLoop(loop);
        ASSERT_NE(loop->induction, nullptr);
        ASSERT_EQ(loop->induction->var->object, u);
        EXPECT_FALSE(loop->hasIterCount);
        EXPECT_EQ(IRO_ComputeInductionFinalValue(loop, loop->induction, false), c.found);
        if (!c.found)
            continue;
        InductionVar *iv = loop->induction;
        if (c.code) {
            ASSERT_NE(iv->finalValueCode.last, nullptr);
            EXPECT_EQ(IRO_GetDirectLoadVar(iv->finalValueCode.last), n);
        } else {
            EXPECT_EQ(iv->finalValueCode.last, nullptr);
            uint64_t v = uint64_t(CInt64_GetLongLong(iv->finalValue));
            IRO_NormalizeConstForType(&v, c.type);
            EXPECT_EQ(int64_t(v), c.final);
        }
    }
}

// Loops whose test is the induction's own increment or decrement, from a
// start read from n at run time:
//   top:    i = n; goto T; B: c++; T: if (i op) goto B;
//   bottom: i = n; B: c++; if (i op) goto B;
// Where the count's condition holds, its code gives the passes and the
// value i ends on; a signed i that would pass its type's end is undefined
// and must be left out by the condition.
TEST_F(IroLoopTest, CountsOfIncrementTestsFromAVariableStart)
{
    struct Case {
        const char *what;
        Type *type;
        uint8_t op;
        bool bottom;
    } cases[] = {
        {"while (i--)", &stsignedint, EPOSTDEC, false},
        {"while (--i)", &stsignedint, EPREDEC, false},
        {"while (i++)", &stsignedint, EPOSTINC, false},
        {"while (++i)", &stsignedint, EPREINC, false},
        {"unsigned while (u--)", &stunsignedint, EPOSTDEC, false},
        {"unsigned while (--u)", &stunsignedint, EPREDEC, false},
        {"unsigned while (u++)", &stunsignedint, EPOSTINC, false},
        {"do ... while (i--)", &stsignedint, EPOSTDEC, true},
        {"unsigned do ... while (--u)", &stunsignedint, EPREDEC, true},
    };
    const uint8_t arith = copts.opt_arithtransformation;
    copts.opt_arithtransformation = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *i = Local(), *n = Local(), *count = Local();
        i->type = n->type = c.type;
        LinearNode *start = Load(n);
        start->type = c.type;
        LinearNode *target = Target(i);
        target->type = c.type;
        Add(LK_DIADIC, EASS, target, start)->type = c.type;
        CodeLabel *body = Zeroed(labels), *test = Zeroed(labels);
        if (!c.bottom)
            Add(LK_GOTO)->label = test;
        Add(LK_LABEL)->label = body;
        tail->flags |= LN_BLOCK_START;
        Update(EPOSTINC, count);
        if (!c.bottom) {
            Add(LK_LABEL)->label = test;
            tail->flags |= LN_BLOCK_START;
        }
        Add(LK_IF, 0, nullptr, Update(c.op, i))->label = body;
        Add(LK_RETURN, 0, Load(count));
        Add(LK_END);
        Analyze();
        LoopRecord *loop = IRO_LoopList;
        IRO_AnalyzeLoop(loop);
        ASSERT_EQ(loop->induction ? loop->induction->var->object : nullptr, i);
        EXPECT_FALSE(loop->hasIterCount);  // no constant without a condition
        ASSERT_TRUE(IRO_ComputeIterationCount(loop, true));
        ASSERT_NE(loop->iterCountCode.last, nullptr);
        EXPECT_TRUE(IRO_IsUnsigned(loop->iterCountCode.last->type));
        ASSERT_TRUE(IRO_ComputeInductionFinalValue(loop, loop->induction, true));
        LinearNode *final = loop->induction->finalValueCode.last;
        ASSERT_NE(final, nullptr);

        const bool u = IRO_IsUnsigned(c.type);
        const bool down = c.op == EPOSTDEC || c.op == EPREDEC, pre = c.op == EPREDEC || c.op == EPREINC;
        const int64_t lo = u ? 0 : INT32_MIN, hi = u ? int64_t(UINT32_MAX) : INT32_MAX;
        const int64_t samples[] = {lo, lo + 1, lo + 2, -1000, -2, -1, 0, 1, 2, 3, 17, 1000, hi - 1, hi};
        int held = 0;
        for (int64_t nv : samples) {
            if (u && nv < 0)
                continue;
            auto env = [&](Object *o) { return o == n ? nv : 0; };
            if (loop->iterCountCond.last && !Evaluate(loop->iterCountCond.last, env))
                continue;
            SCOPED_TRACE(testing::Message() << "n = " << nv);
            // The loop run step by step; a count past the run's limit is
            // taken from the distance, which the wrap of an unsigned i
            // makes exact.
            int64_t x = nv, passes = 0;
            bool undefined = false, endless = false;
            auto step = [&]() {
                int64_t next = down ? x - 1 : x + 1;
                if (u)
                    next = int64_t(uint32_t(uint64_t(next)));
                else
                    undefined |= next != int32_t(next);
                int64_t seen = pre ? next : x;
                x = next;
                return seen != 0;
            };
            if (c.bottom)
                ++passes;
            while (!undefined && step())
                if (++passes > 5000) {
                    endless = true;
                    break;
                }
            if (undefined) {
                ADD_FAILURE() << "counted a loop that leaves the type";
                continue;
            }
            ++held;
            int64_t counted = Evaluate(loop->iterCountCode.last, env);
            if (endless) {
                // The passes are the distance to the value the test stops
                // on; a signed i gets there only moving toward 0.
                const int64_t first = pre ? (down ? nv - 1 : nv + 1) : nv;
                if (!u && (down ? first < 0 : first > 0)) {
                    ADD_FAILURE() << "counted a loop that leaves the type";
                    continue;
                }
                uint32_t distance = uint32_t(down ? uint64_t(nv) - (pre ? 1 : 0) : 0 - uint64_t(nv) - (pre ? 1 : 0));
                EXPECT_EQ(counted, int64_t(distance) + (c.bottom ? 1 : 0));
                continue;
            }
            EXPECT_EQ(counted, passes);
            EXPECT_EQ(Evaluate(final, env), x);
        }
        EXPECT_GT(held, 0);
    }
    copts.opt_arithtransformation = arith;
}

// Loops over a pointer p into one object, top-tested:
//   p = base + from; goto T; B: c++; p op= step; T: if (p op base' + to) goto B;
// with base the address of an array or a pointer q read at run time. A
// start and bound of the same base are counted by their distance; others
// only as code on the addresses, under its conditions.
TEST_F(IroLoopTest, CountsOfPointerInductionsThroughOneObject)
{
    PointerType intPointer;
    std::memset(static_cast<void *>(&intPointer), 0, sizeof intPointer);
    intPointer.kind = TK_POINTER;
    intPointer.size = 4;
    intPointer.target = &stsignedint;
    enum Base { kArray, kQ, kR };
    struct Case {
        const char *what;
        Base startBase;
        int32_t from;
        uint8_t update;
        int32_t step;  // bytes, for += and -=
        uint8_t op;
        Base boundBase;
        int32_t to;
        bool counted;
        int64_t count;
        bool code;  // counted as code under a condition
    } cases[] = {
        {"p = a; p < a + 10; p++", kArray, 0, EPOSTINC, 0, ELESS, kArray, 40, true, 10, false},
        {"p = a; p != a + 10; p += 2", kArray, 0, EADDASS, 8, ENOTEQU, kArray, 40, true, 5, false},
        {"p = a + 1; p <= a + 10; p += 2", kArray, 4, EADDASS, 8, ELESSEQU, kArray, 40, true, 5, false},
        {"p = a + 10; p > a; p--", kArray, 40, EPOSTDEC, 0, EGREATER, kArray, 0, true, 10, false},
        {"p = a + 3; p < a; p++ runs no pass", kArray, 12, EPOSTINC, 0, ELESS, kArray, 0, true, 0, false},
        {"p = q; p < q + 10; p++", kQ, 0, EPOSTINC, 0, ELESS, kQ, 40, true, 10, false},
        // != by steps that miss the bound never stops on it.
        {"p = a; p != a + 10; p += 3", kArray, 0, EADDASS, 12, ENOTEQU, kArray, 40, false, 0, false},
        {"p = q; p < r; p++", kQ, 0, EPOSTINC, 0, ELESS, kR, 0, false, 0, true},
        {"p = a; p < q + 10; p++", kArray, 0, EPOSTINC, 0, ELESS, kQ, 40, false, 0, true},
        {"p = q; p <= r; p += 3", kQ, 0, EADDASS, 12, ELESSEQU, kR, 0, false, 0, true},
        {"p = r + 2; p > q; p--", kR, 8, EPOSTDEC, 0, EGREATER, kQ, 0, false, 0, true},
        {"p = r; p >= q + 1; p -= 2", kR, 0, ESUBASS, 8, EGREATEREQU, kQ, 4, false, 0, true},
        {"p = q; p != r; p += 2", kQ, 0, EADDASS, 8, ENOTEQU, kR, 0, false, 0, true},
        {"p = r; p != q; p--", kR, 0, EPOSTDEC, 0, ENOTEQU, kQ, 0, false, 0, true},
        // Moving away from the bound: no count.
        {"p = q; p > r; p++", kQ, 0, EPOSTINC, 0, EGREATER, kR, 0, false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *p = Local(), *q = Local(), *r = Local(), *count = Local(), *array = Local();
        p->type = q->type = r->type = &intPointer;
        auto address = [&](Base b, int32_t offset) {
            LinearNode *base;
            if (b == kArray) {
                base = Add(LK_OPERAND, EOBJREF);
                base->enode = RefNode(enodes, array);
            } else {
                base = Load(b == kQ ? q : r);
            }
            base->type = &intPointer;
            if (offset == 0)
                return base;
            LinearNode *sum = Add(LK_DIADIC, EADD, base, Int(offset));
            sum->type = &intPointer;
            return sum;
        };
        LinearNode *target = Target(p);
        target->type = &intPointer;
        Add(LK_DIADIC, EASS, target, address(c.startBase, c.from))->type = &intPointer;
        CodeLabel *body = Zeroed(labels), *test = Zeroed(labels);
        Add(LK_GOTO)->label = test;
        Add(LK_LABEL)->label = body;
        tail->flags |= LN_BLOCK_START;
        Update(EPOSTINC, count);
        Update(c.update, p, c.step ? Int(c.step) : nullptr);
        Add(LK_LABEL)->label = test;
        tail->flags |= LN_BLOCK_START;
        LinearNode *operand = Load(p);
        operand->type = &intPointer;
        Add(LK_IF, 0, nullptr, Add(LK_DIADIC, c.op, operand, address(c.boundBase, c.to)))->label = body;
        Add(LK_RETURN, 0, Load(count));
        Add(LK_END);
        Analyze();
        LoopRecord *loop = IRO_LoopList;
        IRO_AnalyzeLoop(loop);
        ASSERT_EQ(loop->induction ? loop->induction->var->object : nullptr, p);
        EXPECT_EQ(loop->hasIterCount != 0, c.counted);
        if (c.counted) {
            EXPECT_EQ(CInt64_GetLongLong(loop->iterCount), c.count);
        }
        IRO_ComputeIterationCount(loop, true);
        EXPECT_EQ(loop->iterCountCode.last != nullptr, c.code);
        if (!c.code)
            continue;
        ASSERT_TRUE(loop->hasIterCount);
        ASSERT_NE(loop->iterCountCond.last, nullptr);
        ASSERT_TRUE(IRO_ComputeInductionFinalValue(loop, loop->induction, true));
        ASSERT_NE(loop->induction->finalValueCode.last, nullptr);
        EXPECT_TRUE(IRO_IsPointerType(loop->induction->finalValueCode.last->type));
        // Against the loop run step by step over addresses of q, r and the
        // array, at the ends of the address space among them: where the
        // condition holds, the code gives the passes and the final address.
        const int64_t s = (c.update == EPOSTDEC || c.update == ESUBASS ? -1 : 1) * (c.step ? c.step : 4);
        const int64_t samples[] = {0,      4,      8,      100,        0x1000,     0x1004,
                                   0x1008, 0x1010, 0x102C, 0xFFFFFFF0, 0xFFFFFFF8, 0xFFFFFFFC};
        const int64_t arrayAt = 0x1000;
        int held = 0;
        for (int64_t qv : samples)
            for (int64_t rv : samples) {
                auto env = [&](Object *o) { return o == q ? qv : o == r ? rv : o == array ? arrayAt : 0; };
                auto at = [&](Base b, int32_t offset) { return (b == kArray ? arrayAt : b == kQ ? qv : rv) + offset; };
                // An address formed past the top of the address space has
                // no meaning in the program.
                if (at(c.startBase, c.from) > 0xFFFFFFFF || at(c.boundBase, c.to) > 0xFFFFFFFF)
                    continue;
                if (!Evaluate(loop->iterCountCond.last, env))
                    continue;
                ++held;
                const int64_t b = at(c.boundBase, c.to);
                auto holds = [&](int64_t x) { return LoopTestHolds(c.op, x, b); };
                int64_t x = at(c.startBase, c.from), passes = 0;
                bool wrapped = false, past = false;
                while (holds(x) && passes < 100000 && !wrapped && !past) {
                    ++passes;
                    x += s;
                    wrapped = x < 0 || x > 0xFFFFFFFF;
                    past = c.op == ENOTEQU && (s > 0 ? x > b : x < b);
                }
                SCOPED_TRACE(testing::Message() << "q = " << qv << ", r = " << rv);
                EXPECT_FALSE(wrapped) << "counted a loop whose address wraps";
                EXPECT_FALSE(past) << "counted a loop that steps past its bound";
                if (wrapped || past || passes == 100000)
                    continue;  // or a long loop
                EXPECT_EQ(Evaluate(loop->iterCountCode.last, env), passes);
                EXPECT_EQ(Evaluate(loop->induction->finalValueCode.last, env) & 0xFFFFFFFF, x);
            }
        EXPECT_GT(held, 0);
    }
}

// The count arithmetic over addresses: an address moved by a number stays
// an address, formed as the sum of the pointer and an integer; two
// addresses differ by a ptrdiff_t number; anything else takes an address
// as an unsigned long. Constants fold in those types.
TEST_F(IroLoopTest, CountArithmeticOverAddresses)
{
    PointerType intPointer;
    std::memset(static_cast<void *>(&intPointer), 0, sizeof intPointer);
    intPointer.kind = TK_POINTER;
    intPointer.size = 4;
    intPointer.target = &stsignedint;
    Object *p = Local(), *q = Local(), *n = Local();
    p->type = q->type = &intPointer;
    auto load = [&](Object *o) {
        LinearNode *x = Load(o);
        x->type = o->type;
        return x;
    };
    auto pointerConst = [&](int32_t v) {
        LinearNode *x = Int(v);
        x->type = &intPointer;
        return x;
    };
    struct Case {
        const char *what;
        LinearNode *a;
        uint8_t op;
        LinearNode *b;
        Type *result;
        bool pointerKept;  // the pointer operand is used as it is
        int64_t folded;    // for two constants
    } cases[] = {
        {"p + n", load(p), EADD, load(n), &intPointer, true, 0},
        {"n + p", load(n), EADD, load(p), &intPointer, true, 0},
        {"p - 8", load(p), ESUB, Int(8), &intPointer, true, 0},
        {"p - q", load(p), ESUB, load(q), &stsignedlong, false, 0},
        {"p * 2", load(p), EMUL, Int(2), &stunsignedlong, false, 0},
        {"n - p", load(n), ESUB, load(p), &stunsignedlong, false, 0},
        {"0x1000 + -4", pointerConst(0x1000), EADD, Int(-4), &intPointer, true, 0xFFC},
        {"0x1000 - 0x1010", pointerConst(0x1000), ESUB, pointerConst(0x1010), &stsignedlong, false, -16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LinearList list{};
        LinearNode *r = IRO_MakeCountArith(list, c.a, c.op, c.b);
        ASSERT_NE(r, nullptr);
        // Any 32-bit integer type of the signedness wanted.
        if (c.result == &intPointer) {
            EXPECT_EQ(r->type, c.result);
        } else {
            EXPECT_TRUE(IRO_IsIntegralType(r->type));
            EXPECT_EQ(IRO_TypeBits(r->type), 32u);
            EXPECT_EQ(IRO_IsUnsigned(r->type), IRO_IsUnsigned(c.result));
        }
        if (IRO_IsIntConstOperand(c.a) && IRO_IsIntConstOperand(c.b)) {
            ASSERT_TRUE(IRO_IsIntConstOperand(r));
            uint64_t v = IRO_IntConstValue(r);
            IRO_NormalizeConstForType(&v, r->type);
            EXPECT_EQ(IRO_IsUnsigned(r->type) ? int64_t(v) : int64_t(int32_t(v)), c.folded);
            continue;
        }
        ASSERT_EQ(list.last, r);
        // The other operands are converted to the computation's types.
        const int pointers = (r->a->type == &intPointer) + (r->b->type == &intPointer);
        EXPECT_EQ(pointers, c.pointerKept ? 1 : 0);
    }
}

}  // namespace
