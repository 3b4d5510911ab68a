// The fixture of the reaching-definition tests: a linear list built by hand
// of integer locals, stores, tests and labels, and the optimizer state those
// analyses read, made fresh for each test and freed after it.
#pragma once

#include <gtest/gtest.h>

#include <deque>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

// Tests spell out a function as a chain of helper calls, each appending nodes at the tail, so the
// order of the calls is the order of the list. Operands must exist before the operator that takes
// them, which is why the helpers hand nodes back to be passed on. A label is made apart from its
// place, so a branch can name it before it is placed. A derived test passes the finished head and
// tail to the optimizer.
class DefinitionListTest : public PoolTest {
protected:
    // Nodes keep raw pointers into these deques. Growing a deque at its end leaves the existing
    // elements where they are, which a vector would not.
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
        // The optimizer's records go first, while the pools still stand; the base's teardown then
        // frees the pools.
        IRO_FreeUseDefRecords();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }

    Object *Var(uint8_t datatype = DATA_KIND_LOCAL)
    {
        Object *o = Zeroed(objects);
        o->datatype = datatype;
        o->type = &stsignedint;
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
    LinearNode *Assign(Object *o, LinearNode *value)
    {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        // Both the indirection and the reference below it carry the mark. Assign(x, Int(5)) lists
        // the constant, the reference, the indirection and the assignment, in that order.
        target->a->flags |= LN_ASSIGNED;
        return Add(LK_DIADIC, EASS, target, value);
    }
    CodeLabel *NewLabel() { return Zeroed(labels); }
    void Place(CodeLabel *l)
    {
        LinearNode *n = Add(LK_LABEL);
        n->label = l;
        n->flags |= LN_BLOCK_START;
    }
    void IfLess(Object *o, int32_t bound, CodeLabel *target)
    {
        LinearNode *test = Add(LK_DIADIC, ELESS, Load(o), Int(bound));
        // The condition is the second operand and the first stays null.
        Add(LK_IF, 0, nullptr, test)->label = target;
    }
    void Return(LinearNode *value) { Add(LK_RETURN, 0, value); }
};
