// The way back from the linear form hands the operand leaves of the
// function's own list to the new statements; a leaf the list reaches at two
// places must still come out as two records, and a side list rebuilt on its
// own (whose leaves the function's list keeps using) copies every leaf.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroDelinearize.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

class IroDelinearizeTest : public PoolTest {
protected:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    LinearNode *head = nullptr, *tail = nullptr;
    ENode *five = nullptr;
    Object *x = nullptr, *y = nullptr;

    void SetUp() override {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        IRO_ClearVarRecords();
        IRO_ResetLinear();
        x = Local();
        y = Local();
        five = IntNode(enodes, 5, &stsignedint);
        // x = 5; y = 5; with both constants the one record, as a
        // duplicated operand leaves them.
        Assign(x, five);
        Assign(y, five);
        Add(LK_END);
    }
    void TearDown() override {
        IRO_ClearVarRecords();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }
    Object *Local() {
        Object *o = Zeroed(objects);
        o->datatype = DATA_KIND_LOCAL;
        o->type = &stsignedint;
        return o;
    }
    LinearNode *Add(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr) {
        return AppendLinear(head, tail, kind, op, &stsignedint, a, b);
    }
    void Assign(Object *o, ENode *value) {
        LinearNode *r = Add(LK_OPERAND, EOBJREF);
        r->enode = RefNode(enodes, o);
        r->flags |= LN_IND;
        LinearNode *target = Add(LK_MONADIC, EINDIRECT, r);
        target->flags |= LN_ASSIGNED;
        LinearNode *v = Add(LK_OPERAND, EINTCONST);
        v->enode = value;
        Add(LK_DIADIC, EASS, target, v);
    }
    // The constants on the right of the rebuilt assignments.
    static std::vector<ENode *> Values(Statement *list) {
        std::vector<ENode *> values;
        for (Statement *s = list; s; s = s->next)
            if (s->type == ST_EXPRESSION && s->expr && s->expr->type == EASS)
                values.push_back(s->expr->right);
        return values;
    }
};

TEST_F(IroDelinearizeTest, TheFunctionsRebuildTakesEachLeafOnceAndCopiesItsOtherPlaces)
{
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
    std::vector<ENode *> values = Values(IRO_Delinearize(IRO_FirstNode, nullptr));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], five);
    EXPECT_NE(values[1], five);
    for (ENode *v : values) {
        EXPECT_EQ(v->type, EINTCONST);
        EXPECT_EQ(v->intval.lo, 5u);
    }
    // A second rebuild of the same function starts from an empty set: its
    // first place takes the record again.
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
    EXPECT_EQ(Values(IRO_Delinearize(IRO_FirstNode, nullptr)).front(), five);
}

TEST_F(IroDelinearizeTest, ASideListRebuiltAloneCopiesEveryLeaf)
{
    IRO_FirstLinear = head;
    IRO_LastLinear = tail;
    std::vector<ENode *> values = Values(IRO_Delinearize(nullptr, head));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NE(values[0], five);
    EXPECT_NE(values[1], five);
    EXPECT_NE(values[0], values[1]);
}

}  // namespace
