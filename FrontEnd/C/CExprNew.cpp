// Constructor calls at a given address, new expressions (allocation,
// construction of single objects and arrays, value initialization, the
// release of the memory when a constructor throws) and delete expressions
// (destructor calls, deleting destructors, array headers).
#include "FrontEnd/C/CExprNew.h"

#include <cstring>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CRTTI.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

using namespace CExprTypes;

namespace {

// Class types come in two kinds here, and both carry a size that stays 0 until the type is
// completed, so the callers test this together with a zero size before they ask for completion.
bool isStructOrClass(const Type *t) { return t->kind == TK_STRUCT || t->kind == TK_CLASS; }

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExpr2", line); }

void next() { CurTokenCode = CPrep_NextToken(); }

Type *sizeT() { return CABI_GetSizeTType(); }
ENode *sizeConst(uint32_t value) { return CExpr_NewIntConst(sizeT(), int32_t(value)); }

// Builds the lvalue at an address. The flags default to 0, so qualifiers of the pointed-to type
// are lost unless the caller passes them.
ENode *indirect(ENode *address, Type *type, uint16_t flags = 0)
{
    ENode *e = CExpr_NewMonadicNode(address, EINDIRECT);
    e->rtype = type;
    e->flags = flags;
    return e;
}

// Type and flags come from the right operand because that is the value of a comma expression. The
// left one runs first for its side effects, and this file relies on that order to store
// temporaries before they are read.
ENode *comma(ENode *left, ENode *right)
{
    ENode *e = CExpr_NewDiadicNode(left, right, ECOMMA);
    e->rtype = right->rtype;
    e->flags = right->flags;
    return e;
}

// Changes the type an expression is seen as, without asking for a conversion. Qualifiers are not
// set here, so callers that need them write the flags of the returned node afterwards.
ENode *retyped(ENode *e, Type *type)
{
    ENode *t = CExpr_NewMonadicNode(e, ETYPCON);
    t->rtype = type;
    return t;
}

// A tested value evaluated once and, when not null, `body` built over the
// EPRECOMP that stands for it.
struct NullCheck {
    ENode *check;
    ENode *value;
};
// First half of a null check: the tested expression goes to the left of the check node, and an
// EPRECOMP with the same number stands for its value. The number is what ties the two together.
// The node has no body or type until finishNullCheck supplies them, and the value has a meaning
// only inside that body.
NullCheck nullCheck(ENode *tested)
{
    uint32_t id = CParser_GetUniqueID();
    ENode *check = CExpr_NewENode(ENULLCHECK);
    check->left = tested;
    check->number = id;
    ENode *value = CExpr_NewENode(EPRECOMP);
    value->rtype = tested->rtype;
    value->number = id;
    return {check, value};
}
// Second half of a null check. The type is the one the whole check yields, such as the object
// pointer for new or void for delete. The cost is the larger of the two sides, so a body of cost 5
// over a tested value of cost 3 gives 5.
ENode *finishNullCheck(NullCheck c, ENode *body, Type *type)
{
    c.check->right = body;
    c.check->rtype = type;
    c.check->cost = body->cost > c.check->left->cost ? body->cost : c.check->left->cost;
    return c.check;
}

// Goes through all array levels, so int[2][3] gives int. A type that is no array comes back
// unchanged.
Type *stripArrays(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

bool isCompleteObjectType(Type *t)
{
    if (t->kind == TK_VOID || t->kind == TK_FUNC || isReference(t)) {
        CError_Error(47);
        return false;
    }
    // A class whose size is still 0 may merely not have been completed yet. It gets that chance
    // before the check below, since sizes taken from it afterwards go into the allocation.
    if (isStructOrClass(t) && !t->size)
        CDecl_CompleteType(t);
    return CDecl_CheckObjectType(t);
}

// Puts one node in front of a list. The rest is linked in and not copied, so the new list shares
// its cells with the old one. Callers use it to place the size before the placement arguments.
ENodeList *listOf(ENode *first, ENodeList *rest)
{
    ENodeList *cell = CExpr_NewENodeList(first);
    cell->next = rest;
    return cell;
}

int countOf(ENodeList *l)
{
    int n = 0;
    for (; l; l = l->next)
        ++n;
    return n;
}

bool dependent(ENodeList *l)
{
    for (; l; l = l->next)
        if (CTemplTool_IsDependentExpr(l->node))
            return true;
    return false;
}

// A special member that does nothing worth calling is passed as 0: no
// bases, no table, and a saved inline body of plain statements only.
bool omittable(ClassType *tclass, Object *function)
{
    // Constructors of such classes have work beyond their written body, such as building the bases
    // or setting the table pointer, so an empty body proves nothing.
    if (tclass->bases || CClass_HasVTableOrVirtualBase(tclass))
        return false;
    // A function without a saved body is always called.
    const InlineBody *body = CInline_GetBody(function);
    if (!body)
        return false;
    for (int16_t i = 0; i < body->statementCount; ++i) {
        const InlineStatement &s = body->statements[i];
        switch (s.kind) {
        case ST_NOP:
        case ST_LABEL:
        case ST_GOTO: break;
        // A return does no work of its own unless its expression is itself a call, which must
        // still take place.
        case ST_RETURN:
            if (s.expr && (s.expr->type == EFUNCCALL || s.expr->type == EFUNCCALLP))
                return false;
            break;
        default: return false;
        }
    }
    return true;
}

// The node is typed as a pointer to the function, so that it can be passed as an argument to the
// run-time helpers that build and destroy arrays.
ENode *functionAddress(Object *function)
{
    ENode *ref = CExpr_NewObjRefNode(function, true);
    ref->rtype = CDecl_NewPointerType(function->type);
    return ref;
}

// The allocated type of a new expression with its qualifiers: the pointer
// the expression yields.
Type *pointerTo(Type *type) { return CDecl_NewPointerType(type); }

// Holds the raw address of an allocated block. It is an untyped pointer, so what is stored into it
// is retyped to void pointer, and typed uses retype it back.
Object *newPointerTemporary() { return CFunc_NewTemporaryLocal(&stvoidptr); }

// The constructor call of a new expression on `address`; null when the
// class has no constructors.
ENode *constructAt(ClassType *tclass, ENode *address, ENodeList *init)
{
    // Asks for the object's address rather than an lvalue, with access checked. The calls sit in
    // the branch of CExpr_NewExpr that has already found a constructor.
    return CExpr_ConstructorCall(tclass, nullptr, address, init, false, false, true, 0, 0);
}

}  // namespace

// ---- constructor calls ----------------------------------------------------

ENode *CExpr_ConstructorCall(ClassType *tclass, ClassType *mostDerived, ENode *address, ENodeList *args, bool asLvalue,
                             bool noElision, bool checkAccess, uint8_t resolveFlag, uint8_t vbaseMode)
{
    // The address must be a pointer expression. Anything else is a mistake of the calling code and
    // not of the source program, hence the internal error.
    if (!address || !isPtr(address->rtype))
        internal(__LINE__);
    ENode *object = indirect(address, tclass);
    int count = countOf(args);
    // One argument of exactly this class, with no copy constructor to call, is a plain assignment.
    // The result is the assigned object, or its address when no lvalue is wanted, so both forms
    // match what a real constructor call returns.
    if (!noElision && count == 1 && args->node->rtype == tclass && !CClass_CopyConstructor(tclass)) {
        ENode *copy = CExpr_NewAssignment(object, args->node);
        return asLvalue ? copy : CExpr_MakeAddressOf(copy, false);
    }
    ScopeObjectList *candidates = CClass_Constructor(tclass);
    if (candidates && count == 1 && args->node->rtype == tclass) {
        // A copy from the class's own type prefers the non-template constructors.
        ScopeObjectList *plain = nullptr, **tail = &plain;
        bool dropped = false;
        for (ScopeObjectList *l = candidates; l; l = l->next) {
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT) {
                auto *f = static_cast<Object *>(l->object);
                if (f->type && f->type->kind == TK_FUNC &&
                    (static_cast<FunctionType *>(f->type)->flags & FUNC_FLAGS_TEMPLATE)) {
                    dropped = true;
                    continue;
                }
            }
            *tail = static_cast<ScopeObjectList *>(Mem_FunctionAlloc(sizeof(ScopeObjectList)));
            (*tail)->object = l->object;
            (*tail)->next = nullptr;
            // Appending through the tail pointer keeps the candidates in their declared order. The
            // original list belongs to the class and is left as it is.
            tail = &(*tail)->next;
        }
        // The shorter list is used only if a template was dropped and something remains. With
        // A(const A &) and an instance of a template constructor, the first is left alone; if all
        // candidates are template instances, the full list stays.
        if (dropped && plain)
            candidates = plain;
    }
    if (candidates) {
        // Overload resolution reads the flag as the constructor's first
        // parameter after `this`.
        if (ENode *flag = CABI_MakeVBaseFlagArg(tclass, mostDerived ? mostDerived : tclass, vbaseMode == 0)) {
            ENodeList *cell = CExpr_NewENodeList(flag);
            cell->next = args;
            args = cell;
        }
        CallInfo info{};
        info.candidates = candidates;
        info.namingClass = tclass;
        info.memberClass = tclass;
        info.object = object;
        if (vbaseMode)
            info.flags[2] |= 8;
        ENode *call = CExpr_CallMemberFunction(&info, nullptr, args, resolveFlag, checkAccess);
        // The value of a constructor call is treated as the address of the object, which lets
        // callers chain on it. Whatever else resolution hands back is passed on without retyping,
        // and no lvalue is made from it.
        if (call->type == EFUNCCALL || call->type == EFUNCCALLP) {
            call->rtype = pointerTo(tclass);
            if (asLvalue)
                return indirect(call, tclass);
        }
        return call;
    }
    // Without constructors and arguments there is nothing to run: the object stays uninitialized
    // and the address comes back as it was given.
    if (count == 0)
        return asLvalue ? object : address;
    // A class without constructors can still be copied from one value that converts to it. The
    // conversion comes first, so the assignment sees two operands of the class type.
    if (count == 1 && object->type == EINDIRECT) {
        ENode *value = CConv_ImplicitConvert(args->node, tclass, 0, checkAccess);
        ENode *copy = CExpr_NewAssignment(object, value);
        return asLvalue ? copy : CExpr_MakeAddressOf(copy, false);
    }
    // Two or more arguments cannot initialize a class that has no constructors. The zero constant
    // lets parsing go on.
    CError_Error(75);
    return CExpr_NewIntZero();
}

