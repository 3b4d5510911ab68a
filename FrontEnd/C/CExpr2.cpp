/*
 * Builds, copies, walks and rewrites expression nodes, and uses them for conversions, lvalues and
 * calls. Builders start from a zeroed node and derive type, qualifiers and cost from the operands.
 * An address is a pointer-typed node, and reading through it is an EINDIRECT on top. Several
 * helpers overwrite a node in place so that the tree already holding it changes too; a node that
 * must appear in two places is therefore copied first. A call runs from CExpr_MakeCall through
 * overload resolution and argument matching to CExpr_FinishCall, which adds the hidden result
 * argument last. After reporting an error the builders still hand back a usable expression, while
 * states the code holds impossible end in the internal error.
 */
#include "FrontEnd/C/CExpr2.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/COverload.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/NameTable.h"

// While this is nonzero, CExpr_NewObjRefNode refuses a reference to a local object with error 106.
uint8_t CExpr_InDefaultArgument;

namespace {

// Callers rely on this not returning: the switch in CExpr_ArithmeticConversion, for one, leaves
// its target type unset on the path that ends here.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExpr2", line); }

// Leaves keep the cost 0 they were allocated with, so a unary node over a leaf, or over no
// operand, costs 1, and over a costlier operand the same as that operand.
uint8_t monadicCost(const ENode *operand)
{
    uint8_t c = operand ? operand->cost : 0;
    return c ? c : 1;
}

// Costs live in a byte; stopping at 200 keeps the small additions made on top of two costs from
// wrapping round to a cheap looking value.
uint8_t cap(unsigned value) { return uint8_t(value > 200 ? 200 : value); }

bool isIntegral(const Type *t) { return t && t->kind == TK_INT; }
bool isFloating(const Type *t) { return t && t->kind == TK_FLOAT; }
bool isPointer(const Type *t) { return t && t->kind == TK_POINTER; }
// The cast is unchecked, so the caller must know the kind. It is applied to TK_FLOAT types as well
// as TK_INT ones, and the codes of both are compared with each other in
// CExpr_ArithmeticConversion.
uint32_t integralCode(const Type *t) { return static_cast<const IntegralType *>(t)->integral & 0xFF; }

}  // namespace

// ---- constructors ----------------------------------------------------------

ENode *CExpr_NewENode(uint8_t kind)
{
    auto *e = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
    // Fields a builder does not set must read as null or 0: the walkers skip null operands, and a
    // zero in `number` has a meaning of its own for temporaries and bit-fields.
    std::memset(static_cast<void *>(e), 0, sizeof(ENode));
    e->type = kind;
    return e;
}

// The type is the operand's until the caller overwrites it, which an EINDIRECT needs because its
// operand is an address and its own type is the pointed-to one.
ENode *CExpr_NewMonadicNode(ENode *operand, uint8_t kind)
{
    ENode *e = CExpr_NewENode(kind);
    e->rtype = operand->rtype;
    e->flags = operand->flags & ENODE_FLAG_QUALS;
    e->cost = monadicCost(operand);
    e->left = operand;
    return e;
}

// The result type is simply the left operand's; no conversion is done here, so comma, addition and
// comparison builders must set the type themselves where it differs.
ENode *CExpr_NewDiadicNode(ENode *left, ENode *right, uint8_t kind)
{
    ENode *e = CExpr_NewENode(kind);
    e->rtype = left->rtype;
    e->flags = (left->flags | right->flags) & ENODE_FLAG_QUALS;
    uint8_t a = left->cost, b = right->cost;
    // Two equally costly operands need one more than either, unequal ones just the larger: 2 and 2
    // give 3, while 2 and 5 give 5.
    e->cost = a == b ? cap(unsigned(a) + 1) : (a > b ? a : b);
    // Shifts, divisions and remainders are charged 2 more, so operands costing 2 and 5 give 7
    // instead of 5.
    if (kind == ESHL || kind == ESHR || kind == EDIV || kind == EMODULO)
        e->cost = cap(unsigned(e->cost) + 2);
    e->left = left;
    e->right = right;
    return e;
}

// The value is stored as given and is not reduced to the type's range; a caller with a value from
// another type converts it first with CExpr_CalcIntAdd.
ENode *CExpr_NewInt64Const(Type *type, CInt64 value)
{
    ENode *e = CExpr_NewENode(EINTCONST);
    e->rtype = type;
    e->intval = value;
    return e;
}

ENode *CExpr_NewIntConst(Type *type, int32_t value) { return CExpr_NewInt64Const(type, CInt64_FromLongLong(value)); }

ENode *CExpr_NewIntZero() { return CExpr_NewIntConst(&stsignedlong, 0); }

ENode *CExpr_NewFloatConst(Type *type, double value)
{
    ENode *e = CExpr_NewENode(EFLOATCONST);
    e->rtype = type;
    e->floatval = value;
    return e;
}

// A shallow copy: operands and argument lists stay shared with the original. It is meant for the
// cases where the original node is about to be overwritten in place or the same leaf is needed at
// a second spot.
ENode *CExpr_CopyNode(ENode *node)
{
    auto *e = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
    *e = *node;
    return e;
}

// A node of the template-dependent type whose subkind tells the walkers which operand fields it
// uses; the caller fills in those fields.
ENode *CExpr_NewTemplDepNode(uint8_t subkind)
{
    ENode *e = CExpr_NewENode(ETEMPLDEP);
    e->rtype = &sttemplexpr;
    e->subkind = subkind;
    return e;
}

// The node stands for the object's address, so its type is a pointer to the object's type;
// CExpr_NewObjectLValue adds the indirection that reads it. Typedefs, locals named in a default
// argument and locals of an enclosing function are refused, and a null pointer constant is
// returned in their place, so callers must not assume the result is an EOBJREF.
ENode *CExpr_NewObjRefNode(Object *object, bool markUsed)
{
    if (object->sclass == SCLASS_TYPEDEF) {
        CError_Error(42);
        return CExpr_NewIntConst(&stvoidptr, 0);
    }
    if (object->datatype == DATA_KIND_LOCAL && CExpr_InDefaultArgument) {
        CError_Error(106);
        return CExpr_NewIntConst(&stcharptr, 0);
    }
    if (CDecl_IsEnclosingFunctionLocal(object)) {
        CError_Error(231);
        return CExpr_NewIntConst(&stcharptr, 0);
    }
    ENode *e = CExpr_NewENode(EOBJREF);
    e->object = object;
    e->rtype = CDecl_NewPointerType(object->type);
    // A function's qualifiers are not passed on as object qualifiers; for other objects they go on
    // the reference so that an indirection built over it inherits them.
    if (!object->type || object->type->kind != TK_FUNC)
        e->flags = object->qual & ENODE_FLAG_QUALS;
    if (markUsed) {
        // Marks the alias itself and each object along its chain down to the real one. An alias
        // without a target ends the loop after being marked.
        for (Object *o = object;;) {
            o->flags |= OBJECT_FLAGS_REFERENCED;
            if (o->datatype != DATA_KIND_ALIAS || !o->alias)
                break;
            o = static_cast<Object *>(o->alias);
        }
    }
    return e;
}

// Qualifiers come from the address node. A caller that wants the target's own qualifiers has to
// set them afterwards.
ENode *CExpr_NewIndirection(ENode *address, Type *type)
{
    ENode *e = CExpr_NewMonadicNode(address, EINDIRECT);
    e->rtype = type;
    return e;
}

ENode *CExpr_NewAssignment(ENode *target, ENode *value)
{
    ENode *e = CExpr_NewDiadicNode(target, value, EASS);
    e->rtype = target->rtype;
    return e;
}

// The indirection is assembled by hand because its type comes from the object and not from the
// reference. If the reference was refused, the indirection sits over the null constant and is
// still a well-formed tree.
ENode *CExpr_NewObjectLValue(Object *object)
{
    ENode *ref = CExpr_NewObjRefNode(object, true);
    ENode *e = CExpr_NewENode(EINDIRECT);
    e->left = ref;
    e->rtype = object->type;
    e->cost = monadicCost(ref);
    e->flags = ref->flags & ENODE_FLAG_QUALS;
    return e;
}

// Replaces a reference to an alias by one to the real object, adding up the offsets met on the
// way. Two aliases at offsets 4 and 8 turn the node into the sum of the final object's address and
// 12. The node is changed in place, so whoever holds it sees the result.
void CExpr_AliasObjectRef(ENode *node)
{
    Object *o = node->object;
    uint32_t sum = 0;
    while (o->datatype == DATA_KIND_ALIAS && o->alias) {
        sum += CParser_AliasOffset(o);
        o = static_cast<Object *>(o->alias);
    }
    // With no offset in total, swapping the object is enough, and the node keeps its kind, type
    // and flags.
    if (sum == 0) {
        node->object = o;
        return;
    }
    // A fresh reference is required: `node` itself is about to be overwritten with the addition,
    // and using it as the operand would make the tree contain itself.
    ENode *ref = CExpr_NewObjRefNode(o, true);
    ENode *offset = CExpr_NewIntConst(&stunsignedlong, int32_t(sum));
    ENode *add = CExpr_NewDiadicNode(ref, offset, EADD);
    add->rtype = node->rtype;
    *node = *add;
}

// Keeps the result an lvalue if the right side was one: `(a, x)` becomes `*(a, &x)`. A bit-field
// has no address to take, so it gets the plain comma form, as do values.
ENode *CExpr_NewCommaExpr(ENode *left, ENode *right)
{
    if (right->type == EINDIRECT && right->left && right->left->type != EBITFIELD) {
        // The address is taken under C++ rules whatever language is being compiled. The option is
        // global, so it has to be put back before anything else runs.
        uint8_t saved = copts.cplusplus;
        copts.cplusplus = 1;
        ENode *address = CExpr_MakeAddressOf(right, false);
        copts.cplusplus = saved;
        ENode *comma = CExpr_NewDiadicNode(left, address, ECOMMA);
        comma->rtype = address->rtype;
        ENode *e = CExpr_NewMonadicNode(comma, EINDIRECT);
        e->rtype = right->rtype;
        e->flags = right->flags;
        e->number = right->number;  // a bit-field read as a plain unit stays one
        return e;
    }
    ENode *comma = CExpr_NewDiadicNode(left, right, ECOMMA);
    comma->rtype = right->rtype;
    comma->flags = right->flags;
    return comma;
}

// Keeps the side effects of an object expression that `e` itself does not use. Without an object,
// or when nothing but indirections lie over a constant or a named object, there is nothing to
// evaluate and `e` comes back unchanged.
ENode *CExpr_AfterObjectEffects(ENode *object, ENode *e)
{
    if (!object)
        return e;
    const ENode *inner = object;
    while (inner->type == EINDIRECT && inner->left)
        inner = inner->left;
    if (inner->type == EINTCONST || inner->type == EOBJREF)
        return e;
    // A class object is reached through its address, so nothing of it is
    // read but what computing the address does.
    ENode *effects = object->type == EINDIRECT && object->left ? object->left : object;
    return CExpr_NewCommaExpr(effects, e);
}

// The length counts the terminating zero, so "abc" has type char[4]. The text is not copied and
// must outlive the node. The result is the array as an lvalue: an indirection over the
// ESTRINGCONST, which itself is typed as a pointer to the array.
ENode *CExpr_NewStringConst(const char *text)
{
    uint32_t length = uint32_t(std::strlen(text) + 1);
    ENode *s = CExpr_NewENode(ESTRINGCONST);
    s->length = length;
    s->string = text;
    ArrayType *array = CDecl_NewArrayType(&stchar, length);
    if (copts.const_strings)
        s->flags = ENODE_FLAG_CONST;
    ENode *e = CExpr_NewENode(EINDIRECT);
    e->left = s;
    e->rtype = array;
    e->flags = s->flags & ENODE_FLAG_QUALS;
    e->cost = 1;
    s->rtype = CDecl_NewPointerType(array);
    return e;
}

// The node is the temporary's address, hence the pointer type; `temptype` is what is stored there.
// Without an id `number` stays 0, which CExpr_ConstructResultInPlace reads as a temporary that
// nothing builds.
ENode *CExpr_NewTempNode(Type *type, bool withId)
{
    ENode *e = CExpr_NewENode(ETEMP);
    e->temptype = type;
    e->rtype = CDecl_NewPointerType(type);
    if (withId) {
        e->number = CParser_GetUniqueID();
        e->needsDestruction = 0;
    }
    return e;
}

// Overwrites `node` with an assignment of its value to a new temporary and returns a read of that
// temporary. The tree that held `node` now performs the store, so it must be evaluated before the
// returned expression. For an address `p++` the increment stays in the tree once, and the returned
// read merely repeats its value.
ENode *CExpr_ValueToTemp(ENode *node)
{
    ENode *temp = CExpr_NewTempNode(node->rtype, true);
    temp->flags = node->flags;
    if (!isPointer(temp->rtype))
        internal(__LINE__);
    ENode *lvalue = CExpr_NewMonadicNode(CExpr_CopyNode(temp), EINDIRECT);
    lvalue->rtype = node->rtype;
    // The old contents move to a copy before `node` is overwritten; otherwise the assignment would
    // have itself as its right operand.
    ENode *value = CExpr_CopyNode(node);
    ENode *assign = CExpr_NewDiadicNode(lvalue, value, EASS);
    *node = *assign;
    ENode *read = CExpr_NewMonadicNode(temp, EINDIRECT);
    read->rtype = value->rtype;
    return read;
}

