// Pointer analysis on hand-built linear code: the maps it leaves and the
// answers of the queries that read them.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroPointerAnalysis.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

// Runs the pointer analysis on small functions built node by node and checks what its maps and
// queries answer. The builders append nodes to the list between head and tail, operands before the
// nodes that use them; a test keeps the nodes it wants to ask about. Run then closes the list,
// prepares the flow graph and loops and starts the analysis, after which Targets and the IRO
// queries read the results. Parameters, options, hooks and the linear list are global state, so
// SetUp and TearDown reset them, and tests that build several functions clear the list between
// rounds.
class IroPointerAnalysisTest : public PoolTest {
public:
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<CodeLabel> labels;
    std::deque<ObjectList> params;
    std::deque<PointerType> pointers;
    LinearNode *head = nullptr, *tail = nullptr;
    Object *function = nullptr;
    PointerType *intPtr = nullptr, *intPtrPtr = nullptr, *floatPtr = nullptr, *charPtr = nullptr, *uintPtr = nullptr;
    uint8_t savedMode = 0;

    void SetUp() override
    {
        // The base fixture is set up first here and torn down last in TearDown, so what it
        // provides spans the rest of the fixture's work.
        PoolTest::SetUp();
        NameTable_Init();
        IRO_InitOpAssigns();
        IRO_ResetLinear();
        CFunc_Arguments = nullptr;
        function = Zeroed(objects);
        function->datatype = DATA_KIND_FUNCTION;
        function->type = &stvoid;
        intPtr = Pointer(&stsignedint);
        intPtrPtr = Pointer(intPtr);
        floatPtr = Pointer(&stfloat);
        charPtr = Pointer(&stchar);
        uintPtr = Pointer(&stunsignedint);
        // Kept because TypeModeSeparatesOnlyUnrelatedTypes changes this global option; TearDown
        // puts it back even when a test stops early.
        savedMode = copts.opt_pointer_analysis_mode;
    }
    void TearDown() override
    {
        copts.opt_pointer_analysis_mode = savedMode;
        // Freeing the results also clears paGroup on the objects they were hung on, so it has to
        // happen while the objects deque is alive. TearDown runs before the fixture's members are
        // destroyed.
        IRO_FreePointerAnalysis();
        CFunc_Arguments = nullptr;
        IRO_FreeLoops();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        PoolTest::TearDown();
    }