// Clears size bytes and takes the type of the address, so the call can stand wherever the address
// stood. This relies on the clear helper returning its first argument: CExpr_NewExpr passes the
// fill to the constructor as the object's address, which also makes the fill run before the
// constructor.
ENode *CExpr_ZeroFill(ENode *address, uint32_t size)
{
    ENode *fill = CExpr_FuncCallExpr(CParser_Runtime.clear, address, sizeConst(size), nullptr, nullptr);
    fill->rtype = address->rtype;
    return fill;
}

// Recognizes a zero fill of an ETEMP node, the shape CExpr_ZeroFill makes when its address is one.
// It returns the slot that holds the node and not the node, so the caller can put another address
// in its place. Any other expression, null included, gives null.
ENode **CExpr_ZeroFilledTemp(ENode *e)
{
    if (!e || e->type != EFUNCCALL || !e->left || e->left->type != EOBJREF || !CParser_Runtime.clear ||
        e->left->object != CParser_Runtime.clear || !e->args || e->args->node->type != ETEMP)
        return nullptr;
    return &e->args->node;
}

// Decides whether empty parentheses mean clearing the memory first. A struct with just an int and
// no constructor of its own is cleared by `new P()`; once the user declares a constructor, that
// constructor alone sets the members.
bool CExpr_ValueInitZeroFills(ClassType *tclass)
{
    return !CClass_HasUserConstructor(tclass) && !tclass->sominfo &&
           !(tclass->flags & (CLASS_FLAGS_EMPTY | CLASS_FLAGS_HANDLEOBJECT));
}