// Qualifiers mean nothing on a plain value and are cleared. Pointers and member pointers keep
// theirs, since on a pointer they take part in comparisons such as branchesMatch.
ENode *CExpr_DropValueQualifiers(ENode *node)
{
    if (!node->rtype || (node->rtype->kind != TK_POINTER && node->rtype->kind != TK_MEMBERPOINTER))
        node->flags &= ~ENODE_FLAG_QUALS;
    return node;
}

ENodeList *CExpr_NewENodeList(ENode *node)
{
    auto *l = static_cast<ENodeList *>(Mem_FunctionAlloc(sizeof(ENodeList)));
    l->next = nullptr;
    l->node = node;
    return l;
}

// ---- walkers ---------------------------------------------------------------

namespace {

// ECTORINIT entries: {next; payload; mark}, mark 0 = an argument list.
struct CtorInitEntry {
    // A constructor initialiser chain. `payload` is an expression when `mark` is nonzero and an
    // argument list otherwise, so the mark must be tested before the payload is cast.
    CtorInitEntry *next;
    void *payload;
    uint8_t mark;
};

// Depends on the numbering of the node kinds: everything up to EFORCELOAD is unary. A kind
// inserted into the enumeration has to land in the right range, or the walkers will read the wrong
// operand fields.
bool isUnaryKind(uint8_t k) { return k <= EFORCELOAD || k == ETYPCON || k == EBITFIELD; }
// The vector kinds (made by the loop vectorizer) count as binary: the
// unary ones leave the right operand null, which the walks skip.
bool isBinaryKind(uint8_t k)
{
    // The range tests rely on the enumeration order as well, from EMUL to EBSET and from EVECASS
    // to EVECMODASS.
    return (k >= EMUL && k <= EBSET) || k == ENULLCHECK || k == EMFPOINTER || k == ENEWEXCEPTION ||
           k == ENEWEXCEPTIONARRAY || k == EPOINTERSTAR || k == EDOTSTAR || (k >= EVECASS && k <= EVECMODASS);
}
// Nodes the walkers do not descend into. What an ECOMPOUNDLITERAL or EINSTRUCTION carries is thus
// not visited through them.
bool isLeafKind(uint8_t k)
{
    switch (k) {
    case EINTCONST:
    case EFLOATCONST:
    case ESTRINGCONST:
    case EOBJREF:
    case EPRECOMP:
    case ELABEL:
    case ESCOPEBEGIN:
    case ESCOPEEND:
    case ETEMP:
    case ECOMPOUNDLITERAL:
    case EINSTRUCTION: return true;
    default: return false;
    }
}

template <typename F> void forEachList(ENodeList *l, F f)
{
    for (; l; l = l->next)
        f(l->node);
}

struct ContainsCallState {
    bool found;
};

}  // namespace

// Visits a node before its operands, and reads its kind after the visit, so operands of a node the
// visitor rewrote in place are the ones walked. A null expression is ignored. An ESTMT is visited
// as a node, but its statements are not entered; CExpr_TransformExpr does enter them.
void CExpr_WalkExpr(ENode *e, CExprVisitor visit, void *context)
{
    if (!e)
        return;
    visit(e, context);
    uint8_t k = e->type;
    if (isUnaryKind(k)) {
        CExpr_WalkExpr(e->left, visit, context);
    } else if (isBinaryKind(k)) {
        CExpr_WalkExpr(e->left, visit, context);
        CExpr_WalkExpr(e->right, visit, context);
    } else if (isLeafKind(k)) {
    } else if (k == ECOND || k == ECONDASS) {
        CExpr_WalkExpr(e->left, visit, context);
        CExpr_WalkExpr(e->right, visit, context);
        CExpr_WalkExpr(e->third, visit, context);
    } else if (k == EFUNCCALL || k == EFUNCCALLP) {
        // Arguments are visited before the callee. CExpr_TransformExpr keeps the same order.
        forEachList(e->args, [&](ENode *a) { CExpr_WalkExpr(a, visit, context); });
        CExpr_WalkExpr(e->left, visit, context);
    } else if (k == EINITTRYCATCH) {
        CExpr_WalkExpr(e->left, visit, context);
        CExpr_WalkExpr(e->right, visit, context);
        CExpr_WalkExpr(e->third, visit, context);
        CExpr_WalkExpr(e->fourth, visit, context);
    } else if (k == EOBJACCESS) {
        CExpr_WalkExpr(e->left, visit, context);
    } else if (k == ETEMPLDEP) {
        // Each subkind keeps its operands in different fields. One without a case here is passed
        // over if it is at most 25 and is an internal error above that, so a new subkind with
        // operands needs a case both here and in CExpr_TransformExpr.
        switch (e->subkind) {
        case 1:
        case 6:
        case 9:
        case 10:
        case 11:
        case 13:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: CExpr_WalkExpr(e->left, visit, context); break;
        case 2: forEachList(e->args, [&](ENode *a) { CExpr_WalkExpr(a, visit, context); }); break;
        case 7:
            forEachList(e->args, [&](ENode *a) { CExpr_WalkExpr(a, visit, context); });
            CExpr_WalkExpr(e->left, visit, context);
            break;
        case 12:
            CExpr_WalkExpr(e->third, visit, context);
            forEachList(e->args, [&](ENode *a) { CExpr_WalkExpr(a, visit, context); });
            forEachList(e->args2, [&](ENode *a) { CExpr_WalkExpr(a, visit, context); });
            break;
        case 14:
            CExpr_WalkExpr(e->left, visit, context);
            CExpr_WalkExpr(e->right, visit, context);
            break;
        default:
            if (e->subkind > 25)
                internal(__LINE__);
            break;
        }
    } else if (k == ECTORINIT) {
        for (auto *c = static_cast<CtorInitEntry *>(e->payload); c; c = c->next) {
            if (c->mark)
                CExpr_WalkExpr(static_cast<ENode *>(c->payload), visit, context);
            else
                forEachList(static_cast<ENodeList *>(c->payload), [&](ENode *a) { CExpr_WalkExpr(a, visit, context); });
        }
    } else if (k == ESTMT) {
    } else {
        // A kind in none of the groups stops compilation at once, so a newly added kind cannot go
        // unvisited unnoticed.
        internal(__LINE__);
    }
}

namespace {

// Results are written back into the existing cells, so the list head stays valid for whoever holds
// it.
void transformList(ENodeList *l, CExprRewriter rewrite, void *context)
{
    for (; l; l = l->next)
        l->node = CExpr_TransformExpr(l->node, rewrite, context);
}

// Rewrites the expressions of a statement list in place. The catch statements are left alone here,
// although CExpr_WalkStatementExprs visits their expressions. A statement type without a case is
// an internal error.
void transformStatements(Statement *s, CExprRewriter rewrite, void *context)
{
    for (; s; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION:
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
        case ST_GOTOEXPR: s->expr = CExpr_TransformExpr(s->expr, rewrite, context); break;
        case ST_RETURN:
            if (s->expr)
                s->expr = CExpr_TransformExpr(s->expr, rewrite, context);
            break;
        case ST_NOP:
        case ST_LABEL:
        case ST_GOTO:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_ASM: break;
        default: internal(__LINE__);
        }
    }
}

}  // namespace

// Works bottom up: by the time `rewrite` sees a node, its operands have been replaced, so a
// folding callback meets operands that are already folded. The callback may return a different
// node, so the caller must store the result. The tree must hold no ECTORINIT, which has no case
// here.
ENode *CExpr_TransformExpr(ENode *e, CExprRewriter rewrite, void *context)
{
    if (!e)
        return e;
    uint8_t k = e->type;
    // Null slots are skipped, so the callback is not called for an absent operand.
    auto tr = [&](ENode *&slot) {
        if (slot)
            slot = CExpr_TransformExpr(slot, rewrite, context);
    };
    if (isUnaryKind(k)) {
        tr(e->left);
    } else if (isBinaryKind(k)) {
        tr(e->left);
        tr(e->right);
    } else if (isLeafKind(k)) {
    } else if (k == ECOND || k == ECONDASS) {
        tr(e->left);
        tr(e->right);
        tr(e->third);
    } else if (k == EFUNCCALL || k == EFUNCCALLP) {
        transformList(e->args, rewrite, context);
        tr(e->left);
    } else if (k == EINITTRYCATCH) {
        tr(e->left);
        tr(e->right);
        tr(e->third);
        tr(e->fourth);
    } else if (k == EOBJACCESS) {
        tr(e->left);
    } else if (k == ETEMPLDEP) {
        switch (e->subkind) {
        case 1:
        case 6:
        case 9:
        case 10:
        case 11:
        case 13:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: tr(e->left); break;
        case 2: transformList(e->args, rewrite, context); break;
        case 7:
            transformList(e->args, rewrite, context);
            tr(e->left);
            break;
        case 12:
            tr(e->third);
            transformList(e->args, rewrite, context);
            transformList(e->args2, rewrite, context);
            break;
        case 14:
            tr(e->left);
            tr(e->right);
            break;
        default:
            if (e->subkind > 25)
                internal(__LINE__);
            break;
        }
    } else if (k == ESTMT) {
        transformStatements(e->statements, rewrite, context);
    } else {
        internal(__LINE__);
    }
    return rewrite(e, context);
}

// Visits the expressions directly held by a list of statements, in list order. CExpr_WalkExpr
// accepts null, so a catch statement without an expression does no harm.
void CExpr_WalkStatementExprs(Statement *s, CExprVisitor visit, void *context)
{
    for (; s; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION:
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR: CExpr_WalkExpr(s->expr, visit, context); break;
        case ST_RETURN:
            if (s->expr)
                CExpr_WalkExpr(s->expr, visit, context);
            break;
        case ST_NOP:
        case ST_LABEL:
        case ST_GOTO:
        case ST_ASM: break;
        default: internal(__LINE__);
        }
    }
}

// Gives 0 for plain EASS and for kinds that are not assignments, so a caller must test for it
// before using the result as a node kind.
uint8_t CExpr_CompoundAssignOperator(uint8_t kind)
{
    switch (kind) {
    case EMULASS: return EMUL;
    case EDIVASS: return EDIV;
    case EMODASS: return EMODULO;
    case EADDASS: return EADD;
    case ESUBASS: return ESUB;
    case ESHLASS: return ESHL;
    case ESHRASS: return ESHR;
    case EANDASS: return EAND;
    case EXORASS: return EXOR;
    case EORASS: return EOR;
    default: return 0;
    }
}

// The walk has no early exit, so the whole tree is visited even after a call was found. The result
// travels back through the context pointer.
bool CExpr_ContainsCall(ENode *node)
{
    ContainsCallState state{false};
    CExpr_WalkExpr(
        node,
        [](ENode *e, void *c) {
            if (e->type == EFUNCCALL || e->type == EFUNCCALLP)
                static_cast<ContainsCallState *>(c)->found = true;
        },
        &state);
    return state.found;
}

// ---- constants and value conversions ------------------------------------

bool CExpr_IsConstZero(const ENode *e)
{
    if (e->type == EINTCONST)
        return e->intval.lo == 0 && e->intval.hi == 0;
    // Other kinds are not looked through: a conversion wrapped round a zero does not count as a
    // constant zero.
    return e->type == EFLOATCONST && CMach_FloatIsZero(e->floatval);
}

bool CExpr_IsConstOne(const ENode *e)
{
    if (e->type == EINTCONST)
        return e->intval.lo == 1 && e->intval.hi == 0;
    return e->type == EFLOATCONST && CMach_FloatIsOne(e->floatval);
}

// Tests just the bits the type has. A 2-byte -1 whose low word is 0xFFFFFFFF is masked to 0xFFFF
// and matches. Sizes above 4 also need the high word to be -1. Floating constants do not qualify.
bool CExpr_IsConstAllOnes(const ENode *e)
{
    if (e->type != EINTCONST)
        return false;
    switch (e->rtype->size) {
    case 1: return (e->intval.lo & 0xFF) == 0xFF;
    case 2: return (e->intval.lo & 0xFFFF) == 0xFFFF;
    case 3: return (e->intval.lo & 0xFFFFFF) == 0xFFFFFF;
    case 4: return e->intval.lo == 0xFFFFFFFFu;
    default: return e->intval.lo == 0xFFFFFFFFu && e->intval.hi == -1;
    }
}

// True for values known not to be zero without running the program, such as 5, a string's address,
// or `&local + 4`. The address of an object that is not local does not count.
bool CExpr_IsNonZeroConstant(const ENode *e)
{
    auto isLocalRef = [](const ENode *n) {
        return n->type == EOBJREF && n->object && n->object->datatype == DATA_KIND_LOCAL;
    };
    switch (e->type) {
    case EINTCONST: return e->intval.lo != 0 || e->intval.hi != 0;
    case EFLOATCONST: return !CMach_FloatIsZero(e->floatval);
    case ESTRINGCONST:
    case ETEMP: return true;
    case EOBJREF: return isLocalRef(e);
    case EADD:
    case ESUB:
        return (isLocalRef(e->left) && e->right->type == EINTCONST) ||
               (isLocalRef(e->right) && e->left->type == EINTCONST);
    default: return false;
    }
}

