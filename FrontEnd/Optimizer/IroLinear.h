// The optimizer's linear form: a function is one list of linear nodes, each
// statement-level node owning a tree whose inner nodes are linear nodes too.
// Operands always stand before the node that uses them.
#pragma once

#include <cstdint>

struct CodeLabel;
struct ENode;
struct Statement;
struct Type;
struct ExprRecord;

enum LinearKind : uint8_t {
    LK_NOP = 0,
    LK_OPERAND = 1,
    LK_MONADIC = 2,
    LK_DIADIC = 3,
    LK_TRIADIC = 4,
    LK_SCOPEMARKER = 5,  // copied and compared like an operand
    LK_FUNCCALL = 6,
    LK_GOTO = 7,
    LK_GOTOEXPR = 8,
    LK_IF = 9,
    LK_IFNOT = 10,
    LK_RETURN = 11,
    LK_LABEL = 12,
    LK_SWITCH = 13,
    LK_STMT11 = 14,
    LK_STMT10 = 15,
    LK_BEGINCATCH = 16,
    LK_ENDCATCH = 17,
    LK_ENDCATCHDTOR = 18,
    LK_ASM = 19,
    LK_END = 22,
};

enum : uint32_t {
    LN_BLOCK_START = 0x1,
    LN_REFFED = 0x2,
    LN_ASSIGNED = 0x4,
    LN_USED = 0x10,
    LN_IND = 0x20,
    LN_SUBS = 0x40,
    LN_LOOP_INVARIANT = 0x100,
    LN_BEGIN_LOOP = 0x200,
    LN_END_LOOP = 0x400,
    LN_RIS = 0x800,
    LN_IMMIND = 0x1000,
    LN_VEC_OP = 0x2000,
    LN_CALL_ARG = 0x4000,
    LN_RIGHTFIRST = 0x8000,
    LN_VEC_OP_BASE = 0x10000,
    LN_VEC_VISITED = 0x20000,
    LN_COUNTER_LOOP = 0x40000,
    LN_BITFIELD_INDIRECT = 0x80000,
    LN_COULD_ERROR = 0x100000,
    LN_INV_ASS_CAND = 0x200000,
};

// Qualifier bits of a node's value; comparisons ignore LQ_IGNORED.
enum : uint16_t {
    LQ_CONST = 0x1,
    LQ_VOLATILE = 0x2,
    LQ_NAMES_CLASS = 0x80,
    LQ_IGNORED = 0x200,
};

// The small fields come first, packed: a large function has tens of
// thousands of these records alive while it is optimized.
struct LinearNode {
    uint8_t kind;         // LinearKind
    uint8_t op;           // ENodeType of an operator node
    uint16_t qualifiers;  // LQ_ bits
    uint32_t flags;       // LN_ bits
    uint32_t index;
    int16_t argCount;  // Funccall
    // The three one-bit marks share a byte beside `argCount`, so the record
    // keeps no padding: a large function has ten thousand and more of them.
    uint8_t pascalCall : 1;  // Funccall
    uint8_t paDone : 1;
    // An induction update the code generator of a counted loop makes
    // itself: it goes when the code becomes statements again.
    uint8_t dropAtDelinearize : 1;
    Statement *statement;
    Type *type;
    Type *narrowType;
    ExprRecord *expr;
    void *paMap;
    // Operands by kind: Operand and scope marker `enode`; monadic `a`,
    // diadic `a` `b`, triadic `a` `b` `c`; GotoExpr, Return (may be null),
    // BeginCatch, EndCatch, EndCatchDtor `a`; Goto, Label `label`; If and
    // IfNot `label` and the condition `b`; Switch `switchTable` and the
    // selector `b`; Funccall `callee`, `argCount` and `args`; Asm its
    // statement `asmStatement` (or null and an expression in `asmExpr`).
    // The operand slots every walker follows have fields of their own; the
    // rest belong to one kind each and share their bytes.
    ENode *enode;
    LinearNode *a, *b, *c;
    LinearNode *callee;
    union {
        struct {
            CodeLabel *label;
            union {
                void *switchTable;
                // On the top test of a counted loop (and its copies): what
                // the code generator is told of the loop.
                struct CountedLoopInfo *countedLoop;
            };
        };
        struct {
            LinearNode **args;
            Type *callType;
        };
        struct {
            Statement *asmStatement;
            ENode *asmExpr;
        };
    };
    LinearNode *next;
};