// Gives the address to construct at, either wrapped in a zero fill or unchanged. Both have the
// same type, so the caller need not know which one it got.
ENode *CExpr_ValueInitAddress(ClassType *tclass, ENode *address)
{
    return CExpr_ValueInitZeroFills(tclass) ? CExpr_ZeroFill(address, tclass->size) : address;
}

// ---- new expressions ------------------------------------------------------

ENode *CExpr_ParseNewDeclarator(DeclaratorInfo *declarator, bool allowRunTimeDimension)
{
    // Loops rather than recursion: the depth of a declarator is the input's.
    for (;;) {
        if (CurTokenCode == '*') {
            next();
            uint32_t qual = 0;
            for (;;) {
                uint32_t bit = CurTokenCode == CTOK_CONST      ? uint32_t(Q_CONST)
                               : CurTokenCode == CTOK_VOLATILE ? uint32_t(Q_VOLATILE)
                                                               : 0u;
                if (!bit)
                    break;
                // A repeated qualifier is reported, but setting the bit again changes nothing, and
                // parsing goes on.
                if (qual & bit)
                    CError_Error(22);
                qual |= bit;
                next();
            }
            CDecl_ApplyPointer(declarator, qual);
            continue;
        }
        if (!copts.cplusplus || (CurTokenCode != CTOK_IDENT && CurTokenCode != CTOK_COLONCOLON))
            break;
        // `C::*`: a pointer to a member of C. A name that starts no such
        // operator is left to what follows the new-type-id.
        int32_t at = 0;
        // Telling whether a name starts a member pointer takes reading past it. The position is
        // saved first because the attempt consumes tokens, and they are put back when no star
        // follows or the scope is not a class.
        CPrep_GetTokenPosition(&at);
        LookupResult result{};
        if (!CScope_ParseNestedNameSpecifier(&result, nullptr, false, false) || !result.qualified ||
            CurTokenCode != '*' || !result.scope || !result.scope->ownerClass) {
            CPrep_RestoreTokenPosition(at);
            break;
        }
        CMemPtr_MakeMemberPointerType(declarator, result.scope->ownerClass);
    }
    // The dimensions are collected before a type is made, because they are read from the outermost
    // to the innermost while array types have to be built the other way round.
    std::vector<ENode *> dimensions;
    while (CurTokenCode == '[') {
        next();
        dimensions.push_back(CExpr_ParseExpression());
        if (CurTokenCode != ']') {
            CError_Error(26);
            return nullptr;
        }
        next();
    }
    // Inner dimensions bind first and are always constant.
    ENode *count = nullptr;
    // Walks from the last dimension to the first. With a 4-byte int, `new int[n][3]` first makes
    // int[3] of 12 bytes, then finds that n is no constant and returns it as the count. `new
    // int[2][3]` ends as an array of 24 bytes and returns no count.
    for (size_t i = dimensions.size(); i-- > 0;) {
        ENode *dimension = dimensions[i];
        Type *element = declarator->type;
        if (CTemplTool_IsDependentExpr(dimension) || CTemplTool_IsDependentType(element)) {
            // The outermost dimension counts the elements and may be known
            // only when the instance runs; an inner one bounds a dependent
            // array that the instance's substitution makes.
            if (i == 0 && allowRunTimeDimension && CTemplTool_IsDependentExpr(dimension)) {
                count = dimension;
                break;
            }
            // A constant bound over a dependent element, as in `new T[5]`, comes here too: the
            // size of T is unknown, so no ordinary array type can be made yet.
            TemplDepType *array = CDecl_NewTemplDepType(3);
            array->first = element;
            array->second = CInline_CopyExpression(dimension, 1);
            declarator->type = array;
            continue;
        }
        // Folding comes before the tests so that a named constant can serve as a constant bound.
        // An enumerator is then turned into its underlying integer, since the test below accepts
        // integers only.
        dimension = CExpr_DecayAndFoldConstObject(dimension);
        if (isEnum(dimension->rtype))
            dimension = CExpr_EnumToUnderlying(dimension);
        if (!isInt(dimension->rtype)) {
            CError_Error(47);
            return nullptr;
        }
        if (dimension->type != EINTCONST) {
            // Only the first dimension may vary at run time, and only if the caller allows it. In
            // `new int[3][n]` the inner n is an error, because the size of an element would not be
            // known.
            if (i != 0 || !allowRunTimeDimension) {
                CError_Error(25);
                return nullptr;
            }
            count = dimension;
            break;
        }
        // The size of the element is multiplied into the size of the array, so the class has to be
        // complete before the array type is made.
        if (!element->size && isStructOrClass(element))
            CDecl_CompleteType(element);
        if (!element->size || element->kind == TK_VOID || element->kind == TK_FUNC) {
            CError_Error(30);
            return nullptr;
        }
        uint32_t n = uint32_t(CInt64_GetULongLong(dimension->intval));
        declarator->type = CDecl_NewArrayType(element, n * element->size);
    }
    return count;
}