// Converts a value rather than adding to it: adding 0 in the target's arithmetic brings it into
// that type's range. For bool the value is compared with 0 in the source type instead, so 256
// becomes 1, where keeping its low byte would have given 0.
CInt64 CExpr_CalcIntAdd(Type *type, Type *sourceType, CInt64 value)
{
    if (type->kind == TK_INT && integralCode(type) == IT_BOOL)
        return CMach_CalcIntDiadic(sourceType, value, CTOK_NE, CInt64{0, 0});
    return CMach_CalcIntDiadic(type, value, '+', CInt64{0, 0});
}

namespace {

// The integral type whose arithmetic a constant of this type uses.
Type *arithmeticTypeOf(Type *t)
{
    // An enumeration without an underlying type so far is treated as int.
    if (t->kind == TK_ENUM)
        return static_cast<EnumType *>(t)->underlying ? static_cast<EnumType *>(t)->underlying : &stsignedint;
    if (t->kind == TK_INT)
        return t;
    // Pointer constants and other non-integers are handled as unsigned long.
    return &stunsignedlong;
}

}  // namespace

// A constant is converted in place and the same node returned, so it must not be shared with
// another tree that still needs the old type. Other operands get an ETYPCON on top. Constant
// folding happens just for integer and floating targets; a constant going to an enumeration or
// pointer type is wrapped like a variable.
ENode *CExpr_MakeTypeConversion(ENode *e, Type *type)
{
    if (e->type == EINTCONST && (isFloating(type) || isIntegral(type))) {
        if (isFloating(type)) {
            // rounded to the target's precision: (float)16777217 is 16777216
            e->floatval =
                CMach_CalcFloatConvert(type, CMach_CalcFloatConvertFromInt(arithmeticTypeOf(e->rtype), e->intval));
            e->type = EFLOATCONST;
        } else {
            e->intval = CExpr_CalcIntAdd(type, arithmeticTypeOf(e->rtype), e->intval);
        }
        e->rtype = type;
        e->flags &= ~ENODE_FLAG_QUALS;
        return e;
    }
    if (e->type == EFLOATCONST && (isFloating(type) || isIntegral(type))) {
        if (isFloating(type)) {
            e->floatval = CMach_CalcFloatConvert(type, e->floatval);
        } else {
            e->intval = CMach_CalcIntConvertFromFloat(type, e->floatval);
            e->type = EINTCONST;
        }
        e->rtype = type;
        e->flags &= ~ENODE_FLAG_QUALS;
        return e;
    }
    ENode *c = CExpr_NewENode(ETYPCON);
    c->left = e;
    c->rtype = type;
    c->cost = monadicCost(e);
    return c;
}

// Member pointers become a comparison with null and enumerations their underlying type; then
// integers, floats and pointers are reduced to 0 or 1. Other types report an error, with
// `isExplicit` choosing between its two numbers, and give a false constant.
ENode *CExpr_ConvertToBool(ENode *e, bool isExplicit)
{
    Type *t = e->rtype;
    if (t->kind == TK_MEMBERPOINTER) {
        e = CMemPtr_CompareMemberPointers(ENOTEQU, e, CExpr_NewIntZero());
        t = e->rtype;
    }
    if (t->kind == TK_ENUM) {
        e = CExpr_EnumToUnderlying(e);
        t = e->rtype;
    }
    if (t->kind == TK_INT || t->kind == TK_FLOAT || t->kind == TK_POINTER) {
        if (e->type == EINTCONST) {
            // Both halves count: 0x100000000 has a zero low word and a high word of 1, and must
            // come out as true.
            e->intval = CInt64{uint32_t(e->intval.lo != 0 || e->intval.hi != 0), 0};
            e->rtype = &stbool;
            e->flags &= ~ENODE_FLAG_QUALS;
            return e;
        }
        if (e->type == EFLOATCONST) {
            bool nonZero = !CMach_FloatIsZero(e->floatval);
            e->type = EINTCONST;
            e->floatval = 0;
            e->intval = CInt64{uint32_t(nonZero), 0};
            e->rtype = &stbool;
            e->flags &= ~ENODE_FLAG_QUALS;
            return e;
        }
        // Applying logical not twice normalises the value: 5 becomes 0 and then 1, and 0 becomes 1
        // and then 0.
        ENode *inner = CExpr_NewMonadicNode(e, ELOGNOT);
        inner->rtype = &stbool;
        inner->flags = 0;
        ENode *outer = CExpr_NewMonadicNode(inner, ELOGNOT);
        outer->rtype = &stbool;
        return outer;
    }
    CError_Error(isExplicit ? 148 : 110, e->rtype, uint32_t(e->flags & ENODE_FLAG_QUALS), &stbool, 0u);
    return CExpr_NewIntConst(&stbool, 0);
}

// Warns when an implicit conversion may lose a value; constants are tried out, so they warn just
// when they really change. Apart from the early returns below, both types must be integer or
// floating: an enumeration that gets through reaches the internal error at the end.
void CExpr_WarnImplicitArithConv(ENode *e, Type *type)
{
    Type *src = e->rtype;
    if (src == type || (src->kind == TK_INT && integralCode(src) == IT_BOOL))
        return;
    // These operators yield 0 or 1, which any arithmetic type can hold.
    switch (e->type) {
    case ELOGNOT:
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
    case EEQU:
    case ENOTEQU:
    case ELAND:
    case ELOR: return;
    default: break;
    }
    auto warn = [&] { CError_Warning(218, src, 0u, type, 0u); };
    // Converts the constant to the target and back. 300 into an unsigned char becomes 44 and
    // returns as 44, which differs; 100 survives. With bool on either side just zero against
    // nonzero is compared, so 5 converted to bool is not reported.
    auto roundTripChanges = [&] {
        CInt64 there = CExpr_CalcIntAdd(type, src, e->intval);
        CInt64 back = CExpr_CalcIntAdd(src, type, there);
        if (integralCode(src) == IT_BOOL || integralCode(type) == IT_BOOL) {
            bool a = e->intval.lo || e->intval.hi, b = back.lo || back.hi;
            return a != b;
        }
        return back.lo != e->intval.lo || back.hi != e->intval.hi;
    };
    if (src->kind == TK_INT && type->kind == TK_FLOAT) {
        if (!copts.warn_impl_i2f_conv)
            return;
        // A constant the floating type holds exactly stays silent: as a float, 16777216 comes back
        // the same, while 16777217 comes back as 16777216 and warns.
        if (e->type == EINTCONST) {
            double d = CMach_CalcFloatConvert(type, CMach_CalcFloatConvertFromInt(src, e->intval));
            CInt64 back = CMach_CalcIntConvertFromFloat(src, d);
            if (back.lo == e->intval.lo && back.hi == e->intval.hi)
                return;
        }
        warn();
        return;
    }
    if (src->kind == TK_INT && type->kind == TK_INT) {
        // A wider integer target is accepted without looking at signedness, so a negative char
        // going to an unsigned long does not warn.
        if (type->size > src->size)
            return;
        // With equal sizes the sole concern is a change of signedness, and that is reported only
        // under its own option.
        if (type->size == src->size) {
            if (!copts.warn_impl_s2u_conv || CParser_IsUnsignedType(src) == CParser_IsUnsignedType(type))
                return;
        }
        if (e->type == EINTCONST) {
            // The value is first brought into its own type's range, so that the sign tested is the
            // one the program would see.
            bool negative =
                !CParser_IsUnsignedType(src) && CInt64_GetLongLong(CExpr_CalcIntAdd(src, src, e->intval)) < 0;
            // The sign needs a test of its own: -1 converted to an unsigned type of the same size
            // and back is -1 again, so the round trip alone would miss it.
            if ((negative && CParser_IsUnsignedType(type)) || roundTripChanges())
                warn();
            return;
        }
        warn();
        return;
    }
    if (src->kind == TK_FLOAT && type->kind == TK_FLOAT) {
        if (type->size >= src->size)
            return;
        // A constant that keeps its value is fine: 0.5 is exact as a float, but 0.1 as a double is
        // not and warns.
        if (e->type == EFLOATCONST) {
            double r = CMach_CalcFloatConvert(type, e->floatval);
            if (CMach_CalcFloatDiadicBool(src, CMach_CalcFloatConvert(src, r), CTOK_EQ, e->floatval))
                return;
        }
        warn();
        return;
    }
    if (src->kind == TK_FLOAT && type->kind == TK_INT) {
        if (copts.warn_impl_f2i_conv)
            warn();
        return;
    }
    internal(__LINE__);
}

// Returns the address of an object holding the value. Constants get a static object; other values
// become `(temp = e, temp)`, so the store runs before the address is used.
ENode *CExpr_CopyToTemporary(ENode *e, bool real)
{
    // When no real object is wanted, a nonzero constant of the right pointer type stands in.
    // Nothing is stored, and `e` does not appear in the result.
    if (!real)
        return CExpr_NewInt64Const(CDecl_NewPointerType(e->rtype), CInt64{0xFFFFFFFFu, -1});
    if (e->type == EINTCONST || e->type == EFLOATCONST) {
        // A constant's address is that of a static object holding it.
        Object *o = CParser_NewDataObject();
        o->name = CParser_GetUniqueName();
        o->type = e->rtype;
        o->sclass = SCLASS_STATIC;
        o->nspace = CScope_GlobalNamespace;
        CScope_AddGlobalObject(o);
        // The constant is laid out as the target's memory image, using the integer type that
        // matches: an enumeration's underlying type, and unsigned long for pointers and member
        // pointers.
        uint8_t bytes[16] = {};
        Type *t = e->rtype;
        if (e->type == EFLOATCONST)
            CMach_InitFloatMem(t, e->floatval, bytes);
        else if (t->kind == TK_ENUM)
            CMach_InitIntMem(static_cast<EnumType *>(t)->underlying ? static_cast<EnumType *>(t)->underlying
                                                                    : &stsignedint,
                             e->intval, bytes);
        else if (t->kind == TK_POINTER || t->kind == TK_MEMBERPOINTER)
            CMach_InitIntMem(&stunsignedlong, e->intval, bytes);
        else
            CMach_InitIntMem(t, e->intval, bytes);
        if (t->size > sizeof bytes)
            CError_Internal("FrontEnd/C/CExpr2", __LINE__);
        CInit_DeclareData(o, bytes, nullptr, t->size);
        return CExpr_NewObjRefNode(o, true);
    }
    ENode *t = CExpr_NewTempNode(e->rtype, true);
    // The store gets its own copy of the temporary, because `t` itself becomes the comma's right
    // operand and nodes may later be rewritten in place.
    ENode *lvalue = CExpr_NewMonadicNode(CExpr_CopyNode(t), EINDIRECT);
    lvalue->rtype = e->rtype;
    lvalue->flags = 0;
    ENode *assign = CExpr_NewDiadicNode(lvalue, e, EASS);
    ENode *comma = CExpr_NewDiadicNode(assign, t, ECOMMA);
    comma->rtype = t->rtype;
    return comma;
}

// ---- promotions and arithmetic conversions ------------------------------

const char *CExpr_TokenSpelling(int16_t token)
{
    // Indexed by token code minus CTOK_MULASSIGN, so the order must follow the token enumeration
    // exactly.
    static const char *const kLong[] = {"*=", "/=", "%=", "+=",  "-=", "<<=", ">>=", "&=", "^=",
                                        "|=", "||", "&&", "==",  "!=", "<=",  ">=",  "<<", ">>",
                                        "++", "--", "->", "...", ".*", "->*", "::",  "<?", ">?"};
    // One buffer per character, in static storage: a returned spelling stays valid, and asking for
    // a second token does not overwrite the first. The second byte stays 0 and ends the string.
    static char single[128][2];
    if (token >= 32 && token < 127) {
        single[token][0] = char(token);
        return single[token];
    }
    if (token >= CTOK_MULASSIGN && token < CTOK_MULASSIGN + int16_t(sizeof kLong / sizeof kLong[0]))
        return kLong[token - CTOK_MULASSIGN];
    return "?";
}

// A constant is retyped in place with its value untouched, since an enumeration is represented as
// its underlying type. Other expressions are wrapped and keep their qualifiers. A type that is not
// an enumeration reports error 45 and gives 0.
ENode *CExpr_EnumToUnderlying(ENode *e)
{
    if (e->rtype->kind == TK_ENUM) {
        Type *u = arithmeticTypeOf(e->rtype);
        if (e->type == EINTCONST) {
            e->rtype = u;
            return e;
        }
        ENode *c = CExpr_NewENode(ETYPCON);
        c->left = e;
        c->rtype = u;
        c->cost = monadicCost(e);
        c->flags = e->flags & ENODE_FLAG_QUALS;
        return c;
    }
    CError_Error(45);
    return CExpr_NewIntZero();
}