    // Each call makes a new type record of size 4, so two pointers to one target type are distinct
    // PointerType objects. Addr does this for every address it builds.
    PointerType *Pointer(Type *target)
    {
        PointerType *p = Zeroed(pointers);
        p->kind = TK_POINTER;
        p->size = 4;
        p->target = target;
        return p;
    }
    Object *Var(Type *type, uint8_t datatype = DATA_KIND_LOCAL)
    {
        Object *o = Zeroed(objects);
        o->datatype = datatype;
        o->type = type;
        // Numbered by the count of objects so far, which keeps names apart. That matters for
        // globals: two data objects sharing a name are taken for one, as
        // GroupsHangOnObjectsForOneAnalysis shows.
        o->name = NameTable_GetName(("v" + std::to_string(objects.size())).c_str());
        return o;
    }
    // Puts the new parameter at the front of CFunc_Arguments, so the list runs opposite to the
    // calls: Param for a, then for b, leaves b before a.
    Object *Param(Type *type)
    {
        Object *o = Var(type);
        ObjectList *cell = Zeroed(params);
        cell->object = o;
        cell->next = CFunc_Arguments;
        CFunc_Arguments = cell;
        return o;
    }
    // Appends one node and moves tail, and head for the first node. Because operands are built as
    // arguments of this call, they are already in the list: Load(o) appends the EOBJREF node and
    // then the EINDIRECT over it.
    LinearNode *Add(uint8_t kind, uint8_t op, Type *type, LinearNode *a = nullptr, LinearNode *b = nullptr)
    {
        return AppendLinear(head, tail, kind, op, type, a, b);
    }
    // &o
    LinearNode *Addr(Object *o)
    {
        LinearNode *n = Add(LK_OPERAND, EOBJREF, Pointer(o->type));
        n->enode = RefNode(enodes, o);
        return n;
    }
    LinearNode *Int(int32_t v)
    {
        LinearNode *n = Add(LK_OPERAND, EINTCONST, &stsignedint);
        n->enode = IntNode(enodes, v, &stsignedint);
        return n;
    }
    // o, read
    LinearNode *Load(Object *o) { return Add(LK_MONADIC, EINDIRECT, o->type, Addr(o)); }
    // *address, read with the address' target type
    LinearNode *Deref(LinearNode *address)
    {
        // The cast is unchecked, so the address must have a pointer type, as the results of Addr
        // and of Load on a pointer variable do.
        return Add(LK_MONADIC, EINDIRECT, static_cast<PointerType *>(address->type)->target, address);
    }
    // Address and value are in the list before the target's EINDIRECT and the EASS are appended.
    // The assignment takes the target's type, not the value's, so Int(0) can be stored into a
    // pointer variable.
    LinearNode *Store(LinearNode *address, LinearNode *value)
    {
        LinearNode *target = Deref(address);
        // Without this flag the target would look just like the read that Deref builds for a load.
        target->flags |= LN_ASSIGNED;
        return Add(LK_DIADIC, EASS, target->type, target, value);
    }
    LinearNode *Assign(Object *o, LinearNode *value) { return Store(Addr(o), value); }
    // Names a new function object with no summary, so the analysis has nothing to tell it what the
    // call touches. The caller fills in argCount and args if the call is to have arguments.
    LinearNode *Call()
    {
        Object *callee = Var(&stvoid, DATA_KIND_FUNCTION);
        LinearNode *c = Add(LK_FUNCCALL, 0, &stvoidptr);
        c->callee = Addr(callee);
        return c;
    }
    // Separate from Place so that a branch can name its target before the label stands in the
    // list.
    CodeLabel *NewLabel() { return Zeroed(labels); }
    void Place(CodeLabel *l)
    {
        LinearNode *n = Add(LK_LABEL, 0, nullptr);
        n->label = l;
        // A jump can land here, so the label has to open a block of its own.
        n->flags |= LN_BLOCK_START;
    }
    // The condition goes in as the second operand, the first staying null. The branch is taken
    // when o is zero, so the nodes between it and the label run when o is nonzero.
    void IfZero(Object *o, CodeLabel *target) { Add(LK_IFNOT, 0, nullptr, nullptr, Load(o))->label = target; }
    // g(inner) where inner is a call, or a store p = 0.
    void NestedCall(bool store)
    {
        // Built before the outer call, so the argument's effect precedes that call in the linear
        // order.
        LinearNode *inner = store ? Assign(Var(intPtr), Int(0)) : Call();
        IRO_MarkArgumentTree(inner);
        LinearNode *outer = Call();
        outer->argCount = 1;
        // The array belongs to the test, which deletes it by walking the list for calls with a
        // nonzero argCount.
        outer->args = new LinearNode *[1] { inner };
    }
    // The front end leaves the arguments' order open and the back end
    // orders them, while it is in scope.
    struct OpenArgumentOrder {
        // Member initialisers run before the constructor's body, so the old values are saved
        // before the body overwrites them.
        uint8_t savedOrder = copts.opt_defineargorder;
        OptHook savedHook = IRO_Hooks[2];
        OpenArgumentOrder()
        {
            copts.opt_defineargorder = 0;
            // Serves only as a non-null marker that a hook is installed. It is the address of the
            // table, not of a function, so nothing may call it while this is in scope.
            IRO_Hooks[2] = reinterpret_cast<OptHook>(&IRO_Hooks);
        }
        ~OpenArgumentOrder()
        {
            copts.opt_defineargorder = savedOrder;
            IRO_Hooks[2] = savedHook;
        }
    };
    // Ends the function with a return and takes it through the phases in the order they depend on
    // one another: flow graph, dominators, loops, then the analysis. The assertion leaves Run
    // alone, not the calling test, so tests check the results themselves afterwards.
    void Run()
    {
        Add(LK_RETURN, 0, nullptr);
        IRO_FirstLinear = head;
        IRO_LastLinear = tail;
        IRO_SetReffedFlags(head);
        ASSERT_TRUE(IRO_BuildflowGraph(head));
        // Loops are found from back edges, which are recognised by dominance, so this has to come
        // before IRO_FindLoops.
        IRO_ComputeDominators();
        IRO_FindLoops();
        IRO_RunPointerAnalysis(function);
    }
    // The objects a pointer value may designate; null for a place the
    // analysis cannot name.
    std::set<Object *> Targets(LinearNode *pointer)
    {
        // Stays null when there are no maps to consult, which gives an empty set. That differs
        // from a set holding a null object, which says the pointer leads somewhere the analysis
        // cannot name.
        PATargetRecord *records = nullptr;
        IRO_ListPointerTargets(function, pointer, &records);
        // A set, so neither the order of the records nor two records for one object affect the
        // comparison.
        std::set<Object *> found;
        for (PATargetRecord *r = records; r; r = r->next)
            found.insert(r->expr.first && r->expr.first->enode ? r->expr.first->enode->object : nullptr);
        return found;
    }
};

