// The vector questions the optimizer asks the x86 back end: register sizes
// by option set, reductions by operator, type and option, and the invariant
// candidates that are shift counts.
#include <gtest/gtest.h>

#include <deque>

#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "tests/FrontEnd/Common/PoolFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

// Builds small expression trees by hand in the optimizer's global linear list and checks the back
// end's answers about them. SetUp creates three local objects; Ref and Load wrap them in address
// and load nodes, and Node links whatever it makes onto the end of the list. The hooks read the
// global copts, so a test sets the options before it asks. TearDown puts the saved options back
// and resets the list, which keeps one test's state out of the next.
class X86OptVectorHooksTest : public PoolTest {
protected:
    // Deques, because nodes keep raw pointers to these elements and appending to a deque does not
    // move the ones already there.
    std::deque<ENode> enodes;
    std::deque<Object> objects;
    std::deque<NameNode> names;
    CompilerOptions saved{};
    Object *s = nullptr, *a = nullptr, *i = nullptr;

    void SetUp() override
    {
        PoolTest::SetUp();
        saved = copts;
        IRO_ResetLinear();
        for (Object **o : {&s, &a, &i}) {
            *o = Zeroed(objects);
            (*o)->datatype = DATA_KIND_LOCAL;
            (*o)->name = Zeroed(names);
        }
    }
    void TearDown() override
    {
        copts = saved;
        IRO_ResetLinear();
        PoolTest::TearDown();
    }
    // Operands are C++ arguments and so are built before this body runs: the list holds them ahead
    // of the node that uses them.
    LinearNode *Node(uint8_t kind, uint8_t op, Type *type, LinearNode *l = nullptr, LinearNode *r = nullptr)
    {
        LinearNode *n = IRO_AllocLinearNode(kind);
        n->op = op;
        n->type = type;
        n->a = l;
        n->b = r;
        // The index is the node's position in creation order. The link below goes through the last
        // node's next, or sets the list head when there is no last node yet.
        n->index = IRO_NumLinear++;
        (IRO_LastLinear ? IRO_LastLinear->next : IRO_FirstLinear) = n;
        IRO_LastLinear = n;
        return n;
    }
    LinearNode *Ref(Object *o, bool invariant)
    {
        LinearNode *n = Node(LK_OPERAND, EOBJREF, &stsignedint);
        n->enode = RefNode(enodes, o);
        if (invariant)
            n->flags |= LN_LOOP_INVARIANT;
        return n;
    }
    // `invariant` marks only the address operand under the EINDIRECT. The load node itself stays
    // unflagged; a test that needs an invariant value sets the flag on the result.
    LinearNode *Load(Object *o, Type *t, bool invariant = true)
    {
        return Node(LK_MONADIC, EINDIRECT, t, Ref(o, invariant));
    }
};

TEST_F(X86OptVectorHooksTest, VectorSizesFollowTheInstructionSets)
{
    // The sizes are bytes per register. With sse alone integers stay at 8 while floats get 16;
    // sse2 alone is enough for 16 in both.
    struct Row {
        bool mmx, sse, sse2;
        int integer, floating;
    } rows[] = {{true, false, false, 8, 8},
                {false, true, false, 8, 16},
                {false, false, true, 16, 16},
                {true, true, true, 16, 16}};
    for (const Row &r : rows) {
        copts.mmx = r.mmx;
        copts.sse = r.sse;
        copts.sse2 = r.sse2;
        EXPECT_EQ(X86Opt_VectorSizeSSE2(), r.integer);
        EXPECT_EQ(X86Opt_VectorSizeSSE(), r.floating);
    }
}

