/*
 * Rewrites linear nodes and flow nodes whose outcome is known while compiling. Constant operands
 * are folded in place, so a folded node becomes an operand that the nodes using it can fold in
 * turn. The passes over conditionals work on the flow graph: a branch on a constant becomes a jump
 * or falls through, a run of equality tests on one variable becomes a single range test, and a
 * branch between two equivalent sides goes. They read the successor, predecessor and layout links
 * while changing the linear code, so the graph is stale until the update at the end of each pass.
 */
#include "FrontEnd/Optimizer/IroEval.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool isIntConst(LinearNode *n) { return n && IRO_IsIntConstOperand(n); }

// The constant's value in its own type.
uint64_t constValue(LinearNode *n)
{
    // The folds read this as a full 64-bit number, signed or unsigned, so stray bits above the
    // width of the type would change comparisons, quotients and right shifts.
    uint64_t v = IRO_IntConstValue(n);
    IRO_NormalizeConstForType(&v, n->type);
    return v;
}

// Keeps the count between 0 and 63, since a C++ shift of a 64-bit value by 64 or more is
// undefined.
uint64_t shiftCount(uint64_t count, const Type *) { return count & 63; }

// The operands are turned into Nops first, while the node still points to them; then the node
// itself becomes the constant, so whatever refers to it needs no change.
void replaceByConst(LinearNode *n, uint64_t v)
{
    IRO_NopExprTree(n->a);
    IRO_NopExprTree(n->b);
    IRO_MakeIntConstNode(n, v);
}

void replaceByFloatConst(LinearNode *n, double v);

bool foldMonadic(LinearNode *n)
{
    // An integer constant converted to a floating type. With a 24-bit significand, 16777215 is
    // folded, while 16777216 shifted right by 24 leaves 1 and stays a run-time conversion.
    if (n->op == ETYPCON && isIntConst(n->a) && IRO_IsFloatingType(n->type)) {
        // Only a value the floating type holds exactly: no rounding to agree on.
        if (!copts.opt_convertfpconsts)
            return false;
        uint64_t v = constValue(n->a);
        bool negative = !IRO_IsUnsigned(n->a->type) && int64_t(v) < 0;
        // Negating in unsigned arithmetic is defined even for the most negative 64-bit value,
        // whose magnitude no int64_t holds.
        uint64_t magnitude = negative ? uint64_t(0) - v : v;
        uint32_t digits = IRO_TypeBits(n->type) == 32 ? 24 : 53;
        if (magnitude >> digits)
            return false;
        double d = double(magnitude);
        replaceByFloatConst(n, negative ? -d : d);
        return true;
    }
    if (!isIntConst(n->a) || !IRO_IsIntegralType(n->type))
        return false;
    uint64_t v = constValue(n->a);
    switch (n->op) {
    case EBINNOT: v = ~v; break;
    case EMONMIN: v = uint64_t(0) - v; break;
    case ELOGNOT: v = v == 0; break;
    // The operand is already normalized in its own type; the conversion happens by giving the same
    // value to a node of the target type.
    case ETYPCON: break;
    default: return false;
    }
    replaceByConst(n, v);
    return true;
}

