// Which classes of equal expressions a store through a pointer ends: with
// the pointer analysis' maps only those of the places the pointer may hold,
// without them every class that reads memory a pointer may reach.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroCSE.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroExprs.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroPointerAnalysis.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"
#include "tests/FrontEnd/Optimizer/LinearEvaluate.h"

namespace {

// Builds small linear IR lists by hand, runs the expression pass on them and checks which classes
// of equal expressions survive. The fixture puts this predicate in optimizer hook 0, so the
// classes the tests count are products only. Its builders append to one list between head and
// tail, operands ahead of the nodes that use them. A test then builds the flow graph, computes
// dominators and sets the current function before it calls the pass. All that pass state is
// global, so it is reset before and after each test.
bool products(LinearNode *n) { return n->kind == LK_DIADIC && n->op == EMUL; }

class IroExprsKillTest : public PoolTest {
protected:
    // Nodes, objects and types refer to each other by raw address. A deque leaves its elements in
    // place when it grows at the end, where a vector would move them and break those links.
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<PointerType> pointers;
    LinearNode *head = nullptr, *tail = nullptr;
    Object *function = nullptr;
    OptHook savedTest = nullptr;
    uint8_t savedAnalysis = 0;

    void SetUp() override
    {
        PoolTest::SetUp();
        NameTable_Init();
        IRO_InitOpAssigns();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_ResetExprs();
        IRO_ResetLinear();
        CFunc_Arguments = nullptr;
        function = Zeroed(objects);
        function->datatype = DATA_KIND_FUNCTION;
        function->type = &stvoid;
        savedTest = IRO_Hooks[0];
        // The cast silences the compiler about the signature, so products must keep the parameter
        // and result that the caller of this slot uses.
        IRO_Hooks[0] = reinterpret_cast<OptHook>(&products);
        savedAnalysis = copts.opt_pointer_analysis;
    }
    void TearDown() override
    {
        IRO_Hooks[0] = savedTest;
        copts.opt_pointer_analysis = savedAnalysis;
        // The function object lives in this fixture's deque, so the global must not keep pointing
        // at it once the test is over.
        IRO_CurrentFunction = nullptr;
        IRO_FreePointerAnalysis();
        IRO_ResetExprs();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_FreeLoops();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }

