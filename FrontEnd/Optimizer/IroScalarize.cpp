#include "FrontEnd/Optimizer/IroScalarize.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroAccessDataflow.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroScalarization";

struct Access {
    LinearNode *indirect;  // the load or store through the member's address
    LinearNode *address;   // its operand tree: the object's address, plus the offset
};

// Where an access lies in the aggregate: the bytes of the accessed unit,
// and within them the bits of a bit-field.
struct Place {
    int64_t offset = 0;
    uint64_t firstBit = 0, lastBit = 0;
    const BitfieldType *field = nullptr;
};

struct Member {
    int64_t offset;
    uint32_t size;
    uint64_t firstBit, lastBit;
    const BitfieldType *field;
    Type *type;
    Object *scalar = nullptr;
    std::vector<Access> accesses;
};

struct Candidate {
    bool disqualified = false;
    std::vector<Member> members;
};

bool isAggregate(const Type *t) { return t && (t->kind == TK_STRUCT || t->kind == TK_CLASS || t->kind == TK_ARRAY); }

bool isParameter(const Object *o)
{
    for (ObjectList *p = CFunc_Arguments; p; p = p->next)
        if (p->object == o)
            return true;
    return false;
}

bool scalarType(const Type *t) { return t && (IRO_IsIntegralType(t) || IRO_IsFloatingType(t) || IRO_IsPointerType(t)); }

// Code the pass does not follow: assembly, catch blocks, and code under
// exception actions, which may name the aggregate behind the list's back.
bool followable()
{
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        switch (n->kind) {
        case LK_ASM:
        case LK_BEGINCATCH:
        case LK_ENDCATCH:
        case LK_ENDCATCHDTOR:
        case LK_STMT10:
        case LK_STMT11: return false;
        default: break;
        }
        if (n->statement && n->statement->actions)
            return false;
    }
    return true;
}

void recordUsers(LinearNode *n, std::unordered_map<LinearNode *, LinearNode *> &users)
{
    auto user = [&](LinearNode *operand) {
        if (operand)
            users[operand] = n;
    };
    switch (n->kind) {
    case LK_MONADIC:
    case LK_GOTOEXPR:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR: user(n->a); break;
    case LK_DIADIC:
        user(n->a);
        user(n->b);
        break;
    case LK_TRIADIC:
        user(n->a);
        user(n->b);
        user(n->c);
        break;
    case LK_FUNCCALL:
        user(n->callee);
        for (int k = 0; k < n->argCount; ++k)
            user(n->args[k]);
        break;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: user(n->b); break;
    case LK_RETURN: user(n->a); break;
    default:
        user(n->a);
        user(n->b);
        break;
    }
}

// The access the object reference `ref` takes part in, or false when it is
// used in any other way. A bit-field member is one when bit-fields are
// scalarized: its scalar goes back to the field at the end.
bool memberAccess(LinearNode *ref, const std::unordered_map<LinearNode *, LinearNode *> &users, Access *access,
                  Place *place)
{
    auto userOf = [&](LinearNode *n) -> LinearNode * {
        auto it = users.find(n);
        return it == users.end() ? nullptr : it->second;
    };
    LinearNode *p = userOf(ref);
    if (!p)
        return false;
    *place = Place{};
    LinearNode *address = ref;
    if (p->kind == LK_DIADIC && p->op == EADD) {
        LinearNode *other = p->a == ref ? p->b : p->a;
        if (!IRO_IsIntConstOperand(other))
            return false;
        uint64_t raw = IRO_IntConstValue(other);
        IRO_NormalizeConstForType(&raw, other->type);
        place->offset = IRO_IsUnsigned(other->type) ? int64_t(raw & 0x7FFFFFFFFFFFFFFFull) : int64_t(raw);
        address = p;
        p = userOf(p);
        if (!p)
            return false;
    }
    if (p->kind == LK_MONADIC && p->op == EBITFIELD && p->a == address && copts.opt_scalarizebitfields && p->type &&
        p->type->kind == TK_BITFIELD) {
        place->field = static_cast<const BitfieldType *>(p->type);
        address = p;
        p = userOf(p);
        if (!p)
            return false;
    }
    if (p->kind != LK_MONADIC || p->op != EINDIRECT || p->a != address || !scalarType(p->type) ||
        CParser_IsVolatileType(p->type, p->qualifiers & (Q_CONST | Q_VOLATILE)) || place->offset < 0)
        return false;
    const uint64_t base = uint64_t(place->offset) * 8;
    if (const BitfieldType *f = place->field) {
        if (f->bitlength == 0 || uint64_t(f->offset) + f->bitlength > uint64_t(p->type->size) * 8)
            return false;
        place->firstBit = base + f->offset;
        place->lastBit = place->firstBit + f->bitlength - 1;
    } else {
        place->firstBit = base;
        place->lastBit = base + uint64_t(p->type->size) * 8 - 1;
    }
    access->indirect = p;
    access->address = address;
    return true;
}