TEST_F(IroPointerAnalysisTest, AReadDependsOnTheTwoPlacesItsPointerMayHold)
{
    // p = &x; if (c) p = &y; v = *p;
    Object *x = Var(&stsignedint), *y = Var(&stsignedint), *z = Var(&stsignedint), *c = Var(&stsignedint);
    Object *p = Var(intPtr), *v = Var(&stsignedint);
    Assign(p, Addr(x));
    CodeLabel *join = NewLabel();
    // With c zero the jump skips the second store and p still holds x; otherwise p holds y. The
    // two maps meet at join.
    IfZero(c, join);
    Assign(p, Addr(y));
    Place(join);
    LinearNode *read = Load(p);
    LinearNode *through = Deref(read);
    Assign(v, through);
    // Appended before Run so that this address lies in the analysed code; p is never given z.
    LinearNode *toZ = Addr(z);
    Run();
    ASSERT_TRUE(IRO_PointerAnalysisResultsExist());
    EXPECT_EQ(Targets(read), (std::set<Object *>{x, y}));
    EXPECT_FALSE(IRO_PointerHasSingleTarget(function, read));
    EXPECT_TRUE(IRO_AccessesMayAlias(function, read, Addr(x)));
    // Several possible targets need not mean unknown: z is in neither p's x nor its y, so the
    // accesses stay apart.
    EXPECT_FALSE(IRO_AccessesMayAlias(function, read, toZ));
}

TEST_F(IroPointerAnalysisTest, StrongAndWeakUpdates)
{
    // p = &x; p = &y;  (strong: only y)
    // pp = c ? &a : &b; a = &x; b = &x; *pp = &y;  (weak: a and b keep x)
    Object *x = Var(&stsignedint), *y = Var(&stsignedint), *c = Var(&stsignedint);
    Object *p = Var(intPtr), *a = Var(intPtr), *b = Var(intPtr), *pp = Var(intPtrPtr);
    Assign(p, Addr(x));
    Assign(p, Addr(y));
    LinearNode *readP = Load(p);
    // pp is &a when c is zero and &b otherwise, so past join it may designate either.
    Assign(pp, Addr(a));
    CodeLabel *join = NewLabel();
    IfZero(c, join);
    Assign(pp, Addr(b));
    Place(join);
    Assign(a, Addr(x));
    Assign(b, Addr(x));
    // The store hits one of a and b, but which one is open. Each may keep x or take y, so dropping
    // x from either would be wrong.
    Store(Load(pp), Addr(y));
    LinearNode *readA = Load(a);
    // A store through a single definite place replaces what it held.
    Assign(pp, Addr(a));
    Store(Load(pp), Addr(y));
    // Now pp holds &a alone, so the second store surely hits a, and x, which the first store had
    // to leave, is gone.
    LinearNode *readA2 = Load(a);
    Run();
    ASSERT_TRUE(IRO_PointerAnalysisResultsExist());
    EXPECT_EQ(Targets(readP), (std::set<Object *>{y}));
    EXPECT_TRUE(IRO_PointerHasSingleTarget(function, readP));
    EXPECT_EQ(Targets(readA), (std::set<Object *>{x, y}));
    EXPECT_EQ(Targets(readA2), (std::set<Object *>{y}));
}

TEST_F(IroPointerAnalysisTest, AStoreThroughALocalPointerKillsNoGlobal)
{
    // g = &x; p = &l; *p = 0; v = g;   the global keeps its target
    Object *g = Var(intPtr, DATA_KIND_DATA), *x = Var(&stsignedint, DATA_KIND_DATA);
    Object *l = Var(intPtr), *p = Var(intPtrPtr);
    Assign(g, Addr(x));
    Assign(p, Addr(l));
    // The pointer value is kept, not the place it is stored in, since the alias query below
    // compares what pointers designate.
    LinearNode *address = Load(p);
    // Stores a plain 0 into l, a pointer variable. If this store were taken to reach any memory, g
    // would lose x.
    Store(address, Int(0));
    LinearNode *readG = Load(g);
    LinearNode *gAddress = Addr(g);
    Run();
    EXPECT_EQ(Targets(readG), (std::set<Object *>{x}));
    EXPECT_FALSE(IRO_AccessesMayAlias(function, address, gAddress));
}

