#include "FrontEnd/Optimizer/IroAggregateAssignment.h"

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <cstddef>
#include <vector>

namespace {

struct Member {
    uint32_t offset;
    Type *type;
};

bool collectMembers(Type *type, uint32_t base, std::vector<Member> &out);

// One member at `offset`; false when the copy must stay whole.
bool collectMember(Type *t, uint32_t qual, uint32_t offset, std::vector<Member> &out) {
    if ((qual & Q_VOLATILE) || !t->size)
        return false;
    switch (t->kind) {
    case TK_INT:
        if (t->size > 8)
            return false;
        [[fallthrough]];
    case TK_ENUM:
    case TK_POINTER:
        out.push_back({offset, t});
        return true;
    case TK_STRUCT:
    case TK_CLASS:
        return collectMembers(t, offset, out);
    default:
        return false;
    }
}

// The scalar members of a structure, or of a class whose assignment copies
// member by member (its bases first), at their offsets, nested aggregates
// flattened. Only members whose copy through a register moves their bytes
// unchanged take part: a floating member may hold a pattern the floating
// unit would change, and unions, arrays and bit-fields keep the copy whole.
// A class with a table pointer or virtual bases has bytes no member names.
bool collectMembers(Type *type, uint32_t base, std::vector<Member> &out) {
    if (!type)
        return false;
    std::size_t before = out.size();
    if (type->kind == TK_STRUCT) {
        auto *s = static_cast<StructType *>(type);
        if (s->stype != STRUCT_KIND_STRUCT || !s->members || !s->members->type)
            return false;
        for (StructField *f = s->members; f && f->type; f = f->next)
            if (!collectMember(f->type, f->qual, base + f->offset, out))
                return false;
    } else if (type->kind == TK_CLASS) {
        auto *c = static_cast<ClassType *>(type);
        if (c->mode == CLASS_MODE_UNION || c->vtable || c->vbases || (c->flags & CLASS_FLAGS_HAS_VBASES) ||
            c->sominfo || !CClass_HasTrivialAssignment(c))
            return false;
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (b->isVirtual || !collectMembers(b->base, base + b->offset, out))
                return false;
        for (ClassMember *m = c->ivars; m && m->type; m = m->next)
            if (m->anonymous || !collectMember(m->type, m->qual, base + uint32_t(m->offset), out))
                return false;
    } else {
        return false;
    }
    return out.size() > before;
}

bool isSimpleAddress(const LinearNode *n) {
    if (!n)
        return false;
    if (n->kind == LK_OPERAND && n->enode)
        return n->enode->type == EOBJREF || (n->enode->type == EINTCONST && IRO_IsIntegralType(n->type));
    return n->kind == LK_DIADIC && n->op == EADD && isSimpleAddress(n->a) && isSimpleAddress(n->b);
}

bool hasObject(const LinearNode *n) {
    if (n->kind == LK_OPERAND)
        return n->enode->type == EOBJREF;
    return hasObject(n->a) || hasObject(n->b);
}

bool plainLoad(const LinearNode *n) {
    return n && n->kind == LK_MONADIC && n->op == EINDIRECT && !(n->qualifiers & LQ_VOLATILE) &&
           isSimpleAddress(n->a) && hasObject(n->a);
}

LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, LinearNode *a, LinearNode *b, LinearNode **cursor,
                    Statement *statement) {
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->a = a;
    n->b = b;
    n->statement = statement;
    IRO_InsertNodeAfter(*cursor, n);
    *cursor = n;
    return n;
}

// *(address + offset) of the member's type, built after the cursor.
LinearNode *memberAccess(LinearNode *address, const Member &m, LinearNode **cursor, Statement *statement) {
    LinearNode *a = IRO_CopyExprTreeAfter(address, cursor);
    if (m.offset) {
        LinearNode *offset = newNode(LK_OPERAND, EINTCONST, &stunsignedlong, nullptr, nullptr, cursor, statement);
        offset->enode = IRO_NewIntConstENode(m.offset, &stunsignedlong);
        a = newNode(LK_DIADIC, EADD, IRO_OptimizerType(address->type), a, offset, cursor, statement);
    }
    return newNode(LK_MONADIC, EINDIRECT, m.type, a, nullptr, cursor, statement);
}

}  // namespace

bool IRO_IsDecomposableAssignment(LinearNode *node, LinearNode **destination, LinearNode **source, Type **type) {
    *destination = *source = nullptr;
    *type = nullptr;
    if (node->kind != LK_DIADIC || node->op != EASS || (node->flags & LN_REFFED))
        return false;
    if (!node->type || (node->type->kind != TK_STRUCT && node->type->kind != TK_CLASS) || !plainLoad(node->a) ||
        !plainLoad(node->b))
        return false;
    std::vector<Member> members;
    if (!collectMembers(node->type, 0, members))
        return false;
    *destination = node->a->a;
    *source = node->b->a;
    *type = node->type;
    return true;
}

bool IRO_DecomposeAssignments() {
    bool changed = false;
    LinearNode *prev = nullptr;
    for (LinearNode *n = IRO_FirstLinear; n; prev = n, n = n->next) {
        LinearNode *destination, *source;
        Type *type;
        if (!prev || !IRO_IsDecomposableAssignment(n, &destination, &source, &type))
            continue;
        std::vector<Member> members;
        collectMembers(type, 0, members);
        IRO_Log("Decomposing assignment %u into %u members\n", unsigned(n->index), unsigned(members.size()));
        LinearNode *cursor = prev;
        for (const Member &m : members) {
            LinearNode *from = memberAccess(source, m, &cursor, n->statement);
            LinearNode *to = memberAccess(destination, m, &cursor, n->statement);
            IRO_MarkAssignedTarget(to, false);
            newNode(LK_DIADIC, EASS, m.type, to, from, &cursor, n->statement);
        }
        IRO_NopExprTree(n);
        changed = true;
    }
    if (changed)
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
    return changed;
}