// Both operands are integer constants: the folded value, or false when the
// operation is left to run time.
bool foldValues(LinearNode *n, uint64_t a, uint64_t b, uint64_t *out)
{
    bool nodeUnsigned = IRO_IsUnsigned(n->type);
    bool leftUnsigned = IRO_IsUnsigned(n->a->type);
    auto sa = int64_t(a), sb = int64_t(b);
    switch (n->op) {
    case EMUL: *out = a * b; return true;
    // Division by zero is left in the code. Signedness comes from the type of the node here, not
    // from the left operand as in the comparisons.
    case EDIV:
    case EMODULO:
        if (b == 0)
            return false;
        if (nodeUnsigned) {
            *out = n->op == EDIV ? a / b : a % b;
            return true;
        }
        // The most negative value over -1 traps at run time; it stays there.
        if (sb == -1 && a == IRO_TypeMinValue(n->type))
            return false;
        // The same case at full 64-bit width, where the division below would overflow in the
        // compiler itself.
        if (sb == -1 && sa == INT64_MIN)
            return false;
        *out = uint64_t(n->op == EDIV ? sa / sb : sa % sb);
        return true;
    case EADD: *out = a + b; return true;
    case ESUB: *out = a - b; return true;
    case ESHL: *out = a << shiftCount(b, n->type); return true;
    case ESHR: *out = nodeUnsigned ? a >> shiftCount(b, n->type) : uint64_t(sa >> shiftCount(b, n->type)); return true;
    // The type of a comparison node is that of its result, so the left operand decides the
    // signedness. With the bits of -1 on the left and 1 on the right, the signed test is true and
    // the unsigned one false.
    case ELESS: *out = leftUnsigned ? a < b : sa < sb; return true;
    case EGREATER: *out = leftUnsigned ? a > b : sa > sb; return true;
    case ELESSEQU: *out = leftUnsigned ? a <= b : sa <= sb; return true;
    case EGREATEREQU: *out = leftUnsigned ? a >= b : sa >= sb; return true;
    case EEQU: *out = a == b; return true;
    case ENOTEQU: *out = a != b; return true;
    case EAND: *out = a & b; return true;
    case EXOR: *out = a ^ b; return true;
    case EOR: *out = a | b; return true;
    case EMIN: *out = (leftUnsigned ? a < b : sa < sb) ? a : b; return true;
    case EMAX: *out = (leftUnsigned ? a > b : sa > sb) ? a : b; return true;
    default: return false;
    }
}

bool isFloatConst(LinearNode *n) { return n && IRO_IsFloatConstOperand(n) && IRO_IsFloatingType(n->type); }

// Turns the node into a floating constant in place, with a fresh zeroed ENode rather than one
// shared with an operand. The fields of the old kind are cleared so that nothing still reaches the
// operands, which are Nops by now. The second operand is touched only for a diadic node.
void replaceByFloatConst(LinearNode *n, double v)
{
    IRO_NopExprTree(n->a);
    if (n->kind == LK_DIADIC)
        IRO_NopExprTree(n->b);
    auto *e = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    e->type = EFLOATCONST;
    e->rtype = n->type;
    e->floatval = v;
    e->flags = n->qualifiers & LQ_CONST;
    n->kind = LK_OPERAND;
    n->op = EFLOATCONST;
    n->enode = e;
    n->a = n->b = n->c = nullptr;
    n->callee = nullptr;
    n->args = nullptr;
    n->argCount = 0;
}

// A result the program computes alike however the floating unit rounds:
// finite, no underflow, and the same whether the operation rounds once to
// the type or first to the unit's 53- or 64-bit significand. Anything
// else (a NaN, an infinity, a trap or a doubly rounded result) is left to
// run time.
bool foldFloatArith(uint8_t op, double a, double b, bool single, double *out)
{
    // The check needs a host long double with a 64-bit significand to stand for the wider unit; on
    // other hosts no floating arithmetic is folded.
    if (std::numeric_limits<long double>::digits != 64)
        return false;
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    // The operation is done twice, once rounded to 64 bits of significand and once to 53, so the
    // results can be compared after the final rounding.
    long double la = a, lb = b, wide;
    double mid;
    switch (op) {
    case EMUL:
        wide = la * lb;
        mid = a * b;
        break;
    case EDIV:
        if (b == 0)
            return false;
        wide = la / lb;
        mid = a / b;
        break;
    case EADD:
        wide = la + lb;
        mid = a + b;
        break;
    case ESUB:
        wide = la - lb;
        mid = a - b;
        break;
    default: return false;
    }
    double result;
    if (single) {
        // A single-precision operand must survive the trip through float unchanged, otherwise the
        // constant holds more precision than its type and the three results below would start from
        // different values.
        auto fa = float(a), fb = float(b);
        if (double(fa) != a || double(fb) != b)
            return false;
        float direct = op == EMUL ? fa * fb : op == EDIV ? fa / fb : op == EADD ? fa + fb : fa - fb;
        // Direct float arithmetic, the long double result and the double result must all round to
        // the same float. One that differs means the answer depends on the unit, so the operation
        // stays.
        if (float(wide) != direct || float(mid) != direct)
            return false;
        // Subnormal results are refused too: a product of two floats near 1e-20 is about 1e-40,
        // below the smallest normal float.
        if (!std::isfinite(direct) || (direct != 0 && !std::isnormal(direct)))
            return false;
        result = direct;
    } else {
        if (double(wide) != mid)
            return false;
        result = mid;
    }
    if (!std::isfinite(result) || (result != 0 && !std::isnormal(result)))
        return false;
    // A zero product or quotient of nonzero operands is an underflow; a
    // sum of opposites is exact.
    if (result == 0 && a != 0 && (op == EDIV || b != 0) && op != EADD && op != ESUB)
        return false;
    *out = result;
    return true;
}

