/*
 * Rewrites expression trees in two independent ways. One turns a compound assignment into a plain
 * store of a computed value, placing a comma in front when the target's address must first be
 * saved in a temporary. The other walks a tree from the top, passes down whether each value is
 * read, and removes comparisons and conversions whose result is not. Both return the node that
 * replaces the one passed in, so the caller must store the result.
 */
#include "FrontEnd/Optimizer/CIRTransform.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstring>

namespace {

using namespace CExprTypes;

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/Optimizer/CIRTransform", line); }

// Maps a compound assignment to its plain operator; a node kind that has none is an internal
// error.
uint8_t baseOperator(uint8_t kind)
{
    uint8_t op = CExpr_CompoundAssignOperator(kind);
    if (!op)
        internal(__LINE__);
    return op;
}

// A direct call of __alloca was met; nothing reads it.
bool allocaSeen = false;

}  // namespace

ENode *CIRTransform_ExpandCompoundAssign(ENode *e)
{
    ENode *a = e->left;
    if (a->type != EINDIRECT) {
        CError_Error(43);
        return CExpr_NewIntZero();
    }
    Type *T = a->rtype;
    const uint32_t targetQuals = quals(a);
    ENode *address = a->left;
    ENode *bitfield = nullptr;
    if (address->type == EBITFIELD) {
        bitfield = address;
        address = address->left;
    }
    // The target's address is evaluated once: an object's is copied, any
    // other is stored into a temporary first.
    ENode *first = nullptr;
    ENode *pointer = address;
    if (address->type != EOBJREF) {
        pointer = CExpr_ValueToTemp(address);
        first = address;
    }
    // Builds a fresh access to the target on each call, because the target occurs twice in the
    // result, once read and once stored to. The bit-field node is copied too and put back around
    // the address, so both accesses reach the same field.
    auto lvalue = [&] {
        ENode *where = CExpr_CopyNode(pointer);
        if (bitfield) {
            ENode *b = CExpr_CopyNode(bitfield);
            b->left = where;
            where = b;
        }
        ENode *d = CExpr_NewMonadicNode(where, EINDIRECT);
        d->rtype = T;
        d->flags = targetQuals;
        return d;
    };
    const uint8_t op = baseOperator(e->type);
    ENode *value;
    // For a pointer target the node is built directly and typed T, with the right operand taken as
    // it stands; other types go through CExpr_MakeDiadicExpr, whose result type may differ from T
    // and is then converted below.
    if (isPtr(T)) {
        value = CExpr_NewDiadicNode(lvalue(), e->right, op);
        value->rtype = T;
    } else {
        value = CExpr_MakeDiadicExpr(lvalue(), op, e->right);
    }
    // Two logical nots reduce the result to 0 or 1: adding 2 to a true value gives 3, and the
    // store receives 1.
    if (isBool(T)) {
        ENode *inner = CExpr_NewMonadicNode(value, ELOGNOT);
        inner->rtype = T;
        inner->flags = 0;
        value = CExpr_NewMonadicNode(inner, ELOGNOT);
        value->rtype = T;
        value->flags = 0;
    } else if (value->rtype != T) {
        value = CExpr_MakeTypeConversion(value, T);
    }
    if (isFloat(value->rtype))
        value->flags &= ~ENODE_FLAG_QUALS;
    ENode *store = CExpr_NewDiadicNode(lvalue(), value, EASS);
    store->rtype = T;
    store->flags = targetQuals;
    if (!first)
        return store;
    // The comma makes the address come first and takes the store's type and flags, so the whole
    // still has the value of the assignment.
    ENode *comma = CExpr_NewDiadicNode(first, store, ECOMMA);
    comma->rtype = store->rtype;
    comma->flags = store->flags;
    return comma;
}

ENode *CIRTransform_SimplifyUnusedValues(ENode *e, bool valueNeeded)
{
    if (!e)
        return e;
    // Writes the result back into the parent's slot, since a dropped conversion hands back its
    // operand instead of itself.
    auto visit = [](ENode *&slot, bool needed) { slot = CIRTransform_SimplifyUnusedValues(slot, needed); };
    switch (e->type) {
    case ECOMMA:
        visit(e->left, false);
        visit(e->right, valueNeeded);
        return e;
    case ELAND:
    case ELOR:
        // The left operand decides whether the right one runs, so its value counts as read even
        // when the result is not.
        visit(e->left, true);
        visit(e->right, valueNeeded);
        return e;
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
    case EEQU:
    case ENOTEQU:
        visit(e->left, true);
        visit(e->right, true);
        // Only the comparison goes; the operands stay for their effects. An unread f() < g()
        // becomes f(), g() with the type of g().
        if (!valueNeeded) {
            e->type = ECOMMA;
            e->rtype = e->right->rtype;
        }
        return e;
    case ETYPCON: visit(e->left, valueNeeded); return valueNeeded ? e : e->left;
    case EFUNCCALL:
    case EFUNCCALLP:
        if (e->left && e->left->type == EOBJREF && e->left->object && e->left->object->name &&
            std::strcmp(e->left->object->name->text, "__alloca") == 0)
            allocaSeen = true;
        visit(e->left, true);
        for (ENodeList *l = e->args; l; l = l->next)
            visit(l->node, true);
        return e;
    default:
        // Every other operand's value is read by its node.
        visit(e->left, true);
        visit(e->right, true);
        visit(e->third, true);
        visit(e->fourth, true);
        return e;
    }
}

void CIRTransform_Setup() {}

void CIRTransform_Cleanup() {}
