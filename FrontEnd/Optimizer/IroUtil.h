// The optimizer's shared tree utilities: tests on single linear nodes,
// equality of expression trees (structural, and up to commutativity and
// associativity), side-effect and may-throw tests, and the walkers over
// linear trees, runs of linear nodes and front-end expression trees.
//
// Only the read-only queries are here so far; list editing, construction,
// address decomposition and the shared services join this module later.
#pragma once

#include <cstdint>

#include "FrontEnd/Optimizer/IroHooks.h"

struct ENode;
struct IroVar;
struct LinearNode;
struct Object;
struct Statement;

// Single-node tests.
Object *IRO_GetDirectLoadVar(LinearNode *node);
int IRO_IsConstOperand(LinearNode *node);
int IRO_IsIntConstOperand(LinearNode *node);
int IRO_IsFloatConstOperand(LinearNode *node);
int IRO_IsIntConstENode(ENode *node);
int IRO_IsAssignmentNode(LinearNode *node);
int IRO_IsSideEffectNode(LinearNode *node);
int IRO_IsZeroConst(LinearNode *node);
int IRO_IsOneConst(LinearNode *node);
int IRO_IsMinusOneConst(LinearNode *node);
int IRO_IsPowerOf2Const(LinearNode *node, int *exponent);
int IRO_IsBooleanValued(LinearNode *node);
Object *IRO_GetEqualityTestVar(LinearNode *node);
LinearNode *IRO_LeftmostOperand(LinearNode *node);
LinearNode *IRO_GetNodeExpr(LinearNode *node);
int IRO_NodeMayThrow(LinearNode *node);
// The back end's description of an asm node's statement; false when there
// is no statement or no hook, and the node must be taken at its worst.
bool IRO_DescribeAsm(const LinearNode *node, AsmEffects *effects);
// The optimizer's record of the variable an asm entry names, or null; and
// whether the entry reaches the whole of that variable.
IroVar *IRO_AsmEntryVar(const AsmEffects::Entry &entry);
bool IRO_AsmEntryCoversVar(const AsmEffects::Entry &entry, const IroVar *v);
int IRO_NodeCanReachHandler(LinearNode *node);

// Tree comparisons; each answers 1 or 0.
int IRO_TreesEqual(LinearNode *a, LinearNode *b);
int IRO_ExprsSameSemantically(LinearNode *a, LinearNode *b);
int VarsSame(LinearNode *a, LinearNode *b);
int IRO_SameExceptionActions(Statement *a, Statement *b);
int IRO_ENodesEqual(ENode *a, ENode *b);        // for code generation
int IRO_ENodesEqualStrict(ENode *a, ENode *b);  // for the transformations

// Side-effect searches.
LinearNode *IRO_FindSideEffect(LinearNode *expr);
int IRO_NodeHasSideEffect(LinearNode *node);
int IRO_ENodeHasSideEffects(ENode *node);
int IRO_TreeContainsNode(LinearNode *node, LinearNode *target);
// Sets *result to 1 (never clears it) when an operand of `parent` other
// than `child` has a side effect or reads a variable of `killed`; the
// reads go through `scratch` when it is given. The ...ByUses form skips
// the side-effect shortcut and looks at a call's arguments only when their
// order is not fixed and the back end orders them itself.
struct BitVector;
void IRO_OperandsInterfere(LinearNode *parent, LinearNode *child, BitVector *killed, BitVector *scratch,
                           uint8_t *result);
void IRO_OperandsInterfereByUses(LinearNode *parent, LinearNode *child, BitVector *scratch, BitVector *killed,
                                 uint8_t *result);

// Walkers over linear trees: flag 1 is a pre-visit (before the operands),
// 0 a post-visit; the callback's result is not read.
using IRO_WalkCallback = void (*)(LinearNode *node, int pre, void *arg);
void IRO_WalkTree(LinearNode *root, IRO_WalkCallback callback, void *arg);
void IRO_WalkTreePostOrder(LinearNode *root, IRO_WalkCallback callback, void *arg);
void IRO_WalkSubtree(LinearNode *node, IRO_WalkCallback callback, int pre, void *arg);
// From `first` through `last` (or the end of the list), each statement-level
// node's trees.
void IRO_WalkNodeRange(LinearNode *first, LinearNode *last, IRO_WalkCallback callback, void *arg);
// Once per direct operand expression, without descending.
void IRO_ForEachOperandExpr(LinearNode *node, IRO_WalkCallback callback, void *arg);
void IRO_ApplyToNodeExpr(LinearNode *node, IRO_WalkCallback callback, void *arg);