// Folds a comparison of floating constants to 0 or 1. With a NaN on either side it is left to run
// time, even for equality.
bool foldFloatCompare(uint8_t op, double a, double b, uint64_t *out)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    switch (op) {
    case ELESS: *out = a < b; return true;
    case EGREATER: *out = a > b; return true;
    case ELESSEQU: *out = a <= b; return true;
    case EGREATEREQU: *out = a >= b; return true;
    case EEQU: *out = a == b; return true;
    case ENOTEQU: *out = a != b; return true;
    default: return false;
    }
}

bool foldFloatDiadic(LinearNode *n)
{
    if (!isFloatConst(n->a) || !isFloatConst(n->b))
        return false;
    double a = n->a->enode->floatval, b = n->b->enode->floatval;
    uint32_t size = IRO_TypeBits(n->a->type);
    // Operands of different widths are left alone, since a single width decides below which
    // rounding checks apply.
    if (size != IRO_TypeBits(n->b->type))
        return false;
    if (IRO_IsFloatingType(n->type)) {
        if (IRO_TypeBits(n->type) != size)
            return false;
        if (n->op == EMIN || n->op == EMAX) {
            // The minimum or maximum is one of the operands unchanged, so the rounding checks are
            // not needed; only a NaN, which has no order, prevents the fold.
            if (std::isnan(a) || std::isnan(b))
                return false;
            replaceByFloatConst(n, (n->op == EMIN ? a < b : a > b) ? a : b);
            return true;
        }
        double v;
        if (!foldFloatArith(n->op, a, b, size == 32, &v))
            return false;
        replaceByFloatConst(n, v);
        return true;
    }
    uint64_t v;
    if (!IRO_IsIntegralType(n->type) || !foldFloatCompare(n->op, a, b, &v))
        return false;
    replaceByConst(n, v);
    return true;
}

void foldDiadic(LinearNode *n)
{
    if (foldFloatDiadic(n))
        return;
    if (!IRO_IsIntegralType(n->type))
        return;
    // Moves a lone constant to the right, where the regrouping below looks for it: 3 + x becomes x
    // + 3.
    if (isIntConst(n->a) && !isIntConst(n->b) && OpCommutative[n->op])
        std::swap(n->a, n->b);
    // x - c becomes x + (-c), because subtraction cannot be regrouped but addition can. In (x - 3)
    // + 5 the inner node turns into x + (-3), and the outer one then folds to x + 2.
    if (isIntConst(n->b) && n->op == ESUB && IRO_IsIntegralType(n->b->type) && !isIntConst(n->a)) {
        n->op = EADD;
        IRO_SetIntConstValue(n->b, uint64_t(0) - constValue(n->b));
    }
    // (x op c1) op c2 becomes x op (c1 op c2), the inner node holding the
    // constants, so a chain folds in one pass.
    LinearNode *l = n->a;
    // The types of both nodes and of both constants must match, or the regrouped operation would
    // be done in another width or signedness than the one written.
    if (isIntConst(n->b) && OpAssociative[n->op] && l->kind == LK_DIADIC && l->op == n->op &&
        IRO_TypesMatch(l->type, n->type) && isIntConst(l->b) && IRO_TypesMatch(l->b->type, n->b->type)) {
        // For (x + 3) + 5 the outer node takes x and the inner node as operands, and the inner
        // node becomes 3 + 5, which the recursive call folds to 8. The inner node is reused, so no
        // node is allocated.
        LinearNode *x = l->a, *c1 = l->b, *c2 = n->b;
        n->a = x;
        n->b = l;
        l->a = c1;
        l->b = c2;
        l->type = c1->type;
        foldDiadic(l);
        return;
    }
    if (isIntConst(n->a) && isIntConst(n->b)) {
        uint64_t v;
        if (foldValues(n, constValue(n->a), constValue(n->b), &v))
            replaceByConst(n, v);
    }
}