void addAccess(Candidate &c, const Access &a, const Place &at, Type *type, const Type *whole)
{
    uint32_t size = uint32_t(type->size);
    if (at.offset < 0 || size == 0 || uint64_t(at.offset) + size > uint64_t(whole->size)) {
        c.disqualified = true;
        return;
    }
    for (Member &m : c.members) {
        if (m.offset == at.offset && m.size == size && m.firstBit == at.firstBit && m.lastBit == at.lastBit &&
            !m.field == !at.field && IRO_TypesMatch(m.type, type) && m.type->kind == type->kind) {
            m.accesses.push_back(a);
            return;
        }
        // Overlapping accesses of different shape; a bit-field's unit may
        // share its bytes with other members, but not its bits.
        if (at.lastBit >= m.firstBit && m.lastBit >= at.firstBit) {
            c.disqualified = true;
            return;
        }
    }
    Member m;
    m.offset = at.offset;
    m.size = size;
    m.firstBit = at.firstBit;
    m.lastBit = at.lastBit;
    m.field = at.field;
    m.type = type;
    m.accesses.push_back(a);
    c.members.push_back(m);
}

LinearNode *entryNode(uint8_t kind, uint8_t op, Type *type, uint32_t flags, LinearNode **tail)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->flags = flags;
    n->index = IRO_NumLinear++;
    n->statement = IRO_FirstLinear ? IRO_FirstLinear->statement : nullptr;
    n->next = nullptr;
    (*tail)->next = n;
    *tail = n;
    return n;
}

// The scalar of a parameter's member starts with the member's value: the
// load is put before the function's first node, so that it runs once even
// when that node is a label jumped back to.
void loadAtEntry(Object *parameter, const Member &m, LinearNode *address, LinearNode **entryTail)
{
    LinearNode *&tail = *entryTail;
    ENode *ref = CExpr_NewObjRefNode(parameter, false);
    LinearNode *base = entryNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype),
                                 LN_REFFED | LN_IND | (m.offset ? 0u : uint32_t(LN_IMMIND)), &tail);
    base->enode = ref;
    LinearNode *at = base;
    if (m.offset) {
        LinearNode *off = entryNode(LK_OPERAND, EINTCONST, &stsignedint, LN_REFFED, &tail);
        IRO_MakeIntConstNode(off, uint64_t(m.offset));
        at = entryNode(LK_DIADIC, EADD, address->type, LN_REFFED | LN_IND | LN_IMMIND, &tail);
        at->a = base;
        at->b = off;
    }
    LinearNode *load = entryNode(LK_MONADIC, EINDIRECT, m.type, LN_REFFED, &tail);
    load->a = at;
    ENode *scalarRef = CExpr_NewObjRefNode(m.scalar, false);
    LinearNode *target = entryNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(scalarRef->rtype),
                                   LN_REFFED | LN_ASSIGNED | LN_IND | LN_IMMIND, &tail);
    target->enode = scalarRef;
    LinearNode *store = entryNode(LK_MONADIC, EINDIRECT, m.type, LN_REFFED | LN_ASSIGNED, &tail);
    store->a = target;
    LinearNode *assign = entryNode(LK_DIADIC, EASS, m.type, 0, &tail);
    assign->a = store;
    assign->b = load;
}

