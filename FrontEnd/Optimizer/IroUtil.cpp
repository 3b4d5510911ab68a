/*
 * Provides the optimizer's passes with tests, comparisons, walks and edits on expression trees,
 * both as linear nodes and as front-end ENodes. Linear nodes point to their operands and also
 * stand in one list, operands ahead of the node that uses them, so an edit has to keep both the
 * pointers and the list right. The edits share IRO_FirstLinear, IRO_LastLinear and IRO_NumLinear,
 * and the block insertions also keep each flow node's first and last and the LN_BLOCK_START mark
 * in step. Side-effect searches decide which comparisons may reorder operands and which trees may
 * be dropped. The self-assignment rewrite joins these parts: it copies a node, has the front end
 * expand the copy, rebuilds the value in that shape and links it in.
 */
#include "FrontEnd/Optimizer/IroUtil.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/CIRTransform.h"
#include "FrontEnd/Optimizer/IroDelinearize.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroUtil";

// The number tells the failing checks of this module apart in the error report. Being noreturn, it
// lets switches end in a default case without a return value.
[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

uint64_t intValue(const ENode *e) { return uint64_t(e->intval.lo) | uint64_t(uint32_t(e->intval.hi)) << 32; }

double floatValue(const ENode *e) { return e->floatval; }

bool isIntegral(const Type *t) { return t && t->kind == TK_INT; }

// The range tests rest on the numeric order of the operator codes: a code inserted into one of
// these ranges is taken to have one operand, and IRO_WalkENodeTree then follows its left link
// alone.
bool isOneOperandENode(uint8_t t)
{
    return t <= EFORCELOAD || t == ETYPCON || t == EBITFIELD || t == ENULLCHECK ||
           (t >= EVECPREINC && t <= EVECSUBACROSS);
}

bool isTwoOperandENode(uint8_t t)
{
    return (t >= EMUL && t <= EBSET) || t == EPOINTERSTAR || t == EDOTSTAR || (t >= EVECASS && t <= EVECSHRASS) ||
           (t >= EVECDIV && t <= EVECMODASS);
}

// Together with the one- and two-operand tests, and the conditional and call cases spelled out in
// IRO_WalkENodeTree, this must account for the kinds that can occur in a tree. A kind found in no
// group ends that walk with an internal error.
bool isLeafENode(uint8_t t)
{
    switch (t) {
    case EINTCONST:
    case EFLOATCONST:
    case ESTRINGCONST:
    case EOBJREF:
    case EPRECOMP:
    case ELABEL:
    case ESCOPEBEGIN:
    case ESCOPEEND:
    case EINSTRUCTION: return true;
    default: return false;
    }
}

// The "==" token, the operator code of the target's floating comparison.
constexpr int16_t kEqualToken = 362;

bool floatsEqual(Type *type, double a, double b)
{
    // A zero equals nothing, so that plus and minus zero are never merged.
    return a != 0.0 && CMach_CalcFloatDiadicBool(type, a, kEqualToken, b);
}

// The element size of a string literal, from its pointer-to-array type.
uint32_t stringElementSize(const ENode *e)
{
    // Zero means that no element size can be told. Two literals that both give zero still agree on
    // this point in stringsShareStorage.
    if (!e->rtype || e->rtype->kind != TK_POINTER)
        return 0;
    Type *target = static_cast<PointerType *>(e->rtype)->target;
    // The literal's type points to the whole array, so a six-byte char array would give 6 here.
    // Stepping to the element gives 1, which tells narrow from wide literals whatever their
    // length.
    if (target && target->kind == TK_ARRAY)
        target = static_cast<ArrayType *>(target)->element;
    return target ? target->size : 0;
}

// Two literals are one value when they end up in one place: the string
// pools give equal literals (bytes, length, Pascal form, element size) the
// same storage unless each literal is to have storage of its own, and then
// two literals are two objects even with equal bytes.
bool stringsShareStorage(const ENode *a, const ENode *b)
{
    if (copts.dont_reuse_strings)
        return false;
    // Empty literals are compared without touching their bytes, so a null string pointer does no
    // harm at length zero. With a length, both pointers must be set before memcmp runs.
    return a->length == b->length && a->pascal == b->pascal && stringElementSize(a) == stringElementSize(b) &&
           (!a->length || (a->string && b->string && std::memcmp(a->string, b->string, a->length) == 0));
}

// Equality of two leaf ENodes of one kind.
bool leavesEqual(ENode *a, ENode *b)
{
    // Both leaves must be of the same kind, which the callers check first, since only the first
    // one's type is looked at. Kinds without a case compare as different, which costs an
    // optimization but merges nothing wrongly.
    switch (a->type) {
    case EINTCONST: return intValue(a) == intValue(b);
    case EFLOATCONST: return floatsEqual(a->rtype, floatValue(a), floatValue(b));
    // Identity is tested first, so that a literal equals itself even when dont_reuse_strings makes
    // stringsShareStorage answer no for any pair.
    case ESTRINGCONST: return a == b || stringsShareStorage(a, b);
    case EOBJREF: return a->object && b->object && CParser_IsSameObject(a->object, b->object);
    default: return false;
    }
}

// Compares what nodes have in common whatever their kind; operator and operands are left to the
// caller. The LQ_IGNORED qualifier bits are masked out on both sides, so a difference in them does
// not separate two nodes.
bool headsEqual(LinearNode *a, LinearNode *b)
{
    return a->kind == b->kind && (a->qualifiers & ~LQ_IGNORED) == (b->qualifiers & ~LQ_IGNORED) &&
           IRO_TypesMatch(a->type, b->type);
}

bool operandsEqual(LinearNode *a, LinearNode *b)
{
    return a->enode && b->enode && a->enode->type == b->enode->type && leavesEqual(a->enode, b->enode);
}

// Thrown by walk callbacks to end a recursive walk at the first hit, since a callback returns
// nothing that could stop it. It carries no data, and whoever starts such a walk has to catch it.
struct LeaveWalk {};

}  // namespace

// A plain read of a variable is an EINDIRECT over an operand that refers to the object. Null and
// any other shape, such as a load through a computed address, give null.
Object *IRO_GetDirectLoadVar(LinearNode *node)
{
    if (node && node->kind == LK_MONADIC && node->op == EINDIRECT && node->a && node->a->kind == LK_OPERAND &&
        node->a->enode && node->a->enode->type == EOBJREF)
        return node->a->enode->object;
    return nullptr;
}

int IRO_IsConstOperand(LinearNode *node)
{
    return node->kind == LK_OPERAND && node->enode &&
           (node->enode->type == EINTCONST || node->enode->type == EFLOATCONST);
}

// Stricter than IRO_IsConstOperand: the node's own type must be of kind TK_INT too. An EINTCONST
// carrying a pointer or enum type therefore fails here and in the zero, one and power-of-two tests
// built on this.
int IRO_IsIntConstOperand(LinearNode *node)
{
    return node->kind == LK_OPERAND && isIntegral(node->type) && node->enode && node->enode->type == EINTCONST;
}

int IRO_IsFloatConstOperand(LinearNode *node)
{
    return node->kind == LK_OPERAND && node->enode && node->enode->type == EFLOATCONST;
}

int IRO_IsIntConstENode(ENode *node) { return node->type == EINTCONST && isIntegral(node->rtype); }

// The kind is checked before op is used as an index into OpAssigns, because op is an operator code
// for operator nodes. A triadic node answers 0 here.
int IRO_IsAssignmentNode(LinearNode *node)
{
    return (node->kind == LK_MONADIC || node->kind == LK_DIADIC) && OpAssigns[node->op];
}

// Judges this node alone. An addition over a call answers 0 although the tree has an effect;
// IRO_FindSideEffect is the one that searches below.
int IRO_IsSideEffectNode(LinearNode *node)
{
    return node->kind == LK_FUNCCALL || node->kind == LK_ASM || IRO_IsAssignmentNode(node);
}

int IRO_IsZeroConst(LinearNode *node)
{
    if (IRO_IsIntConstOperand(node))
        return intValue(node->enode) == 0;
    return IRO_IsFloatConstOperand(node) && CMach_FloatIsZero(floatValue(node->enode));
}

int IRO_IsOneConst(LinearNode *node)
{
    if (IRO_IsIntConstOperand(node))
        return intValue(node->enode) == 1;
    return IRO_IsFloatConstOperand(node) && CMach_FloatIsOne(floatValue(node->enode));
}

int IRO_IsMinusOneConst(LinearNode *node)
{
    // All 64 bits of the stored constant must be set, whatever the width of the node's type.
    if (IRO_IsIntConstOperand(node))
        return intValue(node->enode) == ~uint64_t(0);
    return IRO_IsFloatConstOperand(node) && CMach_FloatIsMinusOne(floatValue(node->enode));
}

