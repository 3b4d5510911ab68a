// Natural loops: one record per loop header (a flow node that dominates one
// of its own predecessors), and the loop depth of every flow node.
#pragma once

#include <cstdint>
#include <vector>

#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Common/SmallBitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"

struct BitVector;
struct IroVar;
struct NodeCell;

// Loop flags: what the analysis found out about the loop.
enum : uint32_t {
    LP_INDUCTION_AT_LEFT = 0x1,
    LP_HAS_CALLS = 0x2,
    LP_HAS_CNTRLFLOW = 0x4,
    LP_HAS_NONASSIGN = 0x8,
    LP_INDUCTION_NOT_FOUND = 0x10,
    LP_IF_EXPR_NONCANONICAL = 0x20,
    LP_HAS_MULTIPLE_INDUCTIONS = 0x40,
    LP_STEP_IS_ONE = 0x80,
    LP_HEADER_FOLLOWS_UPDATE = 0x100,
    LP_STEP_IS_POS = 0x200,
    LP_IND_USED_IN_LOOP = 0x400,
    LP_HAS_MULTIPLE_EXITS = 0x800,
    LP_STEP_IS_NEG_ONE = 0x1000,
    LP_STEP_IS_NEG = 0x2000,
    LP_HAS_ASM = 0x4000,
    LP_WHILE_LOOP = 0x8000,
    LP_IS_REDUCTION_CAND = 0x20000,
    LP_HAS_NONCANONICAL_STEP = 0x40000,
    LP_INNER_LOOP = 0x80000,
    LP_TO_BE_VISITED = 0x100000,
    LP_FORM_UNRECOGNIZABLE = 0x200000,
};

// Induction bits.
enum : uint8_t {
    IV_HAS_MOD = 0x1,
    IV_HAS_DIV = 0x2,
    IV_DECREMENTS = 0x4,
};

// A variable the loop steps by a constant or invariant amount once per pass.
struct InductionVar {
    uint8_t flags;
    IroVar *var;
    FNode *updateNode;
    LinearNode *update;  // x++, x--, x += s, x -= s, x = x + s, x = x - s
    LinearNode *init;    // x = e before the loop, or null
    FNode *initNode;
    uint8_t hasFinalValue;
    CInt64 finalValue;
    LinearList finalValueCode;
    LinearList finalValueCond;
    CInt64 step;  // magnitude of a constant step; 0 when `stepExpr` holds it
    LinearNode *stepExpr;
    InductionVar *next;
};

struct LoopRecord {
    uint32_t flags;
    int32_t loopNest;
    // Sets of flow node numbers. Each holds only the words between the
    // loop's lowest and highest node number: a loop of a large function
    // takes room for its own nodes, not for the function's.
    SmallBitVector *members;
    // Members made after the loops were found (a preheader given to a loop
    // nested in this one), apart from `members`: their numbers are the
    // function's highest, and would stretch that set's window over the
    // whole function. Null until a node joins.
    SmallBitVector *joined;
    BitVector *killedVars;
    FNode *testNode;
    FNode *header;
    FNode *fallInNode;
    FNode *preheader;
    FNode *succNode;
    LinearNode *testExpr;
    NodeCell *testParts;
    InductionVar *induction;
    NodeCell *updateParts;
    uint8_t hasIterCount;
    CInt64 iterCount;
    LinearList iterCountCode;
    LinearList iterCountCond;
    uint32_t bodySize;
    SmallBitVector *exitNodes;  // members with a successor outside the loop
    SmallBitVector *tailNodes;  // members that go back to the header
    uint16_t loopExitNum;
    int16_t numTails;
    FNode *loopExitSuccessor;
    FNode *tailNode;
    InductionVar *inductions;
    LoopRecord *next;
};

// The loops of the current flow graph, headers in layout order.
extern LoopRecord *IRO_LoopList;