// An aggregate whose address escapes is reachable through pointers and
// calls, whose stores no access record shows: its members stay in memory.
bool eligible(Object *o)
{
    if (!o || o->datatype != DATA_KIND_LOCAL || !isAggregate(o->type))
        return false;
    auto *v = static_cast<IroVar *>(o->iroVar);
    return v && !v->mark && !v->addressed && !v->handlerRead && !CParser_IsVolatileObject(o) &&
           !CParser_IsVolatileType(o->type, o->qual);
}

// The object reference of a member's address: the address itself, or the
// object term of a sum, perhaps under the bit-field node.
LinearNode *objectOperand(LinearNode *address)
{
    if (address->kind == LK_MONADIC && address->op == EBITFIELD)
        address = address->a;
    if (address->kind == LK_OPERAND)
        return address;
    return address->a->kind == LK_OPERAND && address->a->enode && address->a->enode->type == EOBJREF ? address->a
                                                                                                     : address->b;
}

// Clears the bits on every node of the tree.
void clearFlags(LinearNode *root, uint32_t bits)
{
    IRO_WalkTreePostOrder(
        root, [](LinearNode *n, int, void *arg) { n->flags &= ~*static_cast<const uint32_t *>(arg); }, &bits);
}

// A copy of a member's address tree that only reads, in no list.
LinearNode *readingCopy(LinearNode *address)
{
    LinearList side{};
    LinearNode *copy = IRO_CopyExprTree(side, address);
    clearFlags(copy, LN_ASSIGNED | LN_USED | LN_BITFIELD_INDIRECT);
    return copy;
}

// Gives each member its scalar: every access now names the scalar, which
// starts with the member's value when `entry` asks for it. A bit-field's
// scalar keeps the field's address: its accesses, marked, go back to the
// field once the passes are done, so the scalar never holds a value the
// field could not (the passes leave marked accesses as they are). Such a
// scalar lives in memory for the passes, so that none takes it for a
// register value of its own; being read at the field itself, it needs no
// value at entry.
void rewriteMembers(Object *o, Candidate &c, bool entry, LinearNode **entryTail)
{
    for (Member &m : c.members) {
        m.scalar = CFunc_NewTemporaryLocal(m.type);
        IroVar *scalar = IRO_GetVarRecord(m.scalar, true, !m.field);
        const uint32_t mark = m.field ? uint32_t(LN_BITFIELD_INDIRECT) : 0u;
        if (m.field)
            scalar->bitfieldHome = readingCopy(m.accesses.back().address);
        for (const Access &a : m.accesses) {
            LinearNode *base = objectOperand(a.address);
            LinearNode *ref = IRO_AllocLinearNode(LK_OPERAND);
            ref->op = EOBJREF;
            ref->statement = base->statement;
            ref->enode = CExpr_NewObjRefNode(m.scalar, false);
            ref->type = IRO_OptimizerType(ref->enode->rtype);
            ref->flags = (base->flags & (LN_ASSIGNED | LN_USED)) | LN_REFFED | LN_IND | LN_IMMIND | mark;
            IRO_InsertNodeAfter(a.address, ref);
            IRO_NopExprTree(a.address);
            a.indirect->a = ref;
            a.indirect->flags |= mark;
        }
        if (entry && !m.field)
            loadAtEntry(o, m, m.accesses.front().address, entryTail);
    }
}

// The loads of entry values go before the function's first node.
void placeEntryLoads(LinearNode &entry, LinearNode *entryTail)
{
    if (!entry.next)
        return;
    entry.next->flags |= LN_BLOCK_START;
    entryTail->next = IRO_FirstLinear;
    IRO_FirstLinear = entry.next;
}