// Halves the value until its low bit is set and asks whether 1 is left. For 8 that takes three
// steps and leaves 1, so the exponent is 3; for 40 it also takes three steps but leaves 5, so the
// answer is no. The exponent is 0 both for the constant 1 and on failure, so a caller must go by
// the return value.
int IRO_IsPowerOf2Const(LinearNode *node, int *exponent)
{
    *exponent = -1;
    if (IRO_IsIntConstOperand(node)) {
        uint64_t v = intValue(node->enode);
        // Zero has no set bit, and the loop below would never end on it.
        if (v) {
            int count = 0;
            while (!(v & 1)) {
                v >>= 1;
                ++count;
            }
            if (v == 1) {
                *exponent = count;
                return 1;
            }
        }
    }
    *exponent = 0;
    return 0;
}

// True when the value can be 0 or 1 only: the result of a comparison or logical operator, a value
// of bool type, or a conversion of such a value. The conversion case recurses, so (long)(int)(a <
// b) is still found.
int IRO_IsBooleanValued(LinearNode *node)
{
    if ((node->kind == LK_MONADIC || node->kind == LK_DIADIC) &&
        (OpNegatedCompare[node->op] != kNoOperator || node->op == ELOGNOT || node->op == ELAND || node->op == ELOR))
        return 1;
    if (isIntegral(node->type) && (static_cast<IntegralType *>(node->type)->integral & 0xFF) == IT_BOOL)
        return 1;
    return node->kind == LK_MONADIC && node->op == ETYPCON && node->a && IRO_IsBooleanValued(node->a);
}

// The constant must be the right operand: x == 5 gives x, while 5 == x gives null, as does a test
// of anything but a plain variable load.
Object *IRO_GetEqualityTestVar(LinearNode *node)
{
    if (node && node->kind == LK_DIADIC && node->op == EEQU && IRO_IsIntConstOperand(node->b))
        return IRO_GetDirectLoadVar(node->a);
    return nullptr;
}

// Follows the first operand down through monadic and diadic nodes. A chain that ends in a call, a
// triadic node or a null link has no leftmost operand here and gives null.
LinearNode *IRO_LeftmostOperand(LinearNode *node)
{
    while (node && (node->kind == LK_MONADIC || node->kind == LK_DIADIC))
        node = node->a;
    return node && node->kind == LK_OPERAND ? node : nullptr;
}

// Statement nodes keep their expression in different fields: returns, computed gotos and the catch
// markers in a, tests and switches in b. An expression node is its own answer. Null means that
// there is nothing to evaluate, which includes a return without a value.
LinearNode *IRO_GetNodeExpr(LinearNode *node)
{
    switch (node->kind) {
    case LK_OPERAND:
    case LK_MONADIC:
    case LK_DIADIC:
    case LK_TRIADIC:
    case LK_SCOPEMARKER:
    case LK_FUNCCALL: return node;
    case LK_GOTOEXPR:
    case LK_RETURN:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR: return node->a;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: return node->b;
    case LK_NOP:
    case LK_GOTO:
    case LK_LABEL:
    case LK_ASM:
    case LK_END: return nullptr;
    default: internal(1);
    }
}

namespace {

// A call through anything but a named object may throw; a named callee
// throws as its exception specification says.
int callMayThrow(LinearNode *node)
{
    LinearNode *callee = node->callee;
    if (!callee || callee->kind != LK_OPERAND || !callee->enode || callee->enode->type != EOBJREF ||
        !callee->enode->object)
        return 1;
    Object *f = callee->enode->object;
    // When LQ_NAMES_CLASS is set on the call, a virtual function is asked about like an ordinary
    // one, by its own specification rather than by what an override might do.
    bool isVirtual = f->datatype == DATA_KIND_VFUNCTION && !(node->qualifiers & LQ_NAMES_CLASS);
    return CExcept_CallMayThrow(f, isVirtual) ? 1 : 0;
}

}  // namespace

// Answers for this node alone and does not search its operands. A caller interested in a whole
// tree has to ask about each node in it.
int IRO_NodeMayThrow(LinearNode *node)
{
    if (node->kind == LK_FUNCCALL)
        return callMayThrow(node);
    // Without the back end's description an asm statement makes its
    // function opaque to the passes (the linearizer's barrier), so nothing
    // is moved across it and it is taken to raise nothing.
    AsmEffects effects;
    if (IRO_DescribeAsm(node, &effects))
        return effects.calls ? 1 : 0;
    return 0;
}

// The back end's hook fills in the effects. They are written only when the result is true, so a
// caller must not read them after false, which comes back for a node that is no asm statement, for
// one without a statement, and when no hook is installed.
bool IRO_DescribeAsm(const LinearNode *node, AsmEffects *effects)
{
    auto describe = reinterpret_cast<AsmEffectsHook>(IRO_Hooks[kAsmEffectsSlot]);
    if (node->kind != LK_ASM || !node->asmStatement || !describe)
        return false;
    describe(node->asmStatement, effects);
    return true;
}

// The object's link to its variable counts only if the variable points back to that same object.
// An entry without an object, or with a link that does not match, gives null.
IroVar *IRO_AsmEntryVar(const AsmEffects::Entry &entry)
{
    auto *v = entry.object ? static_cast<IroVar *>(entry.object->iroVar) : nullptr;
    return v && v->object == entry.object ? v : nullptr;
}

// True only if the entry spans the whole variable. Four bytes at offset 0 of an eight-byte
// variable leave the other half as it was, so such a write must not be taken as a full definition.
bool IRO_AsmEntryCoversVar(const AsmEffects::Entry &entry, const IroVar *v)
{
    return entry.offset == 0 && v->object->type && entry.size == v->object->type->size;
}

// With Microsoft exceptions on, a statement whose innermost action is EAT_CATCHBLOCK answers yes
// whatever the node is, so even a plain assignment there counts. Otherwise only calls that may
// throw do, and an asm statement gives 0.
int IRO_NodeCanReachHandler(LinearNode *node)
{
    if (copts.microsoft_exceptions && node->statement &&
        CExcept_InnermostActionKind(node->statement->actions) == EAT_CATCHBLOCK)
        return 1;
    return node->kind == LK_FUNCCALL ? callMayThrow(node) : 0;
}

// Compares shape node by node, with operands in the same order: a + b differs from b + a here.
// Calls have no case and so are never equal. Through floatsEqual, a tree that holds a floating
// zero is not equal even to itself, so callers cannot rely on a tree matching itself.
int IRO_TreesEqual(LinearNode *a, LinearNode *b)
{
    if (!headsEqual(a, b))
        return 0;
    switch (a->kind) {
    case LK_OPERAND: return operandsEqual(a, b);
    case LK_MONADIC: return a->op == b->op && IRO_TreesEqual(a->a, b->a);
    case LK_DIADIC: return a->op == b->op && IRO_TreesEqual(a->a, b->a) && IRO_TreesEqual(a->b, b->b);
    case LK_TRIADIC:
        return a->op == b->op && IRO_TreesEqual(a->a, b->a) && IRO_TreesEqual(a->b, b->b) && IRO_TreesEqual(a->c, b->c);
    default: return 0;
    }
}

