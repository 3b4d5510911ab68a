// Uses and kills of hand-built linear nodes over a few variables: stores and
// reads through pointers by access size, calls by their function's effects,
// and which expressions may fault.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <initializer_list>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroStdFunc.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

// Builds small linear-node trees by hand over registered variables and checks which variables a
// tree reads, may overwrite or may fault on. A test registers its variables with Var, runs
// IRO_ComputeMemoryVarSets, then passes trees to Depends and Kills, which turn the global bit sets
// into lists of variable indices. Index 0 in those lists stands for memory that belongs to no
// registered variable. The variable records, the sets and the options are globals shared by all
// tests, so SetUp and TearDown reset what they can and a test restores whatever else it changes.
class IroDependsKillsTest : public PoolTest {
protected:
    std::deque<LinearNode> nodes;
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<FunctionType> functions;
    std::deque<LinearNode *> argSlots;
    uint8_t savedObey = 0;

    void SetUp() override
    {
        PoolTest::SetUp();
        IRO_InitOpAssigns();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_ResetErrnoModel();
        savedObey = copts.opt_obeyfunceffects;
    }
    void TearDown() override
    {
        copts.opt_obeyfunceffects = savedObey;
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        PoolTest::TearDown();
    }

    // A variable of the function: a local (addressed or not) or global data.
    IroVar *Var(Type *type, uint8_t datatype, bool addressed = false, uint32_t qual = 0)
    {
        // The deques matter here: adding at the end never moves existing elements, so the pointers
        // that nodes and records keep to each other stay valid while a test builds more.
        Object *o = Zeroed(objects);
        o->datatype = datatype;
        o->type = type;
        o->qual = qual;
        // The third argument is the negation of addressed, so it is true for a variable whose
        // address is not taken.
        return IRO_RegisterVar(o, true, !addressed, false);
    }
    LinearNode *N(uint8_t kind, uint8_t op, Type *type, LinearNode *a = nullptr, LinearNode *b = nullptr)
    {
        LinearNode *n = Zeroed(nodes);
        n->kind = kind;
        n->op = op;
        n->type = type;
        n->a = a;
        n->b = b;
        n->index = uint32_t(nodes.size());
        return n;
    }
    LinearNode *Ref(IroVar *v)
    {
        // The node is the variable's address, hence the pointer type whatever the variable holds;
        // Load puts an EINDIRECT on top to get the value.
        LinearNode *n = N(LK_OPERAND, EOBJREF, &stvoidptr);
        n->enode = RefNode(enodes, v->object);
        return n;
    }
    LinearNode *Int(int32_t value)
    {
        LinearNode *n = N(LK_OPERAND, EINTCONST, &stsignedint);
        n->enode = IntNode(enodes, value, &stsignedint);
        return n;
    }
    // A read of a named variable and a read through a pointer are both EINDIRECT; only the operand
    // tells them apart, an EOBJREF here and another load in StoreThrough.
    LinearNode *Load(IroVar *v) { return N(LK_MONADIC, EINDIRECT, v->object->type, Ref(v)); }
    // *p = value, the store `size` bytes wide.
    LinearNode *StoreThrough(IroVar *p, Type *type)
    {
        // The address comes from Load(p), so p itself is read and not written. The type alone sets
        // the access width: &stsignedlonglong makes it an 8-byte store.
        LinearNode *target = N(LK_MONADIC, EINDIRECT, type, Load(p));
        target->flags |= LN_ASSIGNED;
        // The right operand gets a type but no ENode, so these trees suit only checks that do not
        // look at the stored value.
        return N(LK_DIADIC, EASS, type, target, N(LK_OPERAND, EINTCONST, type));
    }
    LinearNode *Call(uint8_t effects, std::initializer_list<LinearNode *> args)
    {
        functions.emplace_back();
        FunctionType *f = &functions.back();
        std::memset(static_cast<void *>(f), 0, sizeof *f);
        f->kind = TK_FUNC;
        // The effect bits travel in the function type's extra field, and the call node reaches
        // them through callType.
        f->extra = effects;
        LinearNode *call = N(LK_FUNCCALL, 0, &stsignedint);
        call->callType = f;
        call->argCount = int16_t(args.size());
        size_t first = argSlots.size();
        for (LinearNode *a : args)
            argSlots.push_back(a);
        // With no arguments, first equals the size of argSlots and there is no element to point
        // at, so args stays null.
        call->args = args.size() ? &argSlots[first] : nullptr;
        return call;
    }
    static std::vector<uint32_t> Bits(const BitVector *v)
    {
        std::vector<uint32_t> out;
        // The upper bound is inclusive because bit 0 is unknown memory and variables follow it;
        // three variables mean testing bits 0 to 3. The result is ascending and vectors compare in
        // order, so expected sets must list variables in the order they were registered.
        for (uint32_t i = 0; i <= IRO_NumVars; ++i)
            if (BitVect_TestBit(i, v))
                out.push_back(i);
        return out;
    }
    std::vector<uint32_t> Kills(LinearNode *n)
    {
        // The vector is sized by the variables known at the first call and then reused, so a test
        // has to register all its variables before calling Kills.
        if (!IRO_FuncKills)
            BitVect_Alloc(&IRO_FuncKills, IRO_NumVars + 1);
        // The same vector serves every call in a test; without clearing, bits from an earlier tree
        // could show up in this result.
        BitVect_Clear(IRO_FuncKills);
        IRO_SetFuncKills(n);
        return Bits(IRO_FuncKills);
    }
    std::vector<uint32_t> Depends(LinearNode *n)
    {
        // Besides IRO_Depends, the walk leaves its findings in IRO_CouldError, IRO_HasSideEffects
        // and IRO_CallsConstFunction. Tests read those right after this call, before another
        // collection replaces them.
        IRO_CollectDepends(n, false, false, true);
        return Bits(IRO_Depends);
    }
};