// Adds the access through `indirect` of the bits [first, first + bits) of
// `o` to the web's candidate; false when it cannot be a member's scalar.
bool addWebAccess(Candidate &c, Object *o, LinearNode *indirect, uint32_t first, uint32_t bits)
{
    if (!indirect || indirect->kind != LK_MONADIC || indirect->op != EINDIRECT || !indirect->a ||
        !scalarType(indirect->type) ||
        CParser_IsVolatileType(indirect->type, indirect->qualifiers & (Q_CONST | Q_VOLATILE)) || first % 8 ||
        bits != uint32_t(indirect->type->size) * 8)
        return false;
    LinearNode *address = indirect->a;
    auto names = [&](const LinearNode *n) {
        return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF && n->enode->object == o;
    };
    if (!names(address) && !(address->kind == LK_DIADIC && address->op == EADD &&
                             (names(address->a) ? IRO_IsIntConstOperand(address->b)
                                                : names(address->b) && IRO_IsIntConstOperand(address->a))))
        return false;
    // A parameter's member read for an argument may be loaded late, from
    // the parameter's own slot.
    if (isParameter(o) && (address->flags & LN_CALL_ARG))
        return false;
    Place place;
    place.offset = int64_t(first / 8);
    place.firstBit = first;
    place.lastBit = uint64_t(first) + bits - 1;
    addAccess(c, Access{indirect, address}, place, indirect->type, o->type);
    return !c.disqualified;
}

// True when the object reference `ref` is the address, or with a constant
// the address, of an indirection whose bits the access records resolve.
bool resolvedAccess(LinearNode *ref, const std::unordered_map<LinearNode *, LinearNode *> &users)
{
    auto userOf = [&](LinearNode *n) -> LinearNode * {
        auto it = users.find(n);
        return it == users.end() ? nullptr : it->second;
    };
    LinearNode *p = userOf(ref);
    if (p && p->kind == LK_DIADIC && p->op == EADD)
        p = userOf(p);
    if (p && p->kind == LK_MONADIC && p->op == EBITFIELD)
        p = userOf(p);
    IroVar *v;
    uint32_t first, bits;
    bool known, bitfield;
    return p && IRO_AccessRange(p, &v, &first, &bits, &known, &bitfield) && v == ref->enode->object->iroVar;
}

