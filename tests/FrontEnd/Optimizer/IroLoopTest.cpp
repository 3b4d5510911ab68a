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
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"

namespace {

class IroLoopTest : public PoolTest {
protected:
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
        objects.emplace_back();
        Object *o = &objects.back();
        std::memset(static_cast<void *>(o), 0, sizeof *o);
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
        enodes.emplace_back();
        ENode *e = &enodes.back();
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = EOBJREF;
        e->object = o;
        LinearNode *n = Add(LK_OPERAND, EOBJREF);
        n->enode = e;
        n->flags |= LN_IND;
        return n;
    }
    LinearNode *Int(int32_t v) {
        enodes.emplace_back();
        ENode *e = &enodes.back();
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = EINTCONST;
        e->rtype = &stsignedint;
        e->intval.lo = v;
        LinearNode *n = Add(LK_OPERAND, EINTCONST);
        n->enode = e;
        return n;
    }
    LinearNode *Load(Object *o) { return Add(LK_MONADIC, EINDIRECT, Ref(o)); }
    void Assign(Object *o, LinearNode *value) {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        Add(LK_DIADIC, EASS, target, value);
    }
    CodeLabel *Label() {
        labels.emplace_back();
        CodeLabel *l = &labels.back();
        std::memset(static_cast<void *>(l), 0, sizeof *l);
        LinearNode *n = Add(LK_LABEL);
        n->label = l;
        n->flags |= LN_BLOCK_START;
        return l;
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

}  // namespace