using Set = std::vector<uint32_t>;

TEST_F(IroDependsKillsTest, StoresThroughPointersReachVariablesLargeEnough)
{
    IroVar *g1 = Var(&stsignedint, DATA_KIND_DATA);
    IroVar *g2 = Var(&stsignedint, DATA_KIND_DATA);
    IroVar *readOnly = Var(&stsignedint, DATA_KIND_DATA, false, Q_CONST);
    IroVar *p = Var(&stvoidptr, DATA_KIND_LOCAL);
    IroVar *plain = Var(&stsignedint, DATA_KIND_LOCAL);
    IroVar *addressed = Var(&stsignedshort, DATA_KIND_LOCAL, true);
    IRO_ComputeMemoryVarSets();
    // The ints among the memory variables set this maximum, which makes the 8-byte store below
    // wider than any of them.
    EXPECT_EQ(IRO_MaxMemoryVarSize, 4u);

    // Eight bytes fit no variable: only memory outside the function.
    EXPECT_EQ(Kills(StoreThrough(p, &stsignedlonglong)), Set({0}));
    // Four bytes: the writable 4-byte memory variables, not the 2-byte one,
    // the read-only one or the unaddressed locals.
    EXPECT_EQ(Kills(StoreThrough(p, &stsignedint)), Set({0, g1->index, g2->index}));
    // Two bytes reach the addressed short as well.
    EXPECT_EQ(Kills(StoreThrough(p, &stsignedshort)), Set({0, g1->index, g2->index, addressed->index}));
    // A store to a variable by name kills just that variable.
    LinearNode *named = N(LK_DIADIC, EASS, &stsignedint, Load(plain), Int(1));
    // Load builds a plain read, so the left side has to be marked as the target, just as
    // StoreThrough does.
    named->a->flags |= LN_ASSIGNED;
    EXPECT_EQ(Kills(named), Set({plain->index}));
    // A read through the pointer depends on the pointer and on every memory
    // variable, read-only ones included.
    LinearNode *read = N(LK_MONADIC, EINDIRECT, &stsignedint, Load(p));
    // Unlike a store, the read is not narrowed by size: this 4-byte access still lists the 2-byte
    // addressed variable. The local plain is missing because its address is never taken.
    EXPECT_EQ(Depends(read), Set({0, g1->index, g2->index, readOnly->index, p->index, addressed->index}));
    EXPECT_TRUE(IRO_CouldError);
    EXPECT_FALSE(IRO_HasSideEffects);
}

// The pointer p is itself an unaddressed local, so no registered variable counts as memory. Even a
// one-byte store, which would fit any variable, and an ordinary call then reach index 0 alone.
TEST_F(IroDependsKillsTest, WithoutMemoryVariablesOnlyUnknownMemoryIsReached)
{
    IroVar *p = Var(&stvoidptr, DATA_KIND_LOCAL);
    IRO_ComputeMemoryVarSets();
    EXPECT_EQ(Depends(N(LK_MONADIC, EINDIRECT, &stsignedint, Load(p))), Set({0, p->index}));
    EXPECT_EQ(Kills(StoreThrough(p, &stsignedchar)), Set({0}));
    EXPECT_EQ(Kills(Call(0, {})), Set({0}));
}