// The access records fall into webs: a read joins every store that reaches
// it, a store the other bits its node stores and the read of a compound
// assignment's target. A web of one variable whose accesses are all of
// known bits is self-contained: its members get scalars of their own,
// apart from the variable's other webs.
bool scalarizeLiveRanges()
{
    const uint32_t nd = IRO_NumAccessDefs, nu = IRO_NumAccessUses;
    std::vector<uint32_t> parent(nd + nu);
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    auto join = [&](uint32_t a, uint32_t b) { parent[find(a)] = find(b); };
    std::unordered_map<const LinearNode *, AccessUseRecord *> useAt;
    for (UseRecord *r = reinterpret_cast<UseRecord *>(IRO_FirstAccessUse); r; r = r->next) {
        auto *u = reinterpret_cast<AccessUseRecord *>(r);
        if (r->var)
            useAt[r->node] = u;
        for (uint32_t w = 0; w < u->reachingBits->size; ++w)
            for (uint32_t bits = u->reachingBits->data[w]; bits; bits &= bits - 1)
                if (const uint32_t k = (w << 5) | uint32_t(__builtin_ctz(bits)); k < nd)
                    join(nd + r->number, k);
    }
    for (DefRecord *d = reinterpret_cast<DefRecord *>(IRO_FirstAccessDef); d; d = d->next) {
        LinearNode *n = d->node;
        if (!n)
            continue;
        join(d->number, IRO_AccessDefsOfNode(n)->def.number);
        if (n->a && (n->a->flags & LN_USED))
            if (auto found = useAt.find(n->a->a); found != useAt.end())
                join(d->number, nd + found->second->use.number);
    }

    struct Web {
        bool usable = true;
        bool entry = false;
        Object *object = nullptr;
        std::vector<AccessDefRecord *> defs;
        std::vector<AccessUseRecord *> uses;
    };
    std::unordered_map<uint32_t, size_t> webOf;
    std::vector<Web> webs;
    auto webAt = [&](uint32_t i, IroVar *v) -> Web & {
        auto [it, added] = webOf.emplace(find(i), webs.size());
        if (added)
            webs.emplace_back();
        Web &w = webs[it->second];
        Object *o = v ? v->object : nullptr;
        if (!o || (w.object && w.object != o) || !eligible(o))
            w.usable = false;
        w.object = o;
        return w;
    };
    for (DefRecord *d = reinterpret_cast<DefRecord *>(IRO_FirstAccessDef); d; d = d->next) {
        Web &w = webAt(d->number, d->var);
        if (!d->node)
            w.entry = true;
        else if (!d->must)
            w.usable = false;  // a store at a variable index
        else
            w.defs.push_back(reinterpret_cast<AccessDefRecord *>(d));
    }
    for (UseRecord *r = reinterpret_cast<UseRecord *>(IRO_FirstAccessUse); r; r = r->next) {
        auto *u = reinterpret_cast<AccessUseRecord *>(r);
        Web &w = webAt(nd + r->number, r->var);
        if (!u->complete || u->bitfield)
            w.usable = false;
        w.uses.push_back(u);
    }

    std::unordered_map<LinearNode *, LinearNode *> users;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind != LK_NOP)
            recordUsers(n, users);
    // A variable named at an address the records do not resolve (a sum of
    // several offsets, say) is stored where no record shows it.
    std::unordered_set<const Object *> unresolved;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF && n->enode->object &&
            !resolvedAccess(n, users))
            unresolved.insert(n->enode->object);
    bool changed = false;
    LinearNode entry{};
    LinearNode *entryTail = &entry;
    for (Web &w : webs) {
        if (!w.usable || (w.defs.empty() && w.uses.empty()) || unresolved.count(w.object))
            continue;
        Candidate c;
        std::unordered_set<const LinearNode *> seen;  // a store and a read at one place
        bool ok = true;
        for (AccessDefRecord *d : w.defs) {
            LinearNode *target = d->def.node->a;
            if (seen.insert(target).second)
                ok = ok && IRO_IsAssignmentNode(d->def.node) && addWebAccess(c, w.object, target, d->first, d->length);
        }
        for (AccessUseRecord *u : w.uses) {
            auto user = users.find(u->use.node);
            LinearNode *indirect = user == users.end() ? nullptr : user->second;
            if (seen.insert(indirect).second)
                ok = ok && addWebAccess(c, w.object, indirect, u->first, u->length);
        }
        if (!ok || c.disqualified || c.members.empty())
            continue;
        rewriteMembers(w.object, c, w.entry, &entryTail);
        changed = true;
        IRO_CheckUserBreak();
    }
    placeEntryLoads(entry, entryTail);
    return changed;
}

}  // namespace

bool ExpandBitFieldIncrements()
{
    bool changed = false;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        if (n->kind != LK_MONADIC || (n->op != EPOSTINC && n->op != EPOSTDEC) || (n->flags & LN_REFFED))
            continue;
        LinearNode *location = n->a;
        if (!location || location->kind != LK_MONADIC || location->op != EINDIRECT || !location->a ||
            location->a->kind != LK_MONADIC || location->a->op != EBITFIELD)
            continue;
        // The sum is formed as C forms it, in int for a field narrower than
        // int, and converted back; a bool or a volatile field keeps its
        // increment.
        Type *t = location->type;
        if (!t || t->kind != TK_INT || (static_cast<IntegralType *>(t)->integral & 0xFF) == IT_BOOL ||
            CParser_IsVolatileType(t, location->qualifiers & (Q_CONST | Q_VOLATILE)))
            continue;
        Type *wide = t->size < stsignedint.size ? &stsignedint : t;
        LinearNode *after = location;
        LinearNode *value = IRO_CopyExprTreeAfter(location, &after);
        clearFlags(value, LN_ASSIGNED | LN_USED);
        value->flags |= LN_REFFED;
        auto append = [&](LinearNode *x) {
            IRO_InsertNodeAfter(after, x);
            after = x;
            return x;
        };
        auto convert = [&](LinearNode *x, Type *to) {
            if (x->type == to)
                return x;
            LinearNode *c = append(IRO_NewLinearNodeLike(LK_MONADIC, ETYPCON, to, LN_REFFED, location));
            c->a = x;
            return c;
        };
        value = convert(value, wide);
        LinearNode *one = append(IRO_NewLinearNodeLike(LK_OPERAND, EINTCONST, wide, LN_REFFED, location));
        IRO_MakeIntConstNode(one, 1);
        LinearNode *sum = IRO_NewLinearNodeLike(LK_DIADIC, n->op == EPOSTINC ? EADD : ESUB, wide, LN_REFFED, location);
        sum->a = value;
        sum->b = one;
        sum = convert(append(sum), t);
        // The target is now only written.
        clearFlags(location, LN_USED);
        IRO_MarkAssignedTarget(location, false);
        n->kind = LK_DIADIC;
        n->op = EASS;
        n->type = t;
        n->b = sum;
        changed = true;
    }
    return changed;
}