namespace {

// Sizes the fixed arrays in sameSemantically. A longer chain is no error; the two trees are just
// reported as different.
constexpr int kMaxTerms = 10;

// The terms of an associative chain under `op`; false when there are more
// than kMaxTerms.
bool collectAssocTerms(LinearNode *node, uint8_t op, LinearNode **terms, int &count)
{
    // Flattens the chain from left to right: (a + b) + (c + d) gives a, b, c, d. The node itself
    // must be a diadic node of that operator, as only its operands are tested. When it returns
    // false, the array holds part of the terms and must not be used.
    for (LinearNode *side : {node->a, node->b}) {
        if (side->kind == LK_DIADIC && side->op == op) {
            if (!collectAssocTerms(side, op, terms, count))
                return false;
        } else {
            if (count == kMaxTerms)
                return false;
            terms[count++] = side;
        }
    }
    return true;
}

// Like IRO_TreesEqual, but it also matches calls by callee and arguments and lets operands change
// places where the operator permits. Types still have to match at every level. A zero can also
// mean that a limit on terms or nesting was hit, so it does not prove the values different.
int sameSemantically(LinearNode *a, LinearNode *b, int depth)
{
    if (!headsEqual(a, b))
        return 0;
    switch (a->kind) {
    case LK_OPERAND: return operandsEqual(a, b);
    case LK_MONADIC: return a->op == b->op && sameSemantically(a->a, b->a, depth);
    case LK_TRIADIC:
        return a->op == b->op && sameSemantically(a->a, b->a, depth) && sameSemantically(a->b, b->b, depth) &&
               sameSemantically(a->c, b->c, depth);
    case LK_FUNCCALL:
        if (!a->callee || !b->callee || !sameSemantically(a->callee, b->callee, depth) || a->argCount != b->argCount)
            return 0;
        for (int k = 0; k < a->argCount; ++k)
            if (!sameSemantically(a->args[k], b->args[k], depth))
                return 0;
        return 1;
    case LK_DIADIC: {
        if (a->op != b->op)
            return 0;
        // An effect in either tree rules out the free matching of terms below, because terms
        // paired out of order would also have their effects out of order.
        bool sideEffect = IRO_FindSideEffect(a) || IRO_FindSideEffect(b);
        if (!(OpAssociative[a->op] && OpCommutative[a->op]) || sideEffect) {
            if (sameSemantically(a->a, b->a, depth) && sameSemantically(a->b, b->b, depth))
                return 1;
            // The crosswise match needs a first tree without effects, since it equates two orders
            // of evaluation.
            return OpCommutative[a->op] && !IRO_FindSideEffect(a) && sameSemantically(a->a, b->b, depth) &&
                   sameSemantically(a->b, b->a, depth);
        }
        // The depth grows when a term of one chain is itself compared, not with plain operands.
        // Each level can try every left term against every right one, so the cost multiplies; the
        // seventh nested chain is refused.
        if (depth + 1 > 6)
            return 0;
        LinearNode *left[kMaxTerms], *right[kMaxTerms];
        int nLeft = 0, nRight = 0;
        if (!collectAssocTerms(a, a->op, left, nLeft))
            return 0;
        // The second tree's first operand alone must not already hold as
        // many terms as the whole first tree.
        if (b->a->kind == LK_DIADIC && b->a->op == a->op) {
            if (!collectAssocTerms(b->a, a->op, right, nRight))
                return 0;
        } else {
            right[nRight++] = b->a;
        }
        // The second operand still has to add at least one term. With a + b on the left there are
        // two terms; if the other tree is (a + b) + c, its first operand alone already gives two,
        // and the trees cannot match.
        if (nRight >= nLeft)
            return 0;
        if (b->b->kind == LK_DIADIC && b->b->op == a->op) {
            if (!collectAssocTerms(b->b, a->op, right, nRight))
                return 0;
        } else {
            if (nRight == kMaxTerms)
                return 0;
            right[nRight++] = b->b;
        }
        if (nRight != nLeft)
            return 0;
        // Each right term may be used once. For a + a + b against a + b + b, the first a takes the
        // only a on the right, the second finds no partner, and the result is 0.
        bool matched[kMaxTerms] = {};
        for (int i = 0; i < nLeft; ++i) {
            bool found = false;
            for (int j = 0; j < nRight && !found; ++j)
                if (!matched[j] && sameSemantically(left[i], right[j], depth + 1))
                    matched[j] = found = true;
            if (!found)
                return 0;
        }
        return 1;
    }
    default: return 0;
    }
}

}  // namespace

int IRO_ExprsSameSemantically(LinearNode *a, LinearNode *b) { return sameSemantically(a, b, 0); }

namespace {

// The recorded read of `var` at `node`, or null.
const UseRecord *recordedUse(const IroVar *var, const LinearNode *node)
{
    // Records are found by node address, so a copy of a read has no record until the use-def
    // information is built again.
    for (const UseRecord *u = IRO_VarUses(var); u; u = u->varNext)
        if (u->node == node)
            return u;
    return nullptr;
}

// The one definition whose value `use` sees, or null when none or several
// reach it. A definition the reaching sets cannot vouch for (one of fixed-
// address data, which calls and other code may change between two reads,
// or of a variable whose address escapes) counts as none.
const DefRecord *soleReachingDef(const UseRecord *use)
{
    if (!use->reaching || use->reachingCount != 1)
        return nullptr;
    // The count was checked to be one, so the callback leaves exactly that definition here.
    const DefRecord *only = nullptr;
    IRO_ForEachReachingDef(use, [&](const DefRecord *d) { only = d; });
    return only && !only->global && !only->addressed ? only : nullptr;
}

// Whether `node` is the operand under the target of the definition `d`: an
// assignment whose target is a direct load through that very node.
bool isTargetOperand(const DefRecord *d, const LinearNode *node)
{
    const LinearNode *target = d->node && d->node->kind == LK_DIADIC ? d->node->a : nullptr;
    return target && target->kind == LK_MONADIC && target->op == EINDIRECT && target->a == node;
}

// Two distinct references of one variable hold the same value when the use-
// def records show that both see one and the same definition and no other:
// both are reads reached by it alone, or one is a read reached by it alone
// and the other names the variable as that definition's target. Any
// definition reaching beside it could give one read another value.
int sameReads(LinearNode *a, LinearNode *b)
{
    const IroVar *var = a->enode->object ? static_cast<const IroVar *>(a->enode->object->iroVar) : nullptr;
    // A variable whose address was taken can change through a pointer between the two references,
    // which the records would not show.
    if (!var || var->addressed)
        return 0;
    const UseRecord *useA = recordedUse(var, a), *useB = recordedUse(var, b);
    if (useA && useB) {
        const DefRecord *d = soleReachingDef(useA);
        return d && d == soleReachingDef(useB);
    }
    // Two references that are both unrecorded prove nothing. What remains is one recorded read and
    // one node that may be the target of a definition.
    if (!useA == !useB)
        return 0;
    const UseRecord *use = useA ? useA : useB;
    const LinearNode *other = useA ? b : a;
    // For x = 5 followed by a read of x, this finds the definition whose target is the other node
    // and asks whether that definition alone reaches the read. When no definition has that node as
    // its target, the answer is 0.
    for (const DefRecord *d = IRO_VarDefs(var); d; d = d->varNext)
        if (isTargetOperand(d, other))
            return d == soleReachingDef(use);
    return 0;
}

}  // namespace

// Asks whether two trees stand for one value, not merely for one shape. Equal references to a
// variable are not enough: unless they are the very same node, sameReads must show from the
// use-def records that no other definition comes between. Constants need no such proof.
int VarsSame(LinearNode *a, LinearNode *b)
{
    if (headsEqual(a, b)) {
        switch (a->kind) {
        case LK_OPERAND:
            if (!operandsEqual(a, b))
                return 0;
            if (a->enode->type != EOBJREF || a == b)
                return 1;
            return sameReads(a, b);
        case LK_MONADIC: return a->op == b->op && VarsSame(a->a, b->a);
        case LK_DIADIC: return a->op == b->op && VarsSame(a->a, b->a) && VarsSame(a->b, b->b);
        case LK_TRIADIC: return a->op == b->op && VarsSame(a->a, b->a) && VarsSame(a->b, b->b) && VarsSame(a->c, b->c);
        default: return 0;
        }
    }
    // An assignment has the value of both its sides, so x = e matches a tree that matches x or e.
    // This is reached only when the heads differ; two assignments with equal heads were already
    // compared operand by operand above.
    if (a->kind == LK_DIADIC && a->op == EASS)
        return VarsSame(a->a, b) || VarsSame(a->b, b);
    if (b->kind == LK_DIADIC && b->op == EASS)
        return VarsSame(b->a, a) || VarsSame(b->b, a);
    return 0;
}

// Two statements agree when they share one action chain or when both chains are empty. Separate
// chains that are not empty count as different even if their contents should be alike, because the
// contents are not compared.
int IRO_SameExceptionActions(Statement *a, Statement *b)
{
    if (a == b || a->actions == b->actions)
        return 1;
    return CExcept_ActionChainDepth(a->actions) == 0 && CExcept_ActionChainDepth(b->actions) == 0;
}

// Returns the first node, parent before operands and left before right, whose evaluation does more
// than yield a value, or null for a tree that may be dropped, repeated or reordered. Volatile
// access counts as an effect even when it only reads, and is tested on the type first and then on
// the object.
LinearNode *IRO_FindSideEffect(LinearNode *expr)
{
    if (expr->type && CParser_IsVolatileType(expr->type, expr->qualifiers & (Q_CONST | Q_VOLATILE)))
        return expr;
    switch (expr->kind) {
    case LK_OPERAND:
        if (expr->enode && expr->enode->type == EOBJREF && expr->enode->object &&
            CParser_IsVolatileObject(expr->enode->object))
            return expr;
        return nullptr;
    case LK_MONADIC:
        if (OpAssigns[expr->op])
            return expr;
        return IRO_FindSideEffect(expr->a);
    case LK_DIADIC:
        if (OpAssigns[expr->op])
            return expr;
        if (LinearNode *found = IRO_FindSideEffect(expr->a))
            return found;
        return IRO_FindSideEffect(expr->b);
    case LK_TRIADIC:
        if (OpAssigns[expr->op])
            return expr;
        for (LinearNode *operand : {expr->a, expr->b, expr->c})
            if (LinearNode *found = IRO_FindSideEffect(operand))
                return found;
        return nullptr;
    // Calls, asm statements and all other kinds are reported as effects without a look inside, so
    // a kind added later is kept rather than dropped.
    default: return expr;
    }
}

namespace {

void stopAtSideEffect(LinearNode *node, int pre, void *)
{
    // The kind test keeps IRO_FindSideEffect away from control nodes, which its default case would
    // report as effects. It relies on the expression kinds lying between LK_OPERAND and
    // LK_FUNCCALL.
    if (pre && ((node->kind >= LK_OPERAND && node->kind <= LK_FUNCCALL) || node->kind == LK_ASM) &&
        IRO_FindSideEffect(node))
        throw LeaveWalk{};
}

void stopAtTarget(LinearNode *node, int pre, void *target)
{
    if (pre && node == target)
        throw LeaveWalk{};
}

}  // namespace

