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

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

class IroLoopTest : public PoolTest {
public:  // the case tables build their loop bodies through a reference
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<CodeLabel> labels;
    LinearNode *head = nullptr, *tail = nullptr;

    void SetUp() override {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_ResetLinear();
    }
    void TearDown() override {
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_FreeLoops();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }

    Object *Local(uint32_t qual = 0) {
        Object *o = Zeroed(objects);
        o->datatype = DATA_KIND_LOCAL;
        o->type = &stsignedint;
        o->qual = qual;
        return o;
    }
    LinearNode *Add(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr) {
        LinearNode *n = IRO_AllocLinearNode(kind);
        n->op = op;
        n->type = &stsignedint;
        n->a = a;
        n->b = b;
        n->index = IRO_NumLinear++;
        (tail ? tail->next : head) = n;
        tail = n;
        return n;
    }
    LinearNode *Ref(Object *o) {
        LinearNode *n = Add(LK_OPERAND, EOBJREF);
        n->enode = RefNode(enodes, o);
        n->flags |= LN_IND;
        return n;
    }
    LinearNode *Int(int32_t v) {
        LinearNode *n = Add(LK_OPERAND, EINTCONST);
        n->enode = IntNode(enodes, v, &stsignedint);
        return n;
    }
    LinearNode *Load(Object *o) { return Add(LK_MONADIC, EINDIRECT, Ref(o)); }
    void Assign(Object *o, LinearNode *value) {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        Add(LK_DIADIC, EASS, target, value);
    }
    CodeLabel *Label() {
        CodeLabel *l = Zeroed(labels);
        LinearNode *n = Add(LK_LABEL);
        n->label = l;
        n->flags |= LN_BLOCK_START;
        return l;
    }
    LinearNode *Target(Object *o) {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        return target;
    }
    // target op= value, or target++ and its kin with a null value.
    LinearNode *Update(uint8_t op, Object *o, LinearNode *value = nullptr) {
        LinearNode *target = Target(o);
        LinearNode *n = Add(value ? LK_DIADIC : LK_MONADIC, op, target, value);
        n->type = o->type;
        return n;
    }
    // Flow graph, variables and loops of the list built so far.
    void Analyze() {
        IRO_FirstLinear = head;
        IRO_LastLinear = tail;
        IRO_SetReffedFlags(head);
        IRO_FindVariables();
        ASSERT_TRUE(IRO_BuildflowGraph(head));
        IRO_ComputeDominators();
        IRO_FindLoops();
        ASSERT_NE(IRO_LoopList, nullptr);
    }
    void IfLess(Object *o, int32_t bound, CodeLabel *target) {
        LinearNode *test = Add(LK_DIADIC, ELESS, Load(o), Int(bound));
        LinearNode *branch = Add(LK_IF, 0, nullptr, test);
        branch->label = target;
    }
};

TEST_F(IroLoopTest, InvariantMarksBelongToTheLoopLastMarked) {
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
    Assign(i, Add(LK_DIADIC, EADD, Load(i), Int(1)));
    IfLess(i, 10, inner);
    Assign(j, Add(LK_DIADIC, EADD, Load(j), Int(1)));
    IfLess(j, 10, outer);
    Add(LK_RETURN, 0, Load(s));
    Add(LK_END);

    IRO_FirstLinear = head;
    IRO_LastLinear = tail;
    IRO_SetReffedFlags(head);
    IRO_FindVariables();
    ASSERT_TRUE(IRO_BuildflowGraph(head));
    IRO_ComputeDominators();
    IRO_FindLoops();
    ASSERT_NE(IRO_LoopList, nullptr);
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
    EXPECT_TRUE(product->a->flags & LN_LOOP_INVARIANT);   // x
    EXPECT_FALSE(product->flags & LN_COULD_ERROR);
}