// Expects the current token to be the one after `new`. The main difficulty is the opening
// parenthesis, which can begin placement arguments or the type, and sometimes both follow one
// another.
ENode *CExpr_ParseNewExpr(bool global)
{
    ENodeList *placement = nullptr;
    ENodeList *inits = nullptr;
    bool hasParens = false;
    ENode *count = nullptr;
    DeclaratorInfo info;
    // The fields start as zero because the code below tests the type and the name for null to see
    // whether the declaration set them.
    std::memset(static_cast<void *>(&info), 0, sizeof info);
    bool parenType = false;
    if (CurTokenCode == '(') {
        // `new (int)` has a type in the parentheses, `new (p) int` has placement arguments. After
        // a placement list the question comes up again, as in `new (p) (int)`, so the next
        // parenthesis is tested as well.
        if (!CParser_IsTypeIdAhead()) {
            next();
            placement = CExpr_ParseExprList(true);
            if (CurTokenCode != ')') {
                CError_Error(16);
                return CExpr_NewIntZero();
            }
            next();
            parenType = CurTokenCode == '(' && CParser_IsTypeIdAhead();
        } else {
            parenType = true;
        }
    }
    if (parenType) {
        next();
        CParser_GetDeclSpecs(&info, false);
        // The parenthesized type-id is a full abstract declarator; its
        // outermost run-time dimension is the count.
        CDecl_ParseDeclarator(&info);
        if (info.name)
            CError_Error(47);
        if (CurTokenCode != ')') {
            CError_Error(16);
            return CExpr_NewIntZero();
        }
        next();
        // In the parenthesized form constant bounds stay in the array type and the count remains
        // null. A bound known only at run time is reported as not implemented.
        if (info.type && info.type->kind == TK_ARRAY && static_cast<ArrayType *>(info.type)->variable) {
            CExpr_NotImplemented("variable-length arrays");
            return CExpr_NewIntZero();
        }
    } else {
        CParser_GetDeclSpecs(&info, false);
        // The default type must be in place before the declarator is parsed, since pointers and
        // dimensions are wrapped around it.
        if (!info.type)
            info.type = &stsignedint;
        count = CExpr_ParseNewDeclarator(&info, true);
    }
    if (!info.type)
        info.type = &stsignedint;
    if (CurTokenCode == '(') {
        next();
        // Recorded apart from the list because `new T` and `new T()` both leave the list empty,
        // yet only the second asks for value initialization.
        hasParens = true;
        if (CurTokenCode != ')')
            inits = CExpr_ParseExprList(true);
        if (CurTokenCode != ')') {
            CError_Error(16);
            return CExpr_NewIntZero();
        }
        next();
    }
    return CExpr_NewExpr(info.type, info.qual & (Q_CONST | Q_VOLATILE), count, placement, inits, hasParens, global);
}

// The first argument must be the size, followed by any placement arguments. The class's own
// operator is preferred unless the expression was written with a leading `::`. Callers take an
// integer constant as the result to mean that resolution failed, and they return it at once.
ENode *CExpr_CallAllocFunction(Type *type, ENodeList *args, bool global, bool isArray, bool *usedGlobal)
{
    // When separate array operators are switched off, arrays are allocated through plain operator
    // new, both in the class and globally.
    bool arrayName = isArray && copts.array_new_delete;
    NameNode *name = CMangler_OperatorCode(arrayName ? CTOK_NEWARRAY : CTOK_NEW);
    if (usedGlobal)
        *usedGlobal = false;
    if (isClass(type) && !global) {
        auto *tclass = static_cast<ClassType *>(type);
        LookupResult result{};
        // A name found in the class settles the matter: overload resolution sees just the class's
        // functions, and the global ones are not tried even if none of them fits.
        if (name && CScope_FindClassMember(tclass, &result, name) && result.objectList)
            return CExpr_CallFunction(tclass, nullptr, nullptr, result.objectList, args, true);
        // Handle objects get their memory from a run-time function that receives the size alone.
        // Arrays of them must not get this far.
        if (tclass->flags & CLASS_FLAGS_HANDLEOBJECT) {
            if (isArray)
                internal(__LINE__);
            return CExpr_FuncCallExpr(CParser_Runtime.newHandle, args->node, nullptr, nullptr, nullptr);
        }
    }
    ScopeNameEntry *entry = arrayName ? CParser_GlobalArrayNewEntry : CParser_GlobalNewEntry;
    if (!entry)
        internal(__LINE__);
    if (usedGlobal)
        *usedGlobal = true;
    return CExpr_CallFunction(nullptr, nullptr, nullptr, &entry->first, args, true);
}

// Builds the call that frees a block. With passSize the size of the type goes along as second
// argument, so the type must then be complete.
ENode *CExpr_DeallocCall(Object *function, ENode *pointer, Type *type, bool passSize)
{
    // The result of the unregister call takes the place of the pointer, so the object is
    // unregistered before its memory is released.
    if (copts.reg_class_allocs && isClass(type) && CParser_Runtime.unregisterClassObject)
        pointer = CExpr_FuncCallExpr(CParser_Runtime.unregisterClassObject, pointer, nullptr, nullptr, nullptr);
    ENode *call = CExpr_FuncCallExpr(function, pointer, passSize ? sizeConst(type->size) : nullptr, nullptr, nullptr);
    call->rtype = &stvoid;
    call->cost = 4;
    return call;
}

