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
#include <string>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Optimizer/IroCounterLoop.h"
#include "FrontEnd/Optimizer/IroDelinearize.h"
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
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

class IroLoopTransformTest : public PoolTest {
protected:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<CodeLabel> labels;
    LinearNode *head = nullptr, *tail = nullptr;

    void SetUp() override
    {
        PoolTest::SetUp();
        NameTable_Init();  // new labels take unique names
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
    Object *Local() { return LocalObject(objects, &stsignedint); }
    LinearNode *Add(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr)
    {
        return AppendLinear(head, tail, kind, op, &stsignedint, a, b);
    }
    LinearNode *Load(Object *o)
    {
        LinearNode *r = Add(LK_OPERAND, EOBJREF);
        r->enode = RefNode(enodes, o);
        r->flags |= LN_IND;
        return Add(LK_MONADIC, EINDIRECT, r);
    }
    LinearNode *Int(int32_t v)
    {
        LinearNode *n = Add(LK_OPERAND, EINTCONST);
        n->enode = IntNode(enodes, v, &stsignedint);
        return n;
    }
    void Assign(Object *o, LinearNode *value)
    {
        LinearNode *target = Load(o);
        target->flags |= LN_ASSIGNED;
        Add(LK_DIADIC, EASS, target, value);
    }
    void Place(CodeLabel *l)
    {
        Add(LK_LABEL)->label = l;
        tail->flags |= LN_BLOCK_START;
    }
    void Branch(uint8_t op, LinearNode *a, LinearNode *b, CodeLabel *to)
    {
        Add(LK_IF, 0, nullptr, Add(LK_DIADIC, op, a, b))->label = to;
    }
    // v = 0; goto T; B: body; v = v + 1; T: if (v < n) goto B. Returns T,
    // the loop's header.
    template <class Body> CodeLabel *CountingLoop(Object *v, Object *n, Body body)
    {
        CodeLabel *b = Zeroed(labels), *t = Zeroed(labels);
        Assign(v, Int(0));
        Add(LK_GOTO)->label = t;
        Place(b);
        body();
        Assign(v, Add(LK_DIADIC, EADD, Load(v), Int(1)));
        Place(t);
        Branch(ELESS, Load(v), Load(n), b);
        return t;
    }
};

using Edges = std::map<FNode *, std::pair<std::vector<FNode *>, std::vector<FNode *>>>;

Edges edgesOfGraph()
{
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

TEST_F(IroLoopTransformTest, NodesAddedInARoundLeaveTheEdgesARebuildGives)
{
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
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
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

// The linear nodes' indices in list order.
std::vector<uint32_t> listOrder()
{
    std::vector<uint32_t> order;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        order.push_back(n->index);
    return order;
}

// Code put into a block that holds no nodes yet goes where the block stands
// in layout, at the function's start, between two blocks and at its end.
TEST_F(IroLoopTransformTest, CodeForAnEmptyBlockGoesWhereTheBlockStands)
{
    enum Where { kFront, kMiddle, kEnd };
    for (Where where : {kFront, kMiddle, kEnd}) {
        SCOPED_TRACE(where);
        head = tail = nullptr;
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        Object *s = Local(), *t = Local();
        // s = 1; L: s = s + 1; return s;
        CodeLabel *l = Zeroed(labels);
        Assign(s, Int(1));
        Place(l);
        Assign(s, Add(LK_DIADIC, EADD, Load(s), Int(1)));
        Add(LK_RETURN, 0, Load(s));
        ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
        IRO_ComputeDominators();
        std::vector<uint32_t> before = listOrder();
        FNode *first = IRO_FirstNode, *last = IRO_LastNode;
        LinearNode *oldLast = IRO_LastLinear;

        FNode *empty = IRO_AllocFlowNode();
        FNode *after = where == kFront ? nullptr : where == kMiddle ? first : last;
        if (after) {
            empty->nextNode = after->nextNode;
            after->nextNode = empty;
            if (IRO_LastNode == after)
                IRO_LastNode = empty;
        } else {
            empty->nextNode = IRO_FirstNode;
            IRO_FirstNode = empty;
        }
        IRO_EnterFlowNode(empty);

        // t = 7
        LinearList code{};
        auto append = [&code](uint8_t kind, uint8_t op, uint32_t flags, LinearNode *a = nullptr,
                              LinearNode *b = nullptr) {
            LinearNode *n = IRO_AllocLinearNode(kind);
            n->op = op;
            n->type = &stsignedint;
            n->flags = flags;
            n->a = a;
            n->b = b;
            n->index = IRO_NumLinear++;
            IRO_ListAppend(code, n);
            return n;
        };
        LinearNode *target = append(LK_OPERAND, EOBJREF, LN_IND | LN_REFFED);
        target->enode = RefNode(enodes, t);
        LinearNode *load = append(LK_MONADIC, EINDIRECT, LN_ASSIGNED | LN_REFFED, target);
        LinearNode *seven = append(LK_OPERAND, EINTCONST, LN_REFFED);
        seven->enode = IntNode(enodes, 7, &stsignedint);
        LinearNode *assign = append(LK_DIADIC, EASS, 0, load, seven);
        std::vector<uint32_t> inserted = {target->index, load->index, seven->index, assign->index};

        IRO_InsertNodesAfter(empty, nullptr, code);
        EXPECT_EQ(empty->first, target);
        EXPECT_EQ(empty->last, assign);
        EXPECT_TRUE(target->flags & LN_BLOCK_START);
        std::vector<uint32_t> expected;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            if (f == empty) {
                expected.insert(expected.end(), inserted.begin(), inserted.end());
            } else {
                for (LinearNode *n = f->first; n; n = n->next) {
                    expected.push_back(n->index);
                    if (n == f->last)
                        break;
                }
            }
        EXPECT_EQ(listOrder(), expected);
        EXPECT_EQ(expected.size(), before.size() + inserted.size());
        EXPECT_EQ(IRO_LastLinear, where == kEnd ? assign : oldLast);
        // A graph built again starts a block with the code: it is not
        // run as the end of the block before it.
        ASSERT_TRUE(IRO_BuildflowGraph(IRO_FirstLinear));
        bool found = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            found |= f->first == target;
        EXPECT_TRUE(found);
    }
}

// A preheader made for an inner loop of a nest after the loops were found
// joins the loops holding it, without their sets stretching to its number
// (the function's highest), and the members come in layout order.
TEST_F(IroLoopTransformTest, ANodeJoinsTheEnclosingLoopsInLayoutOrder)
{
    Object *i = Local(), *j = Local(), *k = Local(), *n = Local(), *s = Local();
    // i = 0; goto T0; B0: j = 0; goto T1; B1: s = s + j; j = j + 1;
    // T1: if (j < n) goto B1; i = i + 1; T0: if (i < n) goto B0;
    // then a loop of its own, and a hundred branches after it.
    CodeLabel *t1 = nullptr;
    CodeLabel *t0 = CountingLoop(
        i, n, [&] { t1 = CountingLoop(j, n, [&] { Assign(s, Add(LK_DIADIC, EADD, Load(s), Load(j))); }); });
    CountingLoop(k, n, [] {});
    for (int c = 0; c < 100; ++c) {
        CodeLabel *skip = Zeroed(labels);
        Branch(ELESS, Load(s), Int(c), skip);
        Assign(s, Add(LK_DIADIC, EADD, Load(s), Int(c)));
        Place(skip);
    }
    Add(LK_RETURN, 0, Load(s));
    Add(LK_END);
    ASSERT_NO_FATAL_FAILURE(AnalyzeLoops(head, tail));
    LoopRecord *inner = nullptr, *outer = nullptr, *apart = nullptr;
    for (LoopRecord *l = IRO_LoopList; l; l = l->next)
        (l->header->first->label == t1 ? inner : l->header->first->label == t0 ? outer : apart) = l;
    ASSERT_TRUE(inner && outer && apart);
    const uint32_t words = outer->members->wordCount;

    FNode *pre = IRO_CreatePreheader(inner, inner->header, inner->fallInNode);
    ASSERT_NE(pre, nullptr);
    ASSERT_GT(pre->index, 100u);
    IRO_JoinEnclosingLoops(inner, pre);
    EXPECT_TRUE(IRO_IsLoopMember(outer, pre));
    EXPECT_FALSE(IRO_IsLoopMember(inner, pre));
    EXPECT_FALSE(IRO_IsLoopMember(apart, pre));
    EXPECT_EQ(outer->members->wordCount, words);
    ASSERT_NE(outer->joined, nullptr);
    EXPECT_EQ(outer->joined->wordCount, 1u);

    for (LoopRecord *l : {outer, inner, apart}) {
        std::vector<FNode *> walked, visited;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            if (IRO_IsLoopMember(l, f))
                walked.push_back(f);
        IRO_ForEachLoopMember(l, [&](FNode *f) { visited.push_back(f); });
        EXPECT_EQ(visited, walked);
    }
}

// Preheaders made loop by loop outside a round, as strength reduction makes
// them, mend only the edges they touch: meanwhile the dominance between the
// older nodes stays what it was, and at the end the edges and dominators
// are those a rebuild gives.
TEST_F(IroLoopTransformTest, PreheadersMadeLoopByLoopLeaveTheGraphARebuildGives)
{
    Object *i = Local(), *j = Local(), *n = Local(), *s = Local(), *c = Local();
    // Two loops in a row, each entered from both arms of a choice before it:
    // j = i; if (c) s = s + 1; else s = s - 2; B: s = s + j; j = j + 1;
    // if (j < n) goto B
    for (int k = 0; k < 2; ++k) {
        CodeLabel *other = Zeroed(labels), *body = Zeroed(labels);
        Assign(j, Load(i));
        Branch(ENOTEQU, Load(c), Int(0), other);
        Assign(s, Add(LK_DIADIC, ESUB, Load(s), Int(2)));
        Add(LK_GOTO)->label = body;
        Place(other);
        Assign(s, Add(LK_DIADIC, EADD, Load(s), Int(1)));
        Place(body);
        Assign(s, Add(LK_DIADIC, EADD, Load(s), Load(j)));
        Assign(j, Add(LK_DIADIC, EADD, Load(j), Int(1)));
        Branch(ELESS, Load(j), Load(n), body);
    }
    Add(LK_RETURN, 0, Load(s));
    Add(LK_END);
    ASSERT_NO_FATAL_FAILURE(AnalyzeLoops(head, tail));
    std::vector<FNode *> old;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        old.push_back(f);
    auto dominance = [&old] {
        std::vector<bool> d;
        for (FNode *a : old)
            for (FNode *b : old)
                d.push_back(IRO_Dominates(a, b));
        return d;
    };
    const std::vector<bool> before = dominance();
    int made = 0;
    {
        IRO_LocalGraphChanges changes;
        for (LoopRecord *l = IRO_LoopList; l; l = l->next) {
            IRO_FindOutsidePredecessors(l);
            ASSERT_EQ(l->preheader, nullptr) << "the loop is entered from two places";
            made += IRO_CreatePreheader(l, l->header, l->fallInNode) != nullptr;
            EXPECT_EQ(dominance(), before);
        }
    }
    EXPECT_EQ(made, 2);
    Edges mended = edgesOfGraph();
    std::map<FNode *, FNode *> idoms;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        idoms[f] = f->idom;
    IRO_BuildFlowNodeTable();
    IRO_ComputeFlowEdges();
    IRO_ComputeDominators();
    for (auto &[f, e] : edgesOfGraph()) {
        EXPECT_EQ(mended[f].first, e.first) << "successors of node " << f->index;
        EXPECT_EQ(mended[f].second, e.second) << "predecessors of node " << f->index;
        EXPECT_EQ(idoms[f], f->idom) << "dominator of node " << f->index;
    }
    for (LoopRecord *l = IRO_LoopList; l; l = l->next) {
        IRO_FindOutsidePredecessors(l);
        EXPECT_NE(l->preheader, nullptr);
    }
}

// A round hands each loop to the pass unless it holds, lies in or is a
// loop changed earlier in the round. The loops are in header order: a
// bottom-tested nest has its inner header first, a top-tested one its
// outer header; a loop apart from both comes last.
TEST_F(IroLoopTransformTest, ARoundSkipsTheLoopsNestedWithAChangedOne)
{
    struct Case {
        const char *name;
        bool topTested;
        const char *changing;  // the loops whose visit changes them
        const char *visited;   // the loops handed to the pass, in order
    };
    const Case cases[] = {
        {"bottom-tested, all change", false, "IOS", "IS"},
        {"bottom-tested, none changes", false, "", "IOS"},
        {"bottom-tested, the outer changes", false, "O", "IOS"},
        {"top-tested, all change", true, "IOS", "OS"},
        {"top-tested, the inner changes", true, "I", "OIS"},
        {"top-tested, the one apart changes", true, "S", "OIS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        head = tail = nullptr;
        IRO_FreeLoops();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        Object *i = Local(), *j = Local(), *k = Local(), *n = Local(), *s = Local();
        CodeLabel *t0 = Zeroed(labels), *x0 = Zeroed(labels);
        Assign(i, Int(0));
        if (c.topTested) {
            // T0: if (i < n) goto B0; goto X0; B0: j = 0; goto T1; B1: ...;
            // T1: if (j < n) goto B1; i = i + 1; goto T0; X0:
            CodeLabel *b0 = Zeroed(labels);
            Place(t0);
            Branch(ELESS, Load(i), Load(n), b0);
            Add(LK_GOTO)->label = x0;
            Place(b0);
        } else {
            // goto T0; B0: j = 0; goto T1; B1: ...; T1: if (j < n) goto B1;
            // i = i + 1; T0: if (i < n) goto B0;
            Add(LK_GOTO)->label = t0;
            Place(x0);  // the outer body's label
        }
        CodeLabel *t1 = CountingLoop(j, n, [&] { Assign(s, Add(LK_DIADIC, EADD, Load(s), Load(j))); });
        Assign(i, Add(LK_DIADIC, EADD, Load(i), Int(1)));
        if (c.topTested) {
            Add(LK_GOTO)->label = t0;
            Place(x0);
        } else {
            Place(t0);
            Branch(ELESS, Load(i), Load(n), x0);
        }
        CountingLoop(k, n, [] {});
        Add(LK_RETURN, 0, Load(s));
        Add(LK_END);
        ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
        IRO_ComputeDominators();

        auto name = [&](const LoopRecord *l) {
            CodeLabel *h = l->header->first->label;
            return h == t1 ? 'I' : h == t0 ? 'O' : 'S';
        };
        std::string visited;
        bool changed = IRO_VisitLoopsOfRound([&](LoopRecord *loop) {
            visited += name(loop);
            return std::string(c.changing).find(name(loop)) != std::string::npos;
        });
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(changed, std::string(visited).find_first_of(c.changing) != std::string::npos);
    }
}

// Loops for a code generator that runs them on a counter, each of the shape
// the front end lays out: i = 0; goto T; B: body; i = i + 1; T: if (i < 10)
// goto B; return s.
struct CountedCase {
    const char *name;
    bool call = false;            // the body calls
    bool addressTaken = false;    // p = &i before the loop
    bool headerWork = false;      // T: s = s + 1; before the test
    bool breakOut = false;        // the body may leave the loop after the update
    bool variableBound = false;   // i < n
    bool bodyReadsI = false;      // s = s + i, else s = s + 3
    bool variableCounts = false;  // opt_markvariablecounterloops
    bool marked;
    uint8_t kind;
    bool updateDropped;
};

TEST_F(IroLoopTransformTest, CountedLoopsAreMarkedReshapedAndBecomeLoopStatements)
{
    const CountedCase cases[] = {
        {.name = "constant count", .marked = true, .kind = 1, .updateDropped = true},
        {.name = "body reads the counter", .bodyReadsI = true, .marked = true, .kind = 2, .updateDropped = false},
        {.name = "address taken", .addressTaken = true, .marked = true, .kind = 0, .updateDropped = false},
        {.name = "break", .breakOut = true, .marked = true, .kind = 0, .updateDropped = false},
        {.name = "call", .call = true, .marked = false, .kind = 0, .updateDropped = false},
        // The reshaped loop tests before the header's work would run.
        {.name = "header work", .headerWork = true, .marked = false, .kind = 0, .updateDropped = false},
        {.name = "count from code", .variableBound = true, .marked = false, .kind = 0, .updateDropped = false},
        {.name = "count from code, asked for",
         .variableBound = true,
         .variableCounts = true,
         .marked = true,
         .kind = 1,
         .updateDropped = true},
    };
    uint8_t saved = copts.opt_markcounterloops, savedVariable = copts.opt_markvariablecounterloops;
    copts.opt_markcounterloops = 1;
    for (const CountedCase &c : cases) {
        SCOPED_TRACE(c.name);
        copts.opt_markvariablecounterloops = c.variableCounts;
        TearDown();
        SetUp();
        head = tail = nullptr;
        Object *i = Local(), *n = Local(), *s = Local(), *p = Local();
        CodeLabel *body = Zeroed(labels), *test = Zeroed(labels), *out = Zeroed(labels);
        if (c.addressTaken) {
            LinearNode *address = Add(LK_OPERAND, EOBJREF);
            address->enode = RefNode(enodes, i);
            Assign(p, address);
        }
        Assign(i, Int(0));
        Add(LK_GOTO)->label = test;
        Place(body);
        Assign(s, Add(LK_DIADIC, EADD, Load(s), c.bodyReadsI ? Load(i) : Int(3)));
        if (c.call)
            Add(LK_FUNCCALL)->callee = Load(p);
        Assign(i, Add(LK_DIADIC, EADD, Load(i), Int(1)));
        LinearNode *update = tail;
        if (c.breakOut)
            Branch(EGREATER, Load(s), Int(50), out);
        Place(test);
        if (c.headerWork)
            Assign(s, Add(LK_DIADIC, EADD, Load(s), Int(1)));
        Branch(ELESS, Load(i), c.variableBound ? Load(n) : Int(10), body);
        Place(out);
        Add(LK_RETURN, 0, Load(s));
        Add(LK_END);
        ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
        IRO_ComputeDominators();

        EXPECT_EQ(IRO_MarkCounterLoops(), c.marked);
        LinearNode *top = nullptr, *back = nullptr;
        for (LinearNode *l = IRO_FirstLinear; l; l = l->next) {
            if (l->flags & LN_BEGIN_LOOP)
                top = l;
            if (l->flags & LN_END_LOOP)
                back = l;
        }
        EXPECT_EQ(update->dropAtDelinearize != 0, c.updateDropped);
        if (!c.marked) {
            EXPECT_EQ(top, nullptr);
            EXPECT_EQ(back, nullptr);
        } else {
            ASSERT_NE(top, nullptr);
            ASSERT_NE(back, nullptr);
            // The top test leaves the loop; the old test jumps back to it.
            ASSERT_NE(top->countedLoop, nullptr);
            const CountedLoopInfo &info = *top->countedLoop;
            EXPECT_EQ(top->kind, LK_IFNOT);
            EXPECT_EQ(back->kind, LK_GOTO);
            EXPECT_EQ(info.otherIf, back);
            FNode *topNode = nullptr;
            for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
                if (f->last == top)
                    topNode = f;
            ASSERT_NE(topNode, nullptr);
            EXPECT_EQ(IRO_LabelNode(back->label), topNode);
            // Leaving the loop lands right after the old test.
            FNode *exit = IRO_LabelNode(top->label);
            ASSERT_NE(exit, nullptr);
            EXPECT_EQ(exit->first->next, exit->last);
            ASSERT_NE(info.count, nullptr);
            if (c.variableBound) {
                // n times, valid only while n is no less than the start.
                EXPECT_FALSE(info.count->kind == LK_OPERAND && info.count->enode->type == EINTCONST);
                EXPECT_NE(info.countCond, nullptr);
                EXPECT_NE(info.finalValueCode, nullptr);
            } else {
                EXPECT_EQ(IRO_IntConstValue(info.count), 10u);
                EXPECT_EQ(CInt64_GetLongLong(info.finalValue), 10);
            }
            EXPECT_EQ(info.kind, c.kind);
            EXPECT_EQ(info.removedUpdate == update, c.updateDropped);
        }

        // As statements: the loop's top, its end before the back jump, and
        // no statement for an update the code generator makes.
        Statement *list = IRO_Delinearize(IRO_FirstNode, nullptr);
        int begins = 0, ends = 0, tests = 0, expressions = 0;
        for (Statement *st = list; st; st = st->next) {
            begins += st->type == ST_BEGINLOOP;
            tests += st->type == ST_IFGOTO || st->type == ST_IFNGOTO;
            expressions += st->type == ST_EXPRESSION;
            if (st->type == ST_ENDLOOP) {
                ++ends;
                ASSERT_NE(st->next, nullptr);
                EXPECT_EQ(st->next->type, ST_GOTO);
            }
            if (st->type == ST_BEGINLOOP) {
                ASSERT_NE(st->countedLoop, nullptr);
                ASSERT_NE(st->countedLoop->test, nullptr);
                EXPECT_EQ(st->countedLoop->test->type, ST_IFNGOTO);
                EXPECT_EQ(st->countedLoop->flags & 1u, 1u);
                if (c.variableBound)
                    EXPECT_NE(st->countedLoop->countExpr, nullptr);
                else
                    EXPECT_EQ(CInt64_GetLongLong(st->countedLoop->count), 10);
                EXPECT_EQ(st->countedLoop->kind, c.kind);
                ASSERT_NE(st->countedLoop->init, nullptr);
                EXPECT_EQ(st->countedLoop->init->type, EASS);
                EXPECT_EQ(st->countedLoop->update != nullptr, c.updateDropped);
            }
        }
        EXPECT_EQ(begins, c.marked ? 1 : 0);
        EXPECT_EQ(ends, c.marked ? 1 : 0);
        EXPECT_EQ(tests, (c.marked ? 0 : 1) + (c.breakOut ? 1 : 0));
        // i = 0, s = s + ..., i = i + 1 and the extras of the row.
        int expected = 3 + c.addressTaken + c.headerWork + c.call - c.updateDropped;
        EXPECT_EQ(expressions, expected);
    }
    copts.opt_markcounterloops = saved;
    copts.opt_markvariablecounterloops = savedVariable;
}

// for i { for j { for k s += 3; } }: the outermost loop, two levels above
// the innermost, gives its marking back; the other two keep theirs.
TEST_F(IroLoopTransformTest, CountedLoopsTwoLevelsAboveTheInnermostAreUnmarked)
{
    uint8_t saved = copts.opt_markcounterloops;
    copts.opt_markcounterloops = 1;
    Object *s = Local(), *vars[3] = {Local(), Local(), Local()};
    CodeLabel *bodies[3], *tests[3];
    LinearNode *updates[3];
    for (int d = 0; d < 3; ++d) {
        bodies[d] = Zeroed(labels);
        tests[d] = Zeroed(labels);
        Assign(vars[d], Int(0));
        Add(LK_GOTO)->label = tests[d];
        Place(bodies[d]);
    }
    Assign(s, Add(LK_DIADIC, EADD, Load(s), Int(3)));
    for (int d = 2; d >= 0; --d) {
        Assign(vars[d], Add(LK_DIADIC, EADD, Load(vars[d]), Int(1)));
        updates[d] = tail;
        Place(tests[d]);
        Branch(ELESS, Load(vars[d]), Int(10), bodies[d]);
    }
    Add(LK_RETURN, 0, Load(s));
    Add(LK_END);
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
    IRO_ComputeDominators();

    EXPECT_TRUE(IRO_MarkCounterLoops());
    int begins = 0, ends = 0;
    for (LinearNode *l = IRO_FirstLinear; l; l = l->next) {
        begins += (l->flags & LN_BEGIN_LOOP) != 0;
        ends += (l->flags & LN_END_LOOP) != 0;
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(updates[0]->dropAtDelinearize, 0);
    EXPECT_EQ(updates[1]->dropAtDelinearize, 1);
    EXPECT_EQ(updates[2]->dropAtDelinearize, 1);
    copts.opt_markcounterloops = saved;
}

}  // namespace
