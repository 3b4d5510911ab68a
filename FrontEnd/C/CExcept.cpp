#include "FrontEnd/C/CExcept.h"

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"

#include <vector>

// stand-in: answers that never let an optimization assume too much.
bool CExcept_CallMayThrow(Object *, bool) { return true; }

int32_t CExcept_ActionChainDepth(const void *chain) { return chain ? 1 : 0; }

uint8_t CExcept_InnermostActionKind(const void *) { return 0; }

// stand-in: until try blocks and throw expressions are built (they report
// "not implemented"), nothing can unwind a constructor, so there is nothing
// to record of its constructed subobjects.
void CExcept_RegisterMemberOrBase(Statement *, Object *, int32_t, Object *, Object *, uint8_t) {}

void CExcept_RegisterMemberArray(Statement *, Object *, int32_t, Object *, int32_t, int32_t) {}

namespace {

// The local made for each temporary id of the body being finished.
struct TemporaryLocal {
    uint32_t id;
    Object *local;
};
std::vector<TemporaryLocal> gTemporaries;

// A temporary node becomes a reference to a local of its own; copies of one
// temporary (the same id) share it. Both yield the object's address.
ENode *lowerTemporary(ENode *e, void *)
{
    if (e->type != ETEMP)
        return e;
    if (e->needsDestruction) {
        // stand-in: temporaries that need destruction wait for the action
        // chains that destroy them.
        CParser_NotImplemented("temporaries that need destruction");
        return e;
    }
    Object *local = nullptr;
    for (const TemporaryLocal &t : gTemporaries)
        if (e->number && t.id == e->number)
            local = t.local;
    if (!local) {
        local = CFunc_NewTemporaryLocal(e->temptype);
        if (e->number)
            gTemporaries.push_back({e->number, local});
    }
    ENode *ref = CExpr_NewObjRefNode(local, true);
    ref->rtype = e->rtype;
    return ref;
}

ENode *voidNode(ENode *e)
{
    ENode *v = CExpr_NewMonadicNode(e, ETYPCON);
    v->rtype = &stvoid;
    return v;
}

// A new-expression whose construction may need its memory freed again
// becomes the allocation, the construction when the memory is there, and
// the pointer.
// stand-in: the free on a throwing construction is the action chains'
// delete-pointer action; until throw expressions are built, nothing throws.
ENode *lowerNewCleanup(ENode *e, void *context)
{
    e = lowerTemporary(e, context);
    if (e->type != ENEWEXCEPTION && e->type != ENEWEXCEPTIONARRAY && e->type != EINITTRYCATCH)
        return e;
    ENode *pointer = e->type == EINITTRYCATCH ? e->fourth : CExpr_NewObjectLValue(e->third->object);
    ENode *tested = CExpr_NewDiadicNode(e->left, CExpr_NewIntConst(&stsignedint, 0), ENOTEQU);
    tested->rtype = &stsignedint;
    ENode *built = CExpr_NewENode(ECOND);
    built->left = tested;
    built->right = voidNode(e->right);
    built->third = voidNode(CExpr_NewIntConst(&stsignedint, 0));
    built->rtype = &stvoid;
    ENode *result = CExpr_NewDiadicNode(built, pointer, ECOMMA);
    result->rtype = e->rtype;
    return result;
}

}  // namespace

void CExcept_ProcessFunctionBody(Statement *head)
{
    gTemporaries.clear();
    // stand-in: catch descriptors, exception specifications and the throw
    // analysis wait for the action chains; only temporaries are split out.
    for (Statement *s = head; s; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION: case ST_SWITCH: case ST_IFGOTO: case ST_IFNGOTO: case ST_GOTOEXPR: case ST_RETURN:
        case ST_BEGINCATCH: case ST_ENDCATCH: case ST_ENDCATCHDTOR:
            if (s->expr)
                s->expr = CExpr_TransformExpr(s->expr, lowerNewCleanup, nullptr);
            break;
        default:
            break;
        }
    }
    gTemporaries.clear();
}