// One loop: i = 0; L: body; if (i < 10) goto L; the body's updates decide
// which variables are inductions and by what step.
TEST_F(IroLoopTest, InductionsAreTheVariablesSteppedOncePerPass) {
    PointerType intPointer;
    std::memset(static_cast<void *>(&intPointer), 0, sizeof intPointer);
    intPointer.kind = TK_POINTER;
    intPointer.size = 4;
    intPointer.target = &stsignedint;
    struct Case {
        const char *what;
        std::function<void(IroLoopTest &, Object *i, Object *p, Object *y)> body;
        bool induction;       // i is an induction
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
        {"i += -4 subtracts 4",
         [](IroLoopTest &t, Object *i, Object *, Object *) { t.Update(EADDASS, i, t.Int(-4)); }, true, 4, true,
         LP_STEP_IS_NEG, 0},
        {"i = 2 + i adds 2",
         [](IroLoopTest &t, Object *i, Object *, Object *) {
             t.Assign(i, t.Add(LK_DIADIC, EADD, t.Int(2), t.Load(i)));
         },
         true, 2, false, LP_STEP_IS_POS, 0},
        {"i-- steps down by one", [](IroLoopTest &t, Object *i, Object *, Object *) { t.Update(EPOSTDEC, i); },
         true, 1, true, LP_STEP_IS_NEG_ONE | LP_STEP_IS_NEG, 0},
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
         [](IroLoopTest &t, Object *i, Object *, Object *) { t.Update(EADDASS, i, t.Int(0)); }, false, 0, false, 0,
         0},
        {"i += y with y changed in the loop is no induction",
         [](IroLoopTest &t, Object *i, Object *, Object *y) {
             t.Update(EADDASS, i, t.Load(y));
             t.Update(EPOSTINC, y);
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

// A loop of one induction i and its exit test, in the three shapes the
// linearizer makes:
//   top:    i = start; goto T; B: n++; update; T: if (i op bound) goto B;
//   bottom: i = start; B: n++; update; if (i op bound) goto B;
//   while:  i = start; goto T; B: n++; T: if (i--) goto B;
//   header: i = start; goto T; B: n++; T: update; if (i op bound) goto B;
// The test reads i through a conversion when i is narrower than int.
enum Shape { kTop, kBottom, kWhile, kUpdateAtTest };

TEST_F(IroLoopTest, CountsAndFinalValuesOfConstantLoops) {
    struct Case {
        const char *what;
        Shape shape;
        Type *type;
        int32_t start;
        uint8_t update;   // EPOSTINC, EPOSTDEC, EADDASS or ESUBASS
        int32_t step;
        uint8_t op;
        int32_t bound;
        bool boundLeft;   // the test is written bound op' i
        bool counted;
        int64_t count;
        int64_t final;
        uint8_t testOp;   // the test's operator after the analysis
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
        {"unsigned char 250 < 254 by 3 wraps past the bound", kTop, &stunsignedchar, 250, EADDASS, 3, ELESS, 254,
         false, false, 0, 0, ELESS},
        {"unsigned char <= 255 never ends", kTop, &stunsignedchar, 250, EPOSTINC, 1, ELESSEQU, 255, false, false, 0,
         0, ELESSEQU},
        {"signed char 120 < 127 by 4 wraps", kTop, &stsignedchar, 120, EADDASS, 4, ELESS, 127, false, false, 0, 0,
         ELESS},
        {"i = 10; i < 5", kTop, &stsignedint, 10, EPOSTINC, 1, ELESS, 5, false, true, 0, 10, ELESS},
        {"i = 10; i > 0; i--", kTop, &stsignedint, 10, EPOSTDEC, 1, EGREATER, 0, false, true, 10, 0, EGREATER},
        {"i > 0 stepping up never ends", kTop, &stsignedint, 10, EPOSTINC, 1, EGREATER, 0, false, false, 0, 0,
         EGREATER},
        {"10 > i turns round", kTop, &stsignedint, 0, EPOSTINC, 1, EGREATER, 10, true, true, 10, 10, ELESS},
        {"i != 10 upward becomes i < 10", kTop, &stsignedint, 0, EPOSTINC, 1, ENOTEQU, 10, false, true, 10, 10,
         ELESS},
        {"i != 10 by 4 from 2 becomes i < 10", kTop, &stsignedint, 2, EADDASS, 4, ENOTEQU, 10, false, true, 2, 10,
         ELESS},
        {"i != 10 by 4 from 3 misses the bound", kTop, &stsignedint, 3, EADDASS, 4, ENOTEQU, 10, false, false, 0, 0,
         ENOTEQU},
        {"while (i--) from 5", kWhile, &stsignedint, 5, EPOSTDEC, 1, 0, 0, false, true, 5, -1, EPOSTDEC},
        // Every test sees the stepped value: 1 .. 9 pass, 10 fails.
        {"i++ before the test at the top", kUpdateAtTest, &stsignedint, 0, EPOSTINC, 1, ELESS, 10, false, true, 9,
         10, ELESS},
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
TEST_F(IroLoopTest, FlagsTailsAndExitsOfALoop) {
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
            EXPECT_TRUE(IRO_FirstNode->nextNode->mustReach1);   // the body's first block
            EXPECT_FALSE(loop->induction->updateNode->mustReach1);
        }
    }
}

}  // namespace