// Wraps an allocation so that its memory is released if construction throws. The node stores the
// block's address in a temporary on its left; the caller has to fill in the right side with the
// construction and set the type. A null result means that no cleanup applies, and the caller must
// then use the allocation directly. The temporary is handed out only together with a node.
ENode *CExpr_NewExceptionCleanup(Type *type, ENode *allocation, bool isArray, bool global, Object **temporary)
{
    *temporary = nullptr;
    Object *f = CScope_CurrentFunction;
    if (!f || f->datatype != DATA_KIND_FUNCTION || !copts.delete_exception || !copts.exceptions)
        return nullptr;
    if (f->bodyFlags & 0x02) {
        CError_Warning(297);
        return nullptr;
    }
    // The arguments and the function type of the allocation are read below, so it has to be a
    // direct call.
    if (allocation->type != EFUNCCALL)
        return nullptr;
    Object *temp = newPointerTemporary();
    ENode *store = CExpr_NewAssignment(CExpr_NewObjectLValue(temp), retyped(allocation, &stvoidptr));
    Object *dealloc = nullptr;
    bool passSize = false;
    ENodeList *copies = nullptr;
    ENodeList *allocArgs = allocation->args;
    // More than the size argument means placement new, which needs a deallocation function with
    // matching parameters. Otherwise the usual one is looked up.
    if (allocArgs && allocArgs->next) {
        if (CError_AnyErrors)
            return nullptr;
        // The placement arguments are evaluated once; the cleanup passes them
        // again. The deallocation function matches the allocation function's
        // own parameters after the size: an argument bound to a reference
        // is an address by now, and would match a pointer parameter.
        FunctionParam *params = allocation->functype && allocation->functype->args
                                    ? allocation->functype->args->next
                                    : nullptr;
        ENodeList **ctail = &copies;
        for (ENodeList *a = allocArgs->next; a; a = a->next) {
            ENode *copy;
            // Constants and object references can be repeated without side effects, so they are
            // copied. Other arguments go through a temporary: in `new (f()) T` the allocation
            // receives (t = f(), t) and the cleanup receives t, so f runs once. The allocation's
            // own argument list is changed for this.
            if (a->node->type == EINTCONST || a->node->type == EFLOATCONST || a->node->type == EOBJREF ||
                a->node->type == ESTRINGCONST) {
                copy = CExpr_CopyNode(a->node);
            } else {
                Object *t = CFunc_NewTemporaryLocal(a->node->rtype);
                a->node = comma(CExpr_NewAssignment(CExpr_NewObjectLValue(t), a->node), CExpr_NewObjectLValue(t));
                copy = CExpr_NewObjectLValue(t);
            }
            *ctail = CExpr_NewENodeList(copy);
            ctail = &(*ctail)->next;
        }
        dealloc = CParser_FindDeallocationFunc(type, params, isArray, global, &passSize);
        // Without a matching placement form nothing is released when the constructor throws, which
        // is the rule of the language.
        if (!dealloc)
            return nullptr;
        // The placement form takes the pointer and the saved arguments, so the size is not added.
        passSize = false;
    } else {
        dealloc = CParser_FindDeallocationFunc(type, nullptr, isArray, global, &passSize);
        if (!dealloc)
            return nullptr;
    }
    *temporary = temp;
    ENode *node;
    // If the pointer is the only argument, the node just names the function and the temporary. A
    // size or saved arguments need a complete call tree, which the other kind of node carries.
    if (!copies && !passSize) {
        node = CExpr_NewENode(ENEWEXCEPTION);
        node->left = store;
        node->third = CExpr_NewObjRefNode(temp, true);
        node->object = dealloc;
    } else {
        ENode *call;
        if (copies) {
            ENodeList *args = listOf(CExpr_NewObjectLValue(temp), copies);
            // The call is made without arguments and given its list afterwards, because the number
            // of placement arguments is not bounded by the helper's fixed parameters.
            call = CExpr_FuncCallExpr(dealloc, nullptr, nullptr, nullptr, nullptr);
            call->args = args;
            call->rtype = &stvoid;
        } else {
            call = CExpr_DeallocCall(dealloc, CExpr_NewObjectLValue(temp), type, passSize);
        }
        node = CExpr_NewENode(EINITTRYCATCH);
        node->left = store;
        node->third = call;
        node->fourth = CExpr_NewObjectLValue(temp);
    }
    return node;
}