TEST_F(IroPointerAnalysisTest, AnUnknownCallForgetsWhatItCanReach)
{
    // g = &x; q = &x; r = &x; s = &r; f(); the global and the local whose
    // address escaped point anywhere after the call, q keeps x.
    Object *g = Var(intPtr, DATA_KIND_DATA), *x = Var(&stsignedint, DATA_KIND_DATA);
    Object *q = Var(intPtr), *r = Var(intPtr), *s = Var(intPtrPtr);
    Assign(g, Addr(x));
    Assign(q, Addr(x));
    Assign(r, Addr(x));
    // This is what exposes r: its address now lies in memory. The address of q is not stored
    // anywhere, so the call has no way to change q.
    Assign(s, Addr(r));
    Call();
    // Built after the call, so these reads see the map that the call leaves behind.
    LinearNode *readG = Load(g), *readQ = Load(q), *readR = Load(r);
    Run();
    // The set holds null rather than being empty: maps exist, but the place is unknown.
    EXPECT_EQ(Targets(readG), (std::set<Object *>{nullptr}));
    // q still designates x. The call may change what x holds, but not which object q points to.
    EXPECT_EQ(Targets(readQ), (std::set<Object *>{x}));
    EXPECT_EQ(Targets(readR), (std::set<Object *>{nullptr}));
}

TEST_F(IroPointerAnalysisTest, ParametersPointToWhatTheCallerPassed)
{
    // *a = 1 may write *b: a parameter's memory is nobody's in particular.
    Object *a = Param(intPtr), *b = Param(intPtr);
    LinearNode *readA = Load(a);
    LinearNode *readB = Load(b);
    Store(Load(a), Int(1));
    Run();
    ASSERT_TRUE(IRO_PointerAnalysisResultsExist());
    // One place, yet one without a name: the parameter's entry memory is a single group, while
    // Targets reports null because no variable stands for it.
    EXPECT_TRUE(IRO_PointerHasSingleTarget(function, readA));
    // The groups of a and b are distinct, but a caller may pass the same address twice, so
    // distinct entry groups must not be taken as proof of separate memory.
    EXPECT_TRUE(IRO_AccessesMayAlias(function, readA, readB));
    EXPECT_EQ(Targets(readA), (std::set<Object *>{nullptr}));
    // The code built here contains no comparison, so there is nothing to change and the answer is
    // false.
    EXPECT_FALSE(IRO_FoldPointerComparisons(function));
}

// A parameter's entry memory and a global's own memory are groups hung on
// their objects while one analysis' results live, and on no object after.
TEST_F(IroPointerAnalysisTest, GroupsHangOnObjectsForOneAnalysis)
{
    Object *a = Param(intPtr), *b = Param(intPtr);
    Object *g = Var(intPtr, DATA_KIND_DATA), *again = Var(intPtr, DATA_KIND_DATA);
    // The shared name is what makes the two objects one global, so the store to g must also show
    // in a read of again.
    again->name = g->name;  // a second declaration of the same global
    LinearNode *readA = Load(a), *readB = Load(b);
    Assign(g, Load(a));
    LinearNode *readG = Load(g), *readAgain = Load(again);
    Run();
    ASSERT_TRUE(IRO_PointerAnalysisResultsExist());
    // Gives the group a read evaluates to, or null unless the value is exactly one location on a
    // PAMB_GLOBAL block. The kind has to be tested before the cast, since the payload's type
    // depends on it.
    auto groupOf = [&](LinearNode *read) {
        PALocationSet s = PA_EvalLinearExpr(function, read);
        return s.count() == 1 && s.locations.front().block->kind == PAMB_GLOBAL
                   ? static_cast<PAObjectGroup *>(s.locations.front().block->payload)
                   : nullptr;
    };
    PAObjectGroup *fromA = groupOf(readA), *fromB = groupOf(readB);
    PAObjectGroup *fromG = groupOf(readG), *fromAgain = groupOf(readAgain);
    for (Object *o : {a, b, g, again})
        ASSERT_NE(o->paGroup, nullptr);
    EXPECT_NE(a->paGroup, b->paGroup);
    EXPECT_EQ(g->paGroup, again->paGroup);
    // Both declarations refer to the group, but the group lists just one of them, so a global is
    // not counted twice among its objects.
    EXPECT_EQ(g->paGroup->objects, std::vector<Object *>{g});
    EXPECT_EQ(fromA, a->paGroup);
    EXPECT_EQ(fromB, b->paGroup);
    EXPECT_EQ(fromG, a->paGroup);  // g = a: what a pointed to
    EXPECT_EQ(fromAgain, a->paGroup);
    // Run by hand to look at the objects afterwards. TearDown calls it again, so it must bear
    // being run with no results left.
    IRO_FreePointerAnalysis();
    for (Object *o : {a, b, g, again})
        EXPECT_EQ(o->paGroup, nullptr);
}