bool IRO_ScalarizeClassDataMembers()
{
    if (!followable())
        return false;
    const bool expanded = copts.opt_scalarizebitfields && ExpandBitFieldIncrements();
    if (copts.opt_scalarizeliveranges && IRO_ComputeAccessDataflow()) {
        const bool changed = scalarizeLiveRanges() || expanded;
        // The records describe the code as it was.
        IRO_FreeUseDefRecords();
        if (changed)
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
        return changed;
    }
    std::unordered_map<LinearNode *, LinearNode *> users;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind != LK_NOP)
            recordUsers(n, users);
    std::unordered_map<Object *, Candidate> candidates;
    std::vector<Object *> order;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        if (n->kind != LK_OPERAND || !n->enode || n->enode->type != EOBJREF)
            continue;
        Object *o = n->enode->object;
        if (!o || o->datatype != DATA_KIND_LOCAL || !isAggregate(o->type))
            continue;
        auto found = candidates.find(o);
        if (found == candidates.end()) {
            found = candidates.emplace(o, Candidate{}).first;
            order.push_back(o);
            if (!eligible(o))
                found->second.disqualified = true;
        }
        Candidate &c = found->second;
        if (c.disqualified)
            continue;
        Access a;
        Place place;
        // A parameter's member read for an argument stays in memory: the
        // argument may be loaded late, from the parameter's own slot.
        if (!memberAccess(n, users, &a, &place) || (isParameter(o) && (a.address->flags & LN_CALL_ARG)))
            c.disqualified = true;
        else
            addAccess(c, a, place, a.indirect->type, o->type);
    }
    bool changed = false;
    LinearNode entry{};
    LinearNode *entryTail = &entry;
    for (Object *o : order) {
        Candidate &c = candidates[o];
        if (c.disqualified || c.members.empty())
            continue;
        rewriteMembers(o, c, isParameter(o), &entryTail);
        changed = true;
    }
    placeEntryLoads(entry, entryTail);
    changed |= expanded;
    if (changed)
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
    return changed;
}

void IRO_RewriteBitFieldTemps()
{
    bool changed = false;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        if (n->kind != LK_MONADIC || n->op != EINDIRECT || !(n->flags & LN_BITFIELD_INDIRECT))
            continue;
        // Only this pass marks indirections, each of a bit-field's scalar.
        Object *o = IRO_GetDirectLoadVar(n);
        auto *v = o ? static_cast<IroVar *>(o->iroVar) : nullptr;
        if (!v)
            CError_Internal(kModule, __LINE__);
        if (!v->bitfieldHome)
            CError_Internal(kModule, __LINE__);
        LinearNode *old = n->a;
        LinearNode *after = old;
        n->a = IRO_CopyExprTreeAfter(v->bitfieldHome, &after);
        IRO_WalkTreePostOrder(
            n->a, [](LinearNode *x, int, void *arg) { x->statement = static_cast<LinearNode *>(arg)->statement; }, n);
        IRO_NopExprTree(old);
        n->flags &= ~uint32_t(LN_BITFIELD_INDIRECT);
        if (n->flags & LN_ASSIGNED)
            IRO_MarkAssignedTarget(n, (n->flags & LN_USED) != 0);
        changed = true;
    }
    if (changed)
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
}