static_assert(sizeof(void *) != 8 || sizeof(LinearNode) == 120, "LinearNode gained padding");

// Calls `visit` on each operand of an expression node, in order (a call's
// callee before its arguments); false, visiting nothing, for a node of any
// other kind.
template <class Visit> bool IRO_ForEachChild(LinearNode *n, Visit &&visit)
{
    switch (n->kind) {
    case LK_MONADIC: visit(n->a); return true;
    case LK_DIADIC:
        visit(n->a);
        visit(n->b);
        return true;
    case LK_TRIADIC:
        visit(n->a);
        visit(n->b);
        visit(n->c);
        return true;
    case LK_FUNCCALL:
        visit(n->callee);
        for (int k = 0; k < n->argCount; ++k)
            visit(n->args[k]);
        return true;
    default: return false;
    }
}

// The same over a statement-level node too: the expression a computed goto,
// a catch's start or end or a return names (the last may be none, passed
// as null), the selector of a branch or switch; false for a node that names
// none.
template <class Visit> bool IRO_ForEachOperand(LinearNode *n, Visit &&visit)
{
    switch (n->kind) {
    case LK_GOTOEXPR:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR:
    case LK_RETURN: visit(n->a); return true;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: visit(n->b); return true;
    default: return IRO_ForEachChild(n, visit);
    }
}

struct LinearList {
    LinearNode *first, *last;
};

// The function's list and the linearizer's per-function facts.
extern LinearNode *IRO_FirstLinear;
extern LinearNode *IRO_LastLinear;
extern uint32_t IRO_NumLinear;
extern Statement *IRO_CurrentStatement;
extern bool IRO_OptimizationBarrier;
extern bool IRO_IsLeafFunction;
extern bool IRO_HasDivision;
extern bool IRO_HasModulo;
extern bool IRO_HasSinCall;
extern bool IRO_HasCosCall;

// True when every statement and expression kind of the body is one the
// linear form can carry there and back; a body that fails goes to code
// generation as it is.
bool IRO_CanLinearize(Statement *statements);

LinearNode *IRO_AllocLinearNode(uint8_t kind);
// A new node for code a pass makes beside `like`, in its statement.
LinearNode *IRO_NewLinearNodeLike(uint8_t kind, uint8_t op, Type *type, uint32_t flags, const LinearNode *like);
Statement *IRO_PreLinearize(Statement *statements);
void IRO_Linearize(Statement *statements);
LinearNode *IRO_LinearizeExpr(ENode *expr);
void IRO_MarkAssignedTarget(LinearNode *target, bool reads);
void IRO_MarkSubscriptOperands(LinearNode *node);
void IRO_MarkArgumentTree(LinearNode *node);
void IRO_RenumberNodes();
// Clears reffed on every node from `first` and sets it on every operand.
void IRO_SetReffedFlags(LinearNode *first);
void IRO_RecomputeReffedFlags(LinearNode *first);
// The same over the nodes from `first` to `last` alone: what the whole
// list's recompute gives them, when every tree with a node among them lies
// within them.
void IRO_RecomputeReffedFlagsIn(LinearNode *first, LinearNode *last);
void TravExprToUpdateFlags(LinearNode *node);
void IRO_InitENodeTypeNames();
const char *IRO_ENodeTypeName(int kind);
void IRO_DumpLinearNode(LinearNode *node);
void IRO_DumpLinearTree(LinearNode *root);
void IRO_DumpLinearList(LinearNode *first);
// Resets the linearizer's per-function state.
void IRO_ResetLinear();
// The function's own operator records the linearizer has read: once the
// linear form stands for them, nothing but the old statements points at
// them, and the function's rebuild makes its operator records out of them
// instead of new ones. Records of other pools (an expression the unit
// keeps) are never among them. `IRO_SortSpentExprs` drops the repeats of a
// record the trees reached twice; `IRO_TakeSpentExpr` gives one record, or
// null when none is left.
void IRO_SortSpentExprs();
ENode *IRO_TakeSpentExpr();

// What linearizing a side statement would overwrite: the function's list,
// its node counter and the linearizer's per-function words. A pass that
// asks the front end how it writes an expression saves them around the
// round trip.
struct LinearState {
    LinearNode *first, *last;
    uint32_t numLinear;
    Statement *currentStatement;
    bool barrier, leaf, division, modulo, sinCall, cosCall;
    Statement *preHead, *preAfter;
};
void IRO_SaveLinearState(LinearState &state);
void IRO_RestoreLinearState(const LinearState &state);