// Unlike IRO_FindSideEffect, this can be asked of a statement node: the walk goes to the
// expression of a test or return, and a goto or label has none and gives 0.
int IRO_NodeHasSideEffect(LinearNode *node)
{
    try {
        IRO_WalkNodeRange(node, node, stopAtSideEffect, nullptr);
    } catch (LeaveWalk &) {
        return 1;
    }
    return 0;
}

// Compares by address, not by content. An expression node contains itself, but a test or return
// node does not, since the walk starts at its expression.
int IRO_TreeContainsNode(LinearNode *node, LinearNode *target)
{
    try {
        IRO_WalkNodeRange(node, node, stopAtTarget, target);
    } catch (LeaveWalk &) {
        return 1;
    }
    return 0;
}

namespace {

// Records a hit in the caller's flag and returns 0, which keeps the walk out of this node's
// operands. The walk itself has no early exit, so siblings are still called.
int findENodeSideEffect(ENode **slot, int, void *found)
{
    ENode *e = *slot;
    if ((e->flags & Q_VOLATILE) || (e->type == EOBJREF && e->object && CParser_IsVolatileObject(e->object)) ||
        (e->type < 112 && OpAssigns[e->type]) || e->type == EFUNCCALL || e->type == EFUNCCALLP) {
        *static_cast<bool *>(found) = true;
        return 0;
    }
    // Once something has been found, every node still to come returns 0 at once and its operands
    // are skipped.
    return !*static_cast<bool *>(found);
}

}  // namespace

int IRO_ENodeHasSideEffects(ENode *node)
{
    bool found = false;
    IRO_WalkENodeTree(&node, findENodeSideEffect, IRO_WALK_PRE, &found);
    return found;
}

// Calls back with 1 before the operands and with 0 after them; with pre zero only the second call
// is made. A callback that should act once per node has to test that argument. Operands are
// followed without a null check, so the tree must be complete.
void IRO_WalkSubtree(LinearNode *node, IRO_WalkCallback callback, int pre, void *arg)
{
    if (pre)
        callback(node, 1, arg);
    // The kind is read after the first callback, so a callback that changes the node also changes
    // which operands are walked.
    switch (node->kind) {
    case LK_MONADIC: IRO_WalkSubtree(node->a, callback, pre, arg); break;
    case LK_DIADIC:
        IRO_WalkSubtree(node->a, callback, pre, arg);
        IRO_WalkSubtree(node->b, callback, pre, arg);
        break;
    case LK_TRIADIC:
        IRO_WalkSubtree(node->a, callback, pre, arg);
        IRO_WalkSubtree(node->b, callback, pre, arg);
        IRO_WalkSubtree(node->c, callback, pre, arg);
        break;
    case LK_FUNCCALL:
        IRO_WalkSubtree(node->callee, callback, pre, arg);
        for (int k = 0; k < node->argCount; ++k)
            IRO_WalkSubtree(node->args[k], callback, pre, arg);
        break;
    default: break;
    }
    callback(node, 0, arg);
}

void IRO_WalkTree(LinearNode *root, IRO_WalkCallback callback, void *arg) { IRO_WalkSubtree(root, callback, 1, arg); }

void IRO_WalkTreePostOrder(LinearNode *root, IRO_WalkCallback callback, void *arg)
{
    IRO_WalkSubtree(root, callback, 0, arg);
}

// Walks the expression of each list node from first to last, or to the end of the list when last
// is null or not met. Operands are list nodes too, so over a longer range an operand is seen once
// for itself and again below each ancestor in the range; callbacks must bear repeated visits.
void IRO_WalkNodeRange(LinearNode *first, LinearNode *last, IRO_WalkCallback callback, void *arg)
{
    for (LinearNode *node = first; node; node = node->next) {
        switch (node->kind) {
        case LK_NOP:
        case LK_GOTO:
        case LK_LABEL:
        case LK_END: break;
        case LK_OPERAND:
        case LK_MONADIC:
        case LK_DIADIC:
        case LK_TRIADIC:
        case LK_SCOPEMARKER:
        case LK_FUNCCALL: IRO_WalkTree(node, callback, arg); break;
        case LK_GOTOEXPR:
        case LK_RETURN:
        case LK_BEGINCATCH:
        case LK_ENDCATCH:
        case LK_ENDCATCHDTOR:
            if (node->a)
                IRO_WalkTree(node->a, callback, arg);
            break;
        case LK_IF:
        case LK_IFNOT:
        case LK_SWITCH: IRO_WalkTree(node->b, callback, arg); break;
        // An asm statement has no operand nodes, so both calls are made here directly to match
        // what an expression node gets.
        case LK_ASM:
            callback(node, 1, arg);
            callback(node, 0, arg);
            break;
        default: internal(2);
        }
        if (node == last)
            break;
    }
}

// Passes on the direct operands alone, with 1 as the second argument, and does not descend. Leaves
// and nodes without operands cause no call.
void IRO_ForEachOperandExpr(LinearNode *node, IRO_WalkCallback callback, void *arg)
{
    switch (node->kind) {
    case LK_MONADIC:
    case LK_GOTOEXPR:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR: callback(node->a, 1, arg); break;
    case LK_DIADIC:
        callback(node->a, 1, arg);
        callback(node->b, 1, arg);
        break;
    case LK_TRIADIC:
        callback(node->a, 1, arg);
        callback(node->b, 1, arg);
        callback(node->c, 1, arg);
        break;
    case LK_FUNCCALL:
        callback(node->callee, 1, arg);
        for (int k = 0; k < node->argCount; ++k)
            callback(node->args[k], 1, arg);
        break;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: callback(node->b, 1, arg); break;
    case LK_RETURN:
        if (node->a)
            callback(node->a, 1, arg);
        break;
    case LK_NOP:
    case LK_OPERAND:
    case LK_SCOPEMARKER:
    case LK_GOTO:
    case LK_LABEL:
    case LK_ASM:
    case LK_END: break;
    default: internal(3);
    }
}

// Hands over the node's whole expression rather than its operands: for a test that is the
// condition, and for an expression node the node itself. Without an expression the callback is not
// called.
void IRO_ApplyToNodeExpr(LinearNode *node, IRO_WalkCallback callback, void *arg)
{
    if (LinearNode *expr = IRO_GetNodeExpr(node))
        callback(expr, 1, arg);
}

// Callbacks get the address of the link, so they can replace the node they visit. The flags choose
// a visit before the operands, after them, or both, marked by 1 and 2 in the second argument.
void IRO_WalkENodeTree(ENode **slot, IRO_ENodeCallback callback, int flags, void *arg)
{
    ENode *e = *slot;
    if (!e)
        internal(4);
    // Only the low byte of the result counts. A zero there skips the operands and the later visit
    // as well.
    if ((flags & IRO_WALK_PRE) && !(callback(slot, 1, arg) & 0xFF))
        return;
    // The callback may have put another node in the slot, and from here on it is the new node's
    // operands that are walked.
    e = *slot;
    if (!e)
        internal(5);
    uint8_t t = e->type;
    if (isOneOperandENode(t)) {
        IRO_WalkENodeTree(&e->left, callback, flags, arg);
    } else if (isTwoOperandENode(t)) {
        IRO_WalkENodeTree(&e->left, callback, flags, arg);
        IRO_WalkENodeTree(&e->right, callback, flags, arg);
    } else if (t == ECOND || t == ECONDASS) {
        IRO_WalkENodeTree(&e->left, callback, flags, arg);
        IRO_WalkENodeTree(&e->right, callback, flags, arg);
        IRO_WalkENodeTree(&e->third, callback, flags, arg);
    } else if (t == EFUNCCALL || t == EFUNCCALLP) {
        IRO_WalkENodeTree(&e->left, callback, flags, arg);
        for (ENodeList *a = e->args; a; a = a->next)
            IRO_WalkENodeTree(&a->node, callback, flags, arg);
    } else if (!isLeafENode(t)) {
        internal(6);
    }
    if (flags & IRO_WALK_POST)
        callback(slot, 2, arg);
}