// The walk reports its visits with a flag; folding on just one kind of visit keeps a node from
// being folded twice.
void foldCallback(LinearNode *node, int pre, void *)
{
    if (pre)
        IRO_FoldNode(node);
}

// The Label node of the label at the head of the flow node, skipping Nops and
// other labels.
bool beginsWithLabel(FNode *f, const CodeLabel *label)
{
    for (LinearNode *n = f->first; n; n = n->next) {
        if (n->kind == LK_LABEL && n->label == label)
            return true;
        if (n->kind != LK_NOP && n->kind != LK_LABEL)
            return false;
        if (n == f->last)
            break;
    }
    return false;
}

bool inTree(LinearNode *root, LinearNode *n)
{
    if (!root)
        return false;
    if (root == n)
        return true;
    // Other kinds, such as calls and triadic nodes, are not searched. A node below one of them
    // counts as outside the tree, which makes holdsOnlyTest refuse the flow node.
    switch (root->kind) {
    case LK_MONADIC: return inTree(root->a, n);
    case LK_DIADIC: return inTree(root->a, n) || inTree(root->b, n);
    default: return false;
    }
}

// The flow node holds nothing but its test: Nops, Labels and the
// condition's nodes.
bool holdsOnlyTest(FNode *f)
{
    for (LinearNode *n = f->first; n && n != f->last; n = n->next)
        if (n->kind != LK_NOP && n->kind != LK_LABEL && !inTree(f->last->b, n))
            return false;
    return true;
}

struct EqualityTest {
    Object *var;
    LinearNode *load;
    uint64_t value;
};

// The flow node ends in a test of a variable's equality with a constant:
// an If to `label`, or (with `inverted`) an IfNot to any label.
bool equalityTest(FNode *f, CodeLabel *label, EqualityTest *t, bool inverted = false)
{
    LinearNode *l = f->last;
    // An If must jump to the label shared by the chain; for an IfNot the caller checks the label
    // itself.
    if (!l || l->kind != (inverted ? LK_IFNOT : LK_IF) || (!inverted && l->label != label) || f->numSucc != 2)
        return false;
    Object *var = IRO_GetEqualityTestVar(l->b);
    // Merging the tests leaves one load where there were several, which a volatile variable does
    // not allow.
    if (!var || CParser_IsVolatileObject(var) || (l->b->a->qualifiers & LQ_VOLATILE))
        return false;
    LinearNode *load = l->b->a;
    if (!IRO_IsIntegralType(load->type) || IRO_TypeBits(load->type) > 64)
        return false;
    t->var = var;
    t->load = load;
    t->value = constValue(l->b->b);
    IRO_NormalizeConstForType(&t->value, load->type);
    return true;
}

// Picks by size alone; a size other than 1, 2 or 4 gets unsigned long long.
Type *unsignedPartner(const Type *t)
{
    switch (t->size) {
    case 1: return &stunsignedchar;
    case 2: return &stunsignedshort;
    case 4: return &stunsignedint;
    default: return &stunsignedlonglong;
    }
}

