#include "FrontEnd/Optimizer/IroScalarize.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

struct Access {
    LinearNode *indirect;   // the load or store through the member's address
    LinearNode *address;    // its operand tree: the object's address, plus the offset
};

struct Member {
    int64_t offset;
    uint32_t size;
    Type *type;
    Object *scalar = nullptr;
    std::vector<Access> accesses;
};

struct Candidate {
    bool disqualified = false;
    std::vector<Member> members;
};

bool isAggregate(const Type *t) { return t && (t->kind == TK_STRUCT || t->kind == TK_CLASS || t->kind == TK_ARRAY); }

bool isParameter(const Object *o) {
    for (ObjectList *p = CFunc_Arguments; p; p = p->next)
        if (p->object == o)
            return true;
    return false;
}

bool scalarType(const Type *t) {
    return t && (IRO_IsIntegralType(t) || IRO_IsFloatingType(t) || IRO_IsPointerType(t));
}

// Code the pass does not follow: assembly, catch blocks, and code under
// exception actions, which may name the aggregate behind the list's back.
bool followable() {
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        switch (n->kind) {
        case LK_ASM: case LK_BEGINCATCH: case LK_ENDCATCH: case LK_ENDCATCHDTOR: case LK_STMT10: case LK_STMT11:
            return false;
        default:
            break;
        }
        if (n->statement && n->statement->actions)
            return false;
    }
    return true;
}

void recordUsers(LinearNode *n, std::unordered_map<LinearNode *, LinearNode *> &users) {
    auto user = [&](LinearNode *operand) {
        if (operand)
            users[operand] = n;
    };
    switch (n->kind) {
    case LK_MONADIC: case LK_GOTOEXPR: case LK_BEGINCATCH: case LK_ENDCATCH: case LK_ENDCATCHDTOR:
        user(n->a);
        break;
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
    case LK_IF: case LK_IFNOT: case LK_SWITCH:
        user(n->b);
        break;
    case LK_RETURN:
        user(n->a);
        break;
    default:
        user(n->a);
        user(n->b);
        break;
    }
}

// The access the object reference `ref` takes part in, or false when it is
// used in any other way.
bool memberAccess(LinearNode *ref, const std::unordered_map<LinearNode *, LinearNode *> &users, Access *access,
                  int64_t *offset) {
    auto userOf = [&](LinearNode *n) -> LinearNode * {
        auto it = users.find(n);
        return it == users.end() ? nullptr : it->second;
    };
    LinearNode *p = userOf(ref);
    if (!p)
        return false;
    *offset = 0;
    LinearNode *address = ref;
    if (p->kind == LK_DIADIC && p->op == EADD) {
        LinearNode *other = p->a == ref ? p->b : p->a;
        if (!IRO_IsIntConstOperand(other))
            return false;
        uint64_t raw = IRO_IntConstValue(other);
        IRO_NormalizeConstForType(&raw, other->type);
        *offset = IRO_IsUnsigned(other->type) ? int64_t(raw & 0x7FFFFFFFFFFFFFFFull) : int64_t(raw);
        address = p;
        p = userOf(p);
        if (!p)
            return false;
    }
    if (p->kind != LK_MONADIC || p->op != EINDIRECT || p->a != address || !scalarType(p->type) ||
        CParser_IsVolatileType(p->type, p->qualifiers & (Q_CONST | Q_VOLATILE)))
        return false;
    access->indirect = p;
    access->address = address;
    return true;
}

void addAccess(Candidate &c, const Access &a, int64_t offset, Type *type, const Type *whole) {
    uint32_t size = uint32_t(type->size);
    if (offset < 0 || size == 0 || uint64_t(offset) + size > uint64_t(whole->size)) {
        c.disqualified = true;
        return;
    }
    for (Member &m : c.members) {
        if (m.offset == offset && m.size == size && IRO_TypesMatch(m.type, type) && m.type->kind == type->kind) {
            m.accesses.push_back(a);
            return;
        }
        if (offset + int64_t(size) > m.offset && m.offset + int64_t(m.size) > offset) {
            c.disqualified = true;   // overlapping accesses of different shape
            return;
        }
    }
    Member m;
    m.offset = offset;
    m.size = size;
    m.type = type;
    m.accesses.push_back(a);
    c.members.push_back(m);
}

LinearNode *entryNode(uint8_t kind, uint8_t op, Type *type, uint32_t flags, LinearNode **tail) {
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
void loadAtEntry(Object *parameter, const Member &m, LinearNode *address, LinearNode **entryTail) {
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

}  // namespace

bool IRO_ScalarizeClassDataMembers() {
    if (!followable())
        return false;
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
            auto *v = static_cast<IroVar *>(o->iroVar);
            // An aggregate whose address escapes is reachable through
            // pointers and calls: its members stay in memory.
            if (!v || v->mark || v->addressed || v->handlerRead || CParser_IsVolatileObject(o) ||
                CParser_IsVolatileType(o->type, o->qual))
                found->second.disqualified = true;
        }
        Candidate &c = found->second;
        if (c.disqualified)
            continue;
        Access a;
        int64_t offset;
        // A parameter's member read for an argument stays in memory: the
        // argument may be loaded late, from the parameter's own slot.
        if (!memberAccess(n, users, &a, &offset) || (isParameter(o) && (a.address->flags & LN_CALL_ARG)))
            c.disqualified = true;
        else
            addAccess(c, a, offset, a.indirect->type, o->type);
    }
    bool changed = false;
    LinearNode entry{};
    LinearNode *entryTail = &entry;
    for (Object *o : order) {
        Candidate &c = candidates[o];
        if (c.disqualified)
            continue;
        for (Member &m : c.members) {
            m.scalar = CFunc_NewTemporaryLocal(m.type);
            IRO_GetVarRecord(m.scalar, true, true);
            for (const Access &a : m.accesses) {
                LinearNode *base = a.address->kind == LK_OPERAND ? a.address
                                   : a.address->a->kind == LK_OPERAND && a.address->a->enode &&
                                           a.address->a->enode->type == EOBJREF
                                       ? a.address->a
                                       : a.address->b;
                LinearNode *ref = IRO_AllocLinearNode(LK_OPERAND);
                ref->op = EOBJREF;
                ref->statement = base->statement;
                ref->enode = CExpr_NewObjRefNode(m.scalar, false);
                ref->type = IRO_OptimizerType(ref->enode->rtype);
                ref->flags = (base->flags & (LN_ASSIGNED | LN_USED)) | LN_REFFED | LN_IND | LN_IMMIND;
                IRO_InsertNodeAfter(a.address, ref);
                IRO_NopExprTree(a.address);
                a.indirect->a = ref;
            }
            if (isParameter(o))
                loadAtEntry(o, m, m.accesses.front().address, &entryTail);
            changed = true;
        }
    }
    if (entry.next) {
        entry.next->flags |= LN_BLOCK_START;
        entryTail->next = IRO_FirstLinear;
        IRO_FirstLinear = entry.next;
    }
    if (changed)
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
    return changed;
}