namespace {

// In the strict form operands must stand in the same order; otherwise a commutative node may also
// match crosswise. Two null links are equal, and a null link differs from any node.
bool enodesEqual(ENode *a, ENode *b, bool strict)
{
    if (!a || !b)
        return a == b;
    // Bit 0x200 takes no part in the comparison; a difference in any other flag makes the nodes
    // unequal.
    if (a->type != b->type || (a->flags & ~0x200) != (b->flags & ~0x200) || !IRO_TypesMatch(a->rtype, b->rtype))
        return false;
    uint8_t t = a->type;
    // This kind also satisfies isOneOperandENode, so it must be tested first, or a difference in
    // the right operands would go unseen.
    if (t == ENULLCHECK)
        return enodesEqual(a->left, b->left, strict) && enodesEqual(a->right, b->right, strict);
    if (isOneOperandENode(t))
        return enodesEqual(a->left, b->left, strict);
    if (isTwoOperandENode(t)) {
        // The crosswise match is tried first and only for a node without side effects; if it
        // fails, the operands are still compared in their written order.
        if (!strict && OpCommutative[t] && !IRO_ENodeHasSideEffects(a) && enodesEqual(a->left, b->right, strict) &&
            enodesEqual(a->right, b->left, strict))
            return true;
        return enodesEqual(a->left, b->left, strict) && enodesEqual(a->right, b->right, strict);
    }
    switch (t) {
    case ECOND:
        return enodesEqual(a->left, b->left, strict) && enodesEqual(a->right, b->right, strict) &&
               enodesEqual(a->third, b->third, strict);
    case EFUNCCALL:
    case EFUNCCALLP: {
        if (!enodesEqual(a->left, b->left, strict))
            return false;
        ENodeList *x = a->args, *y = b->args;
        for (; x && y; x = x->next, y = y->next)
            if (!enodesEqual(x->node, y->node, strict))
                return false;
        // The loop stops at the end of the shorter list, so both must have run out: f(a) and f(a,
        // b) agree up to there and still differ.
        return !x && !y;
    }
    case EINTCONST:
    case EFLOATCONST:
    case ESTRINGCONST:
    case EOBJREF: return leavesEqual(a, b);
    case EPRECOMP: return a->number == b->number;
    case ELABEL:
    case ESCOPEBEGIN:
    case ESCOPEEND:
        return a->object == b->object && (!a->object || CParser_IsSameObject(a->object, b->object)) &&
               a->label == b->label;
    default: return false;
    }
}

}  // namespace

int IRO_ENodesEqual(ENode *a, ENode *b) { return enodesEqual(a, b, false); }

int IRO_ENodesEqualStrict(ENode *a, ENode *b) { return enodesEqual(a, b, true); }

// Turns the nodes into LK_NOP where they stand instead of unlinking them, so the list and the
// first and last of the flow nodes stay valid. It does not look for side effects; a caller that
// cannot rule them out should use IRO_NopOutExpr.
void IRO_NopExprTree(LinearNode *node)
{
    if (!node)
        return;
    switch (node->kind) {
    case LK_MONADIC: IRO_NopExprTree(node->a); break;
    case LK_DIADIC:
        IRO_NopExprTree(node->a);
        IRO_NopExprTree(node->b);
        break;
    case LK_TRIADIC:
        IRO_NopExprTree(node->a);
        IRO_NopExprTree(node->b);
        IRO_NopExprTree(node->c);
        break;
    case LK_FUNCCALL:
        IRO_NopExprTree(node->callee);
        for (int i = 0; i < node->argCount; ++i)
            IRO_NopExprTree(node->args[i]);
        break;
    default: break;
    }
    node->kind = LK_NOP;
    // Of the flags, only the block-start mark survives. The node may still be the first of its
    // block, and that mark must not vanish with the expression.
    node->flags &= LN_BLOCK_START;
}

void IRO_NopOutExpr(LinearNode *node)
{
    if (!node)
        return;
    // A tree with an effect anywhere in it stays whole. Clearing LN_REFFED on its root makes it a
    // statement of its own, whose value nobody uses.
    if (!IRO_FindSideEffect(node))
        IRO_NopExprTree(node);
    else
        node->flags &= ~LN_REFFED;
}

ENode *IRO_NewIntConstENode(uint64_t value, Type *type)
{
    // The value is fitted to the type before it is split into halves, so that equal constants of
    // one type are stored alike and compare equal.
    IRO_NormalizeConstForType(&value, type);
    auto *e = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    e->type = EINTCONST;
    e->rtype = type;
    e->intval.lo = int32_t(uint32_t(value));
    e->intval.hi = int32_t(uint32_t(value >> 32));
    return e;
}

// Changes the node in place, so parents and list neighbours keep pointing to it. Its type must
// already be set, because the constant is made from it. The former operands stay in the list but
// are cut off from this node, so a caller that wants them gone has to retire them beforehand.
void IRO_MakeIntConstNode(LinearNode *node, uint64_t value)
{
    node->kind = LK_OPERAND;
    node->op = EINTCONST;
    node->enode = IRO_NewIntConstENode(value, node->type);
    node->enode->flags = node->qualifiers & LQ_CONST;
    node->a = node->b = node->c = nullptr;
    node->callee = nullptr;
    node->args = nullptr;
    node->argCount = 0;
}

uint64_t IRO_IntConstValue(LinearNode *node) { return intValue(node->enode); }

void IRO_SetIntConstValue(LinearNode *node, uint64_t value)
{
    // A new ENode is made because copying a linear node copies only the pointer to its ENode.
    // Writing into the old one would change the constant in every such copy.
    ENode *e = IRO_NewIntConstENode(value, node->type);
    e->flags = node->enode->flags;
    node->enode = e;
}

// Keeps the end of the function's list right but knows nothing of flow nodes: after an insertion
// behind a block's last node, that block's last is for the caller to move. The index is a fresh
// number and does not follow list order.
void IRO_InsertNodeAfter(LinearNode *after, LinearNode *node)
{
    node->index = IRO_NumLinear++;
    node->next = after->next;
    after->next = node;
    if (IRO_LastLinear == after)
        IRO_LastLinear = node;
}

// Copies operands first and moves the caller's position past each copy, so a + b is linked in as
// a, b, + and the position ends at the copied root. Only operators and operands are handled; a
// call in the tree is an internal error.
LinearNode *IRO_CopyExprTreeAfter(LinearNode *root, LinearNode **after)
{
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *root;
    // The copy goes in behind an existing node, so it cannot be the one that opens the block.
    copy->flags &= ~LN_BLOCK_START;
    switch (root->kind) {
    case LK_MONADIC: copy->a = IRO_CopyExprTreeAfter(root->a, after); break;
    case LK_DIADIC:
        copy->a = IRO_CopyExprTreeAfter(root->a, after);
        copy->b = IRO_CopyExprTreeAfter(root->b, after);
        break;
    case LK_TRIADIC:
        copy->a = IRO_CopyExprTreeAfter(root->a, after);
        copy->b = IRO_CopyExprTreeAfter(root->b, after);
        copy->c = IRO_CopyExprTreeAfter(root->c, after);
        break;
    case LK_OPERAND: break;
    default: internal(__LINE__);
    }
    IRO_InsertNodeAfter(*after, copy);
    *after = copy;
    return copy;
}

namespace {

bool sharesBit(const BitVector *a, const BitVector *b)
{
    // The vectors may differ in length; the words past the shorter one count as empty.
    uint32_t words = a->size < b->size ? a->size : b->size;
    for (uint32_t w = 0; w < words; ++w)
        if (a->data[w] & b->data[w])
            return true;
    return false;
}

// Sets the result when something the operand depends on is among the killed bits, or when effects
// count and it has one. A result already set is left alone and ends the work, so the caller has to
// start it at zero. IRO_Depends is shared state, overwritten by each call.
void interferes(LinearNode *operand, LinearNode *child, BitVector *killed, BitVector *scratch, bool sideEffects,
                uint8_t *result)
{
    if (!operand || operand == child || *result)
        return;
    if (sideEffects && IRO_FindSideEffect(operand)) {
        *result = 1;
        return;
    }
    IRO_CollectDepends(operand, false, false, true);
    if (scratch) {
        BitVect_Clear(scratch);
        BitVect_Or(IRO_Depends, scratch);
    }
    if (sharesBit(IRO_Depends, killed))
        *result = 1;
}

void operandsInterfere(LinearNode *parent, LinearNode *child, BitVector *killed, BitVector *scratch, bool byUses,
                       uint8_t *result)
{
    if (parent->kind == LK_DIADIC) {
        // These operators fix the order of their two operands, so neither is tested against the
        // other.
        if (parent->op == ELAND || parent->op == ELOR || parent->op == ECOMMA)
            return;
        interferes(parent->a, child, killed, scratch, !byUses, result);
        interferes(parent->b, child, killed, scratch, !byUses, result);
        return;
    }
    if (parent->kind != LK_FUNCCALL)
        return;
    interferes(parent->callee, child, killed, scratch, !byUses, result);
    // In the form that goes by uses, arguments are left out when their order is defined or when
    // the back end has no argument-order hook. The callee has been tested by then in either case.
    if (byUses && (copts.opt_defineargorder || !IRO_Hooks[kArgOrderSlot]))
        return;
    for (int k = 0; k < parent->argCount && !*result; ++k)
        interferes(parent->args[k], child, killed, scratch, !byUses, result);
}

}  // namespace

void IRO_OperandsInterfere(LinearNode *parent, LinearNode *child, BitVector *killed, BitVector *scratch,
                           uint8_t *result)
{
    operandsInterfere(parent, child, killed, scratch, false, result);
}

// Takes scratch before killed, the reverse of IRO_OperandsInterfere. Both have the same type, so
// the compiler will not notice if they are exchanged. This form does not count side effects as
// interference.
void IRO_OperandsInterfereByUses(LinearNode *parent, LinearNode *child, BitVector *scratch, BitVector *killed,
                                 uint8_t *result)
{
    operandsInterfere(parent, child, killed, scratch, true, result);
}