// The new node takes its statement from the node it follows. Its operands are left for the caller
// to set, and the caller links operands ahead of the node that uses them.
LinearNode *newNodeAfter(LinearNode *after, uint8_t kind, uint8_t op, Type *type)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->statement = after->statement;
    IRO_InsertNodeAfter(after, n);
    return n;
}

LinearNode *newConstAfter(LinearNode *after, uint64_t v, Type *type)
{
    LinearNode *n = newNodeAfter(after, LK_OPERAND, EINTCONST, type);
    IRO_MakeIntConstNode(n, v);
    return n;
}

// The significant nodes of a flow node, for the comparison of two sides.
std::vector<LinearNode *> significant(FNode *f)
{
    std::vector<LinearNode *> out;
    for (LinearNode *n = f->first; n; n = n->next) {
        // Nodes with LN_REFFED are operands of another node and are compared through it. A Goto is
        // skipped because sidesEquivalent compares where the sides lead by their successors.
        if (n->kind != LK_NOP && n->kind != LK_LABEL && n->kind != LK_GOTO && !(n->flags & LN_REFFED))
            out.push_back(n);
        if (n == f->last)
            break;
    }
    return out;
}

bool sameNode(LinearNode *a, LinearNode *b)
{
    if (a->kind != b->kind)
        return false;
    // Equal expressions still differ when an exception thrown in them would run different
    // cleanups. The check applies only when both nodes have a statement.
    if (a->statement && b->statement && !IRO_SameExceptionActions(a->statement, b->statement))
        return false;
    switch (a->kind) {
    case LK_OPERAND:
    case LK_MONADIC:
    case LK_DIADIC:
    case LK_TRIADIC:
    case LK_FUNCCALL: return IRO_ExprsSameSemantically(a, b);
    case LK_RETURN:
        // Two returns without a value match; one with and one without do not.
        if (!a->a || !b->a)
            return !a->a && !b->a;
        return IRO_ExprsSameSemantically(a->a, b->a);
    default:
        // Anything else makes the sides different.
        return false;
    }
}

bool sidesEquivalent(FNode *s1, FNode *s2)
{
    // A side may end in a return or lead on to one place. One that branches again is refused, as
    // only a single successor is compared.
    if (s1->numSucc != s2->numSucc || s1->numSucc > 1)
        return false;
    if (s1->numSucc == 1 && s1->succ[0] != s2->succ[0])
        return false;
    std::vector<LinearNode *> a = significant(s1), b = significant(s2);
    if (a.size() != b.size())
        return false;
    // The nodes are compared in pairs in order, so the same statements in a different order count
    // as different.
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameNode(a[i], b[i]))
            return false;
    return true;
}

}  // namespace

void IRO_FoldNode(LinearNode *node)
{
    if (node->kind == LK_MONADIC)
        foldMonadic(node);
    else if (node->kind == LK_DIADIC)
        foldDiadic(node);
}

void IRO_FoldExprTree(LinearNode *root) { IRO_WalkTree(root, foldCallback, nullptr); }

// Each fold rewrites the node where it stands in the list, so the next link can still be followed
// afterwards.
void IRO_ConstantFolding()
{
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        IRO_FoldNode(n);
}