// Whether the flow node is the loop's, one of its exits or one of its
// tails. False for no node, and for a node numbered after the sets were
// made (new nodes are not members until the loops are found again) unless
// it joined the loop.
inline bool IRO_IsLoopMember(const LoopRecord *loop, const FNode *f)
{
    return f && ((loop->members && SmallBitVector_TestBit(f->index, loop->members)) ||
                 (loop->joined && SmallBitVector_TestBit(f->index, loop->joined)));
}
inline bool IRO_IsLoopExit(const LoopRecord *loop, const FNode *f)
{
    return f && loop->exitNodes && SmallBitVector_TestBit(f->index, loop->exitNodes);
}
inline bool IRO_IsLoopTail(const LoopRecord *loop, const FNode *f)
{
    return f && loop->tailNodes && SmallBitVector_TestBit(f->index, loop->tailNodes);
}

// Calls `visit(number)` for each node number in the set, in ascending order.
template <typename Visit> void IRO_ForEachNodeNumber(const SmallBitVector *set, Visit visit)
{
    for (uint32_t i = 0; set && i < set->wordCount; ++i)
        for (uint32_t bits = set->words[i]; bits; bits &= bits - 1u)
            visit((set->firstWord + i) * 32u + uint32_t(__builtin_ctz(bits)));
}

// A member that joined the loop, and the member it comes just before in
// layout: the first node after it that the last build numbered.
struct JoinedMember {
    uint32_t anchor;
    uint32_t distance;  // nodes from it to the anchor
    FNode *node;
};

// The joined members in layout order, each with its anchor, when the member
// set alone gives the rest in layout order (its numbers are all of the last
// build, which numbered in layout order) and every anchor is a member; else
// false, and only a walk of the whole function gives the order.
bool IRO_PlaceJoinedMembers(const LoopRecord *loop, std::vector<JoinedMember> &placed);

// Calls `visit(f)` for each flow node of the loop, joined ones included, in
// layout order: from the member sets, without a walk over the function
// while their numbers allow.
template <typename Visit> void IRO_ForEachLoopMember(const LoopRecord *loop, Visit visit)
{
    std::vector<JoinedMember> placed;
    if (!IRO_PlaceJoinedMembers(loop, placed)) {
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            if (IRO_IsLoopMember(loop, f))
                visit(f);
        return;
    }
    size_t next = 0;
    IRO_ForEachNodeNumber(loop->members, [&](uint32_t i) {
        for (; next < placed.size() && placed[next].anchor == i; ++next)
            visit(placed[next].node);
        if (i < IRO_NumNodes && IRO_NodeTable[i])
            visit(IRO_NodeTable[i]);
    });
}

// Finds the natural loops and sets every flow node's `loopDepth`.
void IRO_FindLoops();
void IRO_FreeLoops();
// The variables some node of the loop may change, into `killedVars`.
void IRO_ComputeLoopKills(LoopRecord *loop);
// Marks `loop invariant` every expression of the loop that reads nothing
// the loop changes and touches nothing volatile, and `could_error` every
// one that may fault; marks a loop of another loop left behind are cleared
// first, on every node of the loop.
void IRO_MarkLoopInvariants(LoopRecord *loop);
// The loop's induction variables into `inductions` (read after the
// invariant marks): an addition of a negative constant becomes a
// subtraction, and x = s + x becomes x = x + s.
void IRO_FindInductionVars(LoopRecord *loop);
// The assignment that sets the induction before the loop, found from the
// preheader back through single predecessors.
void IRO_FindInductionInit(LoopRecord *loop, InductionVar *iv);
// The step flags of the loop from its primary induction.
void IRO_SetLoopStepFlags(LoopRecord *loop);