// With a count, the type is that of one element of the outermost dimension; without one, it is the
// whole array. Elements that are POD get a bare block, others get a block with a header in front
// and are built by a run-time helper.
ENode *CExpr_NewArray(Type *type, ENode *count, ENodeList *placement, bool valueInit, bool global, uint32_t qual)
{
    Type *element = stripArrays(type);
    if (!isCompleteObjectType(element))
        return CExpr_NewIntZero();
    // Both forms yield a pointer to the first element: `new int[2][3]` arrives as int[2][3] and
    // drops one level, `new int[n][3]` arrives as int[3] with a count, and both give a pointer to
    // int[3].
    Type *resultType = pointerTo(type->kind == TK_ARRAY && !count ? static_cast<ArrayType *>(type)->element : type);
    ENode *countStore = nullptr;
    Object *countTemp = nullptr;
    // The count is needed several times, for the block's size, the number of elements and the
    // fill, but its expression may have side effects. It is evaluated once into a temporary, and
    // that store has to run before all the rest.
    if (count) {
        countTemp = CFunc_NewTemporaryLocal(sizeT());
        countStore =
            CExpr_NewAssignment(CExpr_NewObjectLValue(countTemp), CConv_Convert(count, sizeT(), 0, false, false));
    }
    auto countValue = [&]() { return CExpr_NewObjectLValue(countTemp); };

    bool podElements = !isClass(element) || CClass_IsPODClass(static_cast<ClassType *>(element));
    if (podElements) {
        ENode *size = count ? CExpr_MakeMulExpr(countValue(), sizeConst(type->size)) : sizeConst(type->size);
        // The byte count is used by the allocation and again by the clear, so a computed one is
        // kept in a temporary of its own. A constant size can simply be repeated.
        Object *sizeTemp = nullptr;
        if (count && valueInit) {
            sizeTemp = CFunc_NewTemporaryLocal(sizeT());
            size = comma(CExpr_NewAssignment(CExpr_NewObjectLValue(sizeTemp), size), CExpr_NewObjectLValue(sizeTemp));
        }
        ENode *memory = CExpr_CallAllocFunction(element, listOf(size, placement), global, true, nullptr);
        if (memory->type == EINTCONST)
            return memory;
        ENode *result = retyped(memory, resultType);
        if (valueInit) {
            ENode *length = sizeTemp ? CExpr_NewObjectLValue(sizeTemp) : sizeConst(type->size);
            result = retyped(CExpr_FuncCallExpr(CParser_Runtime.clear, memory, length, nullptr, nullptr), resultType);
        }
        // The store goes in front of the whole expression, since the size inside it already reads
        // the temporary.
        if (countStore)
            result = comma(countStore, result);
        result->flags = uint16_t(qual & ENODE_FLAG_QUALS);
        return result;
    }

    auto *tclass = static_cast<ClassType *>(element);
    Object *ctor = nullptr;
    if (CClass_Constructor(tclass)) {
        ctor = CClass_DefaultConstructor(tclass);
        // The array helper is given just a function address, so a class without a plain default
        // constructor needs a wrapper that can be called that way.
        if (!ctor)
            ctor = CABI_GetDefaultCtorWrapper(tclass);
    }
    Object *dtor = CClass_Destructor(tclass);
    Object *arrayDtor = nullptr;
    // Creating an array needs access to the destructor as well: if the constructor of one element
    // throws, the elements already built must be destroyed.
    if (dtor) {
        CClass_CheckPathAccess(nullptr, tclass, tclass, dtor->access, dtor, nullptr);
        arrayDtor = CABI_GetDestructorObject(dtor, 1);
    }
    // A zero in place of a function tells the helper that there is nothing to call for an element.
    if (ctor && omittable(tclass, ctor))
        ctor = nullptr;
    if (arrayDtor && omittable(tclass, arrayDtor))
        arrayDtor = nullptr;

    // The header lies before the first element. CExpr_DeleteExpr steps back by the same amount to
    // find the start of the block, so both must use this one size.
    uint32_t header = uint32_t(CABI_GetNewArrayHeaderSize());
    ENode *size;
    ENode *elements;
    if (!count) {
        size = sizeConst(header + type->size);
        elements = sizeConst(type->size / element->size);
    } else {
        // The helper counts single objects and knows nothing of inner dimensions. For `new
        // A[n][3]` inner is 3, so the store made above is replaced by one that keeps n * 3, and
        // the block's size becomes that number times the size of A, plus the header.
        uint32_t inner = type->size / element->size;
        elements = countValue();
        if (inner > 1) {
            countStore = CExpr_NewAssignment(
                CExpr_NewObjectLValue(countTemp),
                CExpr_MakeMulExpr(CConv_Convert(count, sizeT(), 0, false, false), sizeConst(inner)));
        }
        size = CExpr_MakeAddExpr(CExpr_MakeMulExpr(countValue(), sizeConst(element->size)), sizeConst(header));
    }
    ENode *memory = CExpr_CallAllocFunction(tclass, listOf(size, placement), global, true, nullptr);
    if (memory->type == EINTCONST)
        return memory;
    ENode *ctorArg = ctor ? functionAddress(CABI_ArrayHelperConstructor(tclass, ctor)) : sizeConst(0);
    ENode *dtorArg = arrayDtor ? functionAddress(arrayDtor) : sizeConst(0);
    // `new T[n]()` of a class without a constructor of the user's
    // zero-fills the elements of the block before they are built.
    const bool fillElements = valueInit && CExpr_ValueInitZeroFills(tclass);
    // Clears the elements and leaves the header out. The block is seen as a char pointer so that
    // the header size is added in bytes.
    auto elementsFill = [&](ENode *block) {
        ENode *first = CExpr_MakeAddExpr(retyped(block, CDecl_NewPointerType(&stchar)), sizeConst(header));
        ENode *bytes = count ? CExpr_MakeMulExpr(countValue(), sizeConst(element->size)) : sizeConst(type->size);
        ENode *fill = CExpr_FuncCallExpr(CParser_Runtime.clear, first, bytes, nullptr, nullptr);
        fill->rtype = &stvoidptr;
        return fill;
    };
    Object *temporary = nullptr;
    ENode *cleanup = CExpr_NewExceptionCleanup(tclass, memory, true, global, &temporary);
    ENode *result;
    // Without a cleanup the block's address still has to be used twice, for the fill and for the
    // helper, so it is stored first. The fill is under a null check because a failed allocation
    // may give null, and adding the header size would turn that into an address that no longer
    // looks null.
    if (!cleanup && fillElements) {
        Object *block = newPointerTemporary();
        ENode *store = CExpr_NewAssignment(CExpr_NewObjectLValue(block), retyped(memory, &stvoidptr));
        NullCheck c = nullCheck(CExpr_NewObjectLValue(block));
        memory =
            comma(comma(store, finishNullCheck(c, elementsFill(c.value), &stvoidptr)), CExpr_NewObjectLValue(block));
    }
    if (cleanup) {
        ENode *built = CExpr_FuncCallExpr6(CParser_Runtime.constructNewArray, CExpr_NewObjectLValue(temporary), ctorArg,
                                           dtorArg, sizeConst(element->size), elements, nullptr);
        // The helper's result replaces the block's address in the temporary. If a constructor
        // throws, this assignment has not happened yet, so the cleanup still finds the start of
        // the block to release.
        cleanup->right = CExpr_NewAssignment(CExpr_NewObjectLValue(temporary), built);
        if (fillElements)
            cleanup->right = comma(elementsFill(CExpr_NewObjectLValue(temporary)), cleanup->right);
        cleanup->rtype = resultType;
        result = retyped(cleanup, resultType);
    } else {
        result = CExpr_FuncCallExpr6(CParser_Runtime.constructNewArray, memory, ctorArg, dtorArg,
                                     sizeConst(element->size), elements, nullptr);
        result = retyped(result, resultType);
    }
    if (countStore)
        result = comma(countStore, result);
    result->flags = uint16_t(qual & ENODE_FLAG_QUALS);
    return result;
}