// A matched summary's entries in the order they are read: those on no
// group first, then by group number, a parameter's own place (a local
// naming it) before the memory of its group.
TEST_F(IroPointerAnalysisTest, MatchingOrdersASummarysEntriesByGroup)
{
    // Group 0's parameter place sorts after the entries on no group too.
    for (uint32_t first : {10u, 0u}) {
        SCOPED_TRACE(first);
        // Drops the previous round's code and parameters, which would otherwise be part of the new
        // function.
        head = tail = nullptr;
        IRO_ResetLinear();
        CFunc_Arguments = nullptr;
        Object *a = Param(intPtr), *b = Param(intPtr);
        LinearNode *readA = Load(a), *readB = Load(b);
        // Set before Run because the groups take their numbers during the analysis. Starting from
        // 0 checks that number 0 is not confused with having no group.
        PA_NextGroupNumber = first;
        Run();
        ASSERT_TRUE(IRO_PointerAnalysisResultsExist());
        PALocationSet ta = PA_EvalLinearExpr(function, readA), tb = PA_EvalLinearExpr(function, readB);
        ASSERT_EQ(ta.count(), 1u);
        ASSERT_EQ(tb.count(), 1u);
        PALocation repA = ta.locations.front(), repB = tb.locations.front();
        ASSERT_EQ(repA.block->kind, PAMB_GLOBAL);
        ASSERT_EQ(repB.block->kind, PAMB_GLOBAL);
        std::deque<PALocalVar> vars;
        std::deque<PAMemoryBlock> blocks;
        // Makes the place of a parameter itself, as opposed to the memory it points to. A null
        // object yields a local that belongs to no group. The deques keep the variables and blocks
        // at fixed addresses, as the locations point to them.
        auto local = [&](Object *o) {
            PALocalVar &v = vars.emplace_back();
            v.object = o;
            PAMemoryBlock &block = blocks.emplace_back();
            PAMemoryBlock_Init(&block, PAMB_LOCAL, &v);
            return PALocation_Init(&block, 0, 0, intPtrPtr);
        };
        // The entry's size field tags it.
        PAPointsToMap map;
        // The tags follow the list: 1 is b's memory, 2 is a, 3 the local without an object, 4 is
        // a's memory, 5 is b and 6 the unknown place.
        for (const PALocation &l : {repB, local(a), local(nullptr), repA, local(b), PALocation_Unknown(intPtrPtr)})
            map.entries.push_back({l, uint32_t(map.entries.size() + 1), {}});
        PA_OrderSummaryEntries(map);
        std::vector<uint32_t> order;
        for (const PAPointsToEntry &e : map.entries)
            order.push_back(e.size);
        // Which parameter gets the lower number is left open. If a does, 3 and 6 come first in
        // their given order, then 2 and 4 for a, then 5 and 1 for b; otherwise the two pairs
        // change places.
        const bool aFirst = static_cast<PAObjectGroup *>(repA.block->payload)->number <
                            static_cast<PAObjectGroup *>(repB.block->payload)->number;
        EXPECT_EQ(order,
                  aFirst ? (std::vector<uint32_t>{3, 6, 2, 4, 5, 1}) : (std::vector<uint32_t>{3, 6, 5, 1, 2, 4}));
    }
}

TEST_F(IroPointerAnalysisTest, CodeItCannotDescribeGetsNoMaps)
{
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas cannot capture anything and receive the fixture
        // as an argument.
        void (*build)(IroPointerAnalysisTest &t);
    };
    const Case cases[] = {
        {"an asm statement", [](IroPointerAnalysisTest &t) { t.Add(LK_ASM, 0, nullptr); }},
        // The back end would order the arguments, the front end left the
        // order open: the maps' order of the argument's effects is a guess.
        {"a call nested in an argument", [](IroPointerAnalysisTest &t) { t.NestedCall(false); }},
        {"a store nested in an argument", [](IroPointerAnalysisTest &t) { t.NestedCall(true); }},
    };
    // Lives for the whole loop, as the nested cases depend on it while Run is working, and
    // restores both settings when the test ends.
    OpenArgumentOrder open;
    for (const Case &c : cases) {
        head = tail = nullptr;
        IRO_ResetLinear();
        Object *x = Var(&stsignedint), *p = Var(intPtr);
        Assign(p, Addr(x));
        LinearNode *read = Load(p);
        // Comes after the read, yet the read gets no map either: one construct of this sort
        // withdraws the results for the whole function, not just for the code that follows.
        c.build(*this);
        Run();
        EXPECT_FALSE(IRO_PointerAnalysisResultsExist()) << c.what;
        EXPECT_EQ(read->paMap, nullptr) << c.what;
        EXPECT_TRUE(Targets(read).empty()) << c.what;
        // Without maps the answer has to be the cautious one. Saying false would claim a
        // separation that nothing has established.
        EXPECT_TRUE(IRO_AccessesMayAlias(function, read, Addr(x))) << c.what;
        for (LinearNode *n = head; n; n = n->next)
            if (n->kind == LK_FUNCCALL && n->argCount)
                delete[] n->args;
    }
}