TEST_F(IroDependsKillsTest, CallsFollowTheirFunctionsEffectsWhenAsked)
{
    IroVar *g = Var(&stsignedint, DATA_KIND_DATA);
    IroVar *addressed = Var(&stsignedint, DATA_KIND_LOCAL, true);
    IroVar *arg = Var(&stsignedint, DATA_KIND_LOCAL);
    // The values are bits, and const includes the pure bit: 3 is 1 | 2. The last case combines
    // pure and errno into 5.
    constexpr uint8_t kPure = 1, kConst = 3, kErrno = 4;
    struct Case {
        const char *what;
        bool obey;
        uint8_t effects;
        // The local arg is in each depends set because the call's argument loads it, yet in no
        // kills set, since a callee cannot reach an unaddressed local. In the errno case the two
        // sets part ways: reads still follow the pure rule and leave out addressed, while kills
        // include it.
        Set depends, kills;
        bool callsConst;
    } cases[] = {
        {"an ordinary call",
         true,
         0,
         {0, g->index, addressed->index, arg->index},
         {0, g->index, addressed->index},
         false},
        {"a const call reads only its arguments", true, kConst, {arg->index}, {}, true},
        {"a const call with effects not obeyed",
         false,
         kConst,
         {0, g->index, addressed->index, arg->index},
         {0, g->index, addressed->index},
         false},
        {"a pure call reads global data", true, kPure, {0, g->index, arg->index}, {}, false},
        {"errno unknown: a pure call that sets it is treated worst-case",
         true,
         kPure | kErrno,
         {0, g->index, arg->index},
         {0, g->index, addressed->index},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        copts.opt_obeyfunceffects = c.obey;
        IRO_ComputeMemoryVarSets();
        LinearNode *call = Call(c.effects, {Load(arg)});
        EXPECT_EQ(Depends(call), c.depends);
        // This holds for the const call too: it counts as a side effect although its kill set is
        // empty.
        EXPECT_TRUE(IRO_HasSideEffects);
        EXPECT_EQ(IRO_CallsConstFunction, c.callsConst);
        EXPECT_EQ(Kills(call), c.kills);
    }
    // Asked only whether there is a side effect, an ordinary call answers
    // at once; a const call still collects its arguments.
    copts.opt_obeyfunceffects = 1;
    IRO_ComputeMemoryVarSets();
    // The third argument set to true asks only about side effects. The missing bit for arg,
    // checked below, shows that collection stopped before reaching the call's arguments.
    IRO_CollectDepends(Call(0, {Load(arg)}), false, true, true);
    EXPECT_TRUE(IRO_HasSideEffects);
    EXPECT_FALSE(BitVect_TestBit(arg->index, IRO_Depends));
    IRO_CollectDepends(Call(kConst, {Load(arg)}), false, true, true);
    EXPECT_TRUE(BitVect_TestBit(arg->index, IRO_Depends));
}

TEST_F(IroDependsKillsTest, DivisionsAndIndexedReadsMayFault)
{
    IroVar *x = Var(&stsignedint, DATA_KIND_LOCAL);
    // This 8-byte variable plays the part of an array of two 4-byte ints. A constant offset of 4
    // reads bytes 4 to 7, inside the variable, so a[1] cannot fault; the offset x << 2 is unknown,
    // so a[x] may.
    IroVar *array = Var(&stsignedlonglong, DATA_KIND_LOCAL, true);
    IRO_ComputeMemoryVarSets();
    struct Case {
        const char *what;
        LinearNode *node;
        Set depends;
        bool couldError;
    } cases[] = {
        {"x / 4", N(LK_DIADIC, EDIV, &stsignedint, Load(x), Int(4)), {x->index}, false},
        {"x / 0", N(LK_DIADIC, EDIV, &stsignedint, Load(x), Int(0)), {x->index}, true},
        {"4 / x", N(LK_DIADIC, EDIV, &stsignedint, Int(4), Load(x)), {x->index}, true},
        {"x % 0", N(LK_DIADIC, EMODULO, &stsignedint, Load(x), Int(0)), {x->index}, true},
        {"a[1]",
         N(LK_MONADIC, EINDIRECT, &stsignedint, N(LK_DIADIC, EADD, &stvoidptr, Ref(array), Int(4))),
         {array->index},
         false},
        {"a[x]",
         N(LK_MONADIC, EINDIRECT, &stsignedint,
           N(LK_DIADIC, EADD, &stvoidptr, Ref(array), N(LK_DIADIC, ESHL, &stsignedint, Load(x), Int(2)))),
         {x->index, array->index},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The indexed reads list array but not index 0, because the address starts from a named
        // variable and not from a loaded pointer.
        EXPECT_EQ(Depends(c.node), c.depends);
        // A division is harmless only when its divisor is a nonzero constant: x / 4 passes, while
        // x / 0 and 4 / x are both reported.
        EXPECT_EQ(IRO_CouldError, c.couldError);
        EXPECT_FALSE(IRO_HasSideEffects);
    }
}

// Whether another operand of a node may change, or read something changed
// by, the operand in question.
TEST_F(IroDependsKillsTest, OtherOperandsInterfereByEffectsOrReads)
{
    IroVar *x = Var(&stsignedint, DATA_KIND_LOCAL);
    IroVar *y = Var(&stsignedint, DATA_KIND_LOCAL);
    IroVar *g = Var(&stsignedint, DATA_KIND_DATA);
    // TearDown restores only opt_obeyfunceffects, so this option and the hook changed further down
    // are saved and put back by the test itself.
    const uint8_t savedOrder = copts.opt_defineargorder;
    copts.opt_obeyfunceffects = 0;
    IRO_ComputeMemoryVarSets();
    BitVector *killed = nullptr, *scratch = nullptr;
    BitVect_Alloc(&killed, IRO_NumVars + 1);
    BitVect_Alloc(&scratch, IRO_NumVars + 1);
    // One lx node is shared by all the parents, so the child in each row is the very node that its
    // parent holds as an operand.
    LinearNode *lx = Load(x);
    LinearNode *call = Call(0, {lx, Load(y)});
    struct Case {
        const char *what;
        LinearNode *parent, *child;
        IroVar *kill;
        // The rows with a call show how the two questions differ. With x killed, the plain check
        // reports interference for any call, while by uses the same call does not count, since it
        // cannot read the local x; with g killed it does, since it reads global data.
        bool byUses, argOrderFixed, interferes;
    } cases[] = {
        {"the other operand reads a killed variable", N(LK_DIADIC, EADD, &stsignedint, lx, Load(y)), lx, y, false,
         false, true},
        {"the other operand reads nothing killed", N(LK_DIADIC, EADD, &stsignedint, lx, Load(y)), lx, g, false, false,
         false},
        {"the other operand calls", N(LK_DIADIC, EADD, &stsignedint, lx, Call(0, {})), lx, x, false, false, true},
        {"by uses a call counts by what it reads", N(LK_DIADIC, EADD, &stsignedint, lx, Call(0, {})), lx, x, true,
         false, false},
        {"by uses a call reads global data", N(LK_DIADIC, EADD, &stsignedint, lx, Call(0, {})), lx, g, true, false,
         true},
        {"a logical and is never examined", N(LK_DIADIC, ELAND, &stsignedint, lx, Load(y)), lx, y, false, false, false},
        {"a later argument reads a killed variable", call, lx, y, false, false, true},
        {"by uses the arguments count when the back end orders them", call, lx, y, true, false, true},
        {"by uses with a fixed argument order", call, lx, y, true, true, false},
    };
    // The back end's argument-order hook is installed.
    OptHook savedHook = IRO_Hooks[2];
    // No function stands behind this value. It only makes the slot non-null, so nothing run by the
    // loop may call it.
    IRO_Hooks[2] = reinterpret_cast<OptHook>(&IRO_Hooks);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        copts.opt_defineargorder = c.argOrderFixed;
        BitVect_Clear(killed);
        BitVect_SetBit(c.kill->index, killed);
        // The answer comes back through a pointer, so each row starts from zero and a call that
        // leaves it untouched reads as no interference.
        uint8_t result = 0;
        // The two functions take the bit sets in opposite order: scratch before killed by uses,
        // killed before scratch otherwise. Both have the same type, so the compiler would not
        // notice a swap.
        if (c.byUses)
            IRO_OperandsInterfereByUses(c.parent, c.child, scratch, killed, &result);
        else
            IRO_OperandsInterfere(c.parent, c.child, killed, scratch, &result);
        // An ASSERT would return from the test on failure and skip the two restores after the
        // loop.
        EXPECT_EQ(result != 0, c.interferes);
    }
    copts.opt_defineargorder = savedOrder;
    IRO_Hooks[2] = savedHook;
}

}  // namespace
