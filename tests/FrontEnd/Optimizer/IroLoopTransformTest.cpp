// The places the loop passes make for code moved out of loops, on a
// hand-built function of three top-tested loops in a row:
//
//   if (s < 0) goto X2; if (s > 9) goto T1;
//   i = 0; goto T0; B0: s = s + i; i = i + 1; T0: if (i < n) goto B0;
//   i = 0; goto T1; B1: ...                   T1: if (i < n) goto B1;
//   X2: i = 0; goto T2; B2: ...               T2: if (i < n) goto B2;
//   return s;
//
// Within a round the services mend only the edges of the nodes they touch;
// the graph they leave must be the one a rebuild of every edge gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

class IroLoopTransformTest : public PoolTest {
protected:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<CodeLabel> labels;
    LinearNode *head = nullptr, *tail = nullptr;

    void SetUp() override {
        PoolTest::SetUp();
        NameTable_Init();   // new labels take unique names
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
    Object *Local() {
        Object *o = Zeroed(objects);
        o->datatype = DATA_KIND_LOCAL;
        o->type = &stsignedint;
        return o;
    }
    LinearNode *Add(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr) {
        return AppendLinear(head, tail, kind, op, &stsignedint, a, b);
    }
    LinearNode *Load(Object *o) {
        LinearNode *r = Add(LK_OPERAND, EOBJREF);
        r->enode = RefNode(enodes, o);
        r->flags |= LN_IND;
        return Add(LK_MONADIC, EINDIRECT, r);
    }
    LinearNode *Int(int32_t v) {
        LinearNode *n = Add(LK_OPERAND, EINTCONST);
        n->enode = IntNode(enodes, v, &stsignedint);
        return n;
    }
    void Assign(Object *o, LinearNode *value) {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        Add(LK_DIADIC, EASS, target, value);
    }
    void Place(CodeLabel *l) {
        Add(LK_LABEL)->label = l;
        tail->flags |= LN_BLOCK_START;
    }
    void Branch(uint8_t op, LinearNode *a, LinearNode *b, CodeLabel *to) {
        Add(LK_IF, 0, nullptr, Add(LK_DIADIC, op, a, b))->label = to;
    }
};

using Edges = std::map<FNode *, std::pair<std::vector<FNode *>, std::vector<FNode *>>>;

Edges edgesOfGraph() {
    Edges edges;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        auto &[succ, pred] = edges[f];
        for (uint16_t k = 0; k < f->numSucc; ++k)
            succ.push_back(IRO_NodeTable[f->succ[k]]);
        for (uint16_t k = 0; k < f->numPred; ++k)
            pred.push_back(IRO_NodeTable[f->pred[k]]);
        std::sort(succ.begin(), succ.end());
        std::sort(pred.begin(), pred.end());
    }
    return edges;
}

TEST_F(IroLoopTransformTest, NodesAddedInARoundLeaveTheEdgesARebuildGives) {
    Object *i = Local(), *n = Local(), *s = Local();
    // The last loop's entry has a second way in; the middle loop's header
    // a second predecessor outside it, far from it in layout.
    CodeLabel *skipToLast = Zeroed(labels), *middleTest = Zeroed(labels);
    Branch(ELESS, Load(s), Int(0), skipToLast);
    Branch(EGREATER, Load(s), Int(9), middleTest);
    for (int k = 0; k < 3; ++k) {
        if (k == 2)
            Place(skipToLast);
        CodeLabel *body = Zeroed(labels), *test = k == 1 ? middleTest : Zeroed(labels);
        Assign(i, Int(0));
        Add(LK_GOTO)->label = test;
        Place(body);
        Assign(s, Add(LK_DIADIC, EADD, Load(s), Load(i)));
        Assign(i, Add(LK_DIADIC, EADD, Load(i), Int(1)));
        Place(test);
        Branch(ELESS, Load(i), Load(n), body);
    }
    Add(LK_RETURN, 0, Load(s));
    Add(LK_END);
    IRO_FirstLinear = head;
    IRO_LastLinear = tail;
    IRO_SetReffedFlags(head);
    IRO_FindVariables();
    ASSERT_TRUE(IRO_BuildflowGraph(head));
    uint16_t before = IRO_NumNodes;

    int guarded = 0;
    bool changed = IRO_VisitLoopsOfRound([&](LoopRecord *loop) {
        IRO_AnalyzeLoop(loop);
        LinearNode *point = nullptr;
        bool created = false;
        if (!IRO_GetOrCreatePreheader(loop, loop->header, loop->fallInNode, &point, &created) || !point)
            return false;
        FNode *exit;
        LinearNode *exitPoint;
        IRO_GetLoopExitNode(loop, &exit, &exitPoint);
        if (!exit || !exitPoint)
            return false;
        if (!IRO_CopyLoopTestToLoopPreheaderAndBranchToSuccNode(loop, &point, exit, nullptr))
            return false;
        ++guarded;
        return true;
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(guarded, 3);
    EXPECT_GT(IRO_NumNodes, before + 6);

    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        EXPECT_EQ(IRO_NodeTable[f->index], f);
        if (f->first && f->first->kind == LK_LABEL) {
            EXPECT_EQ(IRO_LabelNode(f->first->label), f) << "node " << f->index;
        }
    }
    Edges mended = edgesOfGraph();
    IRO_BuildFlowNodeTable();
    IRO_ComputeFlowEdges();
    Edges rebuilt = edgesOfGraph();
    for (auto &[f, e] : rebuilt) {
        EXPECT_EQ(mended[f].first, e.first) << "successors of node " << f->index;
        EXPECT_EQ(mended[f].second, e.second) << "predecessors of node " << f->index;
    }

    // Each guard leaves for its loop's exit node, which only the loop and
    // the guard reach; the loops are found again with their new preheaders.
    IRO_ComputeDominators();
    IRO_FindLoops();
    int loops = 0;
    for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next, ++loops) {
        IRO_AnalyzeLoop(loop);
        ASSERT_NE(loop->preheader, nullptr);
        EXPECT_EQ(loop->preheader->numSucc, 1);
    }
    EXPECT_EQ(loops, 3);
}

}  // namespace
