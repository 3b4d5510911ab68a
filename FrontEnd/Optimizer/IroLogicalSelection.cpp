#include "FrontEnd/Optimizer/IroLogicalSelection.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t kWidth32 = 32;
constexpr uint32_t kWidth64 = 64;

uint64_t bits(CInt64 v) { return CInt64_GetULongLong(v); }
int64_t signedValue(CInt64 v) { return CInt64_GetLongLong(v); }

// The tested expression's type must have an unsigned partner: integral,
// enumeration or pointer, of 1, 2, 4 or 8 bytes.
bool testableType(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER) &&
           (t->size == 1 || t->size == 2 || t->size == 4 || t->size == 8);
}

// Only trees of plain operators are copied for the new tests; anything with
// lists, statements or other payload stays where it is.
bool copyable(const ENode *e)
{
    if (!e)
        return true;
    switch (e->type) {
    case EFUNCCALL:
    case EFUNCCALLP:
    case ESTMT:
    case ECOND:
    case ECONDASS: return false;
    default: break;
    }
    if (e->args || e->args2 || e->statements || e->payload || e->fourth)
        return false;
    return copyable(e->left) && copyable(e->right) && copyable(e->third);
}

ENode *copyTree(ENode *e)
{
    if (!e)
        return nullptr;
    ENode *c = CExpr_CopyNode(e);
    c->left = copyTree(e->left);
    c->right = copyTree(e->right);
    c->third = copyTree(e->third);
    return c;
}

ENode *skipConversions(ENode *e)
{
    while (e && e->type == ETYPCON)
        e = e->left;
    return e;
}

// A leaf of a chain of `op`: the tested expression and its value, or false.
bool testLeaf(ENode *leaf, uint8_t op, ENode **tested, CInt64 *value)
{
    if (!leaf)
        return false;
    ENode *expr = nullptr;
    ENode *constant = nullptr;
    if (leaf->type == (op == ELOR ? EEQU : ENOTEQU) && leaf->left && leaf->right) {
        if (IRO_IsIntConstENode(leaf->left)) {
            constant = leaf->left;
            expr = leaf->right;
        } else if (IRO_IsIntConstENode(leaf->right)) {
            constant = leaf->right;
            expr = leaf->left;
        }
    } else if (op == ELOR && leaf->type == ELOGNOT) {
        ENode *inner = skipConversions(leaf->left);
        if (inner && inner->type == EINDIRECT)
            expr = leaf->left;
    } else if (op == ELAND) {
        ENode *inner = skipConversions(leaf);
        if (inner && inner->type == EINDIRECT)
            expr = leaf;
    }
    if (!expr || !testableType(expr->rtype))
        return false;
    uint64_t v = 0;
    if (constant) {
        v = bits(constant->intval);
        IRO_NormalizeConstForType(&v, constant->rtype);
        // A value the tested type cannot hold is left to its own test: the
        // window arithmetic below relies on every value being one of the
        // type's.
        uint64_t own = v;
        IRO_NormalizeConstForType(&own, expr->rtype);
        if (own != v)
            return false;
    }
    *tested = expr;
    *value = CInt64_FromULongLong(v);
    return true;
}

void insertValue(SelectionRecord *r, CInt64 value)
{
    SelectionValue **at = &r->values;
    while (*at && signedValue((*at)->value) < signedValue(value))
        at = &(*at)->next;
    if (*at && signedValue((*at)->value) == signedValue(value))
        return;
    auto *cell = static_cast<SelectionValue *>(Mem_FunctionAlloc(sizeof(SelectionValue)));
    cell->value = value;
    cell->next = *at;
    *at = cell;
}

struct Window {
    uint64_t start, last;
    uint64_t mask;  // bit (v - start) for each value v
};

std::vector<Window> cutWindows(const SelectionRecord &r, uint32_t width)
{
    std::vector<Window> windows;
    for (const SelectionValue *v = r.values; v; v = v->next) {
        uint64_t x = bits(v->value);
        if (windows.empty() || x - windows.back().start >= width)
            windows.push_back(Window{x, x, 0});
        Window &w = windows.back();
        w.last = x;
        w.mask |= uint64_t(1) << (x - w.start);
    }
    return windows;
}

// Whether the rewrite pays, and with which windows.
bool IsLogicalSelectionBitTestBeneficial(const SelectionRecord &r, const std::vector<Window> &w32,
                                         const std::vector<Window> &w64, bool allow64, bool *use64)
{
    *use64 = false;
    if (allow64 && copts.opt_collapselogicalselectionintobittest_uselonglong && 3 * w64.size() < 2 * w32.size()) {
        *use64 = true;
        return 2 * w64.size() < r.testCount;
    }
    return 2 * w32.size() < r.testCount;
}