// An argument's store happens where the linear order puts it unless the
// back end orders the arguments and the front end left the order open.
TEST_F(IroPointerAnalysisTest, EffectsInArgumentsAreFollowedInTheDefinedOrder)
{
    struct Row {
        uint8_t defined;
        // Maps are withheld in the last row only, where the hook is present and the order is left
        // open. Either condition alone is harmless to the maps.
        bool hook, maps;
    } const rows[] = {{1, true, true}, {1, false, true}, {0, false, true}, {0, true, false}};
    const uint8_t savedOrder = copts.opt_defineargorder;
    OptHook savedHook = IRO_Hooks[2];
    for (const Row &r : rows) {
        head = tail = nullptr;
        IRO_ResetLinear();
        copts.opt_defineargorder = r.defined;
        IRO_Hooks[2] = r.hook ? reinterpret_cast<OptHook>(&IRO_Hooks) : nullptr;
        // f(p = &x); v = p;
        Object *x = Var(&stsignedint), *p = Var(intPtr);
        // Appended before the call, so in linear order p already holds &x when the call and the
        // later read are reached.
        LinearNode *store = Assign(p, Addr(x));
        LinearNode *call = Call();
        call->argCount = 1;
        call->args = new LinearNode *[1] { store };
        IRO_MarkArgumentTree(store);
        LinearNode *read = Load(p);
        Run();
        delete[] call->args;
        SCOPED_TRACE(testing::Message() << "defined " << int(r.defined) << " hook " << r.hook);
        EXPECT_EQ(IRO_PointerAnalysisResultsExist(), r.maps);
        // With maps, the store inside the argument counts like any other and p holds x. The call
        // cannot undo it, as the address of p is not stored anywhere.
        EXPECT_EQ(Targets(read), r.maps ? std::set<Object *>{x} : std::set<Object *>{});
    }
    // Each row sets both values afresh, so restoring them once after the loop is enough.
    copts.opt_defineargorder = savedOrder;
    IRO_Hooks[2] = savedHook;
}

TEST_F(IroPointerAnalysisTest, TypeModeSeparatesOnlyUnrelatedTypes)
{
    Object *x = Var(&stsignedint);
    Assign(x, Int(0));
    Run();
    // Changed after Run, so it is the queries below that are put under this mode.
    copts.opt_pointer_analysis_mode = 2;
    struct Row {
        PointerType *a, *b;
        bool alias;
    };
    const Row rows[] = {
        {intPtr, floatPtr, false}, {intPtr, charPtr, true},  // bytes alias everything
        {floatPtr, charPtr, true}, {intPtr, uintPtr, true},  // signedness alone does not separate
        {intPtr, intPtr, true},
    };
    for (const Row &r : rows) {
        // These operands carry a type but no enode and are appended after the analysis ran, so the
        // types are what is left to decide the answer.
        LinearNode *a = Add(LK_OPERAND, EOBJREF, r.a), *b = Add(LK_OPERAND, EOBJREF, r.b);
        EXPECT_EQ(IRO_AccessesMayAlias(function, a, b), r.alias);
    }
    copts.opt_pointer_analysis_mode = 0;
    // The same int and float pair that mode 2 keeps apart: with mode 0 types separate nothing.
    EXPECT_TRUE(IRO_AccessesMayAlias(function, Add(LK_OPERAND, EOBJREF, intPtr), Add(LK_OPERAND, EOBJREF, floatPtr)));
}