TEST_F(X86OptVectorHooksTest, ReductionsAddOrSubtractIntoAnInvariantLocation)
{
    struct Row {
        const char *what;
        uint8_t store;  // EASS or EADDASS
        // Ignored for EADDASS, as is sumLeft: the stored value is then a[i] itself.
        uint8_t op;     // the value's operator under EASS
        Type *type;
        bool sumLeft;  // s op a[i], else a[i] op s
        // False leaves the address of s unflagged, both in the target and in the sum that reads it
        // back.
        bool invariantTarget;
        bool mmx, sse, ieeefp;
        bool reduction;
    } rows[] = {
        {"s = s + a[i] over shorts with mmx", EASS, EADD, &stsignedshort, true, true, true, false, false, true},
        {"s = a[i] + s is turned round", EASS, EADD, &stsignedshort, false, true, true, false, false, true},
        {"s = s - a[i]", EASS, ESUB, &stsignedshort, true, true, true, false, false, true},
        {"s = a[i] - s is no reduction", EASS, ESUB, &stsignedshort, false, true, true, false, false, false},
        {"s = s * a[i]: the lanes' products cannot be added", EASS, EMUL, &stsignedshort, true, true, true, false,
         false, false},
        {"s = s / a[i]", EASS, EDIV, &stsignedshort, true, true, true, false, false, false},
        {"s += a[i]", EADDASS, 0, &stsignedshort, true, true, true, false, false, true},
        {"shorts without mmx", EASS, EADD, &stsignedshort, true, true, false, true, false, false},
        {"ints have no such lanes", EASS, EADD, &stsignedint, true, true, true, true, false, false},
        {"floats with sse and ieeefp off", EASS, EADD, &stfloat, true, true, false, true, false, true},
        {"floats under ieeefp keep their order", EASS, EADD, &stfloat, true, true, false, true, true, false},
        {"a target whose address the loop changes", EASS, EADD, &stsignedshort, true, false, true, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        IRO_ResetLinear();
        copts.mmx = r.mmx;
        copts.sse = r.sse;
        // Held off in each row, so that only the row's own mmx, sse and ieeefp can change the
        // answer.
        copts.sse2 = false;
        copts.k63d = false;
        copts.ieeefp = r.ieeefp;
        LinearNode *element = Load(a, r.type, false);
        LinearNode *target = Load(s, r.type, r.invariantTarget);
        LinearNode *value = element;
        if (r.store == EASS) {
            // A second load of s, not the target node again: the two share the object but no node,
            // so comparing node pointers would not match them.
            LinearNode *sum = Load(s, r.type, r.invariantTarget);
            value =
                r.sumLeft ? Node(LK_DIADIC, r.op, r.type, sum, element) : Node(LK_DIADIC, r.op, r.type, element, sum);
        }
        LinearNode *root = Node(LK_DIADIC, r.store, r.type, target, value);
        EXPECT_EQ(X86Opt_IsVectorReduction(root), r.reduction);
        // Must follow the call above, which may swap the operands. For s = a[i] + s, value->a
        // starts as the load of a and has to be the load of s afterwards; value->a->a is that
        // load's address operand.
        if (r.reduction && r.store == EASS) {
            EXPECT_EQ(value->a->a->enode->object, s) << "the running sum ends up left";
        }
    }
}

TEST_F(X86OptVectorHooksTest, ShiftCountsStayInTheLoop)
{
    LinearNode *count = Load(i, &stsignedint);
    // Load flagged just the address; the loaded value is marked here, so a refusal below cannot
    // come from a missing invariant flag.
    count->flags |= LN_LOOP_INVARIANT;
    LinearNode *converted = Node(LK_MONADIC, ETYPCON, &stunsignedchar, count);
    converted->flags |= LN_LOOP_INVARIANT;
    LinearNode *other = Load(s, &stsignedint);
    other->flags |= LN_LOOP_INVARIANT;
    // The result is dropped because Node has already linked the shift into the list. It makes
    // `converted` the shift count directly and `count` the shift count through the conversion, and
    // both are expected to be refused.
    Node(LK_DIADIC, ESHL, &stsignedint, Load(a, &stsignedint, false), converted);
    LinearNode *ind = Load(a, &stsignedint);
    // Invariant like `other`, so LN_IND is what sets this load apart and the refusal has to come
    // from it.
    ind->flags |= LN_LOOP_INVARIANT | LN_IND;
    EXPECT_FALSE(X86Opt_IsInvariantCandidate(count));
    EXPECT_FALSE(X86Opt_IsInvariantCandidate(converted));
    // The control case: the same kind of flagged load as `count`, but no shift uses it.
    EXPECT_TRUE(X86Opt_IsInvariantCandidate(other));
    EXPECT_FALSE(X86Opt_IsInvariantCandidate(ind));
}

}  // namespace