// Brings enumerations and integers smaller than int to int or unsigned int. Constants are folded
// in place, so the returned node may be the one passed in.
ENode *CExpr_IntegralPromotion(ENode *e)
{
    if (e->rtype->kind == TK_ENUM)
        e = CExpr_EnumToUnderlying(e);
    else if (e->rtype->kind != TK_INT) {
        CError_Error(45);
        return CExpr_NewIntZero();
    }
    uint32_t code = integralCode(e->rtype);
    // Relies on the integral codes being ordered by rank: from IT_INT upwards nothing is promoted.
    if (code >= IT_INT)
        return e;
    Type *to = &stsignedint;
    // An unsigned type as large as int does not fit into signed int. With a 2-byte int an unsigned
    // short becomes unsigned int; with a 4-byte int it becomes plain int.
    if (e->rtype->size == stunsignedint.size &&
        (code == IT_USHORT || code == IT_UCHAR || (code == IT_CHAR && copts.unsigned_char)))
        to = &stunsignedint;
    if (e->type == EINTCONST) {
        e->intval = CExpr_CalcIntAdd(to, e->rtype, e->intval);
        e->rtype = to;
        e->flags &= ~ENODE_FLAG_QUALS;
        return e;
    }
    ENode *c = CExpr_NewENode(ETYPCON);
    c->left = e;
    c->rtype = to;
    c->cost = monadicCost(e);
    return c;
}

// Brings both operands to a common type, replacing them through the two slots. An operand that is
// not arithmetic is reported under the operator's spelling and replaced by 0, after which the
// conversion carries on normally.
void CExpr_ArithmeticConversion(ENode **left, int16_t op, ENode **right)
{
    const char *spelling = CExpr_TokenSpelling(op);
    for (ENode **slot : {left, right}) {
        ENode *e = *slot;
        if (e->rtype->kind == TK_ENUM)
            *slot = CExpr_EnumToUnderlying(e);
        else if (e->rtype->kind != TK_INT && e->rtype->kind != TK_FLOAT) {
            CError_Error(278, (*left)->rtype, uint32_t((*left)->flags & ENODE_FLAG_QUALS), spelling, (*right)->rtype,
                         uint32_t((*right)->flags & ENODE_FLAG_QUALS));
            *slot = CExpr_NewIntZero();
        }
    }
    Type *lt = (*left)->rtype, *rt = (*right)->rtype;
    // The integer promotions belong to this branch alone: beside a floating operand a char is
    // converted directly to the floating type.
    if (lt->kind != TK_FLOAT && rt->kind != TK_FLOAT) {
        *left = CExpr_IntegralPromotion(*left);
        *right = CExpr_IntegralPromotion(*right);
        lt = (*left)->rtype;
        rt = (*right)->rtype;
        if (lt == rt)
            return;
        // A higher code means a higher rank, so the operand with the lower one is converted to the
        // other's type.
        bool leftBig = integralCode(lt) >= integralCode(rt);
        ENode **big = leftBig ? left : right;
        ENode **small = leftBig ? right : left;
        Type *bt = (*big)->rtype, *st = (*small)->rtype;
        // The higher ranked type is signed but no wider than the unsigned one, so it cannot hold
        // its values. With a 4-byte long, long against unsigned int makes both unsigned long.
        if (bt->size == st->size && !CParser_IsUnsignedType(bt) && CParser_IsUnsignedType(st)) {
            Type *to;
            switch (integralCode(bt)) {
            case IT_LONG: to = &stunsignedlong; break;
            case IT_LONGLONG: to = &stunsignedlonglong; break;
            default: internal(__LINE__);
            }
            *big = CExpr_MakeTypeConversion(*big, to);
            bt = to;
        }
        *small = CExpr_MakeTypeConversion(*small, bt);
        return;
    }
    if (lt == rt)
        return;
    // At least one side is floating here. The comparison works because the floating codes rank
    // above the integer ones, so for an int and a double the int is converted.
    if (integralCode(lt) >= integralCode(rt))
        *right = CExpr_MakeTypeConversion(*right, lt);
    else
        *left = CExpr_MakeTypeConversion(*left, rt);
}

ENode *CExpr_ConditionOperand(ENode *e)
{
    // `&C::m` as a condition is the member pointer it names, never null.
    if (e->type == EOBJACCESS)
        e = CMemPtr_ResolveObjAccess(e, nullptr, 0, true, false);
    // Numbers and pointers are returned unchanged: the condition tests them against zero itself.
    // Classes go through a conversion to bool and member pointers through a comparison with null;
    // anything else reports error 277 and yields 0.
    switch (e->rtype->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_POINTER: return e;
    case TK_ENUM: return CExpr_EnumToUnderlying(e);
    case TK_CLASS: return CConv_Convert(e, CParser_GetBoolType(), 0, false, true);
    case TK_MEMBERPOINTER: return CMemPtr_CompareMemberPointers(ENOTEQU, e, CExpr_NewIntZero());
    default: CError_Error(277, e->rtype, uint32_t(e->flags & ENODE_FLAG_QUALS)); return CExpr_NewIntZero();
    }
}

namespace {

// The class object converted through its one conversion function to an
// integral or enumeration type, then promoted.
ENode *classToIntegral(ENode *e)
{
    auto *tclass = static_cast<ClassType *>(e->rtype);
    // The class must be complete before its conversion functions can be listed.
    CDecl_CompleteType(tclass);
    ConvFuncIterator it;
    CExpr_ConvFuncIterInit(&it, tclass);
    Object *chosen = nullptr;
    while (Object *f = CExpr_ConvFuncIterNext(&it)) {
        Type *r = static_cast<FunctionType *>(f->type)->result;
        // A conversion function returning `int &` counts the same as one returning int.
        if (r->kind == TK_POINTER && (static_cast<PointerType *>(r)->qual & Q_REFERENCE))
            r = static_cast<PointerType *>(r)->target;
        if (r->kind != TK_INT && r->kind != TK_ENUM)
            continue;
        // A second candidate is ambiguous. The error is reported once and the first one found is
        // used to go on.
        if (chosen) {
            CError_Error(100);
            break;
        }
        chosen = f;
    }
    if (!chosen) {
        CError_Error(277, e->rtype, uint32_t(e->flags & ENODE_FLAG_QUALS));
        return CExpr_NewIntZero();
    }
    auto *ft = static_cast<FunctionType *>(chosen->type);
    Type *r = ft->result;
    if (r->kind == TK_POINTER && (static_cast<PointerType *>(r)->qual & Q_REFERENCE))
        r = static_cast<PointerType *>(r)->target;
    ENode *v = CConv_Convert(e, r, 0, false, true);
    if (v->rtype->kind == TK_ENUM)
        v = CExpr_EnumToUnderlying(v);
    if (v->rtype->kind != TK_INT) {
        CError_Error(45);
        return CExpr_NewIntZero();
    }
    return CExpr_IntegralPromotion(v);
}

}  // namespace

// Accepts enumerations, integers and classes with a suitable conversion function, and returns a
// promoted integer. Other operands report error 277 and give 0.
ENode *CExpr_ClassToIntegral(ENode *e)
{
    if (e->rtype->kind == TK_ENUM)
        e = CExpr_EnumToUnderlying(e);
    if (e->rtype->kind == TK_INT)
        return CExpr_IntegralPromotion(e);
    if (e->rtype->kind == TK_CLASS)
        return classToIntegral(e);
    CError_Error(277, e->rtype, uint32_t(e->flags & ENODE_FLAG_QUALS));
    return CExpr_NewIntZero();
}

// Conversion functions: a tree of the classes that declare one, visited
// root first, bases in reverse declaration order.
struct ConvFuncNode {
    // Leads back towards the class the iteration began with; `hidden` climbs it to see whether a
    // more derived class declares the same conversion.
    ConvFuncNode *parent;
    // The bases still to be visited. CExpr_ConvFuncIterNext removes each cell as it enters that
    // base, so the list doubles as the record of progress.
    struct Cell {
        Cell *next;
        ConvFuncNode *child;
    } * children;
    ClassType *tclass;
};

namespace {

// Builds the tree one node per inheritance path, so a class reached along two paths appears twice.
// Each cell is put at the front of the list, which reverses the declaration order.
ConvFuncNode *newConvNode(ConvFuncNode *parent, ClassType *tclass)
{
    auto *n = static_cast<ConvFuncNode *>(Mem_GlobalAlloc(sizeof(ConvFuncNode)));
    n->parent = parent;
    n->children = nullptr;
    n->tclass = tclass;
    for (BaseClassRecord *b = tclass->bases; b; b = b->next) {
        // Prunes the base with everything above it, so the flag has to be set as well on a class
        // that merely inherits a conversion.
        if (!(b->base->flags & CLASS_FLAGS_HAS_CONVERSIONS))
            continue;
        auto *cell = static_cast<ConvFuncNode::Cell *>(Mem_GlobalAlloc(sizeof(ConvFuncNode::Cell)));
        cell->child = newConvNode(n, b->base);
        cell->next = n->children;
        n->children = cell;
    }
    return n;
}

bool isConversionFunction(Object *o)
{
    return o->type && o->type->kind == TK_FUNC && (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_CONVERSION);
}

Type *throughReference(Type *t)
{
    if (t && t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE))
        return static_cast<PointerType *>(t)->target;
    return t;
}

// Two conversions match if they give the same type, references looked through, and agree on const.
// `operator int()` and `operator int() const` are therefore different and do not hide one another.
bool sameConversion(Object *a, Object *b)
{
    auto *fa = static_cast<FunctionType *>(a->type), *fb = static_cast<FunctionType *>(b->type);
    if (!CParser_IsSameTypeLoose(throughReference(fa->result), throughReference(fb->result)))
        return false;
    uint32_t ca = fa->flags & FUNC_FLAGS_CONST, cb = fb->flags & FUNC_FLAGS_CONST;
    return ca == cb;
}

// Whether a class on the way from the root to `node` (exclusive) declares
// the same conversion.
bool hidden(ConvFuncNode *node, Object *candidate)
{
    // The search begins at the parent, so a class's own declarations do not hide each other.
    for (ConvFuncNode *n = node->parent; n; n = n->parent) {
        ScopeIterator it;
        CScope_InitObjectIterator(&it, n->tclass->members);
        while (Object *o = CScope_NextObject(&it))
            if (isConversionFunction(o) && sameConversion(o, candidate))
                return true;
    }
    return false;
}

}  // namespace

// For a class without conversions the zeroed iterator has no current node, and the first call of
// CExpr_ConvFuncIterNext returns null.
void CExpr_ConvFuncIterInit(ConvFuncIterator *it, ClassType *tclass)
{
    std::memset(static_cast<void *>(it), 0, sizeof *it);
    if (!(tclass->flags & CLASS_FLAGS_HAS_CONVERSIONS))
        return;
    it->root = newConvNode(nullptr, tclass);
    it->current = it->root;
    CScope_InitObjectIterator(&it->names, tclass->members);
}

// Returns the visible conversion functions one by one and null at the end. For a class D with
// bases B1 and B2, in that order, it goes through D, then B2, then B1. The tree is used up on the
// way, so a second pass needs a new CExpr_ConvFuncIterInit.
Object *CExpr_ConvFuncIterNext(ConvFuncIterator *it)
{
    while (it->current) {
        while (Object *o = CScope_NextObject(&it->names)) {
            if (isConversionFunction(o) && !hidden(it->current, o))
                return o;
        }
        ConvFuncNode *n = it->current;
        // The current class is exhausted: climb to the nearest node with an unvisited base, which
        // may be the current one itself.
        while (n && !n->children)
            n = n->parent;
        if (!n) {
            it->current = nullptr;
            return nullptr;
        }
        ConvFuncNode *child = n->children->child;
        n->children = n->children->next;
        it->current = child;
        CScope_InitObjectIterator(&it->names, child->tclass->members);
    }
    return nullptr;
}

void CExpr_NotImplemented(const char *what) { CParser_NotImplemented(what); }

// ---- lvalues --------------------------------------------------------------

namespace {

// Depends on the assignment kinds being contiguous in the enumeration, from EASS to EORASS.
inline bool isAssignKind(uint8_t k) { return k >= EASS && k <= EORASS; }
inline bool isStructOrClass(const Type *t) { return t->kind == TK_STRUCT || t->kind == TK_CLASS; }

// Recognised by the identity of the called object. While CParser_Runtime.clear is not set, no call
// matches.
bool isClearCall(const ENode *call)
{
    return call->left && call->left->type == EOBJREF && CParser_Runtime.clear &&
           call->left->object == CParser_Runtime.clear;
}

// The operand test of an EINDIRECT that carries no lvalue mark.
bool designatesObject(ENode *operand)
{
    if (!operand)
        return true;
    // A comma designates whatever its right operand does.
    while (operand->type == ECOMMA && operand->right)
        operand = operand->right;
    switch (operand->type) {
    case EFUNCCALL: {
        FunctionType *f = operand->functype;
        // A pointer-returning call gives an address to write through. Constructor and clear calls
        // are left out: what they return is the object just made, a value.
        return f && isPointer(f->result) && !(f->flags & FUNC_FLAGS_CONSTRUCTOR) && !isClearCall(operand);
    }
    case ECOND: return designatesObject(operand->right) && designatesObject(operand->third);
    // Reading a temporary directly gives a value and not an object that can be assigned to.
    case ETEMP: return false;
    default: return true;
    }
}

// Qualifiers matter just between pointers, where they would change what the result points to.
bool branchesMatch(ENode *a, ENode *b)
{
    if (!CParser_TypesMatch(a->rtype, b->rtype))
        return false;
    return !isPointer(a->rtype) || (a->flags & ENODE_FLAG_QUALS) == (b->flags & ENODE_FLAG_QUALS);
}

// The EINDIRECT at the bottom of the C++ lvalue forms, or null.
ENode *bottomIndirect(ENode *e)
{
    // Follows the target of increments and assignments and the right side of commas. For `(a, b +=
    // 1)` it arrives at the indirection that reads b.
    for (;;) {
        if (e->type == EINDIRECT)
            return e;
        if (e->type == EPREINC || e->type == EPREDEC || isAssignKind(e->type))
            e = e->left;
        else if (e->type == ECOMMA)
            e = e->right;
        else
            return nullptr;
    }
}

// The address operand of an indirection, past commas; an object reference
// comes back as a copy, anything else is evaluated once into a temporary.
ENode *onceAddress(ENode *indirect)
{
    ENode *address = indirect->left;
    while (address->type == ECOMMA)
        address = address->right;
    // Naming an object has no side effects, so repeating it is harmless. For other addresses
    // CExpr_ValueToTemp rewrites the node inside the original tree, which means that tree must be
    // evaluated before the returned read.
    if (address->type == EOBJREF)
        return CExpr_CopyNode(address);
    return CExpr_ValueToTemp(address);
}

// Returns the operand unchanged whether or not it reports, so a caller recognises failure by the
// result not being an EINDIRECT.
ENode *refuse(ENode *e, bool report)
{
    if (report)
        CError_Error(43);
    return e;
}

}  // namespace