bool IRO_EvaluateConditionals()
{
    bool changed = false;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        LinearNode *l = f->last;
        if (!f->first || !l)
            continue;
        if ((l->kind == LK_IF || l->kind == LK_IFNOT) && isIntConst(l->b)) {
            bool nonZero = IRO_IntConstValue(l->b) != 0;
            IRO_NopExprTree(l->b);
            l->b = nullptr;
            // An If with a nonzero constant and an IfNot with zero are taken and become a Goto
            // that keeps its label; the other two cases become a Nop and control falls through.
            l->kind = (l->kind == LK_IF) == nonZero ? LK_GOTO : LK_NOP;
            changed = true;
        } else if (l->kind == LK_SWITCH && isIntConst(l->b)) {
            auto *info = static_cast<SwitchInfo *>(l->switchTable);
            uint64_t v = constValue(l->b);
            // The type of the switch decides how the case ranges are compared, and the operand's
            // type is used only when the switch records none. A range from -2 to 3 holds -1 when
            // signed but is empty when unsigned.
            bool isUnsigned = info->type ? CParser_IsUnsignedType(info->type) : IRO_IsUnsigned(l->b->type);
            // Joins the two halves of a case value. Each passes through uint32_t first, so a low
            // half with its top bit set does not spread ones into the high half.
            auto word = [](CInt64 c) { return uint64_t(uint32_t(c.lo)) | uint64_t(uint32_t(c.hi)) << 32; };
            // The default label stands unless a case matches. Both ends of a range belong to it,
            // and the first match in list order wins.
            CodeLabel *target = info->defaultlabel;
            for (SwitchCase *c = info->cases; c; c = c->next) {
                uint64_t lo = word(c->low), hi = word(c->high);
                bool in = isUnsigned ? lo <= v && v <= hi : int64_t(lo) <= int64_t(v) && int64_t(v) <= int64_t(hi);
                if (in) {
                    target = c->label;
                    break;
                }
            }
            IRO_NopExprTree(l->b);
            l->b = nullptr;
            l->kind = LK_GOTO;
            l->label = target;
            l->switchTable = nullptr;
            changed = true;
        }
    }
    if (changed)
        IRO_BuildflowGraph(IRO_FirstLinear);
    return changed;
}

// Replaces tests such as x == 3, x == 4 and x == 5 with the same target by one test, (unsigned)(x
// - 3) <= 2. One comparison covers both ends: x = 2 gives -1, which is a huge unsigned value and
// fails. Returns true when some chain was merged, with the graph already rebuilt.
bool IRO_SimplifyConditionals()
{
    bool changed = false;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        LinearNode *l = f->last;
        if (!f->first || !l || l->kind != LK_IF)
            continue;
        EqualityTest first;
        if (!equalityTest(f, l->label, &first))
            continue;
        FNode *target = IRO_LabelNode(l->label);
        if (!target || !beginsWithLabel(target, l->label))
            continue;
        // The first flow node may hold other statements, because they run before its test whether
        // or not the tests are merged.
        std::vector<FNode *> chain{f};
        std::vector<uint64_t> values{first.value};
        for (FNode *n = f->nextNode; n && n != target; n = n->nextNode) {
            EqualityTest t;
            // A later test must be reached only from the one before it, otherwise a jump into the
            // middle would now also be tested against the earlier values. It must hold nothing
            // else either, since after the merge its code would run even for values that used to
            // leave the chain earlier.
            if (!n->first || n->numPred != 1 || !equalityTest(n, l->label, &t) || !holdsOnlyTest(n) ||
                !CParser_IsSameObject(t.var, first.var) || !IRO_TypesMatch(t.load->type, first.load->type))
                break;
            chain.push_back(n);
            values.push_back(t.value);
        }
        // The chain may end in the opposite test that falls into the
        // chain's target: if (x != c) goto M; L: ...
        FNode *end = chain.back()->nextNode;
        EqualityTest t;
        // This last test must fall into the shared target. It stays an IfNot with its own label,
        // so a value outside the merged range still jumps away and one inside falls through to the
        // target.
        if (end && end->first && end->numPred == 1 && end->nextNode == target && equalityTest(end, nullptr, &t, true) &&
            holdsOnlyTest(end) && CParser_IsSameObject(t.var, first.var) &&
            IRO_TypesMatch(t.load->type, first.load->type) && end->last->label != l->label) {
            chain.push_back(end);
            values.push_back(t.value);
        }
        if (chain.size() < 2)
            continue;
        // Repeated values count once, and the span is taken in the
        // variable's own width and signedness.
        Type *type = first.load->type;
        bool isUnsigned = IRO_IsUnsigned(type);
        auto less = [&](uint64_t a, uint64_t b) { return isUnsigned ? a < b : int64_t(a) < int64_t(b); };
        // Sorting by the signedness of the variable keeps ranges across zero together: -1, 0 and 1
        // sort in that order when signed, with a span of 2.
        std::sort(values.begin(), values.end(), less);
        values.erase(std::unique(values.begin(), values.end()), values.end());
        uint64_t lo = values.front(), hi = values.back();
        uint64_t span = hi - lo;
        uint32_t bits = IRO_TypeBits(type);
        // A 64-bit type skips the mask, as shifting by 64 would be undefined.
        if (bits < 64)
            span &= (uint64_t(1) << bits) - 1;
        // Distinct values fill a range without gaps exactly when the span is one less than their
        // number. For 1, 5 and 6 the span is 5 but 2 is needed, so this chain is left; the outer
        // loop then starts at the second test and can still merge 5 and 6.
        if (span != values.size() - 1)
            continue;
        // All tests but the last become Nops, so control falls through to the last one, which
        // decides for the whole chain.
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            LinearNode *test = chain[i]->last;
            IRO_NopExprTree(test->b);
            test->kind = LK_NOP;
            test->b = nullptr;
        }
        LinearNode *test = chain.back()->last;
        LinearNode *cmp = test->b, *load = cmp->a;
        Type *utype = unsignedPartner(type);
        // Adding the negated low bound moves the range to start at zero. The new nodes are linked
        // right after the load in the order they are computed, and the old constant of the
        // comparison is reused for the span.
        LinearNode *bias = newConstAfter(load, uint64_t(0) - lo, type);
        LinearNode *sum = newNodeAfter(bias, LK_DIADIC, EADD, type);
        sum->a = load;
        sum->b = bias;
        LinearNode *left = sum, *right = cmp->b;
        IRO_MakeIntConstNode(right, span);
        // For a signed variable both sides are converted, so that values below the low bound turn
        // into large numbers instead of negative ones that would pass the test.
        if (!IRO_IsUnsigned(type)) {
            left = newNodeAfter(sum, LK_MONADIC, ETYPCON, utype);
            left->a = sum;
            LinearNode *conv = newNodeAfter(right, LK_MONADIC, ETYPCON, utype);
            conv->a = right;
            right = conv;
        }
        cmp->op = ELESSEQU;
        cmp->a = left;
        cmp->b = right;
        changed = true;
        // Continues after the merged chain; its other flow nodes no longer end in a test.
        f = chain.back();
    }
    if (changed) {
        // The new nodes changed which nodes are operands of others, so the LN_REFFED flags are
        // brought up to date before the graph is built from the list.
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
    }
    return changed;
}