// Cuts the node's own next link, so a node that still stands in another list would break that
// list. The result is the node itself, now the last of the list.
LinearNode *IRO_ListAppend(LinearList &list, LinearNode *node)
{
    node->next = nullptr;
    (list.last ? list.last->next : list.first) = node;
    list.last = node;
    return node;
}

// Copies a tree or statement node into a separate list, each node after its operands, so that on
// return the root's copy is the last node. ENodes are shared with the original, not copied. The
// block-start and LN_RIS flags and the expr link belong to the original's place and are cleared.
LinearNode *IRO_CopyExprTree(LinearList &list, LinearNode *root)
{
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *root;
    copy->flags &= ~(LN_BLOCK_START | LN_RIS);
    copy->expr = nullptr;
    switch (root->kind) {
    case LK_MONADIC:
    case LK_GOTOEXPR:
    case LK_RETURN:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR:
        if (root->a)
            copy->a = IRO_CopyExprTree(list, root->a);
        break;
    case LK_DIADIC:
        // The list is the order of evaluation: a node evaluating its second
        // operand first has that operand's copy listed first.
        if (root->flags & LN_RIGHTFIRST) {
            copy->b = IRO_CopyExprTree(list, root->b);
            copy->a = IRO_CopyExprTree(list, root->a);
        } else {
            copy->a = IRO_CopyExprTree(list, root->a);
            copy->b = IRO_CopyExprTree(list, root->b);
        }
        break;
    case LK_TRIADIC:
        copy->a = IRO_CopyExprTree(list, root->a);
        copy->b = IRO_CopyExprTree(list, root->b);
        copy->c = IRO_CopyExprTree(list, root->c);
        break;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: copy->b = IRO_CopyExprTree(list, root->b); break;
    case LK_FUNCCALL:
        copy->callee = IRO_CopyExprTree(list, root->callee);
        copy->args = nullptr;
        if (root->argCount > 0) {
            // The copy needs an array of its own: sharing the original's would make the copied
            // arguments overwrite the original's pointers.
            copy->args = static_cast<LinearNode **>(
                IroMalloc_ArenaAlloc(uint32_t(sizeof(LinearNode *)) * uint32_t(root->argCount)));
            for (int k = 0; k < root->argCount; ++k)
                copy->args[k] = IRO_CopyExprTree(list, root->args[k]);
        }
        break;
    case LK_ASM:
        // Each statement stands once in the rebuilt list, and propagation
        // changes the instruction of one copy only.
        if (root->asmStatement && IRO_Hooks[6])
            copy->asmStatement = reinterpret_cast<Statement *(*)(Statement *)>(IRO_Hooks[6])(root->asmStatement);
        break;
    default: break;
    }
    // Numbered after its operands, so within the new list indexes rise in list order.
    copy->index = IRO_NumLinear++;
    return IRO_ListAppend(list, copy);
}

namespace {

// The node before `n` in the list (`f` holds `n`): within the block, or the
// last node of the block before it in layout.
LinearNode *previousOf(FNode *f, LinearNode *n)
{
    // The first node's neighbour lies outside this block. Null means that the node opens the
    // function's list, or that it is not in this block at all.
    if (f->first == n)
        return IRO_LinearBefore(f);
    for (LinearNode *p = f->first; p; p = p->next)
        if (p->next == n)
            return p;
    return nullptr;
}

}  // namespace

// Gives the list node just ahead of a block, or null when the block opens the list. It tries the
// cheap ways first: the predecessors, then the blocks in layout order, then the whole list.
LinearNode *IRO_LinearBefore(const FNode *f)
{
    if (!f->first) {
        // An empty block sits after the last node of the nearest block
        // before it that holds any.
        for (uint16_t k = 0; k < f->numPred; ++k) {
            const FNode *p = IRO_NodeTable[f->pred[k]];
            if (p && p->nextNode == f && p->last)
                return p->last;
        }
        LinearNode *last = nullptr;
        for (const FNode *p = IRO_FirstNode; p && p != f; p = p->nextNode)
            if (p->last)
                last = p->last;
        return last;
    }
    if (f->first == IRO_FirstLinear)
        return nullptr;
    // A layout predecessor that falls in is among the block's
    // predecessors; the layout is walked only for one that jumps away (or
    // when the edges are stale), so inserting at the start of a block that
    // is fallen into costs no search of the list.
    for (uint16_t k = 0; k < f->numPred; ++k) {
        const FNode *p = IRO_NodeTable[f->pred[k]];
        if (p && p->nextNode == f && p->last && p->last->next == f->first)
            return p->last;
    }
    for (const FNode *p = IRO_FirstNode; p; p = p->nextNode)
        if (p->nextNode == f && p->last && p->last->next == f->first)
            return p->last;
    for (LinearNode *p = IRO_FirstLinear; p; p = p->next)
        if (p->next == f->first)
            return p;
    return nullptr;
}

// Links a whole list into a block behind the given node, or at the block's front when that node is
// null. The node must belong to the block, or the wrong block's end would go unchanged. An empty
// list changes nothing.
void IRO_InsertNodesAfter(FNode *f, LinearNode *after, LinearList &list)
{
    if (!list.first)
        return;
    if (after) {
        list.last->next = after->next;
        after->next = list.first;
        // When the insertion goes behind the block's last node, the block grows to take in the new
        // nodes; otherwise they would belong to no block.
        if (f->last == after)
            f->last = list.last;
        if (IRO_LastLinear == after)
            IRO_LastLinear = list.last;
        return;
    }
    // For an empty block both sides of previousOf's comparison are null, so this leads to
    // IRO_LinearBefore in that case as well.
    LinearNode *before = previousOf(f, f->first);
    LinearNode *old = f->first;
    // Refers to the pointer that leads to this place, whether that is a node's next or the head of
    // the function's list, so that one assignment serves both.
    LinearNode *&link = before ? before->next : IRO_FirstLinear;
    if (!old) {
        // An empty block: the list goes where the block stands and becomes
        // all of it.
        list.last->next = link;
        link = list.first;
        if (!list.last->next)
            IRO_LastLinear = list.last;
        list.first->flags |= LN_BLOCK_START;
        f->first = list.first;
        f->last = list.last;
        return;
    }
    list.last->next = old;
    link = list.first;
    // The mark has to move to the new first node. The block's last and the end of the function's
    // list stand, because the old first node still follows the inserted ones.
    if (old->flags & LN_BLOCK_START) {
        old->flags &= ~LN_BLOCK_START;
        list.first->flags |= LN_BLOCK_START;
    }
    f->first = list.first;
}

void IRO_InsertNodesBefore(FNode *f, LinearNode *n, LinearList &list)
{
    // For the block's first node null is passed on purpose: inserting behind the previous block's
    // last node would leave this block's first unchanged. The node must be in the block, since
    // previousOf also gives null for a stranger and the list would then land at the front.
    IRO_InsertNodesAfter(f, n == f->first ? nullptr : previousOf(f, n), list);
}

namespace {
// The clock value at the last time the host was asked.
uint32_t gBreakTick = 0;
}  // namespace

void IRO_ResetBreakTick() { gBreakTick = 0; }

void IRO_CheckUserBreak()
{
    // Asking the host is a round trip: the process clock rations it.
    if (uint32_t(PluginOS_Clock()) - gBreakTick <= 8u)
        return;
    CompilerRequestState *state = Compiler_CurrentState;
    if (state && state->context && KXUserBreak(state->context) == kKXUserBreak) {
        CError_AnyErrors = 1;
        CError_UserBreak();
    }
    // The clock is read again, so the time the host took to answer does not count towards the next
    // interval.
    gBreakTick = uint32_t(PluginOS_Clock());
}

// ---- the self-assignment rewrite ------------------------------------------