// A pure test that changes nothing. Increments, assignments, commas and conditionals can be
// lvalues in C++ only.
bool CExpr_IsLValue(ENode *e)
{
    while (e) {
        switch (e->type) {
        case EPREINC:
        case EPREDEC: return copts.cplusplus;
        case ECOMMA:
            if (!copts.cplusplus)
                return false;
            e = e->right;
            continue;
        case ECOND:
            if (!copts.cplusplus)
                return false;
            // A throw branch never yields a value: the other one designates
            // the result, `b ? m : throw 0`.
            if (CExpr_IsThrowExpr(e->right) || CExpr_IsThrowExpr(e->third))
                return CExpr_IsLValue(CExpr_IsThrowExpr(e->right) ? e->third : e->right);
            return branchesMatch(e->right, e->third) && CExpr_IsLValue(e->right) && CExpr_IsLValue(e->third);
        case EINDIRECT:
            // The explicit mark settles the question; without it the shape of the address decides.
            if (e->flags & ENODE_FLAG_LVALUE)
                return true;
            return designatesObject(e->left);
        default:
            if (!isAssignKind(e->type) || !copts.cplusplus)
                return false;
            e = e->left;
            continue;
        }
    }
    return false;
}

namespace {

// The built-in records by integral code, for the declared types of
// bit-fields.
IntegralType *const kBitfieldTypes[] = {
    &stbool,         &stchar,           &stsignedchar,      &stunsignedchar, &stwchar,
    &stsignedshort,  &stunsignedshort,  &stsignedint,       &stunsignedint,  &stsignedlong,
    &stunsignedlong, &stsignedlonglong, &stunsignedlonglong};
constexpr uint32_t kBitfieldTypeCount = sizeof kBitfieldTypes / sizeof kBitfieldTypes[0];

// The node whose value `e` passes on unchanged in type: the operand of an
// increment or assignment and the right side of a comma; null otherwise.
const ENode *passedOn(const ENode *e, bool postfix)
{
    // Wherever the types differ a conversion lies in between and the search stops. The postfix
    // forms count on request alone, since they yield the old value and not the object.
    switch (e->type) {
    case EPOSTINC:
    case EPOSTDEC: return postfix && e->left->rtype == e->rtype ? e->left : nullptr;
    case EPREINC:
    case EPREDEC: return e->left->rtype == e->rtype ? e->left : nullptr;
    case ECOMMA: return e->right->rtype == e->rtype ? e->right : nullptr;
    default: return isAssignKind(e->type) && e->left->rtype == e->rtype ? e->left : nullptr;
    }
}

}  // namespace

void CExpr_NoteBitfieldAccess(ENode *lv, Type *declared, uint32_t width)
{
    if (declared->kind != TK_INT)
        return;
    uint32_t code = static_cast<IntegralType *>(declared)->integral & 0xFF;
    // Packs the width above the integral code plus 1; the added 1 keeps the low byte nonzero, so 0
    // can mean that nothing was noted. For unsigned int, entry 8 of the table, with width 5 this
    // gives (5 << 8) | 9 = 1289. The identity test above leaves out a type that is not the table's
    // own record.
    if (code < kBitfieldTypeCount && kBitfieldTypes[code] == declared)
        lv->number = (width << 8) | (code + 1);
}

// Finds the declared type and width of the bit-field an expression reads, looking through prefix
// increments, assignments and commas. A note left by CExpr_NoteBitfieldAccess takes precedence
// over the EBITFIELD node. When the result is false the two outputs are not set.
bool CExpr_SourceBitfield(const ENode *e, Type **declared, uint32_t *width)
{
    if (!copts.cplusplus)
        return false;
    while (const ENode *next = passedOn(e, false))
        e = next;
    if (e->type != EINDIRECT)
        return false;
    if (e->left->type == EBITFIELD) {
        auto *bf = static_cast<BitfieldType *>(e->left->rtype);
        if (!(e->number & 0xFF)) {
            *declared = bf->bitfieldType;
            *width = bf->bitlength;
            return true;
        }
    } else if (!(e->number & 0xFF)) {
        return false;
    }
    *declared = kBitfieldTypes[(e->number & 0xFF) - 1];
    *width = e->number >> 8;
    return true;
}

// The type the language gives an expression, which for a bit-field is its declared type even if
// the node is typed otherwise. For a conditional both branches must agree; if they do not, the
// node's own type stands. In C that type is returned directly.
Type *CExpr_LanguageType(const ENode *e)
{
    if (!copts.cplusplus)
        return e->rtype;
    const ENode *v = e;
    while (const ENode *next = passedOn(v, true))
        v = next;
    if (v->type == ECOND && v->rtype == v->right->rtype && v->rtype == v->third->rtype) {
        Type *t = CExpr_LanguageType(v->right);
        return t == CExpr_LanguageType(v->third) ? t : e->rtype;
    }
    Type *declared;
    uint32_t width;
    return v->type == EINDIRECT && CExpr_SourceBitfield(v, &declared, &width) ? declared : e->rtype;
}

// Turns an expression into an EINDIRECT that can be assigned to or have its address taken, or
// returns it as it was if that is impossible. `report` decides whether a failure is announced and
// `checkConst` whether writing to a const object is an error. Operands may be rewritten in place
// on the way.
ENode *CExpr_MakeLValue(ENode *e, bool checkConst, bool report)
{
    for (;;) {
        switch (e->type) {
        case EINDIRECT:
            if (report && !CExpr_IsLValue(e))
                CError_Warning(43);
            if (checkConst && CParser_IsConstType(e->rtype, e->flags & ENODE_FLAG_QUALS))
                CError_Error(80);
            return e;
        case ETYPCON: {
            if (!isPointer(e->rtype) || !isPointer(e->left->rtype))
                return refuse(e, report);
            if ((e->flags & ENODE_FLAG_80) && !copts.pointercast_lvalue && copts.ANSI_strict)
                return refuse(e, report);
            ENode *operand = e->left;
            if (operand->type != EINDIRECT && operand->type != ETYPCON)
                return refuse(e, report);
            // `(char *)p = x` is handled by giving the read of p itself the cast's type and
            // dropping the cast. The loop then goes on with the operand, so nested pointer casts
            // collapse one at a time.
            operand->rtype = e->rtype;
            operand->flags = uint16_t(e->flags & ~ENODE_FLAG_80);
            e = operand;
            continue;
        }
        case EPREINC:
        case EPREDEC:
        case ECOMMA:
        case EASS:
        case EMULASS:
        case EDIVASS:
        case EMODASS:
        case EADDASS:
        case ESUBASS:
        case ESHLASS:
        case ESHRASS:
        case EANDASS:
        case EXORASS:
        case EORASS: {
            if (!copts.cplusplus)
                return refuse(e, report);
            ENode *bottom = bottomIndirect(e);
            // `(f(), c ? x : y) = v`: the right operand is made the lvalue
            // and the comma designates it.
            if (!bottom && e->type == ECOMMA && CExpr_IsLValue(e->right)) {
                ENode *right = CExpr_MakeLValue(e->right, checkConst, report);
                return right->type == EINDIRECT ? CExpr_NewCommaExpr(e->left, right) : e;
            }
            if (!bottom)
                return refuse(e, report);
            // A bit-field is designated again through its storage's address,
            // under a field node of its own: `(s.m = 3) += 4`.
            ENode *bitfield = bottom->left->type == EBITFIELD ? bottom->left : nullptr;
            // For `(x += 1) = 5` the result is `*((x += 1), &x)`: the inner assignment runs first,
            // then the same place is designated again. Keeping the address in a temporary makes
            // the `p++` of `(*p++ = 3) += 4` happen once.
            ENode *address = onceAddress(bitfield ? bitfield : bottom);
            ENode *comma = CExpr_NewDiadicNode(e, address, ECOMMA);
            comma->rtype = address->rtype;
            ENode *place = comma;
            if (bitfield) {
                // The field node is still in use inside `e`, so the new place gets a copy before
                // its address is replaced.
                place = CExpr_CopyNode(bitfield);
                place->left = comma;
            }
            ENode *d = CExpr_NewMonadicNode(place, EINDIRECT);
            d->rtype = e->rtype;
            d->flags = e->flags & ENODE_FLAG_QUALS;
            return d;
        }
        case ECOND: {
            if (!copts.cplusplus)
                return refuse(e, report);
            // A throw branch stays as it is; only the other one is addressed.
            bool throwsA = CExpr_IsThrowExpr(e->right), throwsB = CExpr_IsThrowExpr(e->third);
            if (!throwsA && !throwsB && !branchesMatch(e->right, e->third))
                return refuse(e, report);
            // Const is not checked on the branches; that happens once on the combined result, so a
            // const object is reported a single time.
            ENode *a = throwsA ? e->right : CExpr_MakeLValue(e->right, false, false);
            ENode *b = throwsB ? e->third : CExpr_MakeLValue(e->third, false, false);
            auto addressable = [](ENode *x) { return x->type == EINDIRECT && x->left->type != EBITFIELD; };
            if ((!throwsA && !addressable(a)) || (!throwsB && !addressable(b)) || (throwsA && throwsB))
                return refuse(e, report);
            ENode *c = CExpr_CopyNode(e);
            // `c ? a : b` becomes `*(c ? &a : &b)`, which leaves the condition evaluated once and
            // one branch addressed. The qualifiers of both branches are united, so a const on one
            // side makes the result const.
            c->right = throwsA ? a : CExpr_MakeAddressOf(a, false);
            c->third = throwsB ? b : CExpr_MakeAddressOf(b, false);
            c->rtype = throwsA ? c->third->rtype : c->right->rtype;
            ENode *d = CExpr_NewMonadicNode(c, EINDIRECT);
            d->rtype = e->rtype;
            d->flags = uint16_t(((throwsA ? 0 : a->flags) | (throwsB ? 0 : b->flags)) & ENODE_FLAG_QUALS);
            if (checkConst && CParser_IsConstType(d->rtype, d->flags & ENODE_FLAG_QUALS))
                CError_Error(80);
            return d;
        }
        case EFUNCCALL: {
            if (!isStructOrClass(e->rtype))
                return refuse(e, report);
            // A class value returned by a call has no address of its own; it is stored in a
            // temporary and designated as `*((t = f()), t)`. Results of other types are refused.
            ENode *t = CExpr_NewTempNode(e->rtype, true);
            ENode *target = CExpr_NewMonadicNode(CExpr_CopyNode(t), EINDIRECT);
            target->rtype = e->rtype;
            target->flags = 0;
            ENode *store = CExpr_NewDiadicNode(target, e, EASS);
            store->rtype = e->rtype;
            ENode *comma = CExpr_NewDiadicNode(store, t, ECOMMA);
            comma->rtype = t->rtype;
            ENode *d = CExpr_NewMonadicNode(comma, EINDIRECT);
            d->rtype = e->rtype;
            d->flags = 0;
            return d;
        }
        case ECOMPOUNDLITERAL: return CInit_CompoundLiteral(e);
        default: return refuse(e, report);
        }
    }
}

// A decrement stores the old value's negation: in C a `_Bool` holding 0
// becomes 0 - 1, which is true, so a decrement toggles rather than clears.
// `yieldNew` gives the stored value instead of the old one (the prefix forms).
ENode *CExpr_BoolPostIncDec(ENode *e, int value, bool yieldNew)
{
    ENode *bottom = bottomIndirect(e);
    if (!bottom) {
        CError_Error(43);
        return e;
    }
    // The result has the form `((t = e, place = new), result)`: the old value is saved first, then
    // the new one stored, and last either the saved or the new value is given.
    ENode *t = CExpr_NewTempNode(e->rtype, true);
    auto tempValue = [&] {
        ENode *d = CExpr_NewMonadicNode(CExpr_CopyNode(t), EINDIRECT);
        d->rtype = e->rtype;
        d->flags = 0;
        return d;
    };
    ENode *bitfield = bottom->left->type == EBITFIELD ? bottom->left : nullptr;
    // If the address needs a temporary, it is filled while `e` is evaluated in the save, so the
    // save must stay ahead of the store.
    ENode *address = onceAddress(bitfield ? bitfield : bottom);
    ENode *save = CExpr_NewDiadicNode(tempValue(), e, EASS);
    save->rtype = e->rtype;
    ENode *place = address;
    if (bitfield) {
        place = CExpr_CopyNode(bitfield);
        place->left = address;
    }
    ENode *target = CExpr_NewMonadicNode(place, EINDIRECT);
    target->rtype = e->rtype;
    target->flags = e->flags & ENODE_FLAG_QUALS;
    // Built afresh for each use, so no node ends up in the tree twice. An increment gives 1; a
    // decrement gives the negation of the saved value, turning 1 into 0 and 0 into 1.
    auto newValue = [&] {
        if (value)
            return CExpr_NewIntConst(&stbool, 1);
        ENode *toggled = CExpr_NewMonadicNode(tempValue(), ELOGNOT);
        toggled->rtype = &stbool;
        toggled->flags = 0;
        return toggled;
    };
    ENode *store = CExpr_NewDiadicNode(target, newValue(), EASS);
    store->rtype = e->rtype;
    ENode *both = CExpr_NewDiadicNode(save, store, ECOMMA);
    both->rtype = e->rtype;
    ENode *result = CExpr_NewDiadicNode(both, yieldNew ? newValue() : tempValue(), ECOMMA);
    result->rtype = e->rtype;
    return result;
}

