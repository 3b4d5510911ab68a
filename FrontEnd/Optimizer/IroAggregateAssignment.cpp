#include "FrontEnd/Optimizer/IroAggregateAssignment.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <vector>

namespace {

struct Member {
    uint32_t offset;
    Type *type;
};

// The scalar members of a structure at their offsets, nested structures
// flattened. Only members whose copy through a register moves their bytes
// unchanged take part: a floating member may hold a pattern the floating
// unit would change, and unions, arrays and bit-fields keep the copy whole.
bool collectMembers(Type *type, uint32_t base, std::vector<Member> &out) {
    if (!type || type->kind != TK_STRUCT)
        return false;
    auto *s = static_cast<StructType *>(type);
    if (s->stype != STRUCT_KIND_STRUCT || !s->members || !s->members->type)
        return false;
    for (StructField *f = s->members; f; f = f->next) {
        Type *t = f->type;
        if (!t)
            break;
        if ((f->qual & Q_VOLATILE) || !t->size)
            return false;
        switch (t->kind) {
        case TK_INT:
            if (t->size > 8)
                return false;
            [[fallthrough]];
        case TK_ENUM:
        case TK_POINTER:
            out.push_back({base + f->offset, t});
            break;
        case TK_STRUCT:
            if (!collectMembers(t, base + f->offset, out))
                return false;
            break;
        default:
            return false;
        }
    }
    return !out.empty();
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
    if (!node->type || node->type->kind != TK_STRUCT || !plainLoad(node->a) || !plainLoad(node->b))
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