ENode *constant(Type *type, uint64_t value) { return IRO_NewIntConstENode(value, type); }

ENode *logical(ENode *left, ENode *right, uint8_t kind)
{
    ENode *e = CExpr_NewDiadicNode(left, right, kind);
    e->rtype = IRO_LogicalResultType();
    return e;
}

ENode *logicalNot(ENode *operand)
{
    ENode *e = CExpr_NewMonadicNode(operand, ELOGNOT);
    e->rtype = IRO_LogicalResultType();
    return e;
}

ENode *convert(ENode *e, Type *type)
{
    ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
    c->rtype = type;
    return c;
}

// ((T)E - start) compared with the window's span: <= for the values' side,
// > for the others'.
ENode *rangeTest(const SelectionRecord &r, const Window &w, bool inside)
{
    ENode *e = r.testedExpr;
    Type *t = IRO_UnsignedPartner(e->rtype);
    ENode *offset = CExpr_NewDiadicNode(convert(copyTree(e), t), constant(t, w.start), ESUB);
    return logical(offset, constant(t, w.last - w.start), inside ? ELESSEQU : EGREATER);
}

bool gapless(const Window &w)
{
    uint64_t span = w.last - w.start;
    uint64_t full = span >= 63 ? ~uint64_t(0) : (uint64_t(1) << (span + 1)) - 1;
    return w.mask == full;
}

// mask & (1 << ((M)E - start)): non-zero exactly for the window's values,
// once the range check has held.
ENode *maskBit(const SelectionRecord &r, const Window &w, bool use64)
{
    ENode *e = r.testedExpr;
    Type *m = use64 && w.last - w.start >= kWidth32 ? static_cast<Type *>(&stunsignedlonglong) : &stunsignedint;
    ENode *count = CExpr_NewDiadicNode(convert(copyTree(e), m), constant(m, w.start), ESUB);
    ENode *bit = CExpr_NewDiadicNode(constant(m, 1), count, ESHL);
    return CExpr_NewDiadicNode(constant(m, w.mask), bit, EAND);
}

// The test of one window. In a || chain the bit test runs only after the
// range check has held (and in a && chain only after it has failed), so the
// shift count is always below the mask's width.
ENode *windowTest(const SelectionRecord &r, const Window &w, uint8_t op, bool use64)
{
    ENode *e = r.testedExpr;
    bool orChain = op == ELOR;
    if (w.start == w.last)
        return logical(copyTree(e), constant(e->rtype, w.start), orChain ? EEQU : ENOTEQU);
    ENode *range = rangeTest(r, w, orChain);
    if (gapless(w))
        return range;
    ENode *test = logicalNot(logicalNot(maskBit(r, w, use64)));
    if (!orChain)
        test = logicalNot(test);
    return logical(range, test, orChain ? ELAND : ELOR);
}

// Values whose signed spread overflows are ordered as unsigned: the
// negative ones, which lead, go to the end. Then the windows are cut and
// the decision taken; false when the rewrite does not pay.
bool chooseWindows(SelectionRecord &r, bool allow64, std::vector<Window> *windows, bool *use64)
{
    if (signedValue(r.maxValue) >= 0 && signedValue(r.minValue) < 0 &&
        int64_t(bits(r.maxValue) - bits(r.minValue)) < 0) {
        SelectionValue *negatives = r.values, *lastNegative = nullptr;
        for (SelectionValue *v = r.values; v && signedValue(v->value) < 0; v = v->next)
            lastNegative = v;
        if (lastNegative && lastNegative->next) {
            r.values = lastNegative->next;
            SelectionValue *tail = r.values;
            while (tail->next)
                tail = tail->next;
            tail->next = negatives;
            lastNegative->next = nullptr;
        }
        r.isUnsigned = 1;
        std::swap(r.minValue, r.maxValue);
    }
    std::vector<Window> w32 = cutWindows(r, kWidth32);
    std::vector<Window> w64 = cutWindows(r, kWidth64);
    if (!IsLogicalSelectionBitTestBeneficial(r, w32, w64, allow64, use64))
        return false;
    *windows = *use64 ? w64 : w32;
    return true;
}

int normalizeCallback(ENode **slot, int, void *) { return NormalizeLogicalOrdering(slot); }

// ---- chains of conditional jumps --------------------------------------------
//
// The front end turns the || and && of an if, while or for condition into one
// conditional jump per operand before the optimizer runs, so such a chain
// reaches this pass as a run of jump statements, never as a tree. A run is
// taken when each jump tests the same expression against a constant and goes
// to one label when the two are equal: `if (x == 3) goto L` (or `if !(x != 3)
// goto L`), only unreferenced labels between the jumps. It may end with the
// jump the front end makes for the last operand of an if's ||: `if (x != c)
// goto E` straight ahead of L, so that the whole run reads "go to E unless x is
// one of the values".

