#include "FrontEnd/Optimizer/IroTreeTransform.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <cstring>

namespace {

ENode *newENode(uint8_t kind, Type *type, ENode *left) {
    auto *e = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    e->type = kind;
    e->rtype = type;
    e->left = left;
    e->cost = uint8_t(left && left->cost < 200 ? left->cost + 1 : 200);
    return e;
}

// -1, 0, 1 or another value (2) of an integer constant arm.
int armValue(const ENode *e) {
    if (e->type != EINTCONST || !IRO_IsIntegralType(e->rtype))
        return 2;
    uint64_t v = uint64_t(uint32_t(e->intval.lo)) | uint64_t(uint32_t(e->intval.hi)) << 32;
    IRO_NormalizeConstForType(&v, e->rtype);
    if (v == 0)
        return 0;
    if (v == 1)
        return 1;
    if (v == ~uint64_t(0) && !IRO_IsUnsigned(e->rtype))
        return -1;
    return 2;
}

// c ? 1 : 0, c ? 0 : 1, c ? -1 : 0 and c ? 0 : -1 become c's truth value,
// negated or not, without a branch.
int selectCallback(ENode **slot, int, void *) {
    ENode *e = *slot;
    if (e->type != ECOND || !IRO_IsIntegralType(e->rtype) || !e->left || !e->right || !e->third)
        return 1;
    int t = armValue(e->right), f = armValue(e->third);
    if (!((t == 0) != (f == 0)) || t == 2 || f == 2)
        return 1;
    ENode *v = newENode(ELOGNOT, &stsignedint, e->left);
    if (t != 0)
        v = newENode(ELOGNOT, &stsignedint, v);
    if (!IRO_TypesMatch(v->rtype, e->rtype))
        v = newENode(ETYPCON, e->rtype, v);
    if (t == -1 || f == -1)
        v = newENode(EMONMIN, e->rtype, v);
    *slot = v;
    return 1;
}

}  // namespace

void IRO_TransformStatementTrees(Statement *statements) {
    for (Statement *s = statements; s; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION: case ST_SWITCH: case ST_IFGOTO: case ST_IFNGOTO: case ST_RETURN:
            if (s->expr)
                IRO_WalkENodeTree(&s->expr, selectCallback, IRO_WALK_POST, nullptr);
            break;
        default:
            break;
        }
    }
}
