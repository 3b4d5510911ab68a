#include "FrontEnd/Optimizer/IroLogicalSelection.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <vector>

namespace {

constexpr uint32_t kWidth32 = 32;
constexpr uint32_t kWidth64 = 64;

uint64_t bits(CInt64 v) { return CInt64_GetULongLong(v); }
int64_t signedValue(CInt64 v) { return CInt64_GetLongLong(v); }

// The tested expression's type must have an unsigned partner: integral,
// enumeration or pointer, of 1, 2, 4 or 8 bytes.
bool testableType(const Type *t) {
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER) &&
           (t->size == 1 || t->size == 2 || t->size == 4 || t->size == 8);
}

// Only trees of plain operators are copied for the new tests; anything with
// lists, statements or other payload stays where it is.
bool copyable(const ENode *e) {
    if (!e)
        return true;
    switch (e->type) {
    case EFUNCCALL: case EFUNCCALLP: case ESTMT: case ECOND: case ECONDASS:
        return false;
    default:
        break;
    }
    if (e->args || e->args2 || e->statements || e->payload || e->fourth)
        return false;
    return copyable(e->left) && copyable(e->right) && copyable(e->third);
}

ENode *copyTree(ENode *e) {
    if (!e)
        return nullptr;
    ENode *c = CExpr_CopyNode(e);
    c->left = copyTree(e->left);
    c->right = copyTree(e->right);
    c->third = copyTree(e->third);
    return c;
}

ENode *skipConversions(ENode *e) {
    while (e && e->type == ETYPCON)
        e = e->left;
    return e;
}

// A leaf of a chain of `op`: the tested expression and its value, or false.
bool testLeaf(ENode *leaf, uint8_t op, ENode **tested, CInt64 *value) {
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

void insertValue(SelectionRecord *r, CInt64 value) {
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

std::vector<Window> cutWindows(const SelectionRecord &r, uint32_t width) {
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
                                         const std::vector<Window> &w64, bool *use64) {
    *use64 = false;
    if (copts.opt_collapselogicalselectionintobittest_uselonglong && 3 * w64.size() < 2 * w32.size()) {
        *use64 = true;
        return 2 * w64.size() < r.testCount;
    }
    return 2 * w32.size() < r.testCount;
}

ENode *constant(Type *type, uint64_t value) { return IRO_NewIntConstENode(value, type); }

ENode *logical(ENode *left, ENode *right, uint8_t kind) {
    ENode *e = CExpr_NewDiadicNode(left, right, kind);
    e->rtype = IRO_LogicalResultType();
    return e;
}

ENode *logicalNot(ENode *operand) {
    ENode *e = CExpr_NewMonadicNode(operand, ELOGNOT);
    e->rtype = IRO_LogicalResultType();
    return e;
}

ENode *convert(ENode *e, Type *type) {
    ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
    c->rtype = type;
    return c;
}

// The test of one window. In a || chain the bit test runs only after the
// range check has held (and in a && chain only after it has failed), so the
// shift count is always below the mask's width.
ENode *windowTest(const SelectionRecord &r, const Window &w, uint8_t op, bool use64) {
    ENode *e = r.testedExpr;
    bool orChain = op == ELOR;
    if (w.start == w.last)
        return logical(copyTree(e), constant(e->rtype, w.start), orChain ? EEQU : ENOTEQU);
    Type *t = IRO_UnsignedPartner(e->rtype);
    uint64_t span = w.last - w.start;
    ENode *offset = CExpr_NewDiadicNode(convert(copyTree(e), t), constant(t, w.start), ESUB);
    ENode *range = logical(offset, constant(t, span), orChain ? ELESSEQU : EGREATER);
    uint64_t full = span >= 63 ? ~uint64_t(0) : (uint64_t(1) << (span + 1)) - 1;
    if (w.mask == full)
        return range;
    Type *m = use64 && span >= kWidth32 ? static_cast<Type *>(&stunsignedlonglong) : &stunsignedint;
    ENode *count = CExpr_NewDiadicNode(convert(copyTree(e), m), constant(m, w.start), ESUB);
    ENode *bit = CExpr_NewDiadicNode(constant(m, 1), count, ESHL);
    ENode *test = logicalNot(logicalNot(CExpr_NewDiadicNode(constant(m, w.mask), bit, EAND)));
    if (!orChain)
        test = logicalNot(test);
    return logical(range, test, orChain ? ELAND : ELOR);
}

int normalizeCallback(ENode **slot, int, void *) { return NormalizeLogicalOrdering(slot); }

}  // namespace

bool AddSelectionValue(SelectionRecord *record, ENode *expr, CInt64 value) {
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

int NormalizeLogicalOrdering(ENode **slot) {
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

    // Values whose signed spread overflows are ordered as unsigned: the
    // negative ones, which lead, go to the end.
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
    bool use64;
    if (!IsLogicalSelectionBitTestBeneficial(r, w32, w64, &use64))
        return 1;
    ENode *tests = nullptr;
    for (const Window &w : use64 ? w64 : w32) {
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

void IRO_CollapseLogicalSelections(Statement *statements) {
    for (Statement *s = statements; s; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION: case ST_SWITCH: case ST_IFGOTO: case ST_IFNGOTO: case ST_RETURN:
            if (s->expr)
                IRO_WalkENodeTree(&s->expr, normalizeCallback, IRO_WALK_PRE, nullptr);
            break;
        default:
            break;
        }
    }
}
