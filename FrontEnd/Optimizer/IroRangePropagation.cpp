#include "FrontEnd/Optimizer/IroRangePropagation.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroDeadStore.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <unordered_map>

namespace {

// Both bounds as signed 64-bit values: a known range belongs to a type
// narrower than 8 bytes, whose every value fits.
struct ValueRange {
    bool known = false;
    int64_t min = 0, max = 0;
};

using Wide = __int128;

ValueRange unbounded() { return {}; }

ValueRange make(Wide lo, Wide hi)
{
    if (lo > hi || lo < INT64_MIN || hi > INT64_MAX)
        return unbounded();
    return {true, int64_t(lo), int64_t(hi)};
}

bool isIntegral(const Type *t) { return t && t->kind == TK_INT; }

// A bit-field lvalue: scalarized fields carry the mark, the fields of
// objects left in memory read through an EBITFIELD address.
bool bitfieldTarget(const LinearNode *t)
{
    return t && ((t->flags & LN_BITFIELD_INDIRECT) || (t->kind == LK_MONADIC && t->op == EINDIRECT && t->a &&
                                                       t->a->kind == LK_MONADIC && t->a->op == EBITFIELD));
}

// Unbounded unless the type holds every value of the range.
ValueRange validate(ValueRange r, const Type *type)
{
    if (!r.known || !isIntegral(type) || type->size >= 8 || type->size == 0)
        return unbounded();
    const uint32_t bits = type->size * 8;
    Wide lo, hi;
    if (IRO_IsUnsigned(type)) {
        lo = 0;
        hi = (Wide(1) << bits) - 1;
    } else {
        lo = -(Wide(1) << (bits - 1));
        hi = (Wide(1) << (bits - 1)) - 1;
    }
    if (r.min < lo || r.max > hi || r.min > r.max)
        return unbounded();
    return r;
}

int64_t constValue(LinearNode *n)
{
    uint64_t v = IRO_IntConstValue(n);
    IRO_NormalizeConstForType(&v, n->type);
    return int64_t(v);
}

int bitLength(uint64_t v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

struct RangePass {
    std::unordered_map<LinearNode *, ValueRange> ranges;
    std::unordered_map<Object *, ValueRange> vars;

    ValueRange of(LinearNode *n)
    {
        auto it = n ? ranges.find(n) : ranges.end();
        return it == ranges.end() ? unbounded() : it->second;
    }

    void forgetVars() { vars.clear(); }

    // 1 true, 0 false, -1 undecided.
    static int decide(uint8_t op, const ValueRange &L, const ValueRange &R)
    {
        if (!L.known || !R.known)
            return -1;
        switch (op) {
        case ELESS: return L.max < R.min ? 1 : L.min >= R.max ? 0 : -1;
        case EGREATER: return L.min > R.max ? 1 : L.max <= R.min ? 0 : -1;
        case ELESSEQU: return L.max <= R.min ? 1 : L.min > R.max ? 0 : -1;
        case EGREATEREQU: return L.min >= R.max ? 1 : L.max < R.min ? 0 : -1;
        case EEQU:
        case ENOTEQU: {
            int eq = (L.min == R.max && L.max == R.min) ? 1 : (L.max < R.min || R.max < L.min) ? 0 : -1;
            if (eq < 0 || op == EEQU)
                return eq;
            return 1 - eq;
        }
        default: return -1;
        }
    }

    ValueRange value(LinearNode *n)
    {
        const bool integral = isIntegral(n->type);
        switch (n->kind) {
        case LK_OPERAND:
            if (n->enode && n->enode->type == EINSTRUCTION)
                forgetVars();
            if (IRO_IsIntConstOperand(n) && n->type->size < 8)
                return make(constValue(n), constValue(n));
            return unbounded();
        case LK_MONADIC: {
            ValueRange A = of(n->a);
            switch (n->op) {
            case EPOSTINC:
            case EPOSTDEC: return integral && A.known ? A : unbounded();
            case EPREINC: return integral && A.known ? make(Wide(A.min) + 1, Wide(A.max) + 1) : unbounded();
            case EPREDEC: return integral && A.known ? make(Wide(A.min) - 1, Wide(A.max) - 1) : unbounded();
            case EINDIRECT: {
                Object *o = IRO_GetDirectLoadVar(n);
                if (!o || !integral || CParser_IsVolatileObject(o) || !o->type || o->type->size != n->type->size)
                    return unbounded();
                auto it = vars.find(o);
                return it == vars.end() ? unbounded() : it->second;
            }
            case ELOGNOT: return make(0, 1);
            default: return unbounded();
            }
        }
        case LK_DIADIC: {
            ValueRange L = of(n->a), R = of(n->b);
            const bool known = L.known && R.known;
            const bool uns = IRO_IsUnsigned(n->type);
            switch (n->op) {
            case ELESS:
            case EGREATER:
            case ELESSEQU:
            case EGREATEREQU:
            case EEQU:
            case ENOTEQU: {
                int d = decide(n->op, L, R);
                return d < 0 ? make(0, 1) : make(d, d);
            }
            case ELAND:
            case ELOR: return make(0, 1);
            case EASS:
                // a bit-field keeps only the bits of its width: its value
                // is not the one assigned (u7 = -4 reads back as 124)
                return integral && !bitfieldTarget(n->a) ? R : unbounded();
            default: break;
            }
            if (!integral)
                return unbounded();
            if (n->op == EAND || n->op == EANDASS) {
                if (!IRO_IsIntConstOperand(n->b))
                    return unbounded();
                uint64_t c = IRO_IntConstValue(n->b);
                IRO_NormalizeConstForType(&c, n->type);
                int64_t cs = int64_t(c);
                if (!uns && cs < 0)
                    return make(int64_t(IRO_TypeMinValue(n->type)),
                                Wide(cs) & Wide(int64_t(IRO_TypeMaxValue(n->type))));
                return make(0, cs);
            }
            if (!known)
                return unbounded();
            const uint32_t width = n->type->size * 8;
            switch (n->op) {
            case EADD:
            case EADDASS: return make(Wide(L.min) + R.min, Wide(L.max) + R.max);
            case ESUB:
            case ESUBASS: return make(Wide(L.min) - R.max, Wide(L.max) - R.min);
            case EMUL:
            case EMULASS:
                if (L.min < 0 || R.min < 0)
                    return unbounded();
                return make(Wide(L.min) * R.min, Wide(L.max) * R.max);
            case EDIV:
            case EDIVASS:
                if (L.min < 0 || R.min <= 0)
                    return unbounded();
                return make(L.min / R.max, L.max / R.min);
            case ESHL:
            case ESHLASS:
                if (L.min < 0 || R.min < 0 || R.max >= int64_t(width) || R.max >= 63)
                    return unbounded();
                return make(Wide(L.min) << R.min, Wide(L.max) << R.max);
            case ESHR:
            case ESHRASS:
                if (L.min < 0 || R.min < 0 || R.max >= int64_t(width))
                    return unbounded();
                return make(L.min >> R.max, L.max >> R.min);
            case EMIN: return make(std::min(L.min, R.min), std::min(L.max, R.max));
            case EMAX: return make(std::max(L.min, R.min), std::max(L.max, R.max));
            default: return unbounded();
            }
        }
        default: return unbounded();
        }
    }

    // An and whose mask keeps every bit the left operand can have.
    bool dropRedundantMask(LinearNode *n, ValueRange &r)
    {
        if (n->kind != LK_DIADIC || n->op != EAND || !IRO_IsIntConstOperand(n->b))
            return false;
        ValueRange L = of(n->a);
        if (!L.known || L.min < 0)
            return false;
        uint64_t c = IRO_IntConstValue(n->b);
        uint64_t lmax = uint64_t(L.max);
        int len = bitLength(lmax);
        uint64_t mask = len >= 64 ? ~uint64_t(0) : (uint64_t(1) << len) - 1;
        if (uint64_t(L.min) > c || lmax > c || (c & mask) != mask || IRO_FindSideEffect(n->a))
            return false;
        LinearNode *user = IRO_FindOperandUser(n);
        LinearNode *left = n->a;
        if (user) {
            LinearNode **slot = IRO_FindOperandSlot(user, n);
            *slot = left;
        } else {
            left->flags &= ~LN_REFFED;
            if (IRO_GetDirectLoadVar(left))
                IRO_NopExprTree(left);
        }
        IRO_NopExprTree(n->b);
        n->kind = LK_NOP;
        n->flags &= LN_BLOCK_START;
        r = L;
        return true;
    }

    void store(LinearNode *n, ValueRange &r)
    {
        LinearNode *D = n->a;
        Object *v = IRO_GetDirectLoadVar(D);
        if (!v || (D->a->flags & LN_BITFIELD_INDIRECT)) {
            forgetVars();
            return;
        }
        if (CParser_IsVolatileObject(v))
            r = unbounded();
        r = validate(r, v->type);
        ValueRange kept = r;
        if (kept.known) {
            if (v->type->size == n->type->size) {
                if (n->op == EPOSTINC)
                    kept = make(Wide(kept.min) + 1, Wide(kept.max) + 1);
                else if (n->op == EPOSTDEC)
                    kept = make(Wide(kept.min) - 1, Wide(kept.max) - 1);
            } else {
                kept = unbounded();
            }
            kept = validate(kept, v->type);
        }
        vars[v] = kept;
    }

    void constant(LinearNode *n, const ValueRange &r)
    {
        if (!r.known || r.min != r.max || !isIntegral(n->type) || (n->flags & LN_ASSIGNED) ||
            IRO_IsIntConstOperand(n) || IRO_FindSideEffect(n))
            return;
        if (CParser_IsVolatileType(n->type, n->qualifiers & (LQ_CONST | LQ_VOLATILE)))
            return;
        switch (n->kind) {
        case LK_MONADIC: IRO_NopExprTree(n->a); break;
        case LK_DIADIC:
            IRO_NopExprTree(n->a);
            IRO_NopExprTree(n->b);
            break;
        case LK_OPERAND: break;
        default: return;
        }
        uint32_t keep = n->flags & (LN_REFFED | LN_BLOCK_START);
        IRO_MakeIntConstNode(n, uint64_t(r.min));
        n->flags = keep;
    }

    void visit(LinearNode *n)
    {
        if (n->kind == LK_ASM || n->kind == LK_BEGINCATCH) {
            forgetVars();
            return;
        }
        if (n->kind < LK_OPERAND || n->kind > LK_FUNCCALL)
            return;
        if (n->kind == LK_FUNCCALL) {
            forgetVars();
            return;
        }
        ValueRange r = value(n);
        if (dropRedundantMask(n, r)) {
            n = nullptr;
        } else if ((n->kind == LK_MONADIC || n->kind == LK_DIADIC) && n->op < 112 && OpAssigns[n->op]) {
            if (isIntegral(n->type)) {
                store(n, r);
            } else if (Object *v = IRO_GetDirectLoadVar(n->a)) {
                vars.erase(v);
            } else {
                forgetVars();
            }
        }
        if (!n)
            return;
        r = validate(r, n->type);
        if (n->type && CParser_IsVolatileType(n->type, n->qualifiers & (LQ_CONST | LQ_VOLATILE)))
            r = unbounded();
        ranges[n] = r;
        constant(n, r);
    }
};

}  // namespace

void IRO_RangePropagateInFNodes()
{
    RangePass pass;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        pass.forgetVars();
        for (LinearNode *n = f->first; n; n = n->next) {
            pass.visit(n);
            if (n == f->last)
                break;
        }
        pass.forgetVars();
    }
}