struct JumpTest {
    ENode *tested;
    CInt64 value;
    bool jumpsWhenEqual;
};

bool jumpTest(const Statement *s, JumpTest *t)
{
    if ((s->type != ST_IFGOTO && s->type != ST_IFNGOTO) || !s->expr || !s->label)
        return false;
    bool equal;
    if (testLeaf(s->expr, ELOR, &t->tested, &t->value))
        equal = true;
    else if (testLeaf(s->expr, ELAND, &t->tested, &t->value))
        equal = false;
    else
        return false;
    t->jumpsWhenEqual = (s->type == ST_IFGOTO) == equal;
    return true;
}

bool readsVolatile(const ENode *e)
{
    if (!e)
        return false;
    if (e->flags & Q_VOLATILE)
        return true;
    return readsVolatile(e->left) || readsVolatile(e->right) || readsVolatile(e->third);
}

// The labels something other than falling through can reach; `opaque` when a
// computed goto or inline assembler may reach any label.
struct LabelUses {
    std::unordered_set<const CodeLabel *> labels;
    bool opaque = false;
};

int labelCallback(ENode **slot, int, void *arg)
{
    if ((*slot)->type == ELABEL)
        static_cast<LabelUses *>(arg)->labels.insert((*slot)->label);
    return 1;
}

void collectLabelUses(Statement *statements, LabelUses *uses)
{
    for (Statement *s = statements; s; s = s->next) {
        switch (s->type) {
        case ST_GOTO:
        case ST_IFGOTO:
        case ST_IFNGOTO: uses->labels.insert(s->label); break;
        case ST_SWITCH:
            if (s->switchInfo) {
                uses->labels.insert(s->switchInfo->defaultlabel);
                for (SwitchCase *c = s->switchInfo->cases; c; c = c->next)
                    uses->labels.insert(c->label);
            }
            break;
        case ST_GOTOEXPR:
        case ST_ASM: uses->opaque = true; break;
        default: break;
        }
        if (s->expr && s->type != ST_ASM)
            IRO_WalkENodeTree(&s->expr, labelCallback, IRO_WALK_PRE, uses);
    }
}

// Whether `label`'s statement follows `s` with only labels between.
bool labelFollows(const Statement *s, const CodeLabel *label)
{
    for (const Statement *n = s->next; n && n->type == ST_LABEL; n = n->next)
        if (n->label == label)
            return true;
    return false;
}

// New statements go after `*at`, which moves to each; they share the
// place, weight and exception state of the chain's first jump.
struct JumpWriter {
    const Statement *model;
    Statement **at;

    Statement *add(uint8_t kind, CodeLabel *label, ENode *expr)
    {
        auto *s = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
        std::memset(static_cast<void *>(s), 0, sizeof *s);
        s->type = kind;
        s->marked = model->marked;
        s->flags = kind == ST_LABEL ? 0 : model->flags;
        s->loopWeight = model->loopWeight;
        s->actions = model->actions;
        s->sourcePos = model->sourcePos;
        s->label = label;
        s->expr = expr;
        s->next = (*at)->next;
        (*at)->next = s;
        *at = s;
        if (kind == ST_LABEL)
            label->stmt = s;
        return s;
    }
};