    PointerType *Pointer(Type *target)
    {
        PointerType *p = Zeroed(pointers);
        p->kind = TK_POINTER;
        p->size = 4;
        p->target = target;
        return p;
    }
    Object *Var(Type *type)
    {
        Object *o = Zeroed(objects);
        o->datatype = DATA_KIND_LOCAL;
        o->type = type;
        // The name comes from the deque's size after the insertion. SetUp has already put the
        // function object in, so the first variable is v2, and no two variables of a test share a
        // name.
        o->name = NameTable_GetName(("v" + std::to_string(objects.size())).c_str());
        return o;
    }
    LinearNode *Add(uint8_t kind, uint8_t op, Type *type, LinearNode *a = nullptr, LinearNode *b = nullptr)
    {
        return AppendLinear(head, tail, kind, op, type, a, b);
    }
    LinearNode *Addr(Object *o)
    {
        LinearNode *n = Add(LK_OPERAND, EOBJREF, Pointer(o->type));
        n->enode = RefNode(enodes, o);
        return n;
    }
    LinearNode *Load(Object *o) { return Add(LK_MONADIC, EINDIRECT, o->type, Addr(o)); }
    // The address must carry a type made by Pointer, because the stored type is read from its
    // target through an unchecked cast. LN_ASSIGNED marks the indirection as the place written,
    // not a value read.
    LinearNode *Store(LinearNode *address, LinearNode *value)
    {
        LinearNode *target = Add(LK_MONADIC, EINDIRECT, static_cast<PointerType *>(address->type)->target, address);
        target->flags |= LN_ASSIGNED;
        return Add(LK_DIADIC, EASS, target->type, target, value);
    }
    LinearNode *Assign(Object *o, LinearNode *value) { return Store(Addr(o), value); }
    LinearNode *Int(int32_t v)
    {
        LinearNode *n = Add(LK_OPERAND, EINTCONST, &stsignedint);
        n->enode = IntNode(enodes, v, &stsignedint);
        return n;
    }
};

TEST_F(IroExprsKillTest, AStoreThroughAPointerEndsTheClassesOfThePlacesItMayHold)
{
    // p = &x; q = &y; a = x * x; b = y * y; *p = 0;
    Object *x = Var(&stsignedint), *y = Var(&stsignedint), *p = Var(Pointer(&stsignedint)),
           *q = Var(Pointer(&stsignedint)), *a = Var(&stsignedint), *b = Var(&stsignedint);
    Assign(p, Addr(x));
    Assign(q, Addr(y));
    Assign(a, Add(LK_DIADIC, EMUL, &stsignedint, Load(x), Load(x)));
    Assign(b, Add(LK_DIADIC, EMUL, &stsignedint, Load(y), Load(y)));
    // Kept because the kill query below is asked about this one statement.
    LinearNode *store = Store(Load(p), Int(0));
    Add(LK_RETURN, 0, nullptr);
    // A fatal assertion inside a helper only leaves the helper; the wrapper makes the test stop as
    // well, before it uses a graph that was not built.
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
    IRO_ComputeDominators();
    IRO_FindLoops();
    IRO_CurrentFunction = function;

    struct Row {
        const char *what;
        bool maps;
        bool ofX, ofY;
    };
    for (const Row &row : {Row{"without maps every addressed variable", false, true, true},
                           Row{"with maps only the pointer's target", true, true, false}}) {
        SCOPED_TRACE(row.what);
        copts.opt_pointer_analysis = row.maps;
        if (row.maps)
            IRO_RunPointerAnalysis(function);
        // Also guards the order of the rows: the first would fail here if results of an earlier
        // analysis were still around, and the second if the analysis had produced none.
        ASSERT_EQ(IRO_PointerAnalysisResultsExist(), row.maps);
        IRO_CollectExpressions(nullptr, false);
        // Numbers follow the record list, so x * x gets 0 and y * y gets 1; the bit tests below
        // rely on that order.
        uint32_t classes = 0;
        for (ExprRecord *r = IRO_FirstExpr; r; r = r->next)
            r->classNumber = classes++;
        ASSERT_EQ(classes, 2u);
        // The query reports through this global set, which needs one bit for each class before the
        // call.
        BitVect_Alloc(&IRO_KilledExprClasses, classes);
        EXPECT_TRUE(IRO_FindKilledExprClasses(store));
        EXPECT_EQ(BitVect_TestBit(0, IRO_KilledExprClasses), row.ofX);
        EXPECT_EQ(BitVect_TestBit(1, IRO_KilledExprClasses), row.ofY);
        IRO_FreePointerAnalysis();
    }
}

// A computation its own statement keeps in place (an operand changed before
// it) ends its class there, and only there: a later kill of an unrelated
// class must not end it again.
//
//   if ((x = x + 1) + x * x) goto L;   -- this x * x stays
//   e = b * b; a = x * x; b = 1; d = x * x;   -- d reuses a's product
//   L: return;
TEST_F(IroExprsKillTest, AComputationThatStaysEndsItsClassOnlyWhereItIs)
{
    Object *x = Var(&stsignedint), *b = Var(&stsignedint), *e = Var(&stsignedint), *a = Var(&stsignedint),
           *d = Var(&stsignedint);
    // Appended in a statement of its own so that the increment precedes the product in the list.
    // As two arguments of one call, their order would be up to the compiler.
    LinearNode *step = Assign(x, Add(LK_DIADIC, EADD, &stsignedint, Load(x), Int(1)));
    LinearNode *sum = Add(LK_DIADIC, EADD, &stsignedint, step, Add(LK_DIADIC, EMUL, &stsignedint, Load(x), Load(x)));
    CodeLabel label{};
    Add(LK_IF, 0, &stsignedint, nullptr, sum)->label = &label;
    // Creates the unrelated class: b * b is ended by the later b = 1, which lies between the two
    // products of x.
    Assign(e, Add(LK_DIADIC, EMUL, &stsignedint, Load(b), Load(b)));
    Assign(a, Add(LK_DIADIC, EMUL, &stsignedint, Load(x), Load(x)));
    Assign(b, Int(1));
    Assign(d, Add(LK_DIADIC, EMUL, &stsignedint, Load(x), Load(x)));
    LinearNode *at = Add(LK_LABEL, 0, nullptr);
    at->label = &label;
    at->flags |= LN_BLOCK_START;
    Add(LK_RETURN, 0, nullptr);
    ASSERT_NO_FATAL_FAILURE(BuildListGraph(head, tail));
    IRO_ComputeDominators();
    IRO_CurrentFunction = function;
    copts.opt_pointer_analysis = false;
    IRO_CommonSubs();
    // Three products of x are built: in the condition, for a and for d. Two must remain; three
    // would mean that the kill of b * b had ended a's class too. The walk through a->a expects a
    // direct load on the left of a product, and the && keeps it away from other nodes.
    int squares = 0;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        squares += products(n) && n->a->a->enode->object == x;
    EXPECT_EQ(squares, 2) << "the kept product and a's, which d reads again";
}

}  // namespace