namespace {

// Accepts null, and a true answer also promises that the operand is there, so callers may follow
// it without another test.
bool isMonadicOp(const LinearNode *n, uint8_t op) { return n && n->kind == LK_MONADIC && n->op == op && n->a; }

bool isConversion(const LinearNode *n) { return isMonadicOp(n, ETYPCON); }

bool isNotPair(const LinearNode *n) { return isMonadicOp(n, ELOGNOT) && isMonadicOp(n->a, ELOGNOT); }

bool isWrapper(const LinearNode *n) { return isConversion(n) || isNotPair(n); }

// What a wrapper wraps: one level under a conversion, two under a pair of
// logical nots.
LinearNode *unwrapped(LinearNode *n) { return isConversion(n) ? n->a : n->a->a; }

// Makes a node already marked as used by a parent and appends it at once. Its operand must
// therefore be in the list beforehand, or the list would no longer be in evaluation order.
LinearNode *newRebuiltNode(uint8_t kind, uint8_t op, Type *type, const LinearNode *like, LinearList *list)
{
    LinearNode *n = IRO_NewLinearNodeLike(kind, op, type, LN_REFFED, like);
    n->index = IRO_NumLinear++;
    return IRO_ListAppend(*list, n);
}

// The pattern's wrapper, put again over the last node rebuilt.
bool rewrap(LinearNode *pattern, LinearList *list)
{
    // The rebuilt expression's root was appended last, which is what makes it the operand of the
    // wrapper.
    LinearNode *inner = list->last;
    if (isConversion(pattern)) {
        Type *t = IRO_OptimizerType(pattern->type);
        // A conversion to bool is written as two nots; one that appears
        // alone is no shape this rebuild makes.
        if (t == &stbool)
            return false;
        newRebuiltNode(LK_MONADIC, ETYPCON, t, pattern, list)->a = inner;
        return true;
    }
    LinearNode *first = newRebuiltNode(LK_MONADIC, ELOGNOT, IRO_OptimizerType(pattern->a->type), pattern, list);
    first->a = inner;
    newRebuiltNode(LK_MONADIC, ELOGNOT, IRO_OptimizerType(pattern->type), pattern, list)->a = first;
    return true;
}

// Drops what was appended after the mark; a null mark empties the list. Dropped nodes are just
// unlinked, and the numbers they took are not given back.
void truncateList(LinearList *list, LinearNode *mark)
{
    list->last = mark;
    (mark ? mark->next : list->first) = nullptr;
}

// Variables must be the very same object, and their types are not compared here. Constants must
// agree in type as well as in value.
bool sameOperand(const LinearNode *pattern, const LinearNode *model)
{
    const ENode *p = pattern->enode, *m = model->enode;
    if (!p || !m || p->type != m->type)
        return false;
    if (m->type == EOBJREF)
        return p->object == m->object;
    // A constant the front end wrote in another type, or with another
    // value, is not the model's constant.
    return IRO_TypesMatch(pattern->type, model->type) &&
           IRO_ENodesEqual(const_cast<ENode *>(p), const_cast<ENode *>(m));
}

bool swappable(uint8_t op) { return op == EMUL || op == EADD || op == EAND || op == EXOR || op == EOR; }

bool rebuild(LinearNode *pattern, LinearNode *model, LinearList *list, uint32_t depth);

// Rebuilds the pairs in the order given, which becomes their order in the list, and stores each
// root, found at the list's end, in the matching slot. There must be a slot for each pair. On
// failure the partial results stay in the list for the caller to cut off.
bool rebuildAll(std::initializer_list<std::pair<LinearNode *, LinearNode *>> pairs, LinearNode **slots[],
                LinearList *list, uint32_t depth)
{
    size_t i = 0;
    for (auto [p, m] : pairs) {
        if (!rebuild(p, m, list, depth + 1))
            return false;
        *slots[i++] = list->last;
    }
    return true;
}

// Builds a new tree with the contents of the model and the types, conversions and double nots of
// the pattern. On success the new root is the list's last node; on failure the list is as it was
// on entry. The model's nodes are copied, never changed, so a failed attempt leaves the function's
// code alone.
bool rebuild(LinearNode *pattern, LinearNode *model, LinearList *list, uint32_t depth)
{
    if (!pattern || !model || depth > 2000)
        return false;
    LinearNode *mark = list->last;
    auto fail = [&] {
        truncateList(list, mark);
        return false;
    };
    const bool modelWrapped = isWrapper(model), patternWrapped = isWrapper(pattern);
    // A wrapper that the pattern lacks is left out of the result.
    if (modelWrapped && !patternWrapped)
        return rebuild(pattern, unwrapped(model), list, depth + 1) || fail();
    // The pattern's wrapper is made afresh when the model has none or has the other form. For a
    // conversion of x against !!x, both are unwrapped to x, x is rebuilt, and the pattern's
    // conversion goes over it. When both are of the same form, they are handled as ordinary
    // monadic nodes below.
    if (patternWrapped && (!modelWrapped || isConversion(pattern) != isConversion(model))) {
        LinearNode *inner = modelWrapped ? unwrapped(model) : model;
        if (!rebuild(unwrapped(pattern), inner, list, depth + 1) || !rewrap(pattern, list))
            return fail();
        return true;
    }
    if (pattern->kind != model->kind || pattern->op != model->op)
        return false;
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *model;
    copy->flags = (copy->flags & ~(LN_BLOCK_START | LN_RIS)) | LN_REFFED;
    copy->expr = nullptr;
    copy->next = nullptr;
    // The type comes from the pattern, so the result carries the types the front end gives this
    // expression even where the model's node had another.
    copy->type = IRO_OptimizerType(pattern->type);
    copy->index = IRO_NumLinear++;
    switch (model->kind) {
    case LK_OPERAND:
        if (!sameOperand(pattern, model))
            return false;
        break;
    case LK_MONADIC: {
        LinearNode **slots[] = {&copy->a};
        if (!rebuildAll({{pattern->a, model->a}}, slots, list, depth))
            return fail();
        break;
    }
    case LK_DIADIC: {
        LinearNode **slots[] = {&copy->a, &copy->b};
        if (rebuildAll({{pattern->a, model->a}, {pattern->b, model->b}}, slots, list, depth))
            break;
        // The first try may have rebuilt the left operand before failing on the right one. Those
        // nodes must go before the crosswise try, or they would stay in the list with no parent.
        truncateList(list, mark);
        // Swapping changes the order of evaluation, so both trees must be free of effects, and the
        // operator must be one of the five in swappable.
        if (!swappable(model->op) || IRO_FindSideEffect(model) || IRO_FindSideEffect(pattern) ||
            !rebuildAll({{pattern->a, model->b}, {pattern->b, model->a}}, slots, list, depth))
            return fail();
        break;
    }
    case LK_TRIADIC: {
        // The operands are listed third, second, first; the slots must follow the same order as
        // the pairs.
        LinearNode **slots[] = {&copy->c, &copy->b, &copy->a};
        if (!rebuildAll({{pattern->c, model->c}, {pattern->b, model->b}, {pattern->a, model->a}}, slots, list, depth))
            return fail();
        break;
    }
    case LK_FUNCCALL: {
        if (pattern->argCount != model->argCount)
            return false;
        if (model->argCount > 0) {
            copy->args = static_cast<LinearNode **>(
                IroMalloc_ArenaAlloc(uint32_t(sizeof(LinearNode *)) * uint32_t(model->argCount)));
            // Arguments are rebuilt from last to first and the callee after them, which sets the
            // order of evaluation in the new list. Each pointer is still stored at its own index.
            for (int k = model->argCount - 1; k >= 0; --k) {
                if (!rebuild(pattern->args[k], model->args[k], list, depth + 1))
                    return fail();
                copy->args[k] = list->last;
            }
        }
        LinearNode **slots[] = {&copy->callee};
        if (!rebuildAll({{pattern->callee, model->callee}}, slots, list, depth))
            return fail();
        break;
    }
    default: return false;
    }
    IRO_ListAppend(*list, copy);
    return true;
}

// The step of an increment as the constant it adds, in the promoted type:
// null when the node's type has no such step.
LinearNode *incrementStep(LinearNode *node)
{
    Type *t = node->type;
    if (!t)
        return nullptr;
    // An enum steps like the integer type it is based on.
    if (t->kind == TK_ENUM)
        t = static_cast<EnumType *>(t)->underlying;
    LinearNode *k = IRO_NewLinearNodeLike(LK_OPERAND, 0, nullptr, LN_LOOP_INVARIANT, node);
    if (t && t->kind == TK_INT) {
        // A type smaller than int is widened as in C's promotion: the step for a signed char is
        // the signed int 1. Other integer types keep their own type.
        Type *promoted = t->size < stsignedint.size ? (IRO_IsUnsigned(t) ? &stunsignedint : &stsignedint) : t;
        k->type = IRO_OptimizerType(promoted);
        k->enode = IRO_NewIntConstENode(1, promoted);
    } else if (t && (t->kind == TK_POINTER || t->kind == TK_ARRAY)) {
        const Type *target =
            t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : static_cast<ArrayType *>(t)->element;
        // A target without a size gives no distance to step by. Otherwise the step is in bytes: a
        // pointer to an eight-byte target gets the constant 8, of type unsigned long.
        if (!target || target->size == 0)
            return nullptr;
        k->type = IRO_OptimizerType(&stunsignedlong);
        k->enode = IRO_NewIntConstENode(target->size, &stunsignedlong);
    } else if (t && t->kind == TK_FLOAT) {
        k->flags = 0;
        k->type = IRO_OptimizerType(t);
        k->enode = CExpr_NewFloatConst(t, CMach_CalcFloatConvertFromInt(t, CInt64_FromLongLong(1)));
    } else {
        return nullptr;
    }
    // An operand node carries the kind of its ENode as its operator, and a comparison by rebuild
    // would fail if the two disagreed.
    k->op = k->enode->type;
    k->index = IRO_NumLinear++;
    return k;
}

// Accepts a target that names a variable directly, so reading it once more needs no address to be
// evaluated again. A volatile variable is refused through IRO_FindSideEffect.
bool directTarget(const LinearNode *t)
{
    return t && t->kind == LK_MONADIC && t->a && t->a->kind == LK_OPERAND && t->a->enode &&
           t->a->enode->type == EOBJREF && !IRO_FindSideEffect(const_cast<LinearNode *>(t));
}

// The flow node whose run of nodes holds `node`, or null.
FNode *blockOf(LinearNode *node)
{
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        for (LinearNode *n = f->first; n; n = n->next) {
            if (n == node)
                return f;
            // The next links run on into the following block, so the search of this one must stop
            // at its last node.
            if (n == f->last)
                break;
        }
    return nullptr;
}

// Links the list in just before `node`: into its flow node when there is
// one, else into the function's list.
void linkBefore(FNode *block, LinearNode *node, LinearList &list)
{
    if (!list.first)
        return;
    if (block) {
        IRO_InsertNodesBefore(block, node, list);
        return;
    }
    LinearNode *before = nullptr;
    if (IRO_FirstLinear != node) {
        before = IRO_FirstLinear;
        while (before && before->next != node)
            before = before->next;
        // The node must be in the function's list; linking anywhere else would lose the new nodes.
        if (!before)
            internal(__LINE__);
    }
    // The new nodes come before an existing one, so the end of the function's list does not
    // change.
    list.last->next = node;
    (before ? before->next : IRO_FirstLinear) = list.first;
    if (node->flags & LN_BLOCK_START) {
        node->flags &= ~LN_BLOCK_START;
        list.first->flags |= LN_BLOCK_START;
    }
}

// The pre-linearizer moves a call's argument into a temporary when the
// back end asks for one (an argument that allocates on the stack).
bool argumentGoesToTemporary(LinearNode *call)
{
    // The caller must have made sure that this hook is installed. The hook works on ENodes, so the
    // call is first turned back into that form.
    auto needsTemp = reinterpret_cast<bool (*)(ENode *, ENode *)>(IRO_Hooks[3]);
    ENode *e = BuildExpr(call);
    for (ENodeList *a = e->args; a; a = a->next)
        if (needsTemp(a->node, e))
            return true;
    return false;
}

// Forms the front end's linearization may split into several statements
// (through temporaries it would make for good): such a value is left alone.
bool splitsWhenLinearized(LinearNode *n)
{
    if (!n)
        return false;
    switch (n->kind) {
    case LK_OPERAND: return false;
    case LK_MONADIC: return n->op == EFORCELOAD || splitsWhenLinearized(n->a);
    case LK_DIADIC:
        return n->op == ELAND || n->op == ELOR || n->op == ECOMMA || n->op == ENULLCHECK ||
               splitsWhenLinearized(n->a) || splitsWhenLinearized(n->b);
    case LK_FUNCCALL:
        if (copts.opt_prelinearize && IRO_Hooks[3] && argumentGoesToTemporary(n))
            return true;
        for (int i = 0; i < n->argCount; ++i)
            if (splitsWhenLinearized(n->args[i]))
                return true;
        return splitsWhenLinearized(n->callee);
    // Kinds not handled above, triadic nodes among them, are taken to split, so the rewrite leaves
    // them alone.
    default: return true;
    }
}

LinearNode *convertedTo(LinearList &list, LinearNode *value, Type *type)
{
    LinearNode *c = newRebuiltNode(LK_MONADIC, ETYPCON, IRO_OptimizerType(type), value, &list);
    c->a = value;
    return c;
}

// The front end's own plain form of the assignment, linearized into a list
// of its own; the function's list and the linearizer's words are untouched.
LinearNode *frontEndForm(LinearNode *node)
{
    // The front end's linearizer works on the global list, so its state is put aside here and must
    // be restored before returning. The store found below remains usable after that, because the
    // caller follows it by pointer and not through the list.
    LinearState saved;
    IRO_SaveLinearState(saved);
    LinearList copy{nullptr, nullptr};
    LinearNode *root = IRO_CopyExprTree(copy, node);
    // Without this the copy would count as part of a larger expression and not as a statement.
    root->flags &= ~LN_REFFED;
    // The copy is a statement of its own, whatever a counted loop makes of
    // the node.
    root->dropAtDelinearize = 0;
    IRO_FirstLinear = copy.first;
    IRO_LastLinear = copy.last;
    Statement *s = IRO_Delinearize(nullptr, copy.first);
    if (!s || !s->expr)
        internal(__LINE__);
    s->next = nullptr;
    s->expr = CIRTransform_ExpandCompoundAssign(s->expr);
    if (!s->expr)
        internal(__LINE__);
    if (copts.opt_prelinearize)
        s = IRO_PreLinearize(s);
    IRO_Linearize(s);
    LinearNode *store = nullptr;
    // The last assignment whose value is not used by a parent is taken as the store. Null means
    // that the front end produced no such node, and the caller then gives up.
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (!(n->flags & LN_REFFED) && IRO_IsAssignmentNode(n))
            store = n;
    IRO_RestoreLinearState(saved);
    return store;
}

}  // namespace

