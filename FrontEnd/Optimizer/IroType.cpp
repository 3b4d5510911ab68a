#include "FrontEnd/Optimizer/IroType.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"

bool IRO_TypesMatch(Type *a, Type *b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    if (a->kind == TK_BITFIELD && b->kind == TK_BITFIELD) {
        auto *x = static_cast<BitfieldType *>(a), *y = static_cast<BitfieldType *>(b);
        return x->bitfieldType == y->bitfieldType && x->offset == y->offset && x->bitlength == y->bitlength;
    }
    if (a->kind == TK_POINTER && b->kind == TK_POINTER)
        return true;
    return CParser_IsSameType(a, b);
}

Type *IRO_OptimizerType(Type *type) { return type; }
