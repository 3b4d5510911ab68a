// The action chains' own rules: which actions are the same, by how much
// one chain extends another, and where a member action goes among the
// chains of a constructor's statements.
#include "FrontEnd/C/CExcept.h"

#include <gtest/gtest.h>

#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"

namespace {

// Builds a record on the stack by value; fields not set here stay zero from the value
// initialization. `next` points to the enclosing action, so a chain runs from the innermost action
// outward, and the records must outlive the chains that link them.
EHActionRecord action(uint8_t kind, const void *op1, EHActionRecord *next = nullptr, uintptr_t op3 = 0)
{
    EHActionRecord a{};
    a.kind = kind;
    a.op1 = reinterpret_cast<uintptr_t>(op1);
    a.op3 = op3;
    a.next = next;
    return a;
}

TEST(CExcept, ChainDepthCountsTheActionsAnInnerPointAdds)
{
    Object x{}, y{}, z{};
    EHActionRecord outer = action(EAT_DESTROYLOCAL, &x);
    EHActionRecord middle = action(EAT_DESTROYLOCALARRAY, &y, &outer);
    EHActionRecord inner = action(EAT_DESTROYLOCAL, &z, &middle);
    // Records that describe the same actions as others count as those.
    EHActionRecord outerTwin = action(EAT_DESTROYLOCAL, &x);
    EHActionRecord middleTwin = action(EAT_DESTROYLOCALARRAY, &y, &outerTwin);
    // `onOther` starts with the same action as `inner` but continues into a different tail, so
    // matching first actions alone must not make two chains match.
    EHActionRecord other = action(EAT_DESTROYLOCAL, &y);
    EHActionRecord onOther = action(EAT_DESTROYLOCAL, &z, &other);
    struct Case {
        const EHActionRecord *tail, *chain;
        int32_t depth;
    };
    // Depth is the number of steps from the head of `chain` to the point where the rest equals
    // `tail`. From `inner` to `outer` there are two, the actions on z and y. An empty tail counts
    // the whole chain, 3, and a tail that is not the end of the chain, or is longer than it, gives
    // -1.
    const Case cases[] = {
        {nullptr, nullptr, 0}, {&inner, &inner, 0},    {nullptr, &inner, 3},     {&outer, &inner, 2},
        {&middle, &inner, 1},  {&inner, &middle, -1},  {&middleTwin, &inner, 1}, {&outerTwin, &middle, 1},
        {&other, &inner, -1},  {&outer, &onOther, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CExcept_ActionChainDepth(c.tail, c.chain), c.depth)
            << CExcept_ActionChainDepth(c.tail) << " in " << CExcept_ActionChainDepth(c.chain);
}

TEST(CExcept, SameActionsCompareTheOperandsTheirKindNames)
{
    Object x{}, y{};
    EHActionRecord a = action(EAT_DESTROYLOCALOFFSET, &x, nullptr, 4);
    EHActionRecord sameOffset = action(EAT_DESTROYLOCALOFFSET, &x, nullptr, 4);
    EHActionRecord otherOffset = action(EAT_DESTROYLOCALOFFSET, &x, nullptr, 8);
    EHActionRecord otherKind = action(EAT_DESTROYLOCAL, &x);
    EHActionRecord otherLocal = action(EAT_DESTROYLOCAL, &y);
    // The two records differ in op1, null against &y, and still have to compare equal: a terminate
    // action is identified by its kind alone.
    EHActionRecord terminate1 = action(EAT_TERMINATE, nullptr), terminate2 = action(EAT_TERMINATE, &y);
    EXPECT_TRUE(CExcept_IsSameAction(&a, &sameOffset));
    EXPECT_FALSE(CExcept_IsSameAction(&a, &otherOffset));
    EXPECT_FALSE(CExcept_IsSameAction(&a, &otherKind));
    EXPECT_FALSE(CExcept_IsSameAction(&otherKind, &otherLocal));
    EXPECT_FALSE(CExcept_IsSameAction(&a, nullptr));
    EXPECT_TRUE(CExcept_IsSameAction(&terminate1, &terminate2));
}

TEST(CExcept, OnlyActionsOfTheFunctionsOwnObjectsAreLocal)
{
    Object x{};
    for (uint8_t kind : {EAT_DESTROYLOCAL, EAT_DESTROYLOCALOFFSET, EAT_DESTROYLOCALARRAY, EAT_DELETELOCALPOINTER,
                         EAT_ACTIVECATCHBLOCK, EAT_DESTROYVLA}) {
        // Each record gets the same operand, so the answer can depend only on the kind.
        EHActionRecord a = action(kind, &x);
        EXPECT_TRUE(CExcept_ActionIsLocal(&a)) << int(kind);
    }
    for (uint8_t kind :
         {EAT_DESTROYLOCALPOINTER, EAT_DESTROYMEMBER, EAT_DESTROYBASE, EAT_CATCHBLOCK, EAT_TERMINATE, EAT_ABORTINIT}) {
        EHActionRecord a = action(kind, &x);
        EXPECT_FALSE(CExcept_ActionIsLocal(&a)) << int(kind);
    }
    EXPECT_FALSE(CExcept_ActionIsLocal(nullptr));
}

TEST(CExcept, AMemberActionGoesInsideTheOtherMemberActionsBehindTheLocals)
{
    Object self{}, local{}, member{};
    EHActionRecord base = action(EAT_DESTROYBASE, &self);
    // The chain of the second statement is the local's action followed by the base's, and the
    // first statement shares that same base record.
    EHActionRecord destroyLocal = action(EAT_DESTROYLOCAL, &local, &base);
    Statement first{}, second{};
    first.next = &second;
    first.actions = &base;
    second.actions = &destroyLocal;
    EHActionRecord added = action(EAT_DESTROYMEMBER, &member);
    // One record serves both chains. The first statement had the base action at its head, so its
    // head moves to `added`; the second keeps its head, and the link behind the local is
    // redirected to `added`.
    CExcept_InsertMemberAction(&first, &added);
    EXPECT_EQ(first.actions, &added);
    EXPECT_EQ(added.next, &base);
    EXPECT_EQ(second.actions, &destroyLocal);
    EXPECT_EQ(destroyLocal.next, &added);

    // Without member actions the new one becomes every chain's tail.
    EHActionRecord alone = action(EAT_DESTROYLOCAL, &local);
    // `b` starts with an empty chain, so its head itself must become the new action, while `a`
    // gets it linked behind `alone`.
    Statement a{}, b{};
    a.next = &b;
    a.actions = &alone;
    EHActionRecord tail = action(EAT_DESTROYMEMBER, &member);
    CExcept_InsertMemberAction(&a, &tail);
    EXPECT_EQ(alone.next, &tail);
    EXPECT_EQ(b.actions, &tail);
}

}  // namespace