int IRO_RebuildInLinearShape(LinearNode *pattern, LinearNode *model, LinearList *list)
{
    return rebuild(pattern, model, list, 0) ? 1 : 0;
}

// Turns x op= v into x = x op v, with the conversions the front end would write. It builds a model
// from the node's own operands, gets the front end's form as a pattern, and rebuilds the model in
// that shape. Returns 1 only if the plain assignment is in place; the function's list is changed
// last, when nothing can fail any more, except for the increment step described below.
int IRO_RewriteSelfAssignment(LinearNode *node, FNode *block)
{
    if (!node || (node->kind != LK_MONADIC && node->kind != LK_DIADIC) || !OpAssigns[node->op] ||
        !OpReadsTarget[node->op])
        return 0;
    if (!block)
        block = blockOf(node);
    if (node->kind == LK_MONADIC) {
        const uint8_t op = node->op;
        if (op != EPOSTINC && op != EPOSTDEC && op != EPREINC && op != EPREDEC)
            return 0;
        // A postfix form yields the old value while the compound assignment yields the new one, so
        // it is converted only when no parent uses the result.
        if ((op == EPOSTINC || op == EPOSTDEC) && (node->flags & LN_REFFED))
            return 0;
        if (!directTarget(node->a))
            return 0;
        LinearNode *step = incrementStep(node);
        if (!step)
            return 0;
        step->flags |= LN_REFFED;
        LinearList one{nullptr, nullptr};
        IRO_ListAppend(one, step);
        linkBefore(block, node, one);
        // ++x becomes x += 1 here, with the step linked in ahead of it. This stays even if a later
        // check returns 0, so a caller can find the node changed from monadic to diadic after a
        // zero result.
        node->kind = LK_DIADIC;
        node->op = op == EPREINC || op == EPOSTINC ? EADDASS : ESUBASS;
        node->b = step;
    }
    const uint8_t base = OpBaseOfCompound[node->op];
    LinearNode *t = node->a, *v = node->b;
    if (base >= 112 || !t || !v || !directTarget(t) || splitsWhenLinearized(v))
        return 0;
    // The model: t op v, in v's type when the two differ, then back in t's.
    LinearList scratch{nullptr, nullptr};
    // The scratch list just holds the model while it is being built and is never linked into the
    // function. The target is copied because it will be read here and still written by the node.
    LinearNode *read = IRO_CopyExprTree(scratch, t);
    read->flags &= ~(LN_ASSIGNED | LN_USED);
    read->a->flags &= ~(LN_ASSIGNED | LN_USED);
    read->flags |= LN_REFFED;
    // With a char target and an int value the model becomes (char)((int)x + v): the operation runs
    // in the value's type and the result goes back to the target's.
    const bool differ = !IRO_TypesMatch(t->type, v->type);
    if (differ)
        read = convertedTo(scratch, read, v->type);
    LinearNode *model = newRebuiltNode(LK_DIADIC, base, read->type, node, &scratch);
    model->a = read;
    // The original value nodes serve as they are, since the rebuild copies from the model.
    model->b = v;
    if (differ)
        model = convertedTo(scratch, model, t->type);
    LinearNode *store = frontEndForm(node);
    if (!store || store->kind != LK_DIADIC)
        return 0;
    LinearList rebuilt{nullptr, nullptr};
    if (!IRO_RebuildInLinearShape(store->b, model, &rebuilt))
        return 0;
    // The old value may be retired only now, because the rebuild copied from these nodes; done
    // earlier, it would have met LK_NOP nodes and failed.
    IRO_NopExprTree(v);
    linkBefore(block, node, rebuilt);
    node->op = EASS;
    // The root of the rebuilt value was appended last. It now stands ahead of the assignment in
    // the list, as an operand must.
    node->b = rebuilt.last;
    // The target is now only written.
    t->flags &= ~(LN_ASSIGNED | LN_USED);
    t->a->flags &= ~(LN_ASSIGNED | LN_USED);
    // The marks left from the compound form are cleared first, so that the target ends up with
    // those of a plain assignment alone.
    IRO_MarkAssignedTarget(t, false);
    return 1;
}