ENode *CExpr_NewExpr(Type *type, uint32_t qual, ENode *count, ENodeList *placement, ENodeList *inits, bool hasParens,
                     bool global)
{
    // Whatever depends on a template parameter is kept as written until the instance is made.
    if (type->kind == TK_TEMPLDEP || type->kind == TK_TEMPLDEP_EXPR || CTemplTool_IsDependentExpr(count) ||
        dependent(placement) || dependent(inits)) {
        ENode *d = CExpr_NewTemplDepNode(12);
        d->payloadType = type;
        d->payloadQual = qual;
        d->left = count;
        d->args = placement;
        d->args2 = inits;
        // Two flags share one word: global in the lowest bit, the parentheses from bit 8 on. Both
        // set give 0x101. A reader of the node must unpack them in the same way.
        d->payloadWord = uint32_t(global) | uint32_t(hasParens) << 8;
        return d;
    }
    if (type->kind == TK_ARRAY || count) {
        // An array accepts empty parentheses but no initializers. After the error the array is
        // still built, without value initialization.
        if (inits)
            CError_Error(75);
        return CExpr_NewArray(type, count, placement, hasParens && !inits, global, qual);
    }
    if (isClass(type) && static_cast<ClassType *>(type)->sominfo) {
        return CSOM_NewExpr(static_cast<ClassType *>(type), inits != nullptr);
    }
    if (!isCompleteObjectType(type))
        return CExpr_NewIntZero();
    bool usedGlobal = false;
    ENode *memory = CExpr_CallAllocFunction(type, listOf(sizeConst(type->size), placement), global, false, &usedGlobal);
    if (memory->type == EINTCONST)
        return memory;
    if (copts.reg_class_allocs && isClass(type) && CParser_Runtime.registerClassObject) {
        // The run time learns the class of every object it hands out.
        ENode *descriptor = CExpr_NewObjRefNode(CRTTI_GetTypeInfoObject(type, 0), true);
        ENode *registered =
            CExpr_FuncCallExpr(CParser_Runtime.registerClassObject, memory, descriptor, nullptr, nullptr);
        registered->rtype = memory->rtype;
        memory = registered;
    }
    Type *resultType = pointerTo(type);
    ENode *allocation = retyped(memory, resultType);
    allocation->flags = uint16_t(qual & ENODE_FLAG_QUALS);
    // `new int()` is treated as if a zero had been written, so it shares the path of `new int(0)`
    // at the end of the function.
    if (!isClass(type) && hasParens && !inits)
        inits = CExpr_NewENodeList(CExpr_ExplicitConvert(CExpr_NewIntConst(&stsignedint, 0), type, qual));
    auto *tclass = isClass(type) ? static_cast<ClassType *>(type) : nullptr;
    // `new T()` value-initialises the object.
    const bool valueInit = tclass && hasParens && !inits && CExpr_ValueInitZeroFills(tclass);
    if (tclass && CClass_Constructor(tclass)) {
        // The pointer points to the type as written, `new const A` to a
        // const A, whatever the constructor call's own value says.
        auto pointing = [&](ENode *e) {
            e->flags = uint16_t((e->flags & ~ENODE_FLAG_QUALS) | (qual & ENODE_FLAG_QUALS));
            return e;
        };
        // With a handle allocator the constructor is called on a null address. The allocation
        // built above does not become part of the result.
        if (!placement && !global && CABI_GetHandleAllocator(tclass)) {
            ENode *null = CExpr_NewIntConst(resultType, 0);
            return pointing(constructAt(tclass, null, inits));
        }
        Object *temporary = nullptr;
        // The cleanup takes the bare memory node and the other paths take the retyped allocation
        // around it. One of them is used and not both, so the allocation appears once in the tree.
        if (ENode *cleanup = CExpr_NewExceptionCleanup(type, memory, false, global, &temporary)) {
            ENode *address = retyped(CExpr_NewObjectLValue(temporary), resultType);
            cleanup->right = constructAt(tclass, valueInit ? CExpr_ZeroFill(address, type->size) : address, inits);
            cleanup->rtype = resultType;
            return pointing(cleanup);
        }
        // Operator new may return null, for instance a nothrow form. The constructor is then
        // skipped and the expression yields the null pointer.
        NullCheck c = nullCheck(allocation);
        return pointing(finishNullCheck(
            c, constructAt(tclass, valueInit ? CExpr_ZeroFill(c.value, type->size) : c.value, inits), resultType));
    }
    // A class without constructors needs just the clearing. The fill yields the address, so it
    // serves as the value of the expression too.
    if (valueInit) {
        NullCheck c = nullCheck(allocation);
        return finishNullCheck(c, CExpr_ZeroFill(c.value, type->size), resultType);
    }
    if (!inits)
        return allocation;
    if (inits->next) {
        CError_Error(75);
        return allocation;
    }
    Object *temporary = nullptr;
    ENode *store;
    if (ENode *cleanup = tclass ? CExpr_NewExceptionCleanup(type, memory, false, global, &temporary) : nullptr) {
        store = cleanup;
        cleanup->right = CExpr_NewIntConst(&stsignedint, 0);
        cleanup->rtype = &stvoid;
    } else {
        // The pointer is needed for the store and again as the result, so it is kept in a
        // temporary and the allocation runs once.
        temporary = CFunc_NewTemporaryLocal(resultType);
        store = CExpr_NewAssignment(CExpr_NewObjectLValue(temporary), allocation);
    }
    ENode *pointer = retyped(CExpr_NewObjectLValue(temporary), resultType);
    ENode *value = CConv_ImplicitConvert(inits->node, type, qual, true);
    ENode *init = CExpr_NewAssignment(indirect(pointer, type), value);
    // The order matters: `new int(5)` becomes t = allocation, then *t = 5, then t as the value.
    return comma(store, comma(init, retyped(CExpr_NewObjectLValue(temporary), resultType)));
}

// ---- delete expressions ---------------------------------------------------

ENode *CExpr_ParseDeleteExpr(bool global)
{
    bool isArray = false;
    if (CurTokenCode == '[') {
        next();
        if (CurTokenCode != ']')
            CError_Error(26);
        else
            next();
        isArray = true;
    }
    return CExpr_DeleteExpr(CExpr_ParseCastExpr(), global, isArray);
}

