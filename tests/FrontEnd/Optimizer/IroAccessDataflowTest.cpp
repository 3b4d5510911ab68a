// Bit-level reaching definitions on hand-built linear lists: which member
// stores a member read and a whole read see, which read is first to see a
// store, and the limits past which the analysis gives up.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroAccessDataflow.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "tests/FrontEnd/Optimizer/DefinitionListFixture.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

class IroAccessDataflowTest : public DefinitionListTest {
protected:
    // The 4-byte member at `offset` of an 8-byte variable.
    LinearNode *Member(Object *o, int32_t offset)
    {
        LinearNode *ref = Add(LK_OPERAND, EOBJREF);
        ref->enode = RefNode(enodes, o);
        return Add(LK_MONADIC, EINDIRECT, Add(LK_DIADIC, EADD, ref, Int(offset)));
    }
    LinearNode *StoreMember(Object *o, int32_t offset, int32_t value)
    {
        LinearNode *target = Member(o, offset);
        target->flags |= LN_ASSIGNED;
        return Add(LK_DIADIC, EASS, target, Int(value));
    }
    Object *Pair()
    {
        Object *o = Var();
        o->type = &stsignedlonglong;
        return o;
    }
    bool Run()
    {
        IRO_FirstLinear = head;
        IRO_LastLinear = tail;
        IRO_SetReffedFlags(head);
        IRO_FindVariables();
        EXPECT_TRUE(IRO_BuildflowGraph(head));
        return IRO_ComputeAccessDataflow();
    }
    AccessUseRecord *UseAt(LinearNode *read)
    {
        for (AccessUseRecord *u = IRO_FirstAccessUse; u; u = reinterpret_cast<AccessUseRecord *>(u->use.next))
            if (u->use.node == read->a || u->use.node == read)
                return u;
        return nullptr;
    }
    // The stores (null for the value on entry) whose bits reach the read,
    // and how many bits of each.
    std::vector<std::pair<LinearNode *, uint32_t>> Reaching(LinearNode *read)
    {
        std::vector<std::pair<LinearNode *, uint32_t>> found;
        AccessUseRecord *u = UseAt(read);
        EXPECT_NE(u, nullptr);
        if (!u)
            return found;
        for (AccessDefRecord *d = IRO_FirstAccessDef; d; d = reinterpret_cast<AccessDefRecord *>(d->def.next)) {
            if (!BitVect_TestBit(d->def.number, u->reachingBits))
                continue;
            if (found.empty() || found.back().first != d->def.node)
                found.push_back({d->def.node, 0});
            ++found.back().second;
        }
        return found;
    }
};

TEST_F(IroAccessDataflowTest, MemberStoresReachTheBitsTheyWrite)
{
    Object *s = Pair(), *k = Var();
    LinearNode *low = StoreMember(s, 0, 1);
    CodeLabel *join = NewLabel();
    IfLess(k, 0, join);
    LinearNode *high = StoreMember(s, 4, 2);
    Place(join);
    LinearNode *readHigh = Member(s, 4);
    Add(LK_DIADIC, EASS, Load(k), readHigh);
    LinearNode *whole = Load(s);
    whole->type = &stsignedlonglong;
    Return(whole);
    ASSERT_TRUE(Run());
    using Seen = std::vector<std::pair<LinearNode *, uint32_t>>;
    // The high half is stored on one path only: its value on entry still
    // reaches; the low half's store does not touch those bits.
    EXPECT_EQ(Reaching(readHigh), (Seen{{high, 32}, {nullptr, 32}}));
    EXPECT_EQ(Reaching(whole), (Seen{{low, 32}, {high, 32}, {nullptr, 32}}));
    EXPECT_TRUE(UseAt(readHigh)->complete);
    // The high half's value on entry is first read by the member read, the
    // low half's store by the whole read.
    AccessDefRecord *h = IRO_AccessDefsOfNode(high);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->bit, 32u);
    EXPECT_EQ(h->length, 32u);
    EXPECT_EQ(IRO_AccessDefsOfNode(low)->firstUse, UseAt(whole));
    IroVar *v = static_cast<IroVar *>(s->iroVar);
    for (AccessDefRecord *d = IRO_VarAccessDefs(v); d; d = reinterpret_cast<AccessDefRecord *>(d->def.varNext)) {
        if (!d->def.node) {
            EXPECT_EQ(d->firstUse, d->bit < 32 ? nullptr : UseAt(readHigh)) << d->bit;
        }
    }
}

TEST_F(IroAccessDataflowTest, AStoreThroughANestedSumWritesTheBitsItNames)
{
    Object *s = Pair(), *k = Var();
    StoreMember(s, 4, 2);
    // `*((&s + 2) + 2) = 3` writes the high half as much as `&s + 4` does.
    LinearNode *ref = Add(LK_OPERAND, EOBJREF);
    ref->enode = RefNode(enodes, s);
    LinearNode *target = Add(LK_MONADIC, EINDIRECT, Add(LK_DIADIC, EADD, Add(LK_DIADIC, EADD, ref, Int(2)), Int(2)));
    target->flags |= LN_ASSIGNED;
    LinearNode *nested = Add(LK_DIADIC, EASS, target, Int(3));
    LinearNode *readHigh = Member(s, 4);
    Add(LK_DIADIC, EASS, Load(k), readHigh);
    Return(Load(k));
    ASSERT_TRUE(Run());
    using Seen = std::vector<std::pair<LinearNode *, uint32_t>>;
    EXPECT_EQ(Reaching(readHigh), (Seen{{nested, 32}}));
}

TEST_F(IroAccessDataflowTest, PastItsLimitsItAnswersFalseAndKeepsNothing)
{
    // An 8-byte variable has 64 entry definitions; each member store adds 32.
    struct Case {
        int stores, reads;
        bool fits;
    } cases[] = {
        {348, 1, true},  // 64 + 348 * 32 = 11200 definitions
        {349, 1, false},
        {1, 1399, true},  // with the exit's read of memory, 1400 reads
        {1, 1400, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stores);
        SCOPED_TRACE(c.reads);
        IRO_FreeUseDefRecords();
        IRO_ClearVarRecords();
        IRO_ResetDependsKills();
        IRO_ResetFlowGraph();
        IRO_ResetLinear();
        enodes.clear();
        objects.clear();
        labels.clear();
        head = tail = nullptr;
        Object *s = Pair(), *k = Var();
        for (int i = 0; i < c.stores; ++i)
            StoreMember(s, (i & 1) * 4, i);
        for (int i = 0; i < c.reads; ++i)
            Add(LK_DIADIC, EASS, Load(k), Member(s, 4));
        Return(Int(0));
        EXPECT_EQ(Run(), c.fits);
        if (c.fits)
            continue;
        EXPECT_EQ(IRO_FirstAccessDef, nullptr);
        EXPECT_EQ(IRO_FirstAccessUse, nullptr);
        EXPECT_EQ(IRO_NumAccessDefs + IRO_NumAccessUses, 0u);
        EXPECT_EQ(IRO_PartialAccessVars, nullptr);
        EXPECT_EQ(s->iroVar ? static_cast<IroVar *>(s->iroVar)->defs : nullptr, nullptr);
    }
}

}  // namespace