// The front-end walker goes through the slots that hold the nodes, so a
// callback may replace a node in place. With IRO_WALK_PRE the callback runs
// before the operands (flag 1) and a result whose low byte is 0 skips the
// operands and the post-visit; with IRO_WALK_POST it runs after them
// (flag 2).
enum : int { IRO_WALK_PRE = 1, IRO_WALK_POST = 2 };
using IRO_ENodeCallback = int (*)(ENode **slot, int flag, void *arg);
void IRO_WalkENodeTree(ENode **slot, IRO_ENodeCallback callback, int flags, void *arg);

// List editing. Nodes that leave the code become Nops and stay in the list.
struct Type;
// The node and every node of its tree become Nops.
void IRO_NopExprTree(LinearNode *node);
// An expression whose value nobody reads any more: without side effects
// its tree becomes Nops, otherwise it stays as an expression of its own.
void IRO_NopOutExpr(LinearNode *node);
// A new integer constant of the type, normalized to it.
ENode *IRO_NewIntConstENode(uint64_t value, Type *type);
// The node becomes an operand holding the constant in the node's type; its
// former operands are the caller's to drop.
void IRO_MakeIntConstNode(LinearNode *node, uint64_t value);
// The 64-bit value of an integer-constant operand.
uint64_t IRO_IntConstValue(LinearNode *node);
void IRO_SetIntConstValue(LinearNode *node, uint64_t value);
// Links `node` into the list right after `after` with a fresh index.
void IRO_InsertNodeAfter(LinearNode *after, LinearNode *node);
// A copy of the tree, its nodes linked into the list after `after` in
// operand order; returns the copy's root. `after` moves to the last copy.
LinearNode *IRO_CopyExprTreeAfter(LinearNode *root, LinearNode **after);

// Lists of new nodes, built in operand order and then linked into the code
// in one piece.
struct FNode;
struct LinearList;
LinearNode *IRO_ListAppend(LinearList &list, LinearNode *node);
// A copy of the tree appended to the list in operand order (fresh indices,
// no expression records); returns the copy's root.
LinearNode *IRO_CopyExprTree(LinearList &list, LinearNode *root);
// The linear node in front of the block's first, or null at the list's
// start; for an empty block, the last node of the blocks before it.
LinearNode *IRO_LinearBefore(const FNode *f);
// Links the list into flow node `f` after `after` (at the block's start
// when `after` is null), keeping the block's bounds and its start mark; an
// empty block takes the list as all of its nodes.
void IRO_InsertNodesAfter(FNode *f, LinearNode *after, LinearList &list);
// Links the list into `f` before its node `n`.
void IRO_InsertNodesBefore(FNode *f, LinearNode *n, LinearList &list);

// The user-break poll of the long-running passes: asks the host at most
// about every 8 ticks of processor time; a break leaves the file's
// compilation and does not return. The driver restarts the clock for each
// function.
void IRO_ResetBreakTick();
void IRO_CheckUserBreak();

// The rewrite of an increment or compound assignment into a plain one,
// x op= y into x = x op y written as the front end writes it: 1 when the
// node became that `EASS`. `block` is the flow node holding the node, or
// null to have it looked up (or when there is no flow graph). An increment
// whose rewrite fails further on stays a compound assignment of its step.
int IRO_RewriteSelfAssignment(LinearNode *node, FNode *block = nullptr);
// Rebuilds `model` in the shape of `pattern` (operators, conversions and
// operand order as the pattern has them, node contents and flags from the
// model, types from the pattern), appending the new nodes to `list` in
// operand order; 1 when the shapes match, else 0 with the list as it was.
int IRO_RebuildInLinearShape(LinearNode *pattern, LinearNode *model, LinearList *list);