// Fills the loop's record: invariants, inductions, tails and exits, the
// preheader and fall-in node, the execution guarantees of its nodes, the
// exit test (normalized so that it holds while the loop goes on, the
// induction on the left), the primary induction, the iteration count and
// the loop flags. Rerunnable after the loop changed.
void IRO_AnalyzeLoop(LoopRecord *loop);
void IRO_FindLoopTailsAndExits(LoopRecord *loop);
// Sets `preheader` and `fallInNode`; whether the header is entered from
// outside the loop at all.
bool IRO_FindOutsidePredecessors(LoopRecord *loop);
void IRO_ComputeMustReach(LoopRecord *loop);
// `succNode`: the test node's only successor inside the loop, or null.
void IRO_FindSuccNode(LoopRecord *loop);
// The primary induction's operand of the exit test, and the other one (for
// an increment test, the constant the variable reaches as the loop stops).
LinearNode *IRO_GetLoopInductionOperand(LoopRecord *loop);
LinearNode *IRO_GetLoopBound(LoopRecord *loop);
CInt64 IRO_GetSignedStep(const InductionVar *iv);
// How many times the loop's body runs: `hasIterCount` with the count in
// `iterCount` when it is a constant, else `iterCount` all ones and code
// computing it (in the unsigned partner of the induction's type) in
// `iterCountCode`, valid only while the conjunction at the tail of
// `iterCountCond` holds. A count is given only when the induction reaches
// the end of the loop without wrapping around its type, or, for an
// unsigned != test, hits the bound exactly through the wrap. Without
// `withCondition` no condition may be needed, so the count is a constant:
// from constants, or from a start and bound a constant apart (`n`, `n + 10`).
// A pointer induction gets a constant count from a start and bound a
// constant number of bytes apart (`p = a; p < a + 10`); from any other
// start and invariant bound only code, on the addresses as unsigned long.
bool IRO_ComputeIterationCount(LoopRecord *loop, bool withCondition);
// The induction's value after the loop, from the count: `hasFinalValue`
// with `finalValue`, or code in `finalValueCode` when the start or the
// count is not a constant (with the count's condition copied into
// `finalValueCond` when asked for).
bool IRO_ComputeInductionFinalValue(LoopRecord *loop, InductionVar *iv, bool withCondition);

// The count's arithmetic: a op b (`EMUL`, `EDIV`, `EMODULO`, `EADD`,
// `ESUB`) folded when both are integer constants, else a node appended to
// `list` over copies of the operands (converted to the computation type
// where they differ). A pointer moved by an integer stays a pointer sum;
// the difference of two pointers is a ptrdiff_t number; any other pointer
// operand counts as an unsigned long. Null when a constant division by
// zero would be needed or an operand is neither integer nor pointer.
LinearNode *IRO_MakeCountArith(LinearList &list, LinearNode *a, uint8_t op, LinearNode *b);
// a op b (an ordering or equality test): for two constants, whether it
// holds; otherwise false without a list, and with one the test appended
// and joined to the conditions before it by `ELAND` (the list's tail is
// always the conjunction of all of them).
bool IRO_AddCountCondition(LinearNode *a, uint8_t op, LinearNode *b, LinearList *cond);
// The condition that x + s stays within x's type (x <= MAX - s, or
// x >= MIN - s for a negative step); false when no x can satisfy it.
bool IRO_AddNoOverflowCondition(LinearNode *x, CInt64 s, LinearList *cond);
// Whether a loop with this test, stepping by s from `start`, moves toward
// its bound: fixed for an ordering test by the step's sign, a condition
// between bound and start for an increment, decrement or equality test.
bool IRO_AddDirectionCondition(LinearNode *test, CInt64 s, LinearNode *bound, LinearNode *start, LinearList *cond);
// Whether a and b are sums of the same non-constant terms in the same
// order: then `*out` = b's constants minus a's. With `compareOp` given,
// fails when (b's constants) compareOp (a's constants) holds.
bool IRO_ConstDifference(LinearNode *a, LinearNode *b, uint8_t compareOp, CInt64 *out);
// Whether something the expression reads is changed after the primary
// induction's start assignment and before the loop is entered.
bool IRO_StartValueKilled(LoopRecord *loop, LinearNode *expr);
// Runs the expression transformations over a side list of count code; the
// list's tail becomes its last node that is not a Nop.
void IRO_SimplifyLinearList(LinearList &list);