ENode *CExpr_DeleteExpr(ENode *operand, bool global, bool isArray)
{
    // Through a pointer to a parameter type the destructor is the instance's.
    if (CTemplTool_IsDependentExpr(operand) || CTemplTool_IsDependentType(operand->rtype)) {
        ENode *d = CExpr_NewTemplDepNode(13);
        d->left = operand;
        d->payloadWord = uint32_t(global) | uint32_t(isArray) << 8;
        return d;
    }
    operand = CExpr_DecayAndFoldConstObject(operand);
    // A class object can be deleted through its conversion to a pointer. There must be exactly one
    // such function: a second one is reported as ambiguous and the first is kept, none at all ends
    // the expression. References are passed over, since they are not the pointers wanted here.
    if (isClass(operand->rtype)) {
        auto *tclass = static_cast<ClassType *>(operand->rtype);
        ConvFuncIterator it;
        CExpr_ConvFuncIterInit(&it, tclass);
        Object *found = nullptr;
        while (Object *f = CExpr_ConvFuncIterNext(&it)) {
            Type *r = static_cast<FunctionType *>(f->type)->result;
            if (!isPtr(r) || isReference(r))
                continue;
            if (found) {
                CError_Error(100);
                break;
            }
            found = f;
        }
        if (!found) {
            CError_Error(47);
            return CExpr_NewIntZero();
        }
        operand = CConv_Convert(operand, static_cast<FunctionType *>(found->type)->result, 0, false, true);
    }
    if (!isPtr(operand->rtype)) {
        CError_Error(47);
        return CExpr_NewIntZero();
    }
    Type *pointee = targetOf(operand->rtype);
    // The destructor and the size of the class are looked up below, so a class not yet completed
    // is completed first.
    if (isStructOrClass(pointee) && !pointee->size)
        CDecl_CompleteType(pointee);
    // A void pointer draws a warning and no more. Its memory is still released, but no destructor
    // can be known for it.
    if (pointee->kind == TK_VOID)
        CError_Warning(381);
    else if (pointee->kind == TK_FUNC) {
        CError_Error(27, pointee, 0u);
        return CExpr_NewIntZero();
    }
    bool passSize = false;
    if (!isArray) {
        if (pointee->kind == TK_ARRAY)
            CError_Error(47);
        // Without a class there is no destructor to run, and the operand goes straight to the
        // deallocation function.
        if (!isClass(pointee)) {
            Object *dealloc = CParser_FindDeallocationFunc(pointee, nullptr, false, global, &passSize);
            return CExpr_DeallocCall(dealloc, operand, pointee, passSize);
        }
        auto *tclass = static_cast<ClassType *>(pointee);
        if (tclass->sominfo) {
            return CSOM_DeleteExpr(operand);
        }
        if (!(tclass->flags & CLASS_FLAGS_DEFINED) && copts.extended_errorcheck)
            CError_Warning(37, pointee, 0u);
        Object *dealloc = CParser_FindDeallocationFunc(tclass, nullptr, false, global, &passSize);
        // Access is checked when the function found belongs to this very class. A global function
        // has no access to check.
        if (dealloc && !global && dealloc->nspace == tclass->members)
            CClass_CheckPathAccess(nullptr, tclass, tclass, dealloc->access, dealloc, nullptr);
        Object *dtor = CClass_Destructor(tclass);
        // Without a destructor the class is handled like a scalar, though with the deallocation
        // function found for the class.
        if (!dtor)
            return CExpr_DeallocCall(dealloc, operand, tclass, passSize);
        CClass_CheckPathAccess(nullptr, tclass, tclass, dtor->access, dtor, nullptr);
        NullCheck c{};
        ENode *address = operand;
        bool isVirtual = dtor->datatype == DATA_KIND_VFUNCTION;
        // A virtual destructor is found through the object itself, so a null pointer has to be
        // tested before the call. Inside the check the operand is replaced by its saved value,
        // which also keeps it from being evaluated twice.
        if (isVirtual) {
            c = nullCheck(operand);
            address = c.value;
        }
        ENode *result;
        // Here no deallocation call is added: the destructor call is asked to free the memory as
        // well. The function found above served for the access check and for classes without a
        // destructor.
        if (!global) {
            result = CABI_MakeDestructorCall(dtor, address, 2, 0, 1);
        } else {
            // The destructor's value is the object's address, which the global
            // function then frees.
            ENode *destroyed = CABI_MakeDestructorCall(dtor, address, isVirtual ? 2 : 1, 0, 0);
            destroyed->rtype = &stvoidptr;
            Object *globalDealloc = CParser_FindDeallocationFunc(tclass, nullptr, false, true, &passSize);
            result = CExpr_DeallocCall(globalDealloc, destroyed, tclass, passSize);
        }
        if (isVirtual)
            return finishNullCheck(c, result, &stvoid);
        return result;
    }
    // A pointer to int[3], as `new int[n][3]` yields, is deleted as an array of int, so the
    // deallocation function is looked up for the innermost element.
    Type *element = stripArrays(pointee);
    Object *dealloc = CParser_FindDeallocationFunc(element, nullptr, true, global, &passSize);
    // This must be the same test as in CExpr_NewArray. Blocks of POD elements have no header and
    // are freed at the pointer itself; the others start one header earlier.
    if (isClass(element) && !CClass_IsPODClass(static_cast<ClassType *>(element))) {
        auto *tclass = static_cast<ClassType *>(element);
        Object *dtor = CClass_Destructor(tclass);
        // With nothing to destroy and no size to pass, the count in the header is not needed, and
        // the block can be freed directly from its start. The null check comes first because
        // subtracting the header from null would give a false address.
        if (!dtor && !passSize) {
            NullCheck c = nullCheck(operand);
            ENode *start = CExpr_MakeSubExpr(retyped(c.value, CDecl_NewPointerType(&stchar)),
                                             sizeConst(uint32_t(CABI_GetNewArrayHeaderSize())));
            ENode *call = CExpr_DeallocCall(dealloc, start, tclass, false);
            return finishNullCheck(c, call, &stvoid);
        }
        ENode *dtorArg = sizeConst(0);
        if (dtor) {
            CClass_CheckPathAccess(nullptr, tclass, tclass, dtor->access, dtor, nullptr);
            dtorArg = functionAddress(CABI_GetDestructorObject(dtor, 1));
        }
        ENode *call;
        // The short helper suffices when the block goes back to a global function without a size.
        // Otherwise the helper gets the function's address and a flag that says whether to pass
        // the size, since the operand's type tells the size of an element but not how many there
        // are.
        if (dealloc->nspace == CScope_GlobalNamespace && !passSize)
            call = CExpr_FuncCallExpr(CParser_Runtime.destroyNewArray, operand, dtorArg, nullptr, nullptr);
        else
            call = CExpr_FuncCallExpr(CParser_Runtime.destroyNewArray3, operand, dtorArg, functionAddress(dealloc),
                                      CExpr_NewIntConst(&stsignedshort, passSize ? 1 : 0));
        call->rtype = &stvoid;
        return call;
    }
    return CExpr_DeallocCall(dealloc, operand, element, passSize);
}