TEST_F(IroPointerAnalysisTest, CallQueriesWithoutSummariesMeanAnyMemory)
{
    Object *callee = Var(&stvoid, DATA_KIND_FUNCTION), *data = Var(&stsignedint, DATA_KIND_DATA);
    // Neither object has a summary. The second is the function itself, which stands for a
    // recursive call.
    for (Object *f : {callee, function}) {
        PAObjectRecord *killed = nullptr, *used = nullptr;
        IRO_ListCallKilledLocations(f, nullptr, &killed);
        IRO_ListCallUsedLocations(f, nullptr, &used);
        ASSERT_NE(killed, nullptr);
        ASSERT_NE(used, nullptr);  // a recursive call reads memory too
        // A record with a null object means any memory, whereas a null list means no memory at
        // all. Callers have to keep the two apart.
        EXPECT_EQ(killed->object, nullptr);
        EXPECT_EQ(used->object, nullptr);
    }
    PAObjectRecord *none = nullptr;
    // Not a function, so there is no call to describe and the list stays null.
    IRO_ListCallKilledLocations(data, nullptr, &none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(IroPointerAnalysisTest, AnnotatedCalleeKillsWhatItsSummaryModifies)
{
    Object *callee = Var(&stvoid, DATA_KIND_FUNCTION), *b = Var(&stsignedint, DATA_KIND_DATA);
    PAObjectGroup group{{b}, 1};
    PALocalVar param{nullptr, "q", 0};
    PAMemoryBlock global{}, local{};
    PAMemoryBlock_Init(&global, PAMB_GLOBAL, &group);
    PAMemoryBlock_Init(&local, PAMB_LOCAL, &param);
    PAFunctionSummary summary;
    callee->paSummaries = &summary;
    auto killed = [&](std::vector<PALocation> modifies) {
        // Assigned straight to the vector, bypassing PALocationSet_Add. Otherwise the last case's
        // unknown place would absorb atB and the listing of both could not be tested.
        summary.modifies.locations = std::move(modifies);
        PAObjectRecord *out = nullptr;
        IRO_ListCallKilledLocations(callee, nullptr, &out);
        std::vector<Object *> objects;
        for (; out; out = out->next)
            objects.push_back(out->object);
        return objects;
    };
    PALocation atB = PALocation_Init(&global, 0, 0, intPtr), atQ = PALocation_Init(&local, 0, 0, intPtrPtr);
    EXPECT_EQ(killed({atB}), std::vector<Object *>{b});
    EXPECT_EQ(killed({}), std::vector<Object *>{});     // modifies nothing
    EXPECT_EQ(killed({atQ}), std::vector<Object *>{});  // its own parameter: out of the caller's sight
    // The unknown place does not end the listing: it gives the null record for any memory, and b
    // still follows under its own name.
    EXPECT_EQ(killed({PA_UnknownLocation, atB}), (std::vector<Object *>{nullptr, b}));
}

// An annotated callee's summary read at a call: its parameter joins the
// representative its entry map names, and a representative stands for
// what the argument, a global or another representative's memory held in
// the caller's map at the call.
TEST_F(IroPointerAnalysisTest, ASummarysRepresentativesStandForTheCallersPlaces)
{
    // Says where rep2 or rep1 gets its meaning. Argument: f(&a) makes rep1 stand for a. Global:
    // gpp holds &a, so rep2 stands for a. Nested: f(&pa) makes rep1 stand for pa, and pa holds &a,
    // so rep2 stands for a. In each round the callee's exit state therefore makes a point to y.
    enum Source { Argument, Global, Nested };
    for (Source source : {Argument, Global, Nested}) {
        SCOPED_TRACE(int(source));
        head = tail = nullptr;
        IRO_ResetLinear();
        PointerType *intPtrPtrPtr = Pointer(intPtrPtr);
        Object *x = Var(&stsignedint), *y = Var(&stsignedint, DATA_KIND_DATA);
        Object *a = Var(intPtr), *pa = Var(intPtrPtr), *gpp = Var(intPtrPtr, DATA_KIND_DATA);
        // The callee's places, as its annotations name them.
        PAObjectGroup rep1{{}, 900}, rep2{{}, 901}, ofY{{y}, 902}, ofGpp{{gpp}, 903};
        PALocalVar q{nullptr, "q", 0};
        PAMemoryBlock rep1B{}, rep2B{}, yB{}, gppB{}, qB{};
        PAMemoryBlock_Init(&rep1B, PAMB_GLOBAL, &rep1);
        PAMemoryBlock_Init(&rep2B, PAMB_GLOBAL, &rep2);
        PAMemoryBlock_Init(&yB, PAMB_GLOBAL, &ofY);
        PAMemoryBlock_Init(&gppB, PAMB_GLOBAL, &ofGpp);
        PAMemoryBlock_Init(&qB, PAMB_LOCAL, &q);
        auto set = [](PALocation l) {
            PALocationSet s;
            PALocationSet_Add(s, l);
            return s;
        };
        PAFunctionSummary summary;
        PALocation atRep1 = PALocation_Init(&rep1B, 0, 0, source == Nested ? intPtrPtrPtr : intPtrPtr);
        PALocation atRep2 = PALocation_Init(&rep2B, 0, 0, intPtrPtr);
        // The representative that ends up standing for a: rep1 when the argument is &a itself,
        // rep2 when one more step leads there.
        PALocation last = source == Argument ? PALocation_Init(&rep1B, 0, 0, intPtrPtr) : atRep2;
        if (source == Global)
            summary.entryMap.entries.push_back({PALocation_Init(&gppB, 0, 0, intPtrPtrPtr), 4, set(atRep2)});
        else
            summary.entryMap.entries.push_back({PALocation_Init(&qB, 0, 0, Pointer(intPtrPtrPtr)), 4, set(atRep1)});
        // The second link of the chain: on entry the memory of rep1 holds the address of rep2.
        if (source == Nested)
            summary.entryMap.entries.push_back({atRep1, 4, set(atRep2)});
        summary.exitMap.entries.push_back({last, 4, set(PALocation_Init(&yB, 0, 0, intPtr))});
        // Exit map and modified set name the same place: the one says what it holds afterwards,
        // the other that the call changes it.
        summary.modifies = set(last);
        // The caller: a = &x; pa = &a; gpp = &a; f(&a or &pa or nothing).
        Object *callee = Var(&stvoid, DATA_KIND_FUNCTION);
        FunctionParam param{};
        param.type = source == Nested ? intPtrPtrPtr : intPtrPtr;
        // Has to spell the same name as the summary's local q, which has no object; the name is
        // what ties the annotation to the parameter.
        param.name = NameTable_GetName("q");
        FunctionType type{};
        type.kind = TK_FUNC;
        // In the Global round the callee takes no parameters, so its summary can be matched
        // through gpp alone.
        type.args = source == Global ? nullptr : &param;
        type.result = &stvoid;
        callee->type = &type;
        callee->paSummaries = &summary;
        Assign(a, Addr(x));
        Assign(pa, Addr(a));
        Assign(gpp, Addr(a));
        LinearNode *argument = source == Argument ? Addr(a) : Addr(pa);
        LinearNode *call = Add(LK_FUNCCALL, 0, &stvoid);
        call->callee = Addr(callee);
        if (source != Global) {
            call->argCount = 1;
            call->args = new LinearNode *[1] { argument };
        }
        LinearNode *read = Load(a);
        Run();
        ASSERT_TRUE(IRO_PointerAnalysisResultsExist());
        // Just y, without x: the representative stands for the single place a, so the call's
        // effect replaces what a held.
        EXPECT_EQ(Targets(read), std::set<Object *>{y});
        if (source != Global) {
            // The callee's parameter has an object of its own during the analysis. It joins rep1,
            // the group its entry map names, rather than getting a new one.
            Object *qObject = PA_GetParamObjects(callee).front();
            EXPECT_EQ(qObject->paGroup, &rep1);
            EXPECT_EQ(rep1.objects, std::vector<Object *>{qObject});
        }
        // Must run inside the loop body, since freeing changes rep1, and rep1, the summary and the
        // types are locals that end with each round.
        IRO_FreePointerAnalysis();
        EXPECT_TRUE(rep1.objects.empty());  // the callee's parameter went with the results
        delete[] call->args;
    }
}

TEST_F(IroPointerAnalysisTest, ComparisonsOfPointersToSingleObjectsFold)
{
    Object *x = Var(&stsignedint), *y = Var(&stsignedint), *p = Var(intPtr), *q = Var(intPtr);
    Assign(p, Addr(x));
    Assign(q, Addr(y));
    // p designates x and q designates y, so p == q folds to 0.
    LinearNode *different = Add(LK_DIADIC, EEQU, &stsignedint, Load(p), Load(q));
    // Both sides are the address of x, so p != &x also folds to 0, this time because the operands
    // agree.
    LinearNode *same = Add(LK_DIADIC, ENOTEQU, &stsignedint, Load(p), Addr(x));
    Run();
    // Folding rewrites the comparison nodes in place, which is why the pointers taken before Run
    // can be inspected again below.
    EXPECT_TRUE(IRO_FoldPointerComparisons(function));
    ASSERT_TRUE(IRO_IsIntConstOperand(different));
    EXPECT_EQ(IRO_IntConstValue(different), 0u);
    ASSERT_TRUE(IRO_IsIntConstOperand(same));
    EXPECT_EQ(IRO_IntConstValue(same), 0u);
}

}  // namespace
