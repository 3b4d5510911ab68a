// The way back from the linear form hands the operand leaves of the
// function's own list to the new statements and makes its operator records
// out of those the linearizer read; a record reached at two places must
// still come out as two, a record of another pool is never taken, and a
// side list rebuilt on its own (whose leaves the function's list keeps
// using) copies every leaf. On the way in, a call's arguments come in the
// back end's order of evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroDelinearize.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

// Both fixtures' locals and the optimizer state each test leaves.
class DelinearizeFixture : public PoolTest {
protected:
    std::deque<Object> objects;
    Object *x = nullptr, *y = nullptr;

    void SetUp() override
    {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        IRO_ClearVarRecords();
        IRO_ResetLinear();
        x = Local();
        y = Local();
    }
    void TearDown() override
    {
        IRO_ClearVarRecords();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }
    Object *Local() { return LocalObject(objects, &stsignedint); }
};

class IroDelinearizeTest : public DelinearizeFixture {
protected:
    std::deque<ENode> enodes;
    LinearNode *head = nullptr, *tail = nullptr;
    ENode *five = nullptr;

    void SetUp() override
    {
        DelinearizeFixture::SetUp();
        // A record of the function's own pool, as the parser makes it.
        five = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
        *five = *IntNode(enodes, 5, &stsignedint);
        // x = 5; y = 5; with both constants the one record, as a
        // duplicated operand leaves them.
        Assign(x, five);
        Assign(y, five);
        Add(LK_END);
    }
    LinearNode *Add(uint8_t kind, uint8_t op = 0, LinearNode *a = nullptr, LinearNode *b = nullptr)
    {
        return AppendLinear(head, tail, kind, op, &stsignedint, a, b);
    }
    void Assign(Object *o, ENode *value)
    {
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
    static std::vector<ENode *> Values(Statement *list)
    {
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

// Statements of the function's pool, and one the unit keeps, at the
// statement-level nodes: x = 5 and y = 5 both from `own`, x = 7 from `kept`.
TEST_F(IroDelinearizeTest, TheFunctionsRebuildMakesItsStatementsOfTheOldOnesOnce)
{
    auto statement = [](bool global, uint8_t flags, uint32_t line) {
        auto *st = static_cast<Statement *>(global ? Mem_GlobalAlloc(sizeof(Statement))
                                                   : Mem_FunctionAlloc(sizeof(Statement)));
        std::memset(static_cast<void *>(st), 0, sizeof *st);
        st->type = ST_EXPRESSION;
        st->flags = flags;
        st->sourcePos.line = line;
        return st;
    };
    Statement *own = statement(false, 0x04, 10), *kept = statement(true, 0x08, 20);
    LinearNode *end = tail;
    head = tail = nullptr;
    Assign(x, five);
    Assign(y, five);
    LinearNode *secondStart = head->next->next->next->next;
    Assign(x, IntNode(enodes, 7, &stsignedint));
    LinearNode *thirdStart = secondStart->next->next->next->next;
    tail->next = end;
    tail = end;
    for (LinearNode *n = head; n != end; n = n->next)
        n->statement = own;
    for (LinearNode *n = thirdStart; n != end; n = n->next)
        n->statement = kept;
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
    std::vector<Statement *> rebuilt;
    for (Statement *st = IRO_Delinearize(IRO_FirstNode, nullptr); st; st = st->next)
        if (st->type == ST_EXPRESSION)
            rebuilt.push_back(st);
    ASSERT_EQ(rebuilt.size(), 3u);
    // The first statement from `own` is `own` itself, the second a new one;
    // the unit's statement stays as it was.
    EXPECT_EQ(rebuilt[0], own);
    EXPECT_NE(rebuilt[1], own);
    EXPECT_NE(rebuilt[2], kept);
    EXPECT_EQ(kept->sourcePos.line, 20u);
    const struct {
        uint8_t flags;
        uint32_t line;
    } expected[] = {{0x04, 10}, {0x04, 10}, {0x08, 20}};
    for (std::size_t i = 0; i < rebuilt.size(); ++i) {
        EXPECT_EQ(rebuilt[i]->flags, expected[i].flags) << i;
        EXPECT_EQ(rebuilt[i]->sourcePos.line, expected[i].line) << i;
        ASSERT_TRUE(rebuilt[i]->expr) << i;
        EXPECT_EQ(rebuilt[i]->expr->type, EASS) << i;
    }
    EXPECT_EQ(rebuilt[0]->next, rebuilt[1]);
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

// Trees of the front end's own records, linearized and rebuilt as a
// function's optimizer does.
class IroDelinearizeSpentTest : public DelinearizeFixture {
protected:
    std::set<ENode *> functionRecords, globalRecords;

    ENode *Node(bool global, uint8_t kind, ENode *left = nullptr, ENode *right = nullptr)
    {
        auto *e = static_cast<ENode *>(global ? Mem_GlobalAlloc(sizeof(ENode)) : Mem_FunctionAlloc(sizeof(ENode)));
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = kind;
        e->rtype = &stsignedint;
        e->left = left;
        e->right = right;
        (global ? globalRecords : functionRecords).insert(e);
        return e;
    }
    ENode *Load(bool global, Object *o)
    {
        ENode *r = Node(global, EOBJREF);
        r->object = o;
        return Node(global, EINDIRECT, r);
    }
    ENode *Int(bool global, int32_t v)
    {
        ENode *e = Node(global, EINTCONST);
        e->intval.lo = uint32_t(v);
        return e;
    }
    Statement *Expression(Statement *&tail, ENode *e)
    {
        auto *s = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
        std::memset(static_cast<void *>(s), 0, sizeof *s);
        s->type = ST_EXPRESSION;
        s->expr = e;
        if (tail)
            tail->next = s;
        tail = s;
        return s;
    }
    static void Collect(ENode *e, std::vector<ENode *> &out)
    {
        if (!e)
            return;
        out.push_back(e);
        Collect(e->left, out);
        Collect(e->right, out);
    }
};

TEST_F(IroDelinearizeSpentTest, TheRebuildTakesTheFunctionsOwnRecordsOnceAndNoneOfAnotherPool)
{
    // x = y + 5; y = x * 2 (the unit's own records); x = y + 5 again, its
    // sum the first statement's record.
    Statement *tail = nullptr;
    ENode *sum = Node(false, EADD, Load(false, y), Int(false, 5));
    Statement *first = Expression(tail, Node(false, EASS, Load(false, x), sum));
    Expression(tail, Node(true, EASS, Load(true, y), Node(true, EMUL, Load(true, x), Int(true, 2))));
    Expression(tail, Node(false, EASS, Load(false, x), sum));
    IRO_Linearize(first);
    IRO_FindVariables();
    ASSERT_TRUE(IRO_BuildflowGraph(IRO_FirstLinear));
    std::vector<std::vector<ENode *>> rebuilt;
    for (Statement *s = IRO_Delinearize(IRO_FirstNode, nullptr); s; s = s->next)
        if (s->type == ST_EXPRESSION) {
            rebuilt.emplace_back();
            Collect(s->expr, rebuilt.back());
        }
    ASSERT_EQ(rebuilt.size(), 3u);
    std::set<ENode *> seen;
    int taken = 0;
    for (const std::vector<ENode *> &tree : rebuilt) {
        ASSERT_EQ(tree.size(), 7u);
        EXPECT_EQ(tree[0]->type, EASS);
        for (ENode *e : tree) {
            EXPECT_TRUE(seen.insert(e).second) << "a record at two places";
            EXPECT_EQ(globalRecords.count(e), 0u) << "a record the unit keeps";
            taken += functionRecords.count(e) != 0;
        }
    }
    // Every record of the function's own trees serves once more: the
    // shared sum and its operands are only six of the nine reads.
    EXPECT_EQ(taken, int(functionRecords.size()));
    EXPECT_EQ(rebuilt[0][3]->type, EADD);
    EXPECT_EQ(rebuilt[1][3]->type, EMUL);
    EXPECT_EQ(rebuilt[2][3]->type, EADD);
}

}  // namespace

// A call's arguments are linearized, and the parts split off them ahead of
// the call placed, in the order the back end computes them in: last one
// first unless it defines another.
class IroArgumentOrderTest : public IroDelinearizeSpentTest {
protected:
    void SetUp() override
    {
        IroDelinearizeSpentTest::SetUp();
        NameTable_Init();  // the split-off parts' temporaries take unique names
        CFunc_Locals = nullptr;
    }
    // The temporaries' list lives in the pools the base frees.
    void TearDown() override
    {
        CFunc_ClearStatementState();
        IroDelinearizeSpentTest::TearDown();
    }
    static inline std::vector<uint16_t> given;
    static int Hook(ENode *, uint16_t *order)
    {
        std::copy(given.begin(), given.end(), order);
        return 1;
    }
    // (*x)(a0, a1, a2): each argument a load of its own local, or with
    // `split` a comma whose left side stores its position into y.
    ENode *CallOfThree(bool split, std::vector<Object *> &loaded)
    {
        ENode *call = Node(false, EFUNCCALL, Load(false, x));
        ENodeList **tail = &call->args;
        for (int i = 0; i < 3; ++i) {
            loaded.push_back(Local());
            ENode *a = Load(false, loaded.back());
            if (split)
                a = Node(false, ECOMMA, Node(false, EASS, Load(false, y), Int(false, i)), a);
            auto *l = static_cast<ENodeList *>(Mem_FunctionAlloc(sizeof(ENodeList)));
            *l = ENodeList{};
            l->node = a;
            *tail = l;
            tail = &l->next;
        }
        return call;
    }
};

TEST_F(IroArgumentOrderTest, ArgumentsFollowTheBackEndsOrder)
{
    struct Row {
        const char *what;
        bool defined, hook;
        std::vector<uint16_t> order;
        std::vector<int> expected;  // argument positions in linear order
    } rows[] = {
        {"no order defined", false, true, {0, 2, 1}, {2, 1, 0}},
        {"no hook", true, false, {0, 2, 1}, {2, 1, 0}},
        {"the back end's order", true, true, {0, 2, 1}, {0, 2, 1}},
        {"first to last", true, true, {0, 1, 2}, {0, 1, 2}},
    };
    const uint8_t savedDefined = copts.opt_defineargorder;
    const OptHook savedHook = IRO_Hooks[kArgOrderSlot];
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        copts.opt_defineargorder = r.defined;
        IRO_Hooks[kArgOrderSlot] = r.hook ? reinterpret_cast<OptHook>(&Hook) : nullptr;
        given = r.order;
        for (bool split : {false, true}) {
            SCOPED_TRACE(split ? "split off" : "plain");
            IRO_ResetLinear();
            std::vector<Object *> loaded;
            Statement *tail = nullptr;
            Statement *first = Expression(tail, CallOfThree(split, loaded));
            first = IRO_PreLinearize(first);
            IRO_Linearize(first);
            // the objects loaded (arguments) and the constants stored into y
            // (split-off parts), in list order
            std::vector<int> loads, stores;
            for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
                if (n->kind != LK_OPERAND || !n->enode)
                    continue;
                if (n->enode->type == EINTCONST)
                    stores.push_back(int(n->enode->intval.lo));
                if (n->enode->type == EOBJREF)
                    for (size_t i = 0; i < loaded.size(); ++i)
                        if (n->enode->object == loaded[i])
                            loads.push_back(int(i));
            }
            if (split) {
                EXPECT_EQ(stores, r.expected);
            }
            EXPECT_EQ(loads, r.expected);
        }
    }
    copts.opt_defineargorder = savedDefined;
    IRO_Hooks[kArgOrderSlot] = savedHook;
}