// ---- calls -------------------------------------------------------------------

namespace {

// Returns the head of the list, which is the new cell if the list was empty. Callers must keep the
// result, or the first argument is lost.
ENodeList *appendArg(ENodeList *list, ENode *node)
{
    ENodeList *cell = CExpr_NewENodeList(node);
    if (!list)
        return cell;
    ENodeList *l = list;
    while (l->next)
        l = l->next;
    l->next = cell;
    return list;
}

// A call whose arguments do not fit the parameters: in C the prototype
// message, in C++ the call-mismatch message with the function as its one
// candidate (a call through a pointer has no function to name).
void callMismatch(Object *function, ENodeList *args)
{
    if (!copts.cplusplus || !function) {
        CError_Error(63);
        return;
    }
    auto *one = static_cast<CErrorObjectList *>(Mem_FunctionAlloc(sizeof(CErrorObjectList)));
    one->object = function;
    one->next = nullptr;
    CError_CallError(149, one, nullptr, args);
}

// Duplicates the four operands and the argument list recursively. What else the node points to,
// such as `args2`, `payload` or an object, stays shared with the original.
ENode *deepCopy(ENode *e)
{
    if (!e)
        return nullptr;
    ENode *c = CExpr_CopyNode(e);
    c->left = deepCopy(e->left);
    c->right = deepCopy(e->right);
    c->third = deepCopy(e->third);
    c->fourth = deepCopy(e->fourth);
    ENodeList *list = nullptr, **tail = &list;
    for (ENodeList *a = e->args; a; a = a->next) {
        *tail = CExpr_NewENodeList(deepCopy(a->node));
        tail = &(*tail)->next;
    }
    c->args = list;
    return c;
}

// Arguments matched against parameters, converted, promoted at a marker, and
// the defaults of missing parameters appended. False after a mismatch that
// leaves no call to build (a function pointer's call).
bool matchArguments(ENode *callee, Object *function, FunctionType *f, FunctionParam *params, ENodeList *args,
                    bool strict)
{
    FunctionParam *p = params;
    for (ENodeList *a = args; a; a = a->next) {
        // The parameter pointer stays on the marker, so the remaining arguments are promoted and
        // not converted to a parameter type.
        if (p && CDecl_IsListMarker(p)) {
            a->node = CExpr_PromoteVarArg(a->node, p == &CDecl_EllipsisParam);
            continue;
        }
        if (!p) {
            // More arguments than parameters. A strict caller gives up on the call; otherwise the
            // argument is promoted and the rest is still processed.
            callMismatch(function, args);
            if (strict)
                return false;
            a->node = CExpr_PromoteVarArg(a->node, false);
            continue;
        }
        // The converted expression replaces the written one in the list cell, so the caller's list
        // is up to date afterwards.
        a->node = CExpr_ConvertForInit(a->node, p->type, p->qual, true);
        p = p->next;
    }
    if (p && !CDecl_IsListMarker(p)) {
        // Defaults are appended to the caller's own cells. If the list was empty, the one started
        // here is not visible to the caller, because the head is passed by value, and the caller
        // collects the defaults itself.
        ENodeList *tail = args;
        for (; p && !CDecl_IsListMarker(p); p = p->next) {
            if (!p->dexpr) {
                callMismatch(function, args);
                if (strict)
                    return false;
                break;
            }
            ENode *d = CExpr_GetDefaultArgument(callee, p);
            tail = appendArg(tail, d);
            if (!args)
                args = tail;
        }
    }
    (void)f;
    return true;
}

// Makes the bare node. The cost is a flat 4 whatever the arguments cost, and a result returned
// through memory is not dealt with until CExpr_FinishCall.
ENode *newCall(ENode *operand, ENodeList *args, FunctionType *f)
{
    ENode *call = CExpr_NewENode(EFUNCCALL);
    call->cost = 4;
    call->left = operand;
    call->args = args;
    call->functype = f;
    call->rtype = f->result;
    call->flags = uint16_t(f->resultQual & ENODE_FLAG_QUALS);
    if (operand->type == EOBJREF)
        operand->object->flags |= OBJECT_FLAGS_REFERENCED;
    return call;
}

FunctionParam *paramsOf(FunctionType *f)
{
    FunctionParam *p = f->args;
    return p;
}

}  // namespace

ENode *CExpr_ResolveUntargetedSet(ENode *set, bool evaluated)
{
    Object *named = CMemPtr_NamedInstance(set);
    if (!named) {
        CError_Error(100);
        return CExpr_NewIntZero();
    }
    if (evaluated)
        CTemplFunc_UseInstance(named);
    ENode *value = CExpr_DerefReference(CExpr_NewObjectLValue(named));
    // The bit with value 2 in `flags[2]` records that the set was written under `&`.
    if (static_cast<CallInfo *>(set->payload)->flags[2] & 2)
        value = CExpr_MakeAddressOfOperator(value);
    return value;
}

// Prepares an argument that has no parameter type to go by: arrays and functions decay, small
// integers become int, float becomes double and classes are copied. Void and function types report
// error 254 and give 0.
ENode *CExpr_PromoteVarArg(ENode *e, bool atEllipsis)
{
    e = CExpr_DecayAndFoldConstObject(e);
    // A set of functions is settled as a member pointer first. If it is still unresolved after
    // that, it has to name one instance by itself.
    if (e->type == EOBJACCESS) {
        e = CMemPtr_ResolveObjAccess(e, nullptr, 0, true, false);
        if (e->type == EOBJACCESS)
            e = CExpr_DecayAndFoldConstObject(CExpr_ResolveUntargetedSet(e, true));
    }
    Type *t = e->rtype;
    switch (t->kind) {
    case TK_VOID:
    case TK_FUNC: CError_Error(254); return CExpr_NewIntZero();
    case TK_INT:
    case TK_ENUM: e = CExpr_IntegralPromotion(e); break;
    case TK_FLOAT:
        if (integralCode(t) == IT_FLOAT)
            e = CConv_Convert(e, &stdouble, 0, false, false);
        break;
    case TK_CLASS:
        if (copts.warn_nonpod_vararg && !CClass_IsPODClass(static_cast<ClassType *>(t)))
            CError_Warning(391);
        e = CExpr_CopyClassValue(e);
        break;
    default: break;
    }
    // Floating and long long arguments are worth a warning where no `...` announces them, since
    // nothing tells the called function of their size.
    if (!atEllipsis && copts.warn_largeargs) {
        Type *r = e->rtype;
        if (isFloating(r) || (isIntegral(r) && (integralCode(r) == IT_LONGLONG || integralCode(r) == IT_ULONGLONG)))
            CError_Warning(217);
    }
    return e;
}

// Gives the call a tree of its own for the missing argument. The copy is needed because later
// steps rewrite nodes in place, and changing the stored default would affect the calls that
// follow.
ENode *CExpr_GetDefaultArgument(ENode *function, FunctionParam *param)
{
    ENode *kept = CTemplClass_DeferredDefault(param);
    if (kept || !CTemplTool_IsDependentExpr(param->dexpr)) {
        ENode *value = deepCopy(kept ? kept : param->dexpr);
        CFunc_AdoptOuterTemporaries(value);
        return value;
    }
    // A default that names the template's parameters: the called
    // function's instance gives them.
    while (function && function->type == ECOMMA)
        function = function->right;
    if (!function || function->type != EOBJREF)
        internal(__LINE__);
    ENode *value = CTemplTool_InstantiateFuncExpr(function->object, deepCopy(param->dexpr));
    // Still dependent after substitution, so there is nothing to convert to yet; the value is
    // returned as it is.
    if (CTemplTool_IsDependentExpr(value) || CTemplTool_IsDependentType(param->type)) {
        // A call in a template's own body read at its definition: the
        // instances read it again with their arguments.
        CTemplFunc_RefuseBody();
        return value;
    }
    return CExpr_ConvertForInit(value, param->type, param->qual, true);
}

// Completes a call once its arguments are final. It must come after `this` and the defaults are in
// the list, because the hidden result argument has to stand in front of them.
ENode *CExpr_FinishCall(ENode *call)
{
    FunctionType *f = call->functype;
    Type *r = f->result;
    // A size of 0 means the class may not be complete so far. It is completed on demand, and only
    // if that changes nothing is the result type an error.
    if (isStructOrClass(r) && r->size == 0) {
        CDecl_CompleteType(r);
        if (r->size == 0) {
            CError_Error(37, r, 0u);
            return call;
        }
    }
    if (CMach_PassResultInHiddenArg(f)) {
        ENode *t = CExpr_NewTempNode(r, true);
        // A class result that is not constructed into an object of the
        // caller is destroyed at the end of the full expression.
        if (r->kind == TK_CLASS && CClass_Destructor(static_cast<ClassType *>(r)))
            t->needsDestruction = 1;
        // The result's address goes first, the call now yields that address, and an indirection
        // over it gives the value. A member call's list `this, a` becomes `temp, this, a`.
        ENodeList *hidden = CExpr_NewENodeList(t);
        hidden->next = call->args;
        call->args = hidden;
        call->rtype = CDecl_NewPointerType(r);
        ENode *d = CExpr_NewMonadicNode(call, EINDIRECT);
        d->rtype = r;
        d->flags = call->flags & ENODE_FLAG_QUALS;
        return d;
    }
    return call;
}

// The arguments given are taken as already converted. Defaults are added from `firstMissing` on,
// up to a marker or the first parameter without one.
ENode *CExpr_MakeCallWithDefaults(ENode *function, ENodeList *args, FunctionType *type, FunctionParam *firstMissing)
{
    ENodeList *list = args;
    for (FunctionParam *p = firstMissing; p && !CDecl_IsListMarker(p); p = p->next) {
        if (!p->dexpr)
            break;
        list = appendArg(list, CExpr_GetDefaultArgument(function, p));
    }
    return CExpr_FinishCall(newCall(function, list, type));
}

// The argument list ends at the first null, so a null in the middle drops what follows. The
// arguments are used as they are, without conversion or defaults, and a result returned through
// memory is not set up.
ENode *CExpr_FuncCallExpr6(Object *function, ENode *a1, ENode *a2, ENode *a3, ENode *a4, ENode *a5, ENode *a6)
{
    if (!function->type || function->type->kind != TK_FUNC)
        internal(__LINE__);
    ENodeList *args = nullptr;
    for (ENode *a : {a1, a2, a3, a4, a5, a6}) {
        if (!a)
            break;
        args = appendArg(args, a);
    }
    ENode *ref = CExpr_NewObjRefNode(function, true);
    return newCall(ref, args, static_cast<FunctionType *>(function->type));
}

ENode *CExpr_FuncCallExpr(Object *function, ENode *a1, ENode *a2, ENode *a3, ENode *a4)
{
    return CExpr_FuncCallExpr6(function, a1, a2, a3, a4, nullptr, nullptr);
}