// Rewrites the run from `first` to `last` (both jumps) when that pays, and
// answers the statement the scan goes on after.
Statement *collapseRun(Statement *first, const LabelUses &uses)
{
    JumpTest t;
    if (!jumpTest(first, &t) || !t.jumpsWhenEqual || IRO_ENodeHasSideEffects(t.tested) || !copyable(t.tested) ||
        readsVolatile(t.tested))
        return first->next;
    SelectionRecord r{};
    r.testedExpr = t.tested;
    r.minValue = r.maxValue = t.value;
    insertValue(&r, t.value);
    r.testCount = 1;
    CodeLabel *target = first->label;
    Statement *last = first;
    Statement *inverted = nullptr;
    for (Statement *n = first->next; n; n = n->next) {
        if (n->type == ST_LABEL) {
            if (uses.labels.count(n->label))
                break;
            continue;
        }
        if (!jumpTest(n, &t) || n->actions != first->actions || n->flags != first->flags)
            break;
        if (t.jumpsWhenEqual) {
            if (n->label != target || !AddSelectionValue(&r, t.tested, t.value))
                break;
            last = n;
            continue;
        }
        if (labelFollows(n, target) && AddSelectionValue(&r, t.tested, t.value)) {
            inverted = n;
            last = n;
        }
        break;
    }
    std::vector<Window> windows;
    bool use64;
    // Only 32-bit masks here: on this 32-bit target a 64-bit mask's shift is
    // a branch over a double shift, and takes more registers, where a second
    // window costs one more range check.
    if (last == first || !chooseWindows(r, false, &windows, &use64))
        return last->next;

    // The old jumps become empty statements; the new ones take the first
    // jump's place, ahead of the labels that stood between the old ones.
    Statement *after = last->next;
    CodeLabel *away = inverted ? inverted->label : nullptr;
    for (Statement *s = first->next; s != after; s = s->next)
        if (s->type != ST_LABEL) {
            s->type = ST_NOP;
            s->expr = nullptr;
            s->label = nullptr;
        }
    ENode *tested = r.testedExpr;
    Statement *at = first;
    JumpWriter out{first, &at};
    bool reuse = true;
    auto jump = [&](uint8_t kind, CodeLabel *label, ENode *expr) {
        if (reuse) {
            first->type = kind;
            first->label = label;
            first->expr = expr;
            reuse = false;
            return;
        }
        out.add(kind, label, expr);
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        const Window &w = windows[i];
        bool single = w.start == w.last;
        if (inverted && i + 1 == windows.size()) {
            // Not one of this window's values: on to the inverted jump's label.
            if (single) {
                jump(ST_IFGOTO, away, logical(copyTree(tested), constant(tested->rtype, w.start), ENOTEQU));
                continue;
            }
            jump(ST_IFGOTO, away, rangeTest(r, w, false));
            if (!gapless(w))
                jump(ST_IFNGOTO, away, maskBit(r, w, use64));
            continue;
        }
        if (single) {
            jump(ST_IFGOTO, target, logical(copyTree(tested), constant(tested->rtype, w.start), EEQU));
            continue;
        }
        if (gapless(w)) {
            jump(ST_IFGOTO, target, rangeTest(r, w, true));
            continue;
        }
        CodeLabel *next = CFunc_NewLabel();
        jump(ST_IFGOTO, next, rangeTest(r, w, false));
        jump(ST_IFGOTO, target, maskBit(r, w, use64));
        out.add(ST_LABEL, next, nullptr);
    }
    return after;
}

void collapseJumpChains(Statement *statements)
{
    LabelUses uses;
    collectLabelUses(statements, &uses);
    if (uses.opaque)
        return;
    for (Statement *s = statements; s;)
        s = collapseRun(s, uses);
}

}  // namespace

bool AddSelectionValue(SelectionRecord *record, ENode *expr, CInt64 value)
{
    if (!IRO_ENodesEqualStrict(expr, record->testedExpr))
        return false;
    if (signedValue(value) < signedValue(record->minValue))
        record->minValue = value;
    if (signedValue(value) > signedValue(record->maxValue))
        record->maxValue = value;
    insertValue(record, value);
    ++record->testCount;
    return true;
}

int NormalizeLogicalOrdering(ENode **slot)
{
    ENode *c = *slot;
    if (c->flags & Q_VOLATILE)
        return 0;
    if (c->type != ELAND && c->type != ELOR)
        return 1;
    uint8_t op = c->type;
    SelectionRecord r{};
    r.chainRoot = c;
    CInt64 value;
    if (!testLeaf(c->right, op, &r.testedExpr, &value))
        return 1;
    if (IRO_ENodeHasSideEffects(r.testedExpr) || !copyable(r.testedExpr))
        return 1;
    r.minValue = r.maxValue = value;
    insertValue(&r, value);
    r.testCount = 1;

    // Down the left spine; whatever does not match is the untaken rest.
    ENode *rest = nullptr;
    ENode *at = c;
    for (;;) {
        ENode *left = at->left;
        ENode *tested;
        if (left->type == op) {
            if (!testLeaf(left->right, op, &tested, &value) || !AddSelectionValue(&r, tested, value)) {
                rest = left;
                break;
            }
            at = left;
            continue;
        }
        if (!testLeaf(left, op, &tested, &value) || !AddSelectionValue(&r, tested, value))
            rest = left;
        break;
    }

    std::vector<Window> windows;
    bool use64;
    if (!chooseWindows(r, true, &windows, &use64))
        return 1;
    ENode *tests = nullptr;
    for (const Window &w : windows) {
        ENode *t = windowTest(r, w, op, use64);
        tests = tests ? logical(tests, t, op) : t;
    }
    if (rest) {
        *slot = logical(rest, tests, op);
        return 1;
    }
    *slot = tests;
    return 0;
}

void IRO_CollapseLogicalSelections(Statement *statements)
{
    for (Statement *s = statements; s; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION:
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
        case ST_RETURN:
            if (s->expr)
                IRO_WalkENodeTree(&s->expr, normalizeCallback, IRO_WALK_PRE, nullptr);
            break;
        default: break;
        }
    }
    collapseJumpChains(statements);
}
