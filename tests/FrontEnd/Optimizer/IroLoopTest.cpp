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

}  // namespace