namespace {

// `*this` of the member function being compiled, const or volatile as the
// function is.
ENode *implicitThisObject()
{
    // Gives null where there is no `this`; callers have to handle that.
    Object *self = CClass_FindThisParameter();
    ENode *pointer = self ? CClass_CreateThisExpr() : nullptr;
    if (!pointer)
        return nullptr;
    ENode *object = CExpr_NewMonadicNode(pointer, EINDIRECT);
    object->rtype = CScope_CurrentClass;
    object->flags = uint16_t(self->qual & ENODE_FLAG_QUALS);
    return object;
}

// Whether `object` is the complete object of a named variable or of a
// temporary: a virtual function called on it needs no table lookup.
bool isCompleteObject(ENode *object, ClassType *tclass)
{
    if (!object || object->type != EINDIRECT)
        return false;
    // Only an object declared (or made) of the class itself: a cast or a
    // base subobject at an offset may stand for a derived object.
    ENode *a = object->left;
    Type *t;
    if (a->type == EOBJREF && a->object)
        t = a->object->type;
    else if (a->type == ETEMP)
        t = a->temptype;
    else
        return false;
    // An element of an array of the class is a complete object as well, so array types are peeled
    // off.
    while (t && t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t == tclass && object->rtype == tclass;
}

// The call of a non-static member function: the object's address, converted
// to the function's class, goes first, before the written arguments.
ENode *callNonStaticMember(CallInfo *info, Object *function, FunctionType *f, ENodeList *args, bool checkAccess,
                           Object *named)
{
    const bool followedAlias = named->datatype == DATA_KIND_ALIAS;
    // The bit with value 1 in `flags[2]` says that the name lookup was ambiguous. The error does
    // not stop the call from being built.
    if (info && (info->flags[2] & 1))
        CError_Error(89);
    bool som = static_cast<MemberFunctionType *>(f)->theclass &&
               static_cast<MemberFunctionType *>(f)->theclass->sominfo &&
               !static_cast<MemberFunctionType *>(f)->isStatic;
    auto *declaring = static_cast<MemberFunctionType *>(f)->theclass;
    if (!declaring)
        internal(__LINE__);
    ENode *object = info ? info->object : nullptr;
    bool qualified = info && info->flags[0];
    ENode *operand = CExpr_NewObjRefNode(function, true);
    operand->rtype = CDecl_NewPointerType(f);
    bool direct = false;
    // A virtual function is called directly if the name was qualified, as in `p->B::f()`, or the
    // object's exact class is known. ENODE_FLAG_80 on the operand marks this.
    if (function->datatype == DATA_KIND_VFUNCTION)
        direct = qualified || (!followedAlias && isCompleteObject(object, declaring));
    if (direct)
        operand->flags |= ENODE_FLAG_80;
    if (som) {
        // The run-time fills the method tables: the call goes through them.
        operand = CSOM_MethodCall(function, !qualified ? nullptr : info->namingClass ? info->namingClass : declaring);
        if (!operand)
            return CExpr_NewIntZero();
    }
    if (object && object->rtype->kind != TK_CLASS) {
        CError_Error(122);
        return CExpr_NewIntZero();
    }
    // Without a written object the call needs a `this`, so outside a member function it is error
    // 122.
    if (!object && (!CScope_CurrentClass || !CScope_CurrentFunction || !CScope_ThisAvailable)) {
        CError_Error(122);
        return CExpr_NewIntZero();
    }
    bool implicitObject = !object;
    if (!object && !(object = implicitThisObject()))
        return CExpr_NewIntZero();
    ClassType *naming = info && info->namingClass ? info->namingClass
                        : object                  ? static_cast<ClassType *>(object->rtype)
                                                  : CScope_CurrentClass;
    // A member a using-declaration brings in has the declaration's access,
    // in the class that holds it.
    ClassType *holding =
        followedAlias && named->nspace && named->nspace->ownerClass ? named->nspace->ownerClass : declaring;
    // A base part's constructor is not reached through an object of the
    // base: a derived class's initializer calls a protected one.
    const bool basePart = info && (info->flags[2] & 8);
    if (checkAccess)
        CClass_CheckPathAccess(object && !basePart ? static_cast<ClassType *>(object->rtype) : nullptr, naming, holding,
                               holding == declaring ? function->access : named->access, function, function->name);
    // Moves from the object to the subobject of the class that declares the function; the function
    // expects its `this` to point there.
    ENode *self = CExpr_MemberObjectAddress(object, naming, declaring, nullptr, nullptr);
    if (!self)
        return CExpr_NewIntZero();
    // An unqualified call of a pure function from the constructor or destructor of the very class
    // that declares it would find no override in the table at that time.
    if ((f->flags & FUNC_FLAGS_PURE) && !direct && implicitObject && CScope_CurrentFunction &&
        CScope_CurrentFunction->type && CScope_CurrentFunction->type->kind == TK_FUNC &&
        (static_cast<FunctionType *>(CScope_CurrentFunction->type)->flags &
         (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR)) &&
        CScope_CurrentClass == declaring)
        CError_Warning(96);
    uint16_t objectQuals = self->flags & ENODE_FLAG_QUALS;
    ENode *address = self->left;
    address->rtype = CDecl_NewPointerType(declaring);
    if (address->type == EOBJREF)
        address->object->flags |= OBJECT_FLAGS_NEEDED;
    FunctionParam *thisParam = f->args;
    if (!thisParam || CDecl_IsListMarker(thisParam))
        internal(__LINE__);
    uint32_t allowed = thisParam->qual & (Q_CONST | Q_VOLATILE);
    bool special = f->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR);
    // Calling a function that is not const on a const object is error 137, and volatile is treated
    // alike. Constructors and destructors are exempt, since const objects too must be built and
    // destroyed.
    if (!special && (((objectQuals & ENODE_FLAG_CONST) && !(allowed & Q_CONST)) ||
                     ((objectQuals & ENODE_FLAG_VOLATILE) && !(allowed & Q_VOLATILE))))
        CError_Error(137);
    // `this` has been dealt with, so matching begins at the parameter after it.
    if (!matchArguments(operand, function, f, thisParam->next, args, false))
        return CExpr_NewIntZero();
    ENodeList *list = args;
    if (!list) {
        for (FunctionParam *p = thisParam->next; p && !CDecl_IsListMarker(p) && p->dexpr; p = p->next)
            list = appendArg(list, CExpr_GetDefaultArgument(operand, p));
    }
    // A destructor called through the table (`p->~B()` of a virtual one)
    // reaches the deleting variant the slot holds, which takes the deletion
    // flags: none, the storage stays.
    if ((f->flags & FUNC_FLAGS_DESTRUCTOR) && function->datatype == DATA_KIND_VFUNCTION && !direct && !som)
        list = appendArg(list, CExpr_NewIntConst(&stunsignedint, 0));
    ENodeList *withThis = CExpr_NewENodeList(address);
    withThis->next = list;
    ENode *call = CExpr_FinishCall(newCall(operand, withThis, f));
    // The check of the environment goes on while the node is still the call itself, before a
    // reference result is looked through.
    if (som && !qualified)
        call = CSOM_CheckEnvironment(call, function);
    return CExpr_DerefReference(call);
}

}  // namespace

namespace {

bool namesFunctionTemplate(ScopeObjectList *candidates)
{
    for (ScopeObjectList *l = candidates; l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT) {
            Type *t = static_cast<Object *>(l->object)->type;
            if (t && t->kind == TK_FUNC && (static_cast<FunctionType *>(t)->flags & FUNC_FLAGS_TEMPLATE))
                return true;
        }
    return false;
}

}  // namespace

ENode *CExpr_CallMemberFunction(CallInfo *info, Object *function, ENodeList *args, uint8_t resolveFlag,
                                bool checkAccess)
{
    (void)resolveFlag;
    Object *named = nullptr;
    // A function template named alone is a set of one for resolution.
    CallInfo one{};
    ScopeObjectList single{};
    if (function && function->type && function->type->kind == TK_FUNC &&
        (static_cast<FunctionType *>(function->type)->flags & FUNC_FLAGS_TEMPLATE)) {
        // A qualified name may come with its call information but no set.
        if (!info || !info->candidates) {
            // The set is added to a copy, so the caller's call information is not changed.
            if (info)
                one = *info;
            single.object = function;
            one.candidates = &single;
            info = &one;
        }
        function = nullptr;
    }
    // A set naming a function template is resolved even where overloading
    // is off: resolution deduces the template's arguments and instantiates it.
    if (!function && info && (copts.cplusplus || namesFunctionTemplate(info->candidates))) {
        // The implicit object takes part in resolution, where its qualifiers can decide between
        // const and other overloads.
        if (!info->object && CScope_CurrentFunction && CScope_CurrentClass && CScope_ThisAvailable)
            info->object = implicitThisObject();
        OverloadCallResult chosen{};
        CConv_ResolveCall(info->candidates, static_cast<TemplArg *>(info->templateArgs), args, &chosen, info->object,
                          false);
        // Without a winner a 0 is returned. The candidates that are objects are gathered for the
        // message.
        if (!chosen.best) {
            // resolution reported an ambiguity itself; no viable candidate is ours to report
            if (!chosen.ambiguous) {
                CErrorObjectList *list = nullptr, **tail = &list;
                for (ScopeObjectList *l = info->candidates; l; l = l->next) {
                    if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                        continue;
                    *tail = static_cast<CErrorObjectList *>(Mem_FunctionAlloc(sizeof(CErrorObjectList)));
                    (*tail)->object = static_cast<Object *>(l->object);
                    (*tail)->next = nullptr;
                    tail = &(*tail)->next;
                }
                CError_CallError(149, list, info->object, args);
            }
            return CExpr_NewIntZero();
        }
        function = chosen.best;
        // Resolution returns the real function, but access is judged at the using-declaration, so
        // the alias is remembered beside it.
        named = chosen.named && chosen.named->datatype == DATA_KIND_ALIAS ? chosen.named : nullptr;
    }
    if (!function) {
        // C has no overloading: the one function the name denotes is called.
        Object *only = nullptr;
        int count = 0;
        for (ScopeObjectList *l = info ? info->candidates : nullptr; l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT) {
                only = static_cast<Object *>(l->object);
                ++count;
            }
        if (count != 1)
            internal(__LINE__);
        function = only;
    }
    if (!named)
        named = function;
    // Code is generated for the function at the end of the alias chain; `named` still holds the
    // entry the lookup found.
    while (function->datatype == DATA_KIND_ALIAS && function->alias)
        function = static_cast<Object *>(function->alias);
    if (!function->type || function->type->kind != TK_FUNC) {
        CError_Error(62);
        return CExpr_NewIntZero();
    }
    auto *f = static_cast<FunctionType *>(function->type);
    if (CDecl_IsMemberFunctionType(f))
        return callNonStaticMember(info, function, f, args, checkAccess, named);
    // Where the function was named; called through a pointer it is not.
    // A using-declaration's alias is a member of the class that holds it.
    if (ClassType *declaring = named->datatype == DATA_KIND_ALIAS && info && info->memberClass ? info->memberClass
                               : named->nspace ? named->nspace->ownerClass
                                               : nullptr;
        checkAccess && declaring && info && info->namingClass && copts.cplusplus)
        CClass_CheckPathAccess(nullptr, info->namingClass, declaring, named->access, function, function->name);
    // Functions without a `this` parameter arrive here, static members among them.
    ENode *operand = CExpr_NewObjRefNode(function, true);
    operand->rtype = CDecl_NewPointerType(f);
    if (!matchArguments(operand, function, f, paramsOf(f), args, false))
        return CExpr_NewIntZero();
    // Defaults were appended to the list; a call without written arguments
    // gets its list from the first default.
    ENodeList *list = args;
    if (!list) {
        for (FunctionParam *p = paramsOf(f); p && !CDecl_IsListMarker(p) && p->dexpr; p = p->next)
            list = appendArg(list, CExpr_GetDefaultArgument(operand, p));
    }
    // A static member called through an object still evaluates it.
    return CExpr_AfterObjectEffects(info ? info->object : nullptr,
                                    CExpr_DerefReference(CExpr_FinishCall(newCall(operand, list, f))));
}

namespace {

// Pointers that cannot be null: the address of a named object (or a member
// of one), and `this`.
bool knownNonNull(const ENode *p)
{
    if (p->type == EOBJREF)
        return true;
    if ((p->type == EADD || p->type == ESUB) && p->left->type == EOBJREF && p->right->type == EINTCONST)
        return true;
    return p->type == EINDIRECT && p->left->type == EOBJREF && p->left->object &&
           p->left->object->name == this_name_node;
}

}  // namespace

// Converting a null pointer must give null. With the base at offset 8 a plain addition would turn
// null into 8, so the adjustment is guarded as `(temp = p) ? adjust(temp) : 0`, unless the pointer
// is known not to be null.
ENode *CExpr_NullCheckedBasePath(ClassPath *path, ENode *pointer)
{
    if (knownNonNull(pointer))
        return CClass_ApplyBasePath(path, pointer, false);
    if (!CScope_CurrentFunction) {
        // A static initializer's tree is kept for the start-up function,
        // which has no frame for a temporary of this declaration: the
        // null check keeps the pointer's value itself.
        ENode *value = CExpr_NewENode(EPRECOMP);
        value->rtype = pointer->rtype;
        // The same number on the placeholder and on the ENULLCHECK ties them together: the
        // placeholder stands for the value the check has just tested.
        value->number = CParser_GetUniqueID();
        ENode *adjusted = CClass_ApplyBasePath(path, value, false);
        ENode *check = CExpr_NewDiadicNode(pointer, adjusted, ENULLCHECK);
        check->rtype = adjusted->rtype;
        check->number = value->number;
        return check;
    }
    // The temporary makes the pointer expression run once, although its value is both tested and
    // adjusted.
    Object *temp = CFunc_NewTemporaryLocal(pointer->rtype);
    ENode *store = CExpr_NewDiadicNode(CExpr_NewObjectLValue(temp), pointer, EASS);
    store->rtype = pointer->rtype;
    ENode *read = CExpr_NewObjectLValue(temp);
    ENode *adjusted = CClass_ApplyBasePath(path, read, false);
    ENode *e = CExpr_NewENode(ECOND);
    e->left = store;
    e->right = adjusted;
    e->third = CExpr_NewIntConst(adjusted->rtype, 0);
    e->rtype = adjusted->rtype;
    e->cost = cap(unsigned(store->cost) + unsigned(adjusted->cost) + 1);
    return e;
}