// Drops a branch whose two sides do the same thing, so control falls through into one of them. The
// edges are not updated inside the loop: a side whose own branch was just dropped still counts two
// successors and is not merged in this pass.
void IRO_SimplifyIfThenElse()
{
    bool changed = false;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        LinearNode *l = f->last;
        if (!f->first || !l || (l->kind != LK_IF && l->kind != LK_IFNOT) || f->numSucc != 2)
            continue;
        FNode *s1 = IRO_NodeTable[f->succ[0]], *s2 = IRO_NodeTable[f->succ[1]];
        // A side that is the branching flow node itself is a loop back to the test, not an
        // alternative to the other side.
        if (!s1 || !s2 || !s1->first || !s2->first || s1 == f || s2 == f || !sidesEquivalent(s1, s2))
            continue;
        l->kind = LK_NOP;
        IRO_Log("Nopping If at %d because its successors are equivalent.\n", int(l->index));
        IRO_NopOutExpr(l->b);
        l->b = nullptr;
        changed = true;
    }
    if (!changed)
        return;
    // The dropped branches leave edges that no longer exist. With the barrier set or dead code
    // elimination off, just the edges and dominators are computed again; otherwise the removal of
    // unreachable code takes over, as a side reached only by the dropped jump is now dead.
    if (IRO_OptimizationBarrier || !copts.opt_dead_code) {
        IRO_ComputeFlowEdges();
        IRO_ComputeDominators();
    } else {
        IRO_RemoveUnreachable();
    }
}