// `to` must be a base of `from`; with no path between them this is an internal error. An ambiguous
// base is reported and the path found is used all the same.
ENode *CExpr_NullCheckedClassPointer(ENode *pointer, ClassType *from, ClassType *to)
{
    int16_t depth = 0;
    uint8_t ambiguous = 0;
    ClassPath *path = CClass_FindBaseClassPath(from, to, &depth, &ambiguous);
    if (!path)
        internal(__LINE__);
    if (ambiguous)
        CError_Error(322, static_cast<Type *>(from), 0u, static_cast<Type *>(to), 0u);
    CClass_CheckPathAccess(nullptr, from, to, 0, nullptr, nullptr);
    return CExpr_ApplyBasePath(path, pointer, true);
}

// Both operands must already be pointers to classes. The more derived one is converted to the
// other's class, keeping null as null, so that the comparison sees like addresses; unrelated
// classes are error 146.
void CExpr_CompareClassPointers(ENode *&left, ENode *&right)
{
    auto *lc = static_cast<ClassType *>(static_cast<PointerType *>(left->rtype)->target);
    auto *rc = static_cast<ClassType *>(static_cast<PointerType *>(right->rtype)->target);
    if (CClass_IsBaseOf(rc, lc))
        left = CExpr_NullCheckedClassPointer(left, lc, rc);
    else if (CClass_IsBaseOf(lc, rc))
        right = CExpr_NullCheckedClassPointer(right, rc, lc);
    else
        CError_Error(146, left->rtype, uint32_t(left->flags & ENODE_FLAG_QUALS), right->rtype,
                     uint32_t(right->flags & ENODE_FLAG_QUALS));
}

// True means that `result` holds the finished call. False means the built-in operator applies, but
// the operands may have been replaced by converted ones, so the caller must go on with the updated
// references. `right` is null for a unary operator.
bool CExpr_TryOverloadedOperator(int16_t token, ENode *&left, ENode *&right, ENode *&result)
{
    // An enumeration takes operator functions as a class does.
    auto overloadable = [](ENode *e) { return e && (e->rtype->kind == TK_CLASS || e->rtype->kind == TK_ENUM); };
    if (!copts.cplusplus || !(overloadable(left) || overloadable(right)))
        return false;
    OverloadOperatorResult out{};
    if (!CConv_OverloadedOperator(token, left, right, &out))
        return false;
    if (out.call) {
        result = out.call;
        return true;
    }
    if (!out.left || (right && !out.right))
        internal(__LINE__);
    left = out.left;
    if (right)
        right = out.right;
    return false;
}

bool CExpr_TryOverloadedBinary(uint8_t kind, ENode *&left, ENode *&right, ENode *&result)
{
    static const int16_t tokens[] = {
        '*', 0,       '/',     '%',     0,       0,   '+', '-', CTOK_SHL,    CTOK_SHR,   '<',
        '>', CTOK_LE, CTOK_GE, CTOK_EQ, CTOK_NE, '&', '^', '|', CTOK_LOGAND, CTOK_LOGOR,
    };
    int16_t token = 0;
    // The table is indexed by the distance from EMUL and must follow the order of the kinds up to
    // ELOR. A 0 entry, like a kind outside these tests such as `.*`, has no operator function to
    // look for.
    if (kind >= EMUL && kind <= ELOR)
        token = tokens[kind - EMUL];
    else if (kind == EMIN)
        token = CTOK_MIN;
    else if (kind == EMAX)
        token = CTOK_MAX;
    else if (kind == EPOINTERSTAR)
        token = CTOK_ARROWSTAR;
    return token && CExpr_TryOverloadedOperator(token, left, right, result);
}

// Returns null if the name denotes no function, which leaves the name to the caller. Otherwise the
// result is an unresolved set, which a later call or conversion settles.
ENode *CExpr_MemberFunctionAccess(LookupResult *lookup, ENode *object)
{
    bool functions = false, nonStatic = false;
    for (ScopeObjectList *l = lookup->objectList; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        Type *t = static_cast<Object *>(l->object)->type;
        if (!t || t->kind != TK_FUNC)
            continue;
        functions = true;
        nonStatic = nonStatic || CDecl_IsMemberFunctionType(t);
    }
    if (!functions)
        return nullptr;
    if (ENode *kept = CTemplFunc_OwnValueMember(lookup->objectList, lookup->qualified, object))
        return kept;
    ENode *e = CExpr_NewENode(EOBJACCESS);
    // A set of functions has no type until one is chosen; this type marks it as unusable as a
    // value.
    e->rtype = &stillegal;
    auto *info = static_cast<CallInfo *>(Mem_FunctionAlloc(sizeof(CallInfo)));
    std::memset(static_cast<void *>(info), 0, sizeof *info);
    info->candidates = lookup->objectList;
    info->namingClass = lookup->startClass;
    info->memberClass = lookup->foundClass;
    info->object = object;
    info->flags[0] = lookup->qualified;
    info->flags[1] = nonStatic;
    info->flags[2] = lookup->ambiguous ? 1 : 0;
    e->payload = info;
    // `p->f<int>`: explicit arguments of the member templates named.
    if (CurTokenCode == '<' && copts.cplusplus)
        for (ScopeObjectList *l = lookup->objectList; l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
                if (CTemplFunc_RecordOf(static_cast<Object *>(l->object))) {
                    // The argument list can be read from the source once, so the first template
                    // found triggers it and the loop ends.
                    info->templateArgs =
                        CTempl_ParseTemplArgList(CTemplTool_ExplicitArgParams(lookup->objectList), false);
                    if (CurTokenCode == '>')
                        CurTokenCode = CPrep_GetToken(true);
                    break;
                }
    return e;
}

// Calls a given function or, if that is null, the best of the candidates, with the class serving
// both as the naming class and as the one holding the members.
ENode *CExpr_CallFunction(ClassType *tclass, ENode *object, Object *function, ScopeObjectList *candidates,
                          ENodeList *args, bool checkAccess)
{
    CallInfo info{};
    info.candidates = candidates;
    info.namingClass = tclass;
    info.memberClass = tclass;
    info.object = object;
    return CExpr_CallMemberFunction(&info, function, args, 0, checkAccess);
}

// The order of the tests matters: a dependent call is put aside before the callee's type is looked
// at, and sets of functions are resolved before decay, as they have no proper type yet.
ENode *CExpr_MakeCall(ENode *callee, ENodeList *args)
{
    // `f<T>()`: which function is called is known once T is.
    bool dependent =
        CTemplTool_IsDependentExpr(callee) ||
        (callee->type == EOBJACCESS && callee->payload &&
         CTemplTool_ArgsAreDependent(static_cast<TemplArg *>(static_cast<CallInfo *>(callee->payload)->templateArgs)));
    // An argument of a type built on a parameter's (an array `T[2]`, which
    // decays to `T *`) deduces nothing that is known yet. A function
    // template's name carries the template's own signature as its type; it is
    // a set resolved against the parameter, not a value of a dependent type.
    for (ENodeList *a = args; a && !dependent; a = a->next)
        dependent = CTemplTool_IsDependentExpr(a->node) ||
                    (!CTemplTool_NamesFunctionTemplate(a->node) && CTemplTool_IsDependentType(a->node->rtype));
    if (dependent) {
        // The call is kept with its callee and arguments as they stand, in the form the walkers
        // know as subkind 7.
        ENode *d = CExpr_NewTemplDepNode(7);
        d->left = callee;
        d->args = args;
        return d;
    }
    if (callee->type == EMFPOINTER)
        return CMemPtr_CallMFPointer(callee, args);
    if (callee->rtype->kind == TK_CLASS)
        return CExpr_DerefReference(CConv_CallClassObject(callee, args));
    if (callee->type == EOBJACCESS) {
        auto *info = static_cast<CallInfo *>(callee->payload);
        // An unqualified name also finds functions through its arguments' types, so the candidates
        // are completed before it is decided that there are none.
        if (info->lookupName) {
            info->candidates = CScope_ArgumentDependentLookup(info->candidates, info->lookupName, args);
            // The bit with value 4 asks for candidates with internal linkage to be dropped. The
            // list is rebuilt in new cells, leaving the one the lookup returned as it was.
            if (info->flags[2] & 4) {
                ScopeObjectList *kept = nullptr, **tail = &kept;
                for (ScopeObjectList *l = info->candidates; l; l = l->next) {
                    if (CScope_EntryKind(l->object) != ENTRY_OBJECT ||
                        CParser_HasInternalLinkage(static_cast<Object *>(l->object)))
                        continue;
                    *tail = static_cast<ScopeObjectList *>(Mem_FunctionAlloc(sizeof(ScopeObjectList)));
                    (*tail)->object = l->object;
                    (*tail)->next = nullptr;
                    tail = &(*tail)->next;
                }
                info->candidates = kept;
            }
            if (!info->candidates) {
                CError_Error(41, info->lookupName->text);
                return CExpr_NewIntZero();
            }
        } else if (!info->candidates) {
            internal(__LINE__);
        }
        return CExpr_CallMemberFunction(info, nullptr, args, 0, true);
    }
    ENode *pointer = CExpr_DecayAndFoldConstObject(callee);
    if (isPointer(pointer->rtype) && static_cast<PointerType *>(pointer->rtype)->target->kind == TK_FUNC) {
        // A function named directly takes the path of a resolved function, with empty call
        // information: no object, no naming class, hence no access check.
        if (pointer->type == EOBJREF) {
            CallInfo info{};
            return CExpr_CallMemberFunction(&info, pointer->object, args, 0, true);
        }
        auto *f = static_cast<FunctionType *>(static_cast<PointerType *>(pointer->rtype)->target);
        // Strict matching: a call through a pointer has no function to name as a candidate, so a
        // mismatch ends it with 0.
        if (!matchArguments(pointer, nullptr, f, paramsOf(f), args, true))
            return CExpr_NewIntZero();
        ENodeList *list = args;
        if (!list)
            for (FunctionParam *p = paramsOf(f); p && !CDecl_IsListMarker(p) && p->dexpr; p = p->next)
                list = appendArg(list, CExpr_GetDefaultArgument(pointer, p));
        return CExpr_DerefReference(CExpr_FinishCall(newCall(pointer, list, f)));
    }
    CError_Error(62);
    return CExpr_NewIntZero();
}

// Redirects the code that fills a temporary to fill `target` instead, which saves a copy. True
// means `init` now builds its value there; after false the caller has to copy. `force` insists
// that the argument replaced is a temporary.
bool CExpr_ConstructResultInPlace(ENode *init, ClassType *tclass, ENode *target, bool force)
{
    if (init->type != EINDIRECT || init->rtype != tclass)
        return false;
    if (init->left->type == ESTMT)
        return CFunc_BuildStatementExprValueAt(init->left, target);
    // A temporary that nothing builds (its class has no constructor and its
    // value-initialisation fills nothing) is simply the target: a copy
    // would leave a second object to destroy.
    if (init->left->type == ETEMP && !init->left->number && init->left->temptype == tclass) {
        init->left = target;
        return true;
    }
    ENode *call = init->left, *temp = nullptr;
    // `(effects, call)`, the object of a static member's call (`p()->make()`)
    // evaluated first: the call still builds the value where it is wanted.
    if (call->type == ECOMMA && call->right->type != ETEMP)
        call = call->right;
    // A value-initialised temporary without a constructor is its zero fill.
    if (ENode **filled = CExpr_ZeroFilledTemp(call)) {
        *filled = target;
        return true;
    }
    // In the form `(call, temp)` the comma's value names the temporary as well, so it has to be
    // redirected together with the call's first argument.
    if (call->type == ECOMMA && call->right->type == ETEMP) {
        temp = call->right;
        call = call->left;
        force = true;
    }
    if (call->type != EFUNCCALL || !call->args)
        return false;
    FunctionType *f = call->functype;
    // A constructor call qualifies only as one of `tclass` itself: the
    // first member of another class's temporary (`B().a`) lies at the
    // temporary's address too, but is a subobject to copy from.
    if (f->flags & FUNC_FLAGS_CONSTRUCTOR) {
        if (!(f->flags & FUNC_FLAGS_METHOD) || static_cast<MemberFunctionType *>(f)->theclass != tclass)
            return false;
    } else if (f->result != tclass) {
        // A call returning another type than `tclass` fills some other object, which leaves the
        // copy to the caller.
        return false;
    }
    // The first argument is the address being filled: `this` for a constructor, the hidden result
    // for other functions.
    ENodeList *hidden = call->args;
    // The temporary a constructor builds may be zero-filled first.
    ENode **slot = CExpr_ZeroFilledTemp(hidden->node);
    if (!slot)
        slot = &hidden->node;
    if (force && (*slot)->type != ETEMP)
        return false;
    if (!temp) {
        *slot = target;
        return true;
    }
    // A plain address may be written down twice without evaluating anything twice.
    if (target->type == EOBJREF || target->type == ETEMP) {
        hidden->node = target;
        *temp = *target;
        return true;
    }
    // Reading a pointer variable can be repeated as well, but the second use gets its own copy of
    // the node.
    if (target->type == EINDIRECT && target->left->type == EOBJREF && isPointer(target->rtype)) {
        hidden->node = target;
        *temp = *CExpr_CopyNode(target);
        return true;
    }
    // For other targets the address is computed once: the first argument stores it in a temporary
    // as it passes it, and the comma's right side reads it back. This works because the call is
    // evaluated before the right side.
    ENode *store = CExpr_CopyNode(target);
    ENode *read = CExpr_ValueToTemp(store);
    hidden->node = store;
    *temp = *read;
    return true;
}
