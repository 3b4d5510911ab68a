/*
 * Parses C and C++ expressions and builds their ENode trees, folding constants on the way. The
 * parser functions read CurTokenCode, climb operator precedence and pass their operands to the
 * builders, which keep template-dependent operands unresolved, try C++ operator functions, let
 * arrays and functions decay, replace constant objects by their values, convert to a common type
 * and then fold or make a node. Objects are represented as an EINDIRECT node over an address, so
 * decay and address-of mostly strip that node and retype the address. Many folds overwrite an
 * operand node in place, so a caller must go on with the returned node and not with the one it
 * passed in. CurTokenCode has to agree with the lexer before a parse function starts, which next()
 * and syncToken() see to, and CExpr_ResetState clears the state that lives across expressions.
 */
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CFunc.h"

#include <cstring>
#include <string>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CRTTI.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// While this is non-zero, binaryOperator does not accept `>` as an operator, so that it can close
// a template argument list. parseCastOperand clears it for the length of an operand and puts it
// back afterwards.
uint8_t CExpr_InTemplateArgs;
// Source of the numbers stringLiteral gives to literals inside inline and template functions. It
// is incremented before use, so the first such literal after a reset gets 1.
uint32_t CExpr_StringLiteralCounter;

// Puts the parse state back to its start. A flag left set from an earlier parse would make `>` end
// an expression, and a counter left running would change the numbers of string literals.
void CExpr_ResetState()
{
    CExpr_InTemplateArgs = 0;
    CExpr_StringLiteralCounter = 0;
    CExpr_InDefaultArgument = 0;
}

namespace {

// Reports a broken assumption of this code, as opposed to an error in the source being compiled.
// Being noreturn, it lets functions with a result end in it without a return statement.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExpr", line); }

using namespace CExprTypes;
// Enumerations pass this test but still carry their enum type. Arithmetic on them needs
// CExpr_EnumToUnderlying or CExpr_IntegralPromotion first.
inline bool isIntOrEnum(const Type *t) { return isInt(t) || isEnum(t); }

// The signed 4-byte pointer-difference type.
Type *ptrdiffType() { return &stsignedlong; }

// Reloads CurTokenCode from the lexer's current record. Needed after a call that moved the lexer
// without going through next(), such as error recovery by skipping tokens; otherwise the parser
// would go on deciding by the old token.
void syncToken() { CurTokenCode = CPrep_CurrentTokenRecord()->code; }
void next() { CurTokenCode = CPrep_NextToken(); }

// Reports error 278 with both operand types, their qualifiers and the operator's spelling. It
// hands back no expression, so callers pick a replacement themselves, an integer zero or one of
// the operands, and parsing continues.
void operandsError(ENode *l, const char *spelling, ENode *r)
{
    CError_Error(278, l->rtype, uint32_t(quals(l)), spelling, r->rtype, uint32_t(quals(r)));
}

// Depends on the numbering of the node kinds: the four increment and decrement kinds have to stay
// at the start of the enumeration with EPREDEC as the last of them.
bool isIncDecKind(uint8_t k) { return k <= EPREDEC; }

}  // namespace

// ---- decay, references and constant objects -----------------------------

ENode *CExpr_DerefReference(ENode *e)
{
    // The value of a reference is the address of what it refers to, so an expression of type `T &`
    // becomes an indirection of type `T`. Expressions of other types come back unchanged, which
    // lets callers apply this without testing first.
    if (isReference(e->rtype)) {
        ENode *d = CExpr_NewMonadicNode(e, EINDIRECT);
        d->rtype = targetOf(e->rtype);
        return d;
    }
    return e;
}

namespace {

// Turns an array lvalue, an EINDIRECT whose type is an array, into a pointer to its first element.
// For `int a[3]` the tree EINDIRECT(EOBJREF a) becomes the EOBJREF itself, retyped to `int *`. The
// callers check the node kind and the type beforehand.
ENode *decayArray(ENode *e, bool withConversion)
{
    auto *array = static_cast<ArrayType *>(e->rtype);
    Type *element = array->element;
    // A variable-length array object is the address its allocation left in
    // the array's pointer.
    if (array->variable && e->left->type == EOBJREF && e->left->object->type == array) {
        // The result reads the pointer variable recorded for this array type. The test above
        // compares the object's type with this very type record, so an ordinary pointer to such an
        // array does not take this path.
        Object *pointer = CDecl_FindArgumentRecord(array)->pointer;
        if (!pointer)
            internal(__LINE__);
        return CExpr_NewObjectLValue(pointer);
    }
    // An array member of an anonymous union is its object's address plus
    // the member's offset.
    while (e->left->type == EOBJREF && e->left->object->datatype == DATA_KIND_ALIAS && e->left->object->alias)
        CExpr_AliasObjectRef(e->left);
    // Read after the loop above, because resolving an alias can change what kind of node e->left
    // is.
    ENode *operand = e->left;
    // Retyping an increment node would change the pointer type the increment itself works on. The
    // indirection node is therefore turned into a cast around it: for `*p++` with `int (*p)[3]`
    // the increment keeps its pointer-to-array type and the cast gives `int *`.
    if (withConversion && isIncDecKind(operand->type)) {
        e->type = ETYPCON;
        e->rtype = CDecl_NewPointerType(element);
        return e;
    }
    // The address node is retyped in place and takes over the flags of the array lvalue, so the
    // elements of a const array stay const when reached through the pointer.
    operand->rtype = CDecl_NewPointerType(element);
    operand->flags = e->flags;
    return operand;
}

}  // namespace

// Applies the array and function decay of an operand used as a value. Other nodes are returned as
// they are, so it does no harm to call it twice on one operand.
ENode *CExpr_PointerGeneration(ENode *e)
{
    // An array literal decays to its object's first element.
    if (e->type == ECOMPOUNDLITERAL && e->rtype->kind == TK_ARRAY)
        e = CInit_CompoundLiteral(e);
    // `foo<int>` as a value: the one instance its arguments name, as the
    // address of that function. Of several templates the type it is
    // converted to chooses (`foo<int>` for `void (*)(int *, U)` is the
    // instance of `foo(T *, U)`, not that of `foo(T *)`).
    if (e->type == EOBJACCESS && copts.cplusplus &&
        CTemplFunc_TemplatesInSet(static_cast<CallInfo *>(e->payload)->candidates) < 2)
        if (Object *instance = CMemPtr_NamedInstance(e);
            instance && !(instance->nspace && instance->nspace->ownerClass)) {
            // An instance that belongs to a class does not get here. It stays an EOBJACCESS set,
            // to be resolved when its use is known.
            CTemplFunc_UseInstance(instance);
            return CExpr_NewObjRefNode(instance, true);
        }
    // Arrays and functions that can decay are lvalues, hence EINDIRECT nodes. Whatever has another
    // shape is already a value or an unresolved set.
    if (e->type != EINDIRECT)
        return e;
    if (e->rtype->kind == TK_FUNC) {
        // A function designator is an indirection of the function's address, so dropping the
        // indirection gives the pointer. Error 76 reports a function of kind DATA_KIND_INLINEFUNC
        // used this way; the operand is returned all the same to let parsing continue.
        ENode *operand = e->left;
        if (operand->type == EOBJREF && operand->object->datatype == DATA_KIND_INLINEFUNC)
            CError_Error(76);
        return operand;
    }
    if (e->rtype->kind == TK_ARRAY)
        return decayArray(e, true);
    return e;
}

// A plainer decay than CExpr_PointerGeneration: it does not resolve `foo<int>`, does not report
// error 76, and retypes an increment operand directly where the other wraps it in a cast.
ENode *CExpr_ArrayOrFuncToPointer(ENode *e)
{
    if (e->type == ECOMPOUNDLITERAL && e->rtype->kind == TK_ARRAY)
        e = CInit_CompoundLiteral(e);
    // As in CExpr_PointerGeneration, a node that is no indirection has nothing to decay.
    if (e->type != EINDIRECT)
        return e;
    if (e->rtype->kind == TK_FUNC)
        return e->left;
    if (e->rtype->kind == TK_ARRAY)
        return decayArray(e, false);
    return e;
}

// Replaces a read of an object whose value is known by that value. The node is overwritten in
// place, so whoever else holds it sees the constant too. With `const int n = 5;` the expression
// `n` becomes an EINTCONST of 5 with the type of `n`.
ENode *CExpr_FoldConstObject(ENode *e)
{
    // Aliases are resolved first, one step per turn, since an alias may name another alias. If the
    // result is no longer a plain object reference, the test below leaves the expression alone.
    while (e->type == EINDIRECT && e->left->type == EOBJREF && e->left->object->datatype == DATA_KIND_ALIAS &&
           e->left->object->alias)
        CExpr_AliasObjectRef(e->left);
    if (e->type != EINDIRECT || e->left->type != EOBJREF)
        return e;
    Object *o = e->left->object;
    // The types must be identical and not merely compatible. A read through a different type, such
    // as a member at the start of the object, does not see the object's recorded value.
    if (!(o->qual & Q_VALUE_KNOWN) || e->rtype != o->type)
        return e;
    // The known value lives in the object's two value words, low word first.
    CInt64 value{o->word2, int32_t(o->word3)};
    Type *t = o->type;
    // The value comes from the object and not from the node, so it is safe from the clearing that
    // follows. The whole node is wiped so that its old operand link, flags and cost do not survive
    // into the constant.
    if (isFloat(t)) {
        double known = CInit_KnownFloatValue(o);
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = EFLOATCONST;
        e->rtype = t;
        e->floatval = known;
        return e;
    }
    if (isIntOrEnum(t)) {
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = EINTCONST;
        e->rtype = t;
        e->intval = value;
        return e;
    }
    // A pointer constant is an unsigned long constant under an ETYPCON. CExpr_AddToConstTerm and
    // CExpr_PointerSubtract look for exactly this shape, so a bare EINTCONST of pointer type would
    // miss their folds.
    if (isPtr(t)) {
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = EINTCONST;
        e->rtype = &stunsignedlong;
        e->intval = value;
        ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
        c->rtype = t;
        return c;
    }
    // An object marked as having a known value must be of floating, integer, enumeration or
    // pointer type; a mark on another type ends here.
    internal(__LINE__);
}

// The usual preparation of an operand that is needed for its value. Neither half changes a node it
// does not apply to, so callers use it on every kind of operand without testing.
ENode *CExpr_DecayAndFoldConstObject(ENode *e) { return CExpr_FoldConstObject(CExpr_PointerGeneration(e)); }

// Sets the type alone. Qualifier flags that came from an operand stay on the node, and callers
// clear them or call CExpr_DropValueQualifiers.
void CExpr_SetTruthResultType(ENode *e) { e->rtype = CParser_GetBoolType(); }

// Rewrites the characters of a wide string in place, element by element, from the host's
// representation to the one CMach_InitIntMem produces for the target. Single bytes have no order
// and are left alone.
void CExpr_StringToTargetOrder(Type *element, char *data, uint32_t length)
{
    uint32_t size = element->size;
    switch (size) {
    case 1: return;
    case 2:
    case 4:
    case 8:
        // The bound counts whole elements. With a length of 7 and a size of 2 the elements at 0, 2
        // and 4 are converted and the odd byte at 6 is not touched.
        for (uint32_t at = 0; at + size <= length; at += size) {
            // Cleared for each element, because the copy fills no more than `size` of its eight
            // bytes.
            uint64_t v = 0;
            std::memcpy(&v, data + at, size);
            CMach_InitIntMem(element, CInt64_FromULongLong(v), data + at);
        }
        return;
    default: internal(__LINE__);
    }
}

// ---- arithmetic builders ------------------------------------------------

void CExpr_OrderCommutativeOperands(ENode *n)
{
    // Brings the operands of a commutative node into a standard order, so later code finds
    // constants in a fixed place: an integer constant goes to the right, `3 + x` becoming `x + 3`,
    // and a floating constant goes to the left. Use it just for operators whose result does not
    // depend on operand order; relational() applies it to `==` and `!=` and not to `<`.
    auto swap = [&] {
        ENode *t = n->left;
        n->left = n->right;
        n->right = t;
    };
    if (n->right->type == EINTCONST)
        return;
    if (n->left->type == EINTCONST)
        return swap();
    // Reached when neither operand is an integer constant, so a floating constant on the left is
    // already in its place.
    if (n->left->type == EFLOATCONST)
        return;
    if (n->right->type == EFLOATCONST)
        return swap();
    // Without constants the cheaper operand goes left, and equal costs keep the order of the
    // source. Nodes of pointer and other types keep their order whatever the costs.
    uint8_t k = n->rtype->kind;
    if ((k == TK_VOID || k == TK_INT || k == TK_FLOAT) && n->left->cost > n->right->cost)
        swap();
}

// Gives both operands of a comparison one type. It avoids widening where it can: if a constant
// fits the type of the narrower operand, the comparison is done in that type.
void CExpr_BalanceComparisonOperands(ENode **left, ENode **right, int16_t token)
{
    const char *spelling = CExpr_TokenSpelling(token);
    // These are references to the caller's own pointers. Assigning L or R replaces the operand the
    // caller goes on with.
    ENode *&L = *left, *&R = *right;
    if (isFloat(L->rtype)) {
        if (L->rtype != R->rtype)
            CExpr_ArithmeticConversion(left, token, right);
        // Two operands of the same floating type need nothing further.
        return;
    }
    if (isEnum(L->rtype))
        L = CExpr_EnumToUnderlying(L);
    else if (!isInt(L->rtype)) {
        // After the error an integer zero takes the operand's place, so the rest of the function
        // still works on integers and the caller gets two comparable operands.
        operandsError(L, spelling, R);
        L = CExpr_NewIntZero();
    }
    // L is an integer by now, so a floating R means a mixed comparison, which the general
    // conversion handles.
    if (isFloat(R->rtype)) {
        CExpr_ArithmeticConversion(left, token, right);
        return;
    }
    if (isEnum(R->rtype))
        R = CExpr_EnumToUnderlying(R);
    else if (!isInt(R->rtype)) {
        operandsError(L, spelling, R);
        R = CExpr_NewIntZero();
    }
    Type *lt = L->rtype, *rt = R->rtype;
    if (lt == rt)
        return;
    bool lu = CParser_IsUnsignedType(lt), ru = CParser_IsUnsignedType(rt);
    // With equal size and equal signedness the value bits are the same in both types. The operand
    // with the lower type code then takes the type of the other, and no value changes.
    if (lt->size == rt->size) {
        if (lu == ru) {
            if (codeOf(rt) < codeOf(lt))
                R = CExpr_MakeTypeConversion(R, lt);
            else
                L = CExpr_MakeTypeConversion(L, rt);
            return;
        }
        // The same size but different signedness is left to the usual arithmetic conversions,
        // which decide how a negative value compares.
        CExpr_ArithmeticConversion(left, token, right);
        return;
    }
    // Converts the constant to type `to` and back, and accepts it if nothing was lost;
    // CExpr_CalcIntAdd serves here as a conversion from its second type to its first. 300 taken to
    // unsigned char is 44 and comes back as 44, so it is refused, while 5 comes back as 5.
    auto survives = [](ENode *c, Type *to) {
        CInt64 there = CExpr_CalcIntAdd(to, c->rtype, c->intval);
        CInt64 back = CExpr_CalcIntAdd(c->rtype, to, there);
        return back.lo == c->intval.lo && back.hi == c->intval.hi;
    };
    // The constant R is narrowed to the smaller type of L: `uc == 5` with an unsigned char is
    // compared as bytes. A signed L with an unsigned constant is excluded, because there a
    // negative L would have to be compared as a large unsigned number. For `uc == -1` the constant
    // becomes 255 and does not survive, so the comparison stays wide.
    if (R->type == EINTCONST && lt->size <= rt->size && (lu == ru || lu) && survives(R, lt)) {
        R = CExpr_MakeTypeConversion(R, lt);
        return;
    }
    // The same rule with the sides exchanged, for a constant on the left.
    if (L->type == EINTCONST && rt->size <= lt->size && (lu == ru || ru) && survives(L, rt)) {
        L = CExpr_MakeTypeConversion(L, rt);
        return;
    }
    CExpr_ArithmeticConversion(left, token, right);
}

namespace {

ENode *zeroOfType(Type *t)
{
    if (isFloat(t))
        return CExpr_NewFloatConst(t, 0.0);
    return CExpr_NewIntConst(t, 0);
}

// `value` where `other` still has to be evaluated first.
ENode *afterSideEffects(ENode *other, ENode *value)
{
    // Keeps the evaluation of an operand whose value no longer matters: `f() * 0` becomes `(f(),
    // 0)`. An operand without side effects is simply dropped.
    if (CInline_HasSideEffects(other)) {
        ENode *c = CExpr_NewCommaExpr(other, value);
        return CExpr_DropValueQualifiers(c);
    }
    return value;
}

bool bothInt(const ENode *l, const ENode *r) { return l->type == EINTCONST && r->type == EINTCONST; }
bool bothFloat(const ENode *l, const ENode *r) { return l->type == EFLOATCONST && r->type == EFLOATCONST; }

// Computes in the type of `l` and stores the result in `l`. Both constants must therefore be in
// one type already; shiftExpr, whose operands may differ, converts its count before calling this.
ENode *foldInt(ENode *l, int16_t op, ENode *r)
{
    l->intval = CMach_CalcIntDiadic(l->rtype, l->intval, op, r->intval);
    return CExpr_DropValueQualifiers(l);
}

// The floating counterpart of foldInt, with the same demand for a common type and the same reuse
// of the left node.
ENode *foldFloat(ENode *l, int16_t op, ENode *r)
{
    l->floatval = CMach_CalcFloatDiadic(l->rtype, l->floatval, op, r->floatval);
    return CExpr_DropValueQualifiers(l);
}

// Two constants of one kind: `l` holds their result under `op`. Null, with
// nothing changed, for any other operands.
ENode *foldConstants(ENode *l, int16_t op, ENode *r)
{
    // The kinds have to match. An integer beside a floating constant falls through to null, so
    // callers convert both operands first.
    if (bothInt(l, r))
        return foldInt(l, op, r);
    if (bothFloat(l, r))
        return foldFloat(l, op, r);
    return nullptr;
}

// The result of an operator is a value and carries no const or volatile of its own, even if an
// operand does.
ENode *rvalueNode(ENode *l, ENode *r, uint8_t kind)
{
    return CExpr_DropValueQualifiers(CExpr_NewDiadicNode(l, r, kind));
}

// Subtracts as unsigned numbers, so the smallest 64-bit value wraps to itself where a signed
// negation would overflow.
CInt64 negate(CInt64 v) { return CInt64_FromULongLong(0 - CInt64_GetULongLong(v)); }

// The element size of a pointer's target as an expression, or null after
// an error.
ENode *elementSize(ENode *pointer, const char *spelling, ENode *other)
{
    // Every pointer addition and subtraction scales by this size. The result is an expression and
    // not a number because the size of a variable-length array is known just at run time.
    Type *target = targetOf(pointer->rtype);
    if (target->kind == TK_ARRAY && static_cast<ArrayType *>(target)->variable)
        return CExpr_MakeTypeConversion(CExpr_NewObjectLValue(CDecl_FindArgumentRecord(target)->size), ptrdiffType());
    // A size of 0 means there is no size yet or none at all. GNU C counts void and functions as
    // one byte; elsewhere arithmetic on pointers to them is an error.
    if (target->size == 0) {
        if ((target->kind == TK_VOID || target->kind == TK_FUNC) && !copts.cplusplus && copts.gcc_extensions)
            return CExpr_NewIntConst(ptrdiffType(), 1);
        if (target->kind == TK_VOID || target->kind == TK_FUNC) {
            operandsError(pointer, spelling, other);
            return nullptr;
        }
        // A type without a size may simply not have been completed yet, so completion is tried
        // before an incomplete type is reported.
        CDecl_CompleteType(target);
        if (target->size == 0) {
            CDecl_CheckCompleteType(target);
            return nullptr;
        }
    }
    return CExpr_NewIntConst(ptrdiffType(), int32_t(target->size));
}

}  // namespace

// Expects operands that have already decayed; CExpr_MulExpr is the entry for operands as they were
// parsed. The conversion comes first, so the identities and folds below see both operands in their
// common type.
ENode *CExpr_MakeMulExpr(ENode *L, ENode *R)
{
    CExpr_ArithmeticConversion(&L, '*', &R);
    // A floating product with zero is not zero for a negative value, an
    // infinity or a NaN: only integers fold.
    bool floating = isFloat(L->rtype) || isFloat(R->rtype);
    // `x * 0` is 0, with `x` still evaluated if it has side effects. Two constants are left to
    // foldConstants below, and the mirrored case follows.
    if (!floating && CExpr_IsConstZero(R) && !bothInt(L, R))
        return afterSideEffects(L, zeroOfType(L->rtype));
    if (!floating && CExpr_IsConstZero(L) && !bothInt(L, R))
        return afterSideEffects(R, zeroOfType(R->rtype));
    // The other operand is returned itself. It already has the result type because of the
    // conversion at the top.
    if (CExpr_IsConstOne(R))
        return L;
    if (CExpr_IsConstOne(L))
        return R;
    if (ENode *folded = foldConstants(L, '*', R))
        return folded;
    ENode *e = rvalueNode(L, R, EMUL);
    CExpr_OrderCommutativeOperands(e);
    // An integer product wider than two bytes counts as one step dearer, which
    // CExpr_OrderCommutativeOperands takes into account when it orders operands. The cost is held
    // in one byte and stops at 200, so it cannot wrap back to a cheap value.
    if (isInt(e->rtype) && e->rtype->size > 2)
        e->cost = uint8_t(e->cost >= 200 ? 200 : e->cost + 1);
    if (isFloat(e->rtype))
        CExpr_DropValueQualifiers(e);
    return e;
}

// `silent` suppresses the division-by-zero warning for code that cannot be reached, such as the
// right side of `0 && 1 / 0`.
ENode *CExpr_MakeDivExpr(ENode *L, ENode *R, bool silent)
{
    CExpr_ArithmeticConversion(&L, '/', &R);
    // An integer constant zero as divisor must not reach the fold below. The zero itself becomes
    // the result. A floating zero has type EFLOATCONST and goes on, so `1.0 / 0.0` is folded by
    // the floating arithmetic.
    if (R->type == EINTCONST && CExpr_IsConstZero(R)) {
        if (!silent)
            CError_Warning(40);
        return R;
    }
    if (CExpr_IsConstOne(R))
        return L;
    // `0 / x` is 0 for an `x` that is not constant, and `x` is still evaluated for its side
    // effects.
    if (L->type == EINTCONST && CExpr_IsConstZero(L) && R->type != EINTCONST)
        return afterSideEffects(R, zeroOfType(R->rtype));
    if (ENode *folded = foldConstants(L, '/', R))
        return folded;
    return rvalueNode(L, R, EDIV);
}

// Pointers are handled before the arithmetic conversions, which are meant for numbers. The pointer
// is passed first whichever side it was on, so `2 + p` builds the same tree as `p + 2`. With two
// pointers, CExpr_PointerAddInt reports the second as no integer.
ENode *CExpr_MakeAddExpr(ENode *L, ENode *R)
{
    if (isPtr(L->rtype))
        return CExpr_PointerAddInt(L, R);
    if (isPtr(R->rtype))
        return CExpr_PointerAddInt(R, L);
    CExpr_ArithmeticConversion(&L, '+', &R);
    // Folding two constants comes before the search for a constant term, so the search has at
    // least one operand that is not constant.
    if (ENode *folded = foldConstants(L, '+', R))
        return folded;
    // -0.0 + 0.0 is +0.0: adding a floating zero is kept.
    bool floating = isFloat(L->rtype) || isFloat(R->rtype);
    if (!floating && CExpr_IsConstZero(R))
        return L;
    if (!floating && CExpr_IsConstZero(L))
        return R;
    // Merges the constant into one already inside the other operand: `(x + 3) + 4` becomes `x +
    // 7`, with the 3 changed in place and no new node made.
    if (R->type == EINTCONST && CExpr_AddToConstTerm(L, R->intval))
        return L;
    if (L->type == EINTCONST && CExpr_AddToConstTerm(R, L->intval))
        return R;
    ENode *e = rvalueNode(L, R, EADD);
    CExpr_OrderCommutativeOperands(e);
    return e;
}

// Subtraction of a signed constant is handed to CExpr_MakeAddExpr with the sign changed, so `x -
// 5` becomes `x + -5` and shares its constant merging and pointer scaling.
ENode *CExpr_MakeSubExpr(ENode *L, ENode *R)
{
    // Unsigned constants are excluded: 1u negated is 4294967295, which would widen to a large
    // positive number beside a long long. A floating left operand is excluded too, since -0.0
    // minus 0 is -0.0 but -0.0 plus 0 is +0.0.
    if (R->type == EINTCONST && isInt(R->rtype) && !CParser_IsUnsignedType(R->rtype) && !isFloat(L->rtype)) {
        R->intval = CMach_CalcIntMonadic(R->rtype, '-', R->intval);
        return CExpr_MakeAddExpr(L, R);
    }
    // Covers pointer minus pointer, and pointer minus integer where the constant case above did
    // not apply.
    if (isPtr(L->rtype))
        return CExpr_PointerSubtract(L, R);
    CExpr_ArithmeticConversion(&L, '-', &R);
    if (ENode *folded = foldConstants(L, '-', R))
        return folded;
    // Subtracting a floating zero, or from one, changes the sign of zeros.
    bool floating = isFloat(L->rtype) || isFloat(R->rtype);
    if (!floating && CExpr_IsConstZero(R))
        return L;
    if (!floating && CExpr_IsConstZero(L)) {
        if (R->type == EINTCONST) {
            R->intval = CMach_CalcIntMonadic(R->rtype, '-', R->intval);
            return R;
        }
        if (R->type == EFLOATCONST) {
            R->floatval = CMach_CalcFloatMonadic(R->rtype, '-', R->floatval);
            return R;
        }
        // `0 - x` becomes a unary minus on `x`.
        return CExpr_DropValueQualifiers(CExpr_NewMonadicNode(R, EMONMIN));
    }
    // Looks for a constant in L that can absorb the negated R: with unsigned operands `(x + 9) -
    // 4u` becomes `x + 5`.
    if (R->type == EINTCONST && CExpr_AddToConstTerm(L, negate(R->intval)))
        return L;
    return rvalueNode(L, R, ESUB);
}

// Builds pointer plus integer with the integer scaled to bytes: for `int *p` and four-byte ints,
// `p + 3` adds 12. The result has the pointer's type and flags, which carry the qualifiers of its
// target.
ENode *CExpr_PointerAddInt(ENode *P, ENode *I)
{
    // The error result is an integer and no pointer. A caller that wants to dereference the sum
    // has to test its type, as CExpr_MakeIndexExpr does.
    if (!isIntOrEnum(I->rtype)) {
        operandsError(P, "+", I);
        return CExpr_NewIntZero();
    }
    ENode *size = elementSize(P, "+", I);
    // elementSize has already reported the error; the unchanged pointer keeps the expression
    // usable.
    if (!size)
        return P;
    // The index is brought to pointer size before the multiplication, so the scaling is done in
    // four bytes and not in a narrower index type. Constant factors fold here.
    ENode *scaled = CExpr_MakeMulExpr(CExpr_ToPointerSizedInt(I), size);
    // A constant offset joins one the pointer already has. For `(p + 1) + 2` on `int *` the tree
    // holds `p` plus 4, and adding 8 turns the 4 into 12. A constant address such as `(int *)16`
    // is changed directly.
    if (scaled->type == EINTCONST && CExpr_AddToConstTerm(P, scaled->intval))
        return P;
    ENode *e = CExpr_NewDiadicNode(P, scaled, EADD);
    e->rtype = P->rtype;
    e->flags = P->flags;
    return e;
}

// Handles two forms: pointer minus pointer gives a count of elements in the signed difference
// type, and pointer minus integer gives a pointer.
ENode *CExpr_PointerSubtract(ENode *P, ENode *Q)
{
    if (isPtr(Q->rtype)) {
        ENode *size = elementSize(P, "-", Q);
        if (!size)
            return CExpr_NewIntZero();
        // A mismatch is reported, but the difference is still built with the element size of P, so
        // parsing goes on with an integer result.
        if (!CParser_IsSameType(P->rtype, Q->rtype))
            CError_Error(146, P->rtype, uint32_t(quals(P)), Q->rtype, uint32_t(quals(Q)));
        // A run-time element size always divides.
        uint32_t step = size->type == EINTCONST ? size->intval.lo : 2;
        // Two constant addresses are subtracted at compile time. Both are first turned into the
        // signed difference type in place, so the distance can be negative: `(int *)16 - (int
        // *)32` is -16 bytes, and divided by 4 gives -4.
        if (P->type == ETYPCON && P->left->type == EINTCONST && Q->type == ETYPCON && Q->left->type == EINTCONST) {
            ENode *a = P->left, *b = Q->left;
            a->intval = CExpr_CalcIntAdd(ptrdiffType(), a->rtype, a->intval);
            a->rtype = ptrdiffType();
            b->intval = CExpr_CalcIntAdd(ptrdiffType(), b->rtype, b->intval);
            b->rtype = ptrdiffType();
            ENode *d = CExpr_MakeSubExpr(a, b);
            return step > 1 ? CExpr_MakeDivExpr(d, size, false) : d;
        }
        // The subtraction yields bytes. It gets the integer type explicitly, because its operands
        // are pointers, and its flags are cleared because the qualifiers of P's target say nothing
        // about a number.
        ENode *d = CExpr_NewDiadicNode(P, Q, ESUB);
        d->rtype = ptrdiffType();
        d->flags = 0;
        // For one-byte elements the byte distance already is the element count and no division is
        // made.
        if (step > 1) {
            d = CExpr_NewDiadicNode(d, size, EDIV);
            d->rtype = ptrdiffType();
        }
        return d;
    }
    if (isIntOrEnum(Q->rtype)) {
        ENode *size = elementSize(P, "-", Q);
        if (!size)
            return P;
        // Scales like CExpr_PointerAddInt. A constant offset is added negated to the pointer's
        // constant term; what cannot be merged becomes an ESUB node with the pointer's type.
        ENode *scaled = CExpr_MakeMulExpr(CExpr_ToPointerSizedInt(Q), size);
        if (scaled->type == EINTCONST && CExpr_AddToConstTerm(P, negate(scaled->intval)))
            return P;
        ENode *e = CExpr_NewDiadicNode(P, scaled, ESUB);
        e->rtype = P->rtype;
        e->flags = P->flags;
        return e;
    }
    // Q is neither a pointer nor an integer. P comes back unchanged after the error.
    operandsError(P, "-", Q);
    return P;
}

// Expects an integer or an enumeration and gives back a four-byte integer, the size of a pointer
// here. Signedness is kept, so a short -1 widens to -1 and an unsigned char 255 to 255. Wider
// integers are narrowed.
ENode *CExpr_ToPointerSizedInt(ENode *e)
{
    if (!isInt(e->rtype))
        e = CExpr_EnumToUnderlying(e);
    if (e->rtype->size == 4)
        return e;
    bool u = CParser_IsUnsignedType(e->rtype);
    // Takes `long` if it has four bytes and else `int`. If neither has, pointer arithmetic has no
    // type to work in, and the check below stops.
    Type *to = u ? (stunsignedlong.size == 4 ? &stunsignedlong : &stunsignedint)
                 : (stsignedlong.size == 4 ? &stsignedlong : &stsignedint);
    if (to->size != 4)
        internal(__LINE__);
    return CExpr_MakeTypeConversion(e, to);
}

// Tries to add `v` to a constant already inside `e`. True means the tree now includes `v`, changed
// in place, and the caller must not add it again; false means nothing was changed. Adding zero
// succeeds on every node.
bool CExpr_AddToConstTerm(ENode *e, CInt64 v)
{
    if (v.lo == 0 && v.hi == 0)
        return true;
    switch (e->type) {
    // The right side is tried just when the left one refused, so `v` is added once.
    case EADD: return CExpr_AddToConstTerm(e->left, v) || CExpr_AddToConstTerm(e->right, v);
    // What is added below the right side of a subtraction counts negatively, so that side gets
    // `-v`. Adding 3 to `a - 5` turns the 5 into 2 and gives `a - 2`.
    case ESUB: return CExpr_AddToConstTerm(e->left, v) || CExpr_AddToConstTerm(e->right, negate(v));
    // Accepts constant addresses, the shape CExpr_FoldConstObject builds. Other casts are refused,
    // because adding before a conversion can give a different value than adding after it.
    case ETYPCON:
        if (isPtr(e->rtype) && e->left->type == EINTCONST) {
            e->left->intval = CMach_CalcIntDiadic(&stunsignedlong, e->left->intval, '+', v);
            return true;
        }
        return false;
    case EINTCONST:
        // Adds in the constant's own type, so the result wraps as that type does. A constant of a
        // non-integer type is added to as an unsigned long.
        e->intval = CMach_CalcIntDiadic(isInt(e->rtype) ? e->rtype : &stunsignedlong, e->intval, '+', v);
        return true;
    case EFLOATCONST:
        e->floatval =
            CMach_CalcFloatDiadic(e->rtype, e->floatval, '+', CMach_CalcFloatConvertFromInt(&stsignedlong, v));
        return true;
    default: return false;
    }
}

// Shorthand for callers holding a plain int. The value is sign-extended, so negative amounts work.
bool CExpr_AddIntToConst(ENode *e, int32_t value) { return CExpr_AddToConstTerm(e, CInt64_FromLongLong(value)); }

// Builds a rotate node of the given kind. `V` may be null as long as the count is
// template-dependent; the node then has the count as its one operand.
ENode *CExpr_MakeRotateExpr(ENode *V, uint8_t kind, ENode *C)
{
    if ((V && CTemplTool_IsDependentExpr(V)) || CTemplTool_IsDependentExpr(C)) {
        ENode *e = V ? CExpr_NewDiadicNode(V, C, kind) : CExpr_NewMonadicNode(C, kind);
        e->rtype = &sttemplexpr;
        return e;
    }
    // Outside templates there must be a value to rotate.
    if (!V)
        internal(__LINE__);
    if (!isInt(V->rtype))
        V = CExpr_EnumToUnderlying(V);
    C = CExpr_IntegralPromotion(C);
    // Rotating zero, or rotating by zero, gives the value unchanged.
    if (CExpr_IsConstZero(V) || CExpr_IsConstZero(C))
        return V;
    ENode *e = CExpr_NewDiadicNode(V, C, kind);
    return isPtr(e->rtype) ? e : CExpr_DropValueQualifiers(e);
}

// ---- unary operators and address-of -----------------------------------

namespace {

// Stepping a pointer needs the size of its target, so an unfinished target type is completed
// first. False means it still has no size, as for an undefined class.
bool completePointerTarget(Type *t)
{
    Type *target = targetOf(t);
    if (target->size == 0)
        CDecl_CompleteType(target);
    return target->size != 0;
}

// Common to all four increment and decrement operators. Template-dependent operands are kept for
// the instance, C++ classes and enumerations try their operator functions, and what remains must
// be an lvalue of a type that can be stepped.
ENode *incDec(ENode *e, uint8_t kind)
{
    if (CTemplTool_IsDependentExpr(e))
        return CTemplTool_MakeDependentOp(e, kind, nullptr);
    if (copts.cplusplus && (e->rtype->kind == TK_CLASS || e->rtype->kind == TK_ENUM)) {
        // The postfix forms call the operator with an int that says so.
        const int16_t token = kind == EPREINC || kind == EPOSTINC ? CTOK_INC : CTOK_DEC;
        ENode *operand = kind == EPOSTINC || kind == EPOSTDEC ? CExpr_NewIntConst(&stsignedint, 0) : nullptr;
        if (ENode *call = nullptr; CExpr_TryOverloadedOperator(token, e, operand, call))
            return call;
    }
    // Decay is left out on purpose: the operator changes an object, so the object itself is needed
    // and not its value.
    ENode *lv = CExpr_MakeLValue(e, true, true);
    Type *t = lv->rtype;
    bool increment = kind == EPREINC || kind == EPOSTINC;
    bool prefix = kind == EPREINC || kind == EPREDEC;
    bool ok = true;
    switch (t->kind) {
    case TK_INT:
        if (codeOf(t) == IT_BOOL) {
            // `--` on a bool is refused unless C99 is enabled. The break leaves `ok` true, so the
            // error is not reported a second time below, and a plain node is still built.
            if (!increment && !copts.c9x) {
                CError_Error(277, t, uint32_t(quals(lv)));
                break;
            }
            // `++b` on a bool is the assignment `b = true`, whatever the old value was. The
            // postfix form needs the old value as well and goes the other way.
            if (prefix && increment) {
                ENode *a = CExpr_NewDiadicNode(lv, CExpr_NewIntConst(&stbool, 1), EASS);
                a->rtype = t;
                return a;
            }
            // A decrement reads the old value, so it goes through a temporary
            // whichever form it has.
            return CExpr_BoolPostIncDec(lv, increment ? 1 : 0, prefix);
        }
        break;
    case TK_FLOAT: break;
    // C steps an enumeration like an integer. In C++ this is reached when no operator function was
    // found, which is an error.
    case TK_ENUM: ok = !copts.cplusplus; break;
    case TK_POINTER: ok = completePointerTarget(t); break;
    case TK_ARRAY: ok = lv->type == EOBJREF; break;
    default: ok = false; break;
    }
    if (!ok)
        CError_Error(277, t, uint32_t(quals(lv)));
    // Built after an error too, so the caller gets an expression in either case.
    return CExpr_NewMonadicNode(lv, kind);
}

}  // namespace

ENode *CExpr_MakePostIncExpr(ENode *e) { return incDec(e, EPOSTINC); }
ENode *CExpr_MakePostDecExpr(ENode *e) { return incDec(e, EPOSTDEC); }
ENode *CExpr_MakePreIncExpr(ENode *e) { return incDec(e, EPREINC); }
ENode *CExpr_MakePreDecExpr(ENode *e) { return incDec(e, EPREDEC); }

// `a[b]` is `*(a + b)`. For `int a[4]` the expression `a[2]` decays to `int *`, adds 8 bytes and
// becomes an indirection of type int.
ENode *CExpr_MakeIndexExpr(ENode *a, ENode *b)
{
    if (CTemplTool_IsDependentExpr(a) || CTemplTool_IsDependentExpr(b)) {
        ENode *e = CExpr_NewTemplDepNode(14);
        e->left = a;
        e->right = b;
        return e;
    }
    // Both sides decay, because either may be the pointer: `2[p]` is valid and the same as `p[2]`.
    a = CExpr_DecayAndFoldConstObject(a);
    b = CExpr_DecayAndFoldConstObject(b);
    if (ENode *call = nullptr; CExpr_TryOverloadedOperator('[', a, b, call))
        return call;
    ENode *sum;
    if (isPtr(a->rtype))
        sum = CExpr_PointerAddInt(a, b);
    else if (isPtr(b->rtype))
        sum = CExpr_PointerAddInt(b, a);
    else {
        operandsError(a, "[", b);
        return CExpr_NewIntZero();
    }
    // CExpr_PointerAddInt gives an integer zero after a bad index. There is no target type to take
    // from that, so it is returned as it is.
    if (!isPtr(sum->rtype))
        return sum;
    ENode *e = CExpr_NewMonadicNode(sum, EINDIRECT);
    e->rtype = targetOf(sum->rtype);
    return e;
}

// Folds `!` on constants and otherwise makes a node of the truth type. Operator functions are
// tried before the operand's kind is examined, so a class operand with `operator!` does not reach
// the error below.
ENode *CExpr_MakeLogNotExpr(ENode *e)
{
    if (CTemplTool_IsDependentExpr(e))
        return CTemplTool_MakeDependentOp(e, ELOGNOT, nullptr);
    e = CExpr_DecayAndFoldConstObject(e);
    if (ENode *call = nullptr, *none = nullptr; CExpr_TryOverloadedOperator('!', e, none, call))
        return call;
    // A set of functions has no type until it is resolved. Nothing here gives a target type to
    // choose by, so it is resolved without one.
    if (e->type == EOBJACCESS)
        e = CMemPtr_ResolveObjAccess(e, nullptr, 0, true, false);
    switch (e->rtype->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_POINTER:
    case TK_ARRAY: break;
    // Enumerations and member pointers are brought to a form that can be tested against zero; the
    // other accepted kinds already have one.
    case TK_ENUM: e = CExpr_EnumToUnderlying(e); break;
    case TK_MEMBERPOINTER: e = CExpr_ConditionOperand(e); break;
    default: CError_Error(277, e->rtype, uint32_t(quals(e))); return e;
    }
    if (e->type == EINTCONST) {
        // Both words are tested, so a 64-bit constant with zero low bits still counts as true. The
        // node itself becomes 0 or 1.
        e->intval = CInt64{uint32_t(e->intval.lo == 0 && e->intval.hi == 0), 0};
        e->flags &= ~ENODE_FLAG_QUALS;
        CExpr_SetTruthResultType(e);
        return e;
    }
    if (e->type == EFLOATCONST) {
        // The truth value is taken before the node is turned into an integer constant, because
        // that step overwrites the floating value.
        bool zero = CMach_FloatIsZero(e->floatval);
        e->type = EINTCONST;
        e->floatval = 0;
        e->intval = CInt64{uint32_t(zero), 0};
        e->flags &= ~ENODE_FLAG_QUALS;
        CExpr_SetTruthResultType(e);
        return e;
    }
    ENode *n = CExpr_NewMonadicNode(e, ELOGNOT);
    n->flags = 0;
    CExpr_SetTruthResultType(n);
    return n;
}

// Integers are promoted before the sign changes: for a char holding 1, `-c` is the int -1.
// Floating operands keep their type, and constants are negated in place.
ENode *CExpr_MakeNegateExpr(ENode *e)
{
    if (CTemplTool_IsDependentExpr(e))
        return CTemplTool_MakeDependentOp(e, EMONMIN, nullptr);
    e = CExpr_DecayAndFoldConstObject(e);
    if (ENode *call = nullptr, *none = nullptr; CExpr_TryOverloadedOperator('-', e, none, call))
        return call;
    if (isFloat(e->rtype)) {
        if (e->type == EFLOATCONST) {
            e->floatval = CMach_CalcFloatMonadic(e->rtype, '-', e->floatval);
            return e;
        }
        return CExpr_DropValueQualifiers(CExpr_NewMonadicNode(e, EMONMIN));
    }
    if (isIntOrEnum(e->rtype)) {
        e = CExpr_IntegralPromotion(e);
        if (e->type == EINTCONST) {
            e->intval = CMach_CalcIntMonadic(e->rtype, '-', e->intval);
            return CExpr_DropValueQualifiers(e);
        }
        return CExpr_DropValueQualifiers(CExpr_NewMonadicNode(e, EMONMIN));
    }
    CError_Error(277, e->rtype, uint32_t(quals(e)));
    return e;
}

// Changes no value but may change the type, since `+c` on a char is an int. A pointer is accepted
// in C++; in C it is error 277.
ENode *CExpr_MakeUnaryPlusExpr(ENode *e)
{
    if (CTemplTool_IsDependentExpr(e)) {
        ENode *d = CExpr_NewTemplDepNode(10);
        d->left = e;
        return d;
    }
    e = CExpr_DecayAndFoldConstObject(e);
    if (ENode *call = nullptr, *none = nullptr; CExpr_TryOverloadedOperator('+', e, none, call))
        return call;
    switch (e->rtype->kind) {
    case TK_INT:
    case TK_ENUM: return CExpr_IntegralPromotion(e);
    case TK_FLOAT: return e;
    case TK_POINTER:
    case TK_ARRAY:
        if (copts.cplusplus)
            return e;
        break;
    default: break;
    }
    CError_Error(277, e->rtype, uint32_t(quals(e)));
    return e;
}

// The promotion comes before the complement and decides the result: `~` on an unsigned char 0
// works on int and gives -1, not 255.
ENode *CExpr_MakeBitNotExpr(ENode *e)
{
    if (CTemplTool_IsDependentExpr(e))
        return CTemplTool_MakeDependentOp(e, EBINNOT, nullptr);
    e = CExpr_DecayAndFoldConstObject(e);
    if (ENode *call = nullptr, *none = nullptr; CExpr_TryOverloadedOperator('~', e, none, call))
        return call;
    e = CExpr_IntegralPromotion(e);
    if (e->type == EINTCONST) {
        e->intval = CMach_CalcIntMonadic(e->rtype, '~', e->intval);
        return CExpr_DropValueQualifiers(e);
    }
    return CExpr_DropValueQualifiers(CExpr_NewMonadicNode(e, EBINNOT));
}

// Decay first makes `*a` work on an array, giving its first element. The result is an lvalue, so
// address-of can later strip the indirection again.
ENode *CExpr_MakeDerefExpr(ENode *e)
{
    if (CTemplTool_IsDependentExpr(e)) {
        ENode *d = CExpr_NewTemplDepNode(11);
        d->left = e;
        return d;
    }
    e = CExpr_DecayAndFoldConstObject(e);
    if (ENode *call = nullptr, *none = nullptr; CExpr_TryOverloadedOperator('*', e, none, call))
        return call;
    if (!isPtr(e->rtype)) {
        CError_Error(400, e->rtype, uint32_t(quals(e)));
        return e;
    }
    Type *target = targetOf(e->rtype);
    // The pointer record holds the pointer's own qualifiers; what it points
    // to is qualified by the word beside the type, which stays with the node.
    ENode *d = CExpr_NewMonadicNode(e, EINDIRECT);
    d->rtype = target;
    // Completes a class target that is still unfinished, so that a member access on the result
    // finds its members.
    CDecl_CompleteType(target);
    return d;
}

// The operator `&` as written in the source. It sorts out the operands that are not plain lvalues
// and leaves the rest to CExpr_MakeAddressOf with checking turned on.
ENode *CExpr_MakeAddressOfOperator(ENode *e)
{
    if (CTemplTool_IsDependentExpr(e)) {
        ENode *d = CExpr_NewTemplDepNode(9);
        d->left = e;
        return d;
    }
    // With mpwc_relax, C code gets a pointer to the first element for `&array`, of type `T *` and
    // not pointer to array.
    if (e->type == EINDIRECT && e->rtype->kind == TK_ARRAY && !copts.cplusplus && copts.mpwc_relax)
        return CExpr_DecayAndFoldConstObject(e);
    // A set of functions, or `&C::m`, stays unresolved, because the type it is converted to
    // chooses the member or overload.
    if (e->type == EOBJACCESS)
        return e;
    if (e->type == ECOMPOUNDLITERAL)
        e = CInit_CompoundLiteral(e);
    // A non-indirection is refused by the address-of primitive itself.
    if (e->type == EINDIRECT && !CExpr_IsLValue(e))
        CError_Warning(43);
    return CExpr_MakeAddressOf(e, true);
}

// Strips the indirection from an lvalue and retypes the address beneath it. `check` is set for an
// `&` in the source and turns on the diagnostics meant for users; CExpr_MemberPointerExpr passes
// false when it needs an address for itself.
ENode *CExpr_MakeAddressOf(ENode *e, bool check)
{
    if (e->type != EINDIRECT) {
        // An operand that is a value may still be turned into an lvalue. If it is not, there is no
        // address and an integer zero replaces it.
        e = CExpr_MakeLValue(e, check, check);
        if (e->type != EINDIRECT) {
            if (!check)
                CError_Error(43);
            return CExpr_NewIntZero();
        }
    }
    // Works on a copy, so turning the indirection into a cast below leaves `e` as it was.
    ENode *copy = CExpr_CopyNode(e);
    ENode *operand = copy->left;
    switch (operand->type) {
    // A bit-field does not have an address of its own.
    case EBITFIELD: CError_Error(45); return CExpr_NewIntZero();
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
        // The indirection becomes a cast for the reason given in decayArray: the increment beneath
        // must keep its own pointer type.
        copy->type = ETYPCON;
        copy->rtype = CDecl_NewPointerType(e->rtype);
        return copy;
    case EFUNCCALL:
        // *f() is an object when f returns a pointer or a reference (and
        // so is f()->m of a member at offset 0, which is the same tree); a
        // call that returns by value or constructs yields a temporary.
        if (check) {
            const FunctionType *f = operand->functype;
            if (!f || !isPtr(f->result) || (f->flags & FUNC_FLAGS_CONSTRUCTOR))
                CError_Warning(43);
        }
        break;
    case EOBJREF: {
        while (operand->type == EOBJREF && operand->object->datatype == DATA_KIND_ALIAS && operand->object->alias)
            CExpr_AliasObjectRef(operand);
        // Resolving aliases can leave an address computation in place of a plain object. The
        // retyping at the end works for that too.
        if (operand->type != EOBJREF)
            break;
        Object *o = operand->object;
        if (o->datatype == DATA_KIND_INLINEFUNC)
            CError_Error(76);
        if (o->type && o->type->kind == TK_ARRAY && static_cast<ArrayType *>(o->type)->variable &&
            o->type == e->rtype) {
            // The address of a variable-length array is the value of its pointer variable. The
            // decay delivers it as a pointer to the element, and the conversion makes it a pointer
            // to the whole array type.
            ENode *address = CExpr_PointerGeneration(copy);
            ENode *retyped = CExpr_MakeTypeConversion(address, CDecl_NewPointerType(e->rtype));
            return retyped;
        }
        // The object's address is taken: it cannot live in a register.
        o->flags |= OBJECT_FLAGS_NEEDED;
        // C forbids `&` on an object declared register, while C++ allows it. The check is skipped
        // for addresses the compiler takes for itself.
        if (check && !copts.cplusplus && o->sclass == SCLASS_REGISTER)
            CError_Error(64);
        break;
    }
    default: break;
    }
    // For `int x` the tree EINDIRECT(EOBJREF x) of type int gives EOBJREF x of type `int *`. The
    // flags move along so that the pointer remembers the qualifiers of its target.
    operand->rtype = CDecl_NewPointerType(e->rtype);
    operand->flags = e->flags;
    return operand;
}

// ---- names --------------------------------------------------------------

namespace {

ENode *enumeratorValue(EnumConstEntry *entry)
{
    // In C++ two special cases go first: enumerators of a template pattern and enumerators whose
    // value is dependent. Folding those to the recorded number would fix one value for all
    // instances.
    if (ENode *own = copts.cplusplus ? CTemplFunc_PatternEnumerator(entry) : nullptr)
        return own;
    if (ENode *dependent = copts.cplusplus ? CTemplTool_DependentEnumerator(entry) : nullptr)
        return dependent;
    return CExpr_NewInt64Const(entry->type, entry->value);
}

ENode *objectValue(Object *o)
{
    if (o->datatype == DATA_KIND_EXPR) {
        // A constant-expression object (a template argument's value) keeps
        // its value expression where an alias keeps its object; each use
        // gets its own copy.
        auto *value = static_cast<ENode *>(o->alias);
        // An object of this kind without its expression breaks what the code relies on and ends in
        // an internal error.
        if (!value)
            CError_Internal("FrontEnd/C/CExpr", __LINE__);
        ENode *copy = CInline_CopyExpression(value, 0);
        // An integer constant of pointer type is rewritten as an unsigned long under a cast, the
        // shape the pointer folds look for. It is the copy that changes, so the stored value
        // expression stays as it is.
        if (copy->type == EINTCONST && copy->rtype->kind == TK_POINTER) {
            Type *pointer = copy->rtype;
            copy->rtype = &stunsignedlong;
            copy = CExpr_NewMonadicNode(copy, ETYPCON);
            copy->rtype = pointer;
        }
        return copy;
    }
    // An object of reference type gets a second indirection here, so the name stands for what it
    // refers to.
    return CExpr_DerefReference(CExpr_NewObjectLValue(o));
}

// A set of functions under one name, resolved when it is called or converted.
ENode *overloadedSet(ScopeObjectList *list)
{
    // The type stays `stillegal` until a target type or a call picks a candidate. Code that meets
    // an EOBJACCESS must resolve it before it looks at the type.
    ENode *e = CExpr_NewENode(EOBJACCESS);
    e->rtype = &stillegal;
    auto *info = static_cast<CallInfo *>(Mem_FunctionAlloc(sizeof(CallInfo)));
    std::memset(static_cast<void *>(info), 0, sizeof *info);
    info->candidates = list;
    for (ScopeObjectList *l = list; l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT) {
            // flags[1] records that at least one candidate is a non-static member function.
            auto *o = static_cast<Object *>(l->object);
            if (o->type && o->type->kind == TK_FUNC && CDecl_IsMemberFunctionType(static_cast<FunctionType *>(o->type)))
                info->flags[1] = 1;
        }
    e->payload = info;
    return e;
}

// A function that is not a member of a class.
bool isFreeFunction(void *entry)
{
    if (CScope_EntryKind(entry) != ENTRY_OBJECT)
        return false;
    auto *o = static_cast<Object *>(entry);
    return o->type && o->type->kind == TK_FUNC && !(o->nspace && o->nspace->ownerClass);
}

// A data member found by `lookup`: reached through `object`, or through
// `this` when there is none.
ENode *dataMemberExpr(LookupResult *lookup, ENode *object, MemberVarEntry *member)
{
    // An ambiguous name is reported, and the access is still built from the member that was found.
    if (lookup->ambiguous)
        CError_Error(89);
    if (!lookup->foundClass)
        internal(__LINE__);
    return CExpr_DerefReference(CExpr_MakeMemberAccessExpr(object, lookup->foundClass, lookup->startClass, member));
}

// The expression of a name's declarations, type entries already dropped.
ENode *entriesExpr(LookupResult *lookup, ENode *object, ScopeObjectList *list)
{
    // The first entry decides how the name is treated. In all cases but a set of functions the
    // expression `object` is kept for its side effects or as the base of the access.
    void *first = list->object;
    switch (CScope_EntryKind(first)) {
    case ENTRY_ENUMCONST:
        return CExpr_AfterObjectEffects(object, enumeratorValue(static_cast<EnumConstEntry *>(first)));
    case ENTRY_TYPEDEF:
    case ENTRY_TYPENAME: CError_Error(47); return CExpr_NewIntZero();
    case ENTRY_MEMBERVAR: return dataMemberExpr(lookup, object, static_cast<MemberVarEntry *>(first));
    case ENTRY_OBJECT: {
        Object *o = static_cast<Object *>(first);
        // A second object entry means overloading, and the choice has to wait. A single function
        // or variable becomes an expression at once.
        for (ScopeObjectList *l = list->next; l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
                return overloadedSet(list);
        // A class template's constant whose value depends on its
        // parameters is that value.
        if ((o->qual & Q_CONST) && !(o->qual & Q_VALUE_KNOWN))
            if (ENode *dependent = CTemplClass_DependentValue(o))
                return dependent;
        // For C++, static members of a template pattern get their own form before the object's
        // ordinary value is used.
        if (ENode *own = copts.cplusplus ? CTemplFunc_PatternStaticMember(o) : nullptr)
            return own;
        return CExpr_AfterObjectEffects(object, objectValue(o));
    }
    default: CError_Error(42); return CExpr_NewIntZero();
    }
}

// A static data member or static member function named alone or through
// its class: its access is checked here; sets of functions are checked when
// the call chooses one.
void checkStaticMemberAccess(LookupResult *lookup, ScopeObjectList *list)
{
    // Handles a single object entry. Lists with several entries are skipped because it is not
    // known yet which one will be used.
    if (!copts.cplusplus || !list || list->next || CScope_EntryKind(list->object) != ENTRY_OBJECT)
        return;
    auto *o = static_cast<Object *>(list->object);
    ClassType *declaring = o->nspace ? o->nspace->ownerClass : nullptr;
    // A using-declaration's alias is a member of the class that holds it.
    if (o->datatype == DATA_KIND_ALIAS && declaring && lookup->foundClass)
        declaring = lookup->foundClass;
    const bool staticFunction = o->type && o->type->kind == TK_FUNC && !CDecl_IsMemberFunctionType(o->type);
    if (!declaring || (o->datatype != DATA_KIND_DATA && !staticFunction))
        return;
    // Access is judged from the class that was named: for `D::x` with `x` declared in a base B,
    // the path from D to B is checked. Without a named class, the declaring class stands in.
    ClassType *naming = lookup->startClass ? lookup->startClass : declaring;
    CClass_CheckPathAccess(nullptr, naming, declaring, o->access, o, o->name);
}

// Lets a function or variable win over a type of the same name, as with C's `struct stat` and
// `stat()`.
ScopeObjectList *withoutTypes(ScopeObjectList *list)
{
    bool any = false, others = false;
    for (ScopeObjectList *l = list; l; l = l->next) {
        uint8_t k = CScope_EntryKind(l->object);
        if (k == ENTRY_TYPEDEF || k == ENTRY_TYPENAME)
            any = true;
        else
            others = true;
    }
    // A list of one sort alone is returned as it is. If it holds types only, entriesExpr can then
    // report that a type was used as a value.
    if (!any || !others)
        return list;
    // The entries are dropped from a copy, since the original list may belong to the scope and has
    // to keep its types.
    ScopeObjectList *copy = CScope_CopyObjectList(list, false);
    // Walking by the address of the link lets the first entry be removed like the others, without
    // a special case.
    ScopeObjectList **link = &copy;
    while (*link) {
        uint8_t k = CScope_EntryKind((*link)->object);
        if (k == ENTRY_TYPEDEF || k == ENTRY_TYPENAME)
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    return copy;
}

}  // namespace

// Turns a finished lookup into an expression. The order of the tests matters: types without
// objects are refused, data members go through their single entry, and with an object the member
// functions are tried before the general list. The third parameter is not used.
ENode *CExpr_MakeLookupResultExpr(LookupResult *lookup, ENode *object, bool)
{
    if (lookup->isType && !lookup->objectList) {
        CError_Error(310);
        return CExpr_NewIntZero();
    }
    // A data member takes the single-entry path at the end, which reaches it through `object` or
    // `this`.
    if (lookup->objectList && CScope_EntryKind(lookup->objectList->object) == ENTRY_MEMBERVAR)
        lookup->entry = lookup->objectList->object;
    else if (ENode *set = object ? CExpr_MemberFunctionAccess(lookup, object) : nullptr)
        return set;
    else if (lookup->objectList) {
        checkStaticMemberAccess(lookup, lookup->objectList);
        return entriesExpr(lookup, object, withoutTypes(lookup->objectList));
    }
    if (lookup->entry) {
        // A list node on the stack is enough here. With no second entry entriesExpr does not build
        // a set, so no pointer to this node is kept.
        ScopeObjectList one{nullptr, lookup->entry};
        return entriesExpr(lookup, object, &one);
    }
    internal(__LINE__);
}

// For a qualified name used without an object. A non-static data member has nothing to belong to
// then and is error 122.
ENode *CExpr_MakeQualifiedNameExpr(LookupResult *lookup)
{
    void *entry = lookup->objectList ? lookup->objectList->object : lookup->entry;
    if (!entry)
        internal(__LINE__);
    if (CScope_EntryKind(entry) == ENTRY_MEMBERVAR) {
        CError_Error(122);
        return CExpr_NewIntZero();
    }
    return CExpr_MakeLookupResultExpr(lookup, nullptr, false);
}

// ---- binary operators -----------------------------------------------------

namespace {

// Shared steps: dependent operands, decay and constant objects, and in C++
// the operator functions of class operands.
bool prepare(ENode *&left, uint8_t kind, ENode *&right, ENode *&result)
{
    // True means both operands are decayed, folded and ready for the built-in operator. False
    // means `result` already is the finished expression and the caller returns it at once. A
    // dependent operand is tested first, because no operator function can be chosen before its
    // type is known.
    if (CTemplTool_IsDependentExpr(left) || CTemplTool_IsDependentExpr(right)) {
        result = CTemplTool_MakeDependentOp(left, kind, right);
        return false;
    }
    // Operator functions see the operands as written: a function or an
    // array binds to a reference parameter before it decays.
    if (CExpr_TryOverloadedBinary(kind, left, right, result))
        return false;
    left = CExpr_DecayAndFoldConstObject(left);
    right = CExpr_DecayAndFoldConstObject(right);
    return true;
}

bool integralOperands(ENode *l, ENode *r, const char *spelling)
{
    if (isIntOrEnum(l->rtype) && isIntOrEnum(r->rtype))
        return true;
    operandsError(l, spelling, r);
    return false;
}

// The two operands are promoted separately and not converted to a common type, because the result
// of a shift has the type of its left operand.
ENode *shiftExpr(ENode *left, ENode *right, uint8_t kind)
{
    ENode *result;
    if (!prepare(left, kind, right, result))
        return result;
    int16_t op = kind == ESHL ? CTOK_SHL : CTOK_SHR;
    if (!integralOperands(left, right, CExpr_TokenSpelling(op)))
        return CExpr_NewIntZero();
    left = CExpr_IntegralPromotion(left);
    right = CExpr_IntegralPromotion(right);
    if (bothInt(left, right)) {
        // The count is read in its own type, the value in the left's.
        CInt64 count = CExpr_CalcIntAdd(&stsignedlonglong, right->rtype, right->intval);
        // foldInt needs both constants in one type, so the count is wrapped in the type of the
        // value: `1 << 3LL` folds to the int 8.
        return foldInt(left, op, CExpr_NewInt64Const(left->rtype, count));
    }
    // Shifting zero gives zero. A count with side effects is kept in front of it by a comma.
    if (CExpr_IsConstZero(left)) {
        if (CInline_HasSideEffects(right)) {
            ENode *c = CExpr_NewDiadicNode(right, left, ECOMMA);
            c->rtype = left->rtype;
            return CExpr_DropValueQualifiers(c);
        }
        return left;
    }
    if (CExpr_IsConstZero(right))
        return left;
    ENode *e = CExpr_NewDiadicNode(left, right, kind);
    return CExpr_DropValueQualifiers(e);
}

// Common to `&`, `^` and `|`. Operands are promoted and balanced before the identities are tried,
// so an operand returned on its own already has the result type.
ENode *bitExpr(ENode *left, ENode *right, uint8_t kind)
{
    ENode *result;
    if (!prepare(left, kind, right, result))
        return result;
    int16_t op = kind == EAND ? '&' : kind == EXOR ? '^' : '|';
    if (!integralOperands(left, right, CExpr_TokenSpelling(op)))
        return CExpr_NewIntZero();
    left = CExpr_IntegralPromotion(left);
    right = CExpr_IntegralPromotion(right);
    CExpr_ArithmeticConversion(&left, op, &right);
    if (bothInt(left, right))
        return foldInt(left, op, right);
    // Results that discard the other operand, such as `x & 0` or `x | ~0`, require that operand to
    // be free of side effects. Results that keep it, such as `x & ~0` or `x ^ 0`, have no such
    // condition. What remains falls through to an ordinary node.
    switch (kind) {
    case EAND:
        if (CExpr_IsConstZero(left) && !CInline_HasSideEffects(right))
            return left;
        if (CExpr_IsConstAllOnes(right))
            return left;
        if (CExpr_IsConstZero(right) && !CInline_HasSideEffects(left))
            return right;
        if (CExpr_IsConstAllOnes(left))
            return right;
        break;
    case EXOR:
        if (CExpr_IsConstZero(right))
            return left;
        if (CExpr_IsConstZero(left))
            return right;
        break;
    default:
        if (CExpr_IsConstZero(right))
            return left;
        if (CExpr_IsConstZero(left))
            return right;
        if (CExpr_IsConstAllOnes(left) && !CInline_HasSideEffects(right))
            return left;
        if (CExpr_IsConstAllOnes(right) && !CInline_HasSideEffects(left))
            return right;
        break;
    }
    ENode *e = CExpr_NewDiadicNode(left, right, kind);
    CExpr_OrderCommutativeOperands(e);
    return CExpr_DropValueQualifiers(e);
}

ENode *boolConst(int value) { return CExpr_NewIntConst(CParser_GetBoolType(), value); }

// `!!e` reduces a value to 0 or 1 in the truth type. logicalExpr uses it when a constant has left
// the result to the other operand: `1 && x` is `!!x`, not `x`.
ENode *notNot(ENode *e)
{
    ENode *inner = CExpr_NewMonadicNode(e, ELOGNOT);
    CExpr_SetTruthResultType(inner);
    inner->flags = 0;
    ENode *outer = CExpr_NewMonadicNode(inner, ELOGNOT);
    CExpr_SetTruthResultType(outer);
    return outer;
}

// Makes `e`, which refers to one of the caller's two operands, testable against zero. `l` and `r`
// are there to let the error message show both sides.
bool logicalOperand(ENode *&e, ENode *l, ENode *r, const char *spelling)
{
    if (e->type == EOBJACCESS)
        e = CMemPtr_ResolveObjAccess(e, nullptr, 0, true, false);
    switch (e->rtype->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_POINTER:
    case TK_ARRAY: return true;
    case TK_ENUM:
    case TK_MEMBERPOINTER: e = CExpr_ConditionOperand(e); return true;
    default: operandsError(l, spelling, r); return false;
    }
}

// The constant `value` of the boolean result type, made from the left
// node in place.
ENode *leftBecomes(ENode *left, int value)
{
    ENode *c = boolConst(value);
    *left = *c;
    return left;
}

// Folds as far as a constant operand allows while keeping the short-circuit rule: the right side
// may go when the left decides, but the left side must still be evaluated when the right decides.
ENode *logicalExpr(ENode *left, ENode *right, bool isAnd)
{
    uint8_t kind = isAnd ? ELAND : ELOR;
    ENode *result;
    if (!prepare(left, kind, right, result))
        return result;
    const char *spelling = isAnd ? "&&" : "||";
    if (!logicalOperand(left, left, right, spelling) || !logicalOperand(right, left, right, spelling))
        return CExpr_NewIntZero();
    // The truth value of an operand as a constant, or null if it is not constant.
    auto constFrom = [](ENode *r) -> ENode * {
        if (CExpr_IsConstZero(r))
            return boolConst(0);
        if (CExpr_IsNonZeroConstant(r))
            return boolConst(1);
        return nullptr;
    };
    bool lz = CExpr_IsConstZero(left), lnz = CExpr_IsNonZeroConstant(left);
    bool rz = CExpr_IsConstZero(right), rnz = CExpr_IsNonZeroConstant(right);
    // A constant operand either decides the result (0 for &&, non-zero for
    // ||) or leaves it to the other operand.
    bool leftDecides = isAnd ? lz : lnz, leftYields = isAnd ? lnz : lz;
    bool rightDecides = isAnd ? rz : rnz, rightYields = isAnd ? rnz : rz;
    int decided = isAnd ? 0 : 1;
    ENode *e;
    // The right operand would not be evaluated at run time either, so it is dropped together with
    // its side effects.
    if (leftDecides)
        return leftBecomes(left, decided);
    if (leftYields) {
        // The left side leaves the result to the right: `1 && 5` is the constant 1 and `1 && x`
        // becomes `!!x`.
        if ((e = constFrom(right)))
            return e;
        return notNot(right);
    }
    if (rightYields)
        return notNot(left);
    auto truth = [](ENode *l, ENode *r, uint8_t k) {
        ENode *n = CExpr_NewDiadicNode(l, r, k);
        CExpr_SetTruthResultType(n);
        return CExpr_DropValueQualifiers(n);
    };
    // `f() && 0` has to call f and then gives 0, so it becomes `(f(), 0)`. For `||` the node stays
    // an ELOR with the constant 1 on its right.
    if (rightDecides)
        return truth(left, boolConst(decided), isAnd ? ECOMMA : ELOR);
    return truth(left, right, kind);
}

// With two constants the operand that wins the comparison is returned itself. For the maximum of 3
// and 7 the test `3 > 7` fails and the right one is taken; equal values give the right one too.
ENode *minMaxExpr(ENode *left, ENode *right, bool isMax)
{
    uint8_t kind = isMax ? EMAX : EMIN;
    ENode *result;
    if (!prepare(left, kind, right, result))
        return result;
    CExpr_ArithmeticConversion(&left, isMax ? CTOK_MAX : CTOK_MIN, &right);
    int16_t op = isMax ? '>' : '<';
    if (bothInt(left, right)) {
        CInt64 r = CMach_CalcIntDiadic(left->rtype, left->intval, op, right->intval);
        return CExpr_DropValueQualifiers(r.lo ? left : right);
    }
    if (bothFloat(left, right))
        return CExpr_DropValueQualifiers(
            CMach_CalcFloatDiadicBool(left->rtype, left->floatval, op, right->floatval) ? left : right);
    return CExpr_DropValueQualifiers(CExpr_NewDiadicNode(left, right, kind));
}

}  // namespace

// This and the similar functions below take operands as they were parsed. prepare() deals with
// templates, operator functions and decay; the CExpr_Make versions expect that to be done.
ENode *CExpr_MulExpr(ENode *left, ENode *right)
{
    ENode *result;
    if (!prepare(left, EMUL, right, result))
        return result;
    return CExpr_MakeMulExpr(left, right);
}

ENode *CExpr_DivExpr(ENode *left, ENode *right, bool dead)
{
    ENode *result;
    if (!prepare(left, EDIV, right, result))
        return result;
    return CExpr_MakeDivExpr(left, right, dead);
}

// `dead` silences the warning in code that is not reached.
ENode *CExpr_ModExpr(ENode *left, ENode *right, bool dead)
{
    ENode *result;
    if (!prepare(left, EMODULO, right, result))
        return result;
    if (!integralOperands(left, right, "%"))
        return CExpr_NewIntZero();
    left = CExpr_IntegralPromotion(left);
    right = CExpr_IntegralPromotion(right);
    CExpr_ArithmeticConversion(&left, '%', &right);
    // A constant zero divisor must not reach the fold. The left operand becomes the result after
    // the warning.
    if (CExpr_IsConstZero(right)) {
        if (!dead)
            CError_Warning(40);
        return CExpr_DropValueQualifiers(left);
    }
    if (bothInt(left, right))
        return foldInt(left, '%', right);
    // `0 % x` is 0, with `x` evaluated first by a comma. The case below treats `x % 1` in the same
    // way.
    if (CExpr_IsConstZero(left)) {
        ENode *c = CExpr_NewDiadicNode(right, left, ECOMMA);
        c->rtype = left->rtype;
        return CExpr_DropValueQualifiers(c);
    }
    if (CExpr_IsConstOne(right)) {
        ENode *c = CExpr_NewDiadicNode(left, CExpr_NewIntConst(left->rtype, 0), ECOMMA);
        c->rtype = left->rtype;
        return CExpr_DropValueQualifiers(c);
    }
    return CExpr_DropValueQualifiers(CExpr_NewDiadicNode(left, right, EMODULO));
}

ENode *CExpr_AddExpr(ENode *left, ENode *right)
{
    ENode *result;
    if (!prepare(left, EADD, right, result))
        return result;
    return CExpr_MakeAddExpr(left, right);
}

ENode *CExpr_SubExpr(ENode *left, ENode *right)
{
    ENode *result;
    if (!prepare(left, ESUB, right, result))
        return result;
    return CExpr_MakeSubExpr(left, right);
}

ENode *CExpr_ShlExpr(ENode *left, ENode *right) { return shiftExpr(left, right, ESHL); }
ENode *CExpr_ShrExpr(ENode *left, ENode *right) { return shiftExpr(left, right, ESHR); }
ENode *CExpr_BitAndExpr(ENode *left, ENode *right) { return bitExpr(left, right, EAND); }
ENode *CExpr_BitXorExpr(ENode *left, ENode *right) { return bitExpr(left, right, EXOR); }
ENode *CExpr_BitOrExpr(ENode *left, ENode *right) { return bitExpr(left, right, EOR); }
ENode *CExpr_LogAndExpr(ENode *left, ENode *right) { return logicalExpr(left, right, true); }
ENode *CExpr_LogOrExpr(ENode *left, ENode *right) { return logicalExpr(left, right, false); }
ENode *CExpr_MinExpr(ENode *left, ENode *right) { return minMaxExpr(left, right, false); }
ENode *CExpr_MaxExpr(ENode *left, ENode *right) { return minMaxExpr(left, right, true); }

// `.*` and `->*`. The arrow form is reduced to the dot form by dereferencing the left side, after
// which one path serves both.
ENode *CExpr_MemberPointerExpr(ENode *left, ENode *right, bool arrow)
{
    ENode *result;
    if (!prepare(left, arrow ? EPOINTERSTAR : EDOTSTAR, right, result))
        return result;
    if (arrow) {
        if (!isPtr(left->rtype)) {
            operandsError(left, "->*", right);
            return left;
        }
        // A pointer to a class of a dependent type (`C<T> *p`): the
        // instance finds the member for its class.
        if (CTemplTool_IsDependentType(targetOf(left->rtype)))
            return CTemplTool_MakeDependentOp(left, EPOINTERSTAR, right);
        ENode *d = CExpr_NewMonadicNode(left, EINDIRECT);
        d->rtype = targetOf(left->rtype);
        left = d;
    }
    if (left->rtype->kind != TK_CLASS) {
        CError_Error(50);
        return left;
    }
    // A set such as an unresolved `&C::f` gets its member-pointer type here, before that type is
    // tested.
    if (right->type == EOBJACCESS)
        right = CMemPtr_ResolveObjAccess(right, nullptr, 0, true, false);
    if (right->rtype->kind != TK_MEMBERPOINTER) {
        CError_Error(45);
        return left;
    }
    // ty2 is the class the member pointer belongs to and ty1 the type of the member it points to.
    auto *mp = static_cast<MemberPointerType *>(right->rtype);
    auto *objectClass = static_cast<ClassType *>(left->rtype);
    // With `int B::*p` and an object of a derived class D, the object's address is converted to `B
    // *` and dereferenced again, so the member offset counts from the B part. The qualifiers of
    // the object are carried over to the new lvalue.
    if (mp->ty2 != objectClass) {
        if (!CClass_CheckBasePath(objectClass, mp->ty2, nullptr, true, true)) {
            CError_Error(47);
            return left;
        }
        ENode *address = CExpr_MakeAddressOf(left, false);
        ENode *base =
            CExpr_NewMonadicNode(CClass_ClassPointerCast(address, objectClass, mp->ty2, false, true, true), EINDIRECT);
        base->rtype = mp->ty2;
        base->flags = left->flags & ENODE_FLAG_QUALS;
        left = base;
    }
    // Member functions give a node that a following call uses together with the object; they are
    // not an object access.
    if (mp->ty1->kind == TK_FUNC)
        return CMemPtr_NewMFPointerNode(0, left, right);
    // The member's own qualifiers travel with the member pointer's value.
    uint32_t qual = 0;
    Type *member = mp->ty1, *inner = member;
    // An array's qualifiers concern its elements, so the element type decides which of the two
    // rules below applies.
    while (inner->kind == TK_ARRAY)
        inner = static_cast<ArrayType *>(inner)->element;
    if (inner->kind == TK_MEMBERPOINTER)
        qual = uint32_t(left->flags | right->flags) & ENODE_FLAG_QUALS;
    else
        member = CClass_MemberAccessQualifiers(member, right->flags & ENODE_FLAG_QUALS, left->flags, &qual);
    return CMemPtr_DataMemberAccess(member, qual, left, right);
}

// Builds a binary expression from a node kind, for callers that do not come from the parser.
// Division and modulo by zero give no warning on this path; CExpr_ParseBinaryExpr calls those two
// functions itself to pass its own `dead` flag.
ENode *CExpr_MakeDiadicExpr(ENode *left, uint8_t kind, ENode *right)
{
    switch (kind) {
    case EMUL: return CExpr_MulExpr(left, right);
    case EDIV: return CExpr_DivExpr(left, right, true);
    case EMODULO: return CExpr_ModExpr(left, right, true);
    case EADD: return CExpr_AddExpr(left, right);
    case ESUB: return CExpr_SubExpr(left, right);
    case ESHL: return CExpr_ShlExpr(left, right);
    case ESHR: return CExpr_ShrExpr(left, right);
    case ELESS: return CExpr_LessExpr(left, right);
    case EGREATER: return CExpr_GreaterExpr(left, right);
    case ELESSEQU: return CExpr_LessEquExpr(left, right);
    case EGREATEREQU: return CExpr_GreaterEquExpr(left, right);
    case EEQU: return CExpr_EquExpr(left, right);
    case ENOTEQU: return CExpr_NotEquExpr(left, right);
    case EAND: return CExpr_BitAndExpr(left, right);
    case EXOR: return CExpr_BitXorExpr(left, right);
    case EOR: return CExpr_BitOrExpr(left, right);
    case ELAND: return CExpr_LogAndExpr(left, right);
    case ELOR: return CExpr_LogOrExpr(left, right);
    case EMIN: return CExpr_MinExpr(left, right);
    case EMAX: return CExpr_MaxExpr(left, right);
    case EPOINTERSTAR: return CExpr_MemberPointerExpr(left, right, true);
    case EDOTSTAR: return CExpr_MemberPointerExpr(left, right, false);
    default: internal(__LINE__);
    }
}

// ---- comparison operators -------------------------------------------------

namespace {

// `less` and `orEqual` describe the operator for CExpr_SimplifyUnsignedZeroCompare: `<=` is true,
// true and `>` is false, false. For `==` and `!=` they have no effect.
ENode *relational(ENode *left, ENode *right, uint8_t kind, int16_t token, bool less, bool orEqual)
{
    ENode *result;
    if (!prepare(left, kind, right, result))
        return result;
    if (isPtr(left->rtype) || isPtr(right->rtype))
        return CExpr_PointerCompare(kind, left, right);
    CExpr_BalanceComparisonOperands(&left, &right, token);
    if (bothInt(left, right)) {
        // Computed in the balanced operand type. The truth type is set afterwards, because the
        // calculation needs to know whether the operands were signed.
        left->intval = CMach_CalcIntDiadic(left->rtype, left->intval, token, right->intval);
        left->flags &= ~ENODE_FLAG_QUALS;
        CExpr_SetTruthResultType(left);
        return left;
    }
    if (bothFloat(left, right)) {
        // The comparison is done before the node becomes an integer constant, which overwrites its
        // floating value.
        bool v = CMach_CalcFloatDiadicBool(left->rtype, left->floatval, token, right->floatval);
        left->type = EINTCONST;
        left->floatval = 0;
        left->intval = CInt64{uint32_t(v), 0};
        left->flags &= ~ENODE_FLAG_QUALS;
        CExpr_SetTruthResultType(left);
        return left;
    }
    ENode *e = CExpr_NewDiadicNode(left, right, kind);
    // Equality may exchange its operands. Exchanging those of `<` would need the operator reversed
    // too, so the relational kinds go on in source order.
    if (kind == EEQU || kind == ENOTEQU) {
        CExpr_OrderCommutativeOperands(e);
        CExpr_SetTruthResultType(e);
        return CExpr_DropValueQualifiers(e);
    }
    return CExpr_SimplifyUnsignedZeroCompare(e, less, orEqual);
}

// Sorts out pointers and member pointers, which have comparison rules of their own. Arithmetic
// operands go on to relational().
ENode *equality(ENode *left, ENode *right, uint8_t kind, int16_t token)
{
    ENode *result;
    if (!prepare(left, kind, right, result))
        return result;
    if (isPtr(left->rtype) || isPtr(right->rtype))
        return CExpr_PointerCompare(kind, left, right);
    // A set of functions has to become a member pointer or an address before its type can be
    // tested below.
    if (left->type == EOBJACCESS)
        left = CMemPtr_ResolveObjAccess(left, nullptr, 0, true, false);
    if (right->type == EOBJACCESS)
        right = CMemPtr_ResolveObjAccess(right, nullptr, 0, true, false);
    if (left->rtype->kind == TK_MEMBERPOINTER || right->rtype->kind == TK_MEMBERPOINTER)
        return CMemPtr_CompareMemberPointers(kind, left, right);
    return relational(left, right, kind, token, false, false);
}

}  // namespace

ENode *CExpr_LessExpr(ENode *l, ENode *r) { return relational(l, r, ELESS, '<', true, false); }
ENode *CExpr_LessEquExpr(ENode *l, ENode *r) { return relational(l, r, ELESSEQU, CTOK_LE, true, true); }
ENode *CExpr_GreaterExpr(ENode *l, ENode *r) { return relational(l, r, EGREATER, '>', false, false); }
ENode *CExpr_GreaterEquExpr(ENode *l, ENode *r) { return relational(l, r, EGREATEREQU, CTOK_GE, false, true); }
ENode *CExpr_EquExpr(ENode *l, ENode *r) { return equality(l, r, EEQU, CTOK_EQ); }
ENode *CExpr_NotEquExpr(ENode *l, ENode *r) { return equality(l, r, ENOTEQU, CTOK_NE); }

// Checks the two sides of a pointer comparison and then builds the node in any case, so a reported
// mismatch does not stop the parse.
ENode *CExpr_PointerCompare(uint8_t kind, ENode *left, ENode *right)
{
    bool lp = isPtr(left->rtype), rp = isPtr(right->rtype);
    if (lp && rp) {
        Type *lt = targetOf(left->rtype), *rt = targetOf(right->rtype);
        // Pointers to different classes may still be comparable through a base class, so they are
        // handled apart from the plain type test.
        if (lt->kind == TK_CLASS && rt->kind == TK_CLASS) {
            if (lt != rt)
                CExpr_CompareClassPointers(left, right);
        } else if (!CParser_IsSameType(left->rtype, right->rtype)) {
            CError_Error(146, left->rtype, uint32_t(quals(left)), right->rtype, uint32_t(quals(right)));
        }
    } else if ((kind == EEQU || kind == ENOTEQU) && (isIntOrEnum(left->rtype) || isIntOrEnum(right->rtype))) {
        // Refers to the side that is not a pointer, so that the constant found there can be
        // retyped in place.
        ENode *&other = lp ? right : left;
        if (!(lp || rp))
            internal(__LINE__);
        // The integer compared with a pointer must be a constant zero: `p == 0` is accepted and `p
        // == 1` is error 45. The zero is made an unsigned long so that both sides are compared
        // alike.
        if (!(other->type == EINTCONST && CExpr_IsConstZero(other)))
            CError_Error(45);
        else
            other->rtype = &stunsignedlong;
    } else if (!CParser_IsSameType(left->rtype, right->rtype)) {
        CError_Error(146, left->rtype, uint32_t(quals(left)), right->rtype, uint32_t(quals(right)));
    }
    ENode *e = CExpr_NewDiadicNode(left, right, kind);
    CExpr_SetTruthResultType(e);
    return CExpr_DropValueQualifiers(e);
}

// An unsigned number is not below zero, so comparing it with a constant zero has a known answer or
// is a plain test for zero. For an unsigned u, `u >= 0` is 1 and `u > 0` becomes `u != 0`.
ENode *CExpr_SimplifyUnsignedZeroCompare(ENode *node, bool less, bool orEqual)
{
    CExpr_SetTruthResultType(node);
    ENode *l = node->left, *r = node->right;
    auto isZero = [](ENode *e) { return e->type == EINTCONST && e->intval.lo == 0 && e->intval.hi == 0; };
    // Testing the type of the left side is enough, because the operands were balanced to one type
    // before the node was made.
    if (!CParser_IsUnsignedType(l->rtype) || !(isZero(l) || isZero(r)))
        return CExpr_DropValueQualifiers(node);
    bool zeroRight = isZero(r);
    // x < 0, 0 > x: false; x >= 0, 0 <= x: true; the others test x against 0.
    int constant = -1;
    // Zero can stand for no rewrite, since it is the number of one of the increment and decrement
    // kinds and not of EEQU or ENOTEQU.
    uint8_t rewrite = 0;
    if (less && !orEqual)
        zeroRight ? constant = 0 : rewrite = ENOTEQU;
    else if (less && orEqual)
        zeroRight ? rewrite = EEQU : constant = 1;
    else if (!orEqual)
        zeroRight ? rewrite = ENOTEQU : constant = 0;
    else
        zeroRight ? constant = 1 : rewrite = EEQU;
    if (rewrite) {
        // Just the operator changes and the operands stay where they are, so `0 < x` becomes `0 !=
        // x`.
        node->type = rewrite;
        return CExpr_DropValueQualifiers(node);
    }
    ENode *c = boolConst(constant);
    // The answer is known but the operand must still be evaluated, so the whole comparison stays
    // as the left side of a comma: `f() >= 0` gives `(f() >= 0, 1)`.
    if (CInline_HasSideEffects(node)) {
        ENode *comma = CExpr_NewDiadicNode(node, c, ECOMMA);
        comma->rtype = c->rtype;
        return CExpr_DropValueQualifiers(comma);
    }
    return c;
}

// ---- comma, discarded values, integral constants -------------------------

ENode *CExpr_MakeCommaExpr(ENode *left, ENode *right)
{
    // A class operand may have an `operator,` of its own, whose result is
    // the expression's, `void` among them.
    if (ENode *call = nullptr; CExpr_TryOverloadedOperator(',', left, right, call))
        return call;
    left = CExpr_DecayAndFoldConstObject(left);
    right = CExpr_DecayAndFoldConstObject(right);
    // The left value is thrown away, so the warnings about useless expressions apply to it. The
    // right value is the result and is not examined.
    CExpr_CheckNoSideEffect(left);
    return CExpr_NewCommaExpr(left, right);
}

// Warns about `if (a = b)`. An assignment in parentheses of its own, `if ((a = b))`, has been
// flagged by parenthesized() and passes as intended.
void CExpr_CheckUnwantedAssignment(ENode *e)
{
    if (copts.warn_possunwant && e->type == EASS && !(e->flags & ENODE_FLAG_PAREN_ASSIGN))
        CError_Warning(108);
}

namespace {

// Tells whether a discarded expression does something at its top level, and deliberately does not
// search all operands: `a + f()` has no effect in this sense, because the addition is useless even
// though the call is not.
bool hasEffect(ENode *e)
{
    uint8_t k = e->type;
    // Relies on the assignment kinds being numbered without gaps from EASS to EORASS.
    if (k >= EASS && k <= EORASS)
        return true;
    switch (k) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
    case EFORCELOAD:
    case EFUNCCALL:
    case EFUNCCALLP:
    case ENULLCHECK:
    case EPRECOMP:
    case ELABEL:
    case ESCOPEBEGIN:
    case ESCOPEEND:
    case EMFPOINTER:
    case ENEWEXCEPTION:
    case ENEWEXCEPTIONARRAY:
    case EINITTRYCATCH:
    case ETEMPLDEP:
    case ESTMT:
    case EINSTRUCTION: return true;
    // One branch with an effect is enough to make a conditional worthwhile.
    case ECOND: return CInline_HasSideEffects(e->right) || CInline_HasSideEffects(e->third);
    case ECOMMA: return CInline_HasSideEffects(e->right);
    case EINDIRECT:
        // A call returning a reference is wrapped in an indirection, so that shape counts as the
        // call it contains.
        return e->left->type == EFUNCCALL || e->left->type == EFUNCCALLP ||
               (e->left->type == ECOMMA && CInline_HasSideEffects(e->left->right));
    // A cast to void says that the value is dropped on purpose.
    case ETYPCON: return e->rtype->kind == TK_VOID;
    case EMONMIN:
    case EBINNOT:
    case ELOGNOT:
    case EMUL:
    case EDIV:
    case EMODULO:
    case EADD:
    case ESUB:
    case ESHL:
    case ESHR:
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
    case EEQU:
    case ENOTEQU:
    case EAND:
    case EXOR:
    case EOR:
    case ELAND:
    case ELOR:
    case EMIN:
    case EMAX:
    case EROTL:
    case EROTR:
    case EBITFIELD:
    case EINTCONST:
    case EFLOATCONST:
    case ESTRINGCONST:
    case EOBJREF:
    case ETEMP:
    case EOBJACCESS:
    case ECOMPOUNDLITERAL: return false;
    // A node kind missing from the lists stops the compiler here, so a new kind has to be sorted
    // into one of them.
    default: internal(__LINE__);
    }
}

}  // namespace

// Warns about an expression whose value is discarded, with at most one warning for each
// expression: a stray `==`, then a lack of any effect, then an unused call result.
void CExpr_CheckNoSideEffect(ENode *e)
{
    if (copts.warn_possunwant) {
        ENode *n = e;
        // Looks through casts to find a comparison that may have been meant as an assignment. An
        // outermost cast to void exempts it.
        while (n->type == ETYPCON)
            n = n->left;
        if (n->type == EEQU && !(e->type == ETYPCON && e->rtype->kind == TK_VOID)) {
            CError_Warning(109);
            return;
        }
    }
    if (copts.warn_no_side_effect && !hasEffect(e)) {
        CError_Warning(270);
        return;
    }
    if (copts.warn_resultnotused && e->rtype->kind != TK_VOID) {
        // The result of a reference-returning call sits under an indirection, which is removed to
        // find the call.
        ENode *n = e->type == EINDIRECT ? e->left : e;
        if (n->type == EFUNCCALL || n->type == EFUNCCALLP) {
            ENode *callee = n->left;
            // A callee named "?4" is treated as an assignment, whose result is commonly left
            // unused, and gives no warning.
            bool assignment = callee && callee->type == EOBJREF && callee->object->name &&
                              std::strcmp(callee->object->name->text, "?4") == 0;
            if (!assignment) {
                // If the result is returned through a hidden first argument, the warning is given
                // just when that argument is a temporary. A call that stores into another place
                // has its result used.
                if (n->functype && CMach_PassResultInHiddenArg(n->functype) == 1 && n->args) {
                    if (n->args->node->type == ETEMP)
                        CError_Warning(271);
                } else {
                    CError_Warning(271);
                }
            }
        }
    }
}

namespace {

// Parses a conditional expression that must be an integral constant.
ENode *integralConstant(bool *ok)
{
    // Parses at the conditional level, so a comma ends the constant and is left to the caller, as
    // an enumerator list needs. A constant address is an ETYPCON and a floating constant an
    // EFLOATCONST, so neither counts as integral.
    ENode *e = CExpr_DecayAndFoldConstObject(CExpr_ParseConditionalExpr());
    *ok = e->type == EINTCONST && isIntOrEnum(e->rtype);
    return e;
}

}  // namespace

// After error 25 the value is 0, so callers always get a number.
CInt64 CExpr_ParseIntegralConstValue()
{
    bool ok;
    ENode *e = integralConstant(&ok);
    if (ok)
        return e->intval;
    CError_Error(25);
    return CInt64{0, 0};
}

// Fills both outputs in either case. After an error they are 0 and the type char, so a caller may
// use the type without a test.
void CExpr_ParseIntegralConstWithType(CInt64 *value, Type **type)
{
    bool ok;
    ENode *e = integralConstant(&ok);
    if (ok) {
        *value = e->intval;
        *type = isEnum(e->rtype) ? static_cast<EnumType *>(e->rtype)->underlying : e->rtype;
        // An enumeration whose underlying type is not settled yet counts as int.
        if (!*type)
            *type = &stsignedint;
        return;
    }
    CError_Error(25);
    *value = CInt64{0, 0};
    *type = &stchar;
}

// Returns the expression itself, which lets a dependent constant such as an array bound inside a
// template pass through for the instance to evaluate.
ENode *CExpr_ParseIntegralConstExpr()
{
    bool ok;
    ENode *e = integralConstant(&ok);
    if (ok) {
        if (isEnum(e->rtype))
            e = CExpr_EnumToUnderlying(e);
        return e;
    }
    // Tested before the error is given, since a dependent expression is not constant yet but may
    // become so.
    if (CTemplTool_IsDependentExpr(e))
        return e;
    CError_ErrorNoTrap(25);
    return CExpr_NewIntConst(&stchar, 0);
}

bool CExpr_ParseConstOperand(Object **object, CInt64 *value, Type **type)
{
    // The outputs are cleared first, so after a failure they hold null and 0 and not what the
    // caller had in them.
    if (object)
        *object = nullptr;
    *value = CInt64{0, 0};
    ENode *e = CExpr_DecayAndFoldConstObject(CExpr_ParseAssignmentExpr());
    // Set before the operand is judged, so the caller learns the type even if the operand is
    // refused.
    if (type)
        *type = e->rtype;
    // Passing null for `object` restricts the operand to integer constants; the two address forms
    // below are then skipped and end in error 56.
    if (e->type == EINTCONST) {
        *value = e->intval;
        return true;
    }
    if (object && e->type == EOBJREF) {
        *object = CParser_ResolveAlias(e->object);
        // An alias stands for a place inside another object. The caller gets that object, with the
        // place expressed as an offset in `value`.
        if (e->object != *object)
            *value = CInt64_FromULongLong(CParser_AliasOffset(e->object));
        return true;
    }
    if (object && e->type == EINDIRECT) {
        // For an lvalue the constant address is worked out by CInit_GetConstAddress, and an alias
        // it finds is replaced by its object.
        if (CInit_GetConstAddress(e, object, value, false)) {
            *object = CParser_ResolveAlias(*object);
            return true;
        }
    }
    CError_Error(56);
    return false;
}

// The same for callers that do not need the operand's type.
bool CExpr_ParseConstOperandValue(Object **object, CInt64 *value)
{
    return CExpr_ParseConstOperand(object, value, nullptr);
}

// ---- the expression parser -----------------------------------------------

namespace {

// The binary operator of a token: its level and node kind.
bool binaryOperator(int16_t token, int *level, uint8_t *kind)
{
    // A higher level binds tighter: `*` at 20 is grouped before `+` at 19. The levels are compared
    // with each other in CExpr_ParseBinaryExpr, which starts from 0, so a new operator needs a
    // level above 0.
    switch (token) {
    case CTOK_DOTSTAR:
        *level = 21;
        *kind = EDOTSTAR;
        return true;
    case CTOK_ARROWSTAR:
        *level = 21;
        *kind = EPOINTERSTAR;
        return true;
    case '*':
        *level = 20;
        *kind = EMUL;
        return true;
    case '/':
        *level = 20;
        *kind = EDIV;
        return true;
    case '%':
        *level = 20;
        *kind = EMODULO;
        return true;
    case '+':
        *level = 19;
        *kind = EADD;
        return true;
    case '-':
        *level = 19;
        *kind = ESUB;
        return true;
    case CTOK_SHL:
        *level = 18;
        *kind = ESHL;
        return true;
    case CTOK_SHR:
        *level = 18;
        *kind = ESHR;
        return true;
    case '<':
        *level = 17;
        *kind = ELESS;
        return true;
    case '>':
        // Inside a template argument list `>` closes the list, so it must not be read as an
        // operator here.
        if (CExpr_InTemplateArgs)
            return false;
        *level = 17;
        *kind = EGREATER;
        return true;
    case CTOK_LE:
        *level = 17;
        *kind = ELESSEQU;
        return true;
    case CTOK_GE:
        *level = 17;
        *kind = EGREATEREQU;
        return true;
    case CTOK_EQ:
        *level = 16;
        *kind = EEQU;
        return true;
    case CTOK_NE:
        *level = 16;
        *kind = ENOTEQU;
        return true;
    case '&':
        *level = 14;
        *kind = EAND;
        return true;
    case '^':
        *level = 13;
        *kind = EXOR;
        return true;
    case '|':
        *level = 12;
        *kind = EOR;
        return true;
    case CTOK_LOGAND:
        *level = 11;
        *kind = ELAND;
        return true;
    case CTOK_LOGOR:
        *level = 10;
        *kind = ELOR;
        return true;
    default: return false;
    }
}

// Relies on the tokens from CTOK_MULASSIGN to CTOK_ORASSIGN having the same order as the node
// kinds from EMULASS on. Zero means the token is no assignment.
uint8_t assignmentKind(int16_t token)
{
    if (token == '=')
        return EASS;
    if (token >= CTOK_MULASSIGN && token <= CTOK_ORASSIGN)
        return uint8_t(EMULASS + (token - CTOK_MULASSIGN));
    return 0;
}

// An operand may contain parentheses in which `>` is an ordinary operator again, as in `A<(x >
// y)>`. The flag is restored afterwards so that the `>` behind the operand still closes the list.
ENode *parseCastOperand()
{
    uint8_t saved = CExpr_InTemplateArgs;
    CExpr_InTemplateArgs = 0;
    ENode *e = CExpr_ParseCastExpr();
    CExpr_InTemplateArgs = saved;
    return e;
}

void warnUnwanted(ENode *e)
{
    if (copts.warn_possunwant && e->type == EASS && !(e->flags & ENODE_FLAG_PAREN_ASSIGN))
        CError_Warning(108);
}

// Consumes a required token. If it is missing, the error skips ahead, and the token is consumed
// should the skip have stopped at it; otherwise parsing goes on from where the skip ended.
void expect(int16_t token, int error)
{
    if (CurTokenCode == token) {
        next();
        return;
    }
    CError_ErrorSkipTokens(error);
    syncToken();
    if (CurTokenCode == token)
        next();
}

}  // namespace

// The entry for a full expression needed for its value. CExpr_ParseCommaExpr leaves arrays and
// lvalues as they are, for callers that must see the object itself.
ENode *CExpr_ParseExpression() { return CExpr_DecayAndFoldConstObject(CExpr_ParseCommaExpr()); }

// The same without a comma operator at the top level, for places where a comma separates items.
ENode *CExpr_ParseSingleExpression() { return CExpr_DecayAndFoldConstObject(CExpr_ParseAssignmentExpr()); }

// Groups from the left: `a, b, c` is `(a, b), c`.
ENode *CExpr_ParseCommaExpr()
{
    ENode *left = CExpr_ParseAssignmentExpr();
    while (CurTokenCode == ',') {
        next();
        ENode *right = CExpr_ParseAssignmentExpr();
        // A dependent operand could turn out to be a class with its own comma operator, so the
        // choice is left to the instance.
        if (CTemplTool_IsDependentExpr(left) || CTemplTool_IsDependentExpr(right))
            left = CTemplTool_MakeDependentOp(left, ECOMMA, right);
        else
            left = CExpr_MakeCommaExpr(left, right);
    }
    return left;
}

// Assignment groups from the right, which the call to itself for the right side gives: `a = b = c`
// is `a = (b = c)`.
ENode *CExpr_ParseAssignmentExpr()
{
    if (CurTokenCode == CTOK_THROW)
        return CExcept_ParseThrow();
    ENode *left = CExpr_ParseConditionalExpr();
    uint8_t kind = assignmentKind(CurTokenCode);
    if (!kind)
        return left;
    next();
    ENode *right = CExpr_ParseAssignmentExpr();
    // A void value cannot be assigned. A set of functions is let through, because its type is
    // settled just when the target of the assignment chooses a member.
    if (right->rtype->kind == TK_VOID && right->type != EOBJACCESS) {
        CError_Error(27, &stvoid, 0u);
        return left;
    }
    return CExpr_MakeAssignmentExpr(left, kind, right);
}

// Parses `a ? b : c`, or simply returns the binary expression if no `?` follows.
ENode *CExpr_ParseConditionalExpr()
{
    ENode *cond = CExpr_ParseBinaryExpr(nullptr, 0, false);
    if (CurTokenCode != '?')
        return cond;
    cond = CExpr_DecayAndFoldConstObject(cond);
    bool dependent = CTemplTool_IsDependentExpr(cond);
    // A dependent condition has no known type yet, so its check waits for the instance.
    if (!dependent) {
        cond = CExpr_ConditionOperand(cond);
        if (!isArith(cond->rtype) && !isPtr(cond->rtype)) {
            CError_Error(45);
            return CExpr_NewIntZero();
        }
    }
    next();
    ENode *middle;
    // GNU's `a ?: b` uses the value of the condition as the middle operand. A constant is copied,
    // and other conditions go through a temporary so that they are not evaluated twice.
    if (CurTokenCode == ':' && copts.gcc_extensions) {
        if (dependent)
            CError_Error(45);
        if (cond->type == EINTCONST || cond->type == EFLOATCONST)
            middle = CExpr_CopyNode(cond);
        else
            middle = CExpr_ValueToTemp(cond);
    } else {
        // Between `?` and `:` a full comma expression is allowed.
        middle = CExpr_DecayAndFoldConstObject(CExpr_ParseCommaExpr());
    }
    if (CurTokenCode != ':') {
        CError_ErrorSkipTokens(42);
        syncToken();
    }
    next();
    // C++ accepts an assignment as the third operand, so `a ? b : c = d` is `a ? b : (c = d)`. In
    // C the `=` is left to the caller.
    ENode *third = copts.cplusplus ? CExpr_ParseAssignmentExpr() : CExpr_ParseConditionalExpr();
    return CExpr_MakeConditionalExpr(cond, middle, third);
}

// Precedence climbing: collects operators whose level is above `minLevel`. For `a + b * c` the
// inner loop sees `*` (20) after `+` (19) and parses `b * c` as the right operand first. For `a -
// b - c` the second `-` is not above 19, so `a - b` is built and the outer loop takes the rest.
ENode *CExpr_ParseBinaryExpr(ENode *left, int minLevel, bool dead)
{
    // The recursive call passes an operand it has already read; other callers pass null to begin
    // with a new one.
    if (!left)
        left = parseCastOperand();
    for (;;) {
        int level;
        uint8_t kind;
        if (!binaryOperator(CurTokenCode, &level, &kind) || level <= minLevel)
            return left;
        if (kind == ELAND || kind == ELOR) {
            warnUnwanted(left);
            // After `0 &&` or a true constant before `||` the right side is not evaluated. `dead`
            // then keeps `0 && 1 / 0` from warning about the division, and it stays set for the
            // remainder of this call.
            if (kind == ELAND ? CExpr_IsConstZero(left) : CExpr_IsNonZeroConstant(left))
                dead = true;
        }
        next();
        ENode *right = parseCastOperand();
        bool last;
        for (;;) {
            int nextLevel;
            uint8_t nextKind;
            if (!binaryOperator(CurTokenCode, &nextLevel, &nextKind)) {
                last = true;
                break;
            }
            if (nextLevel > level) {
                right = CExpr_ParseBinaryExpr(right, level, dead);
                continue;
            }
            // The next operator belongs to a caller further out if its level is not above
            // `minLevel`. It is noted here, and the node for the current operator is built before
            // returning.
            last = nextLevel <= minLevel;
            break;
        }
        if (kind == ELAND || kind == ELOR)
            warnUnwanted(right);
        // Called directly because CExpr_MakeDiadicExpr would suppress the zero-divisor warning in
        // live code too.
        if (kind == EDIV)
            left = CExpr_DivExpr(left, right, dead);
        else if (kind == EMODULO)
            left = CExpr_ModExpr(left, right, dead);
        else
            left = CExpr_MakeDiadicExpr(left, kind, right);
        if (last)
            return left;
    }
}

namespace {

// A token that no operand of a cast begins with: a binary operator other
// than those that are unary ones too, an assignment, a closing token.
bool endsOperand(int16_t t)
{
    int level;
    uint8_t kind;
    // The four excluded operators can also begin an operand, so `(T)-x` and `(T)*p` may still be
    // casts.
    if (binaryOperator(t, &level, &kind))
        return t != '*' && t != '+' && t != '-' && t != '&';
    // `>` is listed although it is a binary operator, because binaryOperator refuses it inside
    // template arguments.
    switch (t) {
    case ')':
    case ']':
    case '}':
    case ',':
    case ';':
    case ':':
    case '?':
    case '>':
    case '.':
    case CTOK_ARROW: return true;
    default: return assignmentKind(t) != 0;
    }
}

// `(A<T>::value)`: a member of a dependent type written without
// `typename`, which is a value where no type can stand.
bool dependentNameAsValue(const DeclaratorInfo *info)
{
    return info->type && info->type->kind == TK_TEMPLDEP && !info->typenameSeen;
}

}  // namespace

// Decides between a cast and a parenthesized expression. The type is parsed first, and the saved
// position allows going back if what follows shows that it was no cast.
ENode *CExpr_ParseCastExpr()
{
    int32_t position;
    CPrep_GetTokenPosition(&position);
    if (CurTokenCode != '(' || !CParser_IsTypeIdAhead())
        return CExpr_ParseUnaryExpr();
    next();
    DeclaratorInfo info;
    std::memset(static_cast<void *>(&info), 0, sizeof info);
    CParser_GetDeclSpecs(&info, false);
    CDecl_ParseDeclarator(&info);
    if (CurTokenCode == ')')
        next();
    else {
        CError_ErrorSkipTokens(16);
        syncToken();
        if (CurTokenCode == ')')
            next();
    }
    // The type in a cast is written without a name; one found here is reported and otherwise
    // ignored.
    if (info.name)
        CError_Error(65);
    if (!info.type)
        info.type = &stsignedint;
    // `(T){...}` is a compound literal. The parser goes back to the parenthesis, and the primary
    // level, in parenthesized(), reads it as a whole with its suffixes.
    if (CurTokenCode == '{' && !(copts.ANSI_strict && !copts.c9x)) {
        CPrep_RestoreTokenPosition(position);
        return CExpr_ParseUnaryExpr();
    }
    // Before a token that begins no operand it is no cast.
    if (endsOperand(CurTokenCode) && dependentNameAsValue(&info)) {
        CPrep_RestoreTokenPosition(position);
        return CExpr_ParseUnaryExpr();
    }
    // The operand is itself a cast expression, so `(A)(B)x` converts to B first and then to A.
    ENode *operand = CExpr_ParseCastExpr();
    // Casts that depend on template parameters are recorded with their type, qualifiers and
    // operand and are converted in the instance.
    if (copts.cplusplus && (info.type->kind == TK_TEMPLDEP || CTemplTool_IsDependentExpr(operand) ||
                            CTemplFunc_KeepsPointerCast(operand, info.type))) {
        ENode *d = CExpr_NewTemplDepNode(2);
        d->args = CExpr_NewENodeList(operand);
        d->payloadType = info.type;
        d->payloadQual = info.qual;
        return d;
    }
    // A cast to a reference needs the object itself. Decay or folding would replace it by a value.
    if (!isReference(info.type))
        operand = CExpr_DecayAndFoldConstObject(operand);
    return CConv_Convert(operand, info.type, info.qual, true, false);
}

// Prefix operators take a cast expression as their operand, so `-(int)x` and `!*p` nest as
// written. Tokens that start no prefix operator fall through to the postfix level.
ENode *CExpr_ParseUnaryExpr()
{
    switch (CurTokenCode) {
    case '+': next(); return CExpr_MakeUnaryPlusExpr(CExpr_ParseCastExpr());
    case '-': next(); return CExpr_MakeNegateExpr(CExpr_ParseCastExpr());
    case '!': next(); return CExpr_MakeLogNotExpr(CExpr_ParseCastExpr());
    case '~': next(); return CExpr_MakeBitNotExpr(CExpr_ParseCastExpr());
    case '*': next(); return CExpr_MakeDerefExpr(CExpr_ParseCastExpr());
    case '&': {
        next();
        ENode *operand;
        // A name right after `&` may be `&C::m`, which makes a member pointer. It is parsed with
        // addressOperand set; `&(C::m)` starts with a parenthesis and takes the ordinary path.
        if (copts.cplusplus && (CurTokenCode == CTOK_IDENT || CurTokenCode == CTOK_COLONCOLON)) {
            operand = CExpr_ParsePostfixExpr(true);
            // The set stays a set under `&`; what resolves it later may
            // need to know it was addressed.
            if (operand->type == EOBJACCESS)
                static_cast<CallInfo *>(operand->payload)->flags[2] |= 2;
        } else
            operand = CExpr_ParseCastExpr();
        return CExpr_MakeAddressOfOperator(operand);
    }
    case CTOK_INC:
    case CTOK_DEC: {
        bool inc = CurTokenCode == CTOK_INC;
        next();
        // C++ allows a cast expression after `++` and `--`, C just a unary expression.
        ENode *operand = copts.cplusplus ? CExpr_ParseCastExpr() : CExpr_ParseUnaryExpr();
        return inc ? CExpr_MakePreIncExpr(operand) : CExpr_MakePreDecExpr(operand);
    }
    case CTOK_SIZEOF: return CExpr_ParseTypeQueryOperator(0);
    case CTOK_ALIGNOF: return CExpr_ParseTypeQueryOperator(1);
    case CTOK_UUIDOF: return CExpr_ParseTypeQueryOperator(2);
    case CTOK_NEW: next(); return CExpr_ParseNewExpr(false);
    case CTOK_DELETE: next(); return CExpr_ParseDeleteExpr(false);
    case CTOK_COLONCOLON:
        // `::new` and `::delete` are recognised by looking one token ahead, so that other names
        // beginning with `::` reach the postfix level untouched.
        if (copts.cplusplus && (CParser_PeekToken() == CTOK_NEW || CParser_PeekToken() == CTOK_DELETE)) {
            next();
            bool isNew = CurTokenCode == CTOK_NEW;
            next();
            return isNew ? CExpr_ParseNewExpr(true) : CExpr_ParseDeleteExpr(true);
        }
        break;
    case CTOK_LOGAND:
        // GNU's `&&label` takes the address of a label as a `void *`. It is not available with
        // ANSI_strict, and it needs a current function, because labels belong to one.
        if (copts.ANSI_strict)
            break;
        next();
        if (CurTokenCode != CTOK_IDENT) {
            CError_Error(8);
            return CExpr_NewIntZero();
        }
        if (!CScope_CurrentFunction) {
            CError_Error(60, CurTokenName->text);
            next();
            return CExpr_NewIntZero();
        }
        {
            // A label named here before its definition is the one the label
            // statement defines later.
            CodeLabel *label = CFunc_FindLabel();
            if (!label) {
                // The new label goes to the front of the function's label list, where a later
                // search by name finds it.
                label = CFunc_NewLabel();
                label->name = CurTokenName;
                label->next = CFunc_UserLabels;
                CFunc_UserLabels = label;
            }
            ENode *e = CExpr_NewENode(ELABEL);
            e->rtype = CDecl_NewPointerType(&stvoid);
            e->label = label;
            next();
            return e;
        }
    default: break;
    }
    return CExpr_ParsePostfixExpr(false);
}

// Reads a primary expression or a C++ cast form and then wraps it in its suffixes from left to
// right, so `a.b[1]++` ends as an increment of the element.
ENode *CExpr_ParsePostfixExpr(bool addressOperand)
{
    ENode *e;
    int16_t t = CurTokenCode;
    // Type keywords such as `int` start a functional cast, `int(3)`. The range test relies on the
    // type tokens being numbered together from CTOK_VOID to CTOK_UNSIGNED.
    if (copts.cplusplus && ((t >= CTOK_VOID && t <= CTOK_UNSIGNED) || t == CTOK_BOOL || t == CTOK_WCHAR_T ||
                            t == CTOK_TYPEOF || t == CTOK_TYPENAME)) {
        DeclaratorInfo info;
        std::memset(static_cast<void *>(&info), 0, sizeof info);
        CParser_GetDeclSpecs(&info, false);
        if (!copts.cpp_extensions && t != CTOK_TYPEOF && t != CTOK_TYPENAME && CurTokenCode != '(')
            CError_Error(15);
        e = CExpr_ParseFunctionalCast(info.type ? info.type : &stsignedint, info.qual);
    } else if (copts.cplusplus &&
               (t == CTOK_TYPEID || (t >= CTOK_CONST_CAST && t <= CTOK_STATIC_CAST && t != CTOK_NAMESPACE))) {
        e = CRTTI_ParseNamedCast(t);
    } else {
        e = CExpr_ParsePrimaryExpr(addressOperand);
    }
    for (;;) {
        switch (CurTokenCode) {
        case '[': {
            next();
            ENode *index = CExpr_DecayAndFoldConstObject(CExpr_ParseCommaExpr());
            e = CExpr_MakeIndexExpr(e, index);
            expect(']', 26);
            break;
        }
        case '(': {
            // A function designator is stripped to its address here without a full decay, which
            // leaves an unresolved set of functions intact for CExpr_MakeCall to choose from.
            ENode *callee = e;
            if (callee->type == EINDIRECT && callee->rtype->kind == TK_FUNC)
                callee = callee->left;
            else if (callee->type == EINDIRECT && callee->rtype->kind == TK_ARRAY)
                callee = CExpr_ArrayOrFuncToPointer(callee);
            next();
            // `tail` points at the link to fill next, which keeps the arguments in source order.
            // An empty `()` leaves the list null.
            ENodeList *args = nullptr, **tail = &args;
            if (CurTokenCode != ')') {
                for (;;) {
                    *tail = CExpr_NewENodeList(CExpr_ParseAssignmentExpr());
                    tail = &(*tail)->next;
                    if (CurTokenCode == ',') {
                        next();
                        continue;
                    }
                    if (CurTokenCode != ')') {
                        CError_ErrorSkipTokens(17);
                        syncToken();
                        if (CurTokenCode != ')') {
                            CError_ErrorSkipTokens(16);
                            syncToken();
                        }
                    }
                    break;
                }
            }
            // Built while the `)` is still the current token; the step past it follows.
            e = CExpr_MakeCall(callee, args);
            next();
            break;
        }
        case '.':
        case CTOK_ARROW: e = CExpr_ParseMemberAccess(e, nullptr, CurTokenCode == CTOK_ARROW); break;
        case CTOK_INC:
            e = CExpr_MakePostIncExpr(e);
            next();
            break;
        case CTOK_DEC:
            e = CExpr_MakePostDecExpr(e);
            next();
            break;
        default: return e;
        }
    }
}

// Reads arguments up to `)` or `]` and leaves that token for the caller to consume. An empty list
// is accepted for parentheses alone; in brackets at least one expression is expected.
ENodeList *CExpr_ParseExprList(bool toParen)
{
    int16_t closer = toParen ? ')' : ']';
    if (toParen && CurTokenCode == ')')
        return nullptr;
    ENodeList *head = nullptr, **tail = &head;
    for (;;) {
        *tail = CExpr_NewENodeList(CExpr_ParseAssignmentExpr());
        tail = &(*tail)->next;
        if (CurTokenCode == ',') {
            next();
            continue;
        }
        if (CurTokenCode != closer) {
            CError_ErrorSkipTokens(17);
            syncToken();
        }
        return head;
    }
}

// ---- primary expressions --------------------------------------------------

namespace {

// Builds the literal as an lvalue of array type, an indirection over an ESTRINGCONST whose type is
// pointer to array. It then decays by the same rules as a declared array.
ENode *stringLiteral()
{
    Type *element = CParser_GetBuiltinType(CurTokenSubCode);
    uint32_t size = uint32_t(CurTokenLength);
    // The bytes are copied because the token's text belongs to the lexer. An empty literal still
    // gets one byte, so its pointer is valid.
    char *bytes = static_cast<char *>(Mem_GlobalAlloc(size ? size : 1));
    if (size)
        std::memcpy(bytes, CurTokenText, size);
    // Wide characters are converted in the copy; the lexer's text is not changed.
    if (element->size > 1)
        CExpr_StringToTargetOrder(element, bytes, size);
    ENode *s = CExpr_NewENode(ESTRINGCONST);
    s->length = size;
    s->string = bytes;
    s->pascal = uint8_t(CurTokenTextFlag != 0);
    ArrayType *array = CDecl_NewArrayType(element, size);
    Object *f = CScope_CurrentFunction;
    // Literals in inline functions and template instances that are not internal to the file get
    // running numbers. These depend on the order in which the literals are parsed.
    if (f && !CParser_HasInternalLinkageInNS(f) &&
        ((f->qual & Q_INLINE) ||
         (f->type && f->type->kind == TK_FUNC && (static_cast<FunctionType *>(f->type)->flags & FUNC_FLAGS_TEMPLATE))))
        s->number = ++CExpr_StringLiteralCounter;
    if (copts.const_strings)
        s->flags = ENODE_FLAG_CONST;
    s->rtype = CDecl_NewPointerType(array);
    ENode *e = CExpr_NewENode(EINDIRECT);
    e->left = s;
    e->rtype = array;
    e->flags = s->flags & ENODE_FLAG_QUALS;
    e->cost = 1;
    next();
    return e;
}

// Handles what can follow `(` at the primary level: a compound literal, GNU's statement
// expression, or an ordinary expression in parentheses.
ENode *parenthesized()
{
    int32_t position;
    CPrep_GetTokenPosition(&position);
    // Casts have been taken by CExpr_ParseCastExpr before, so a type here should be followed by
    // `{`. The exception is a dependent name that stands for a value.
    if ((copts.c9x || copts.gcc_extensions || !copts.ANSI_strict) && CParser_IsTypeIdAhead()) {
        next();
        DeclaratorInfo info;
        std::memset(static_cast<void *>(&info), 0, sizeof info);
        CParser_GetDeclSpecs(&info, false);
        CDecl_ParseDeclarator(&info);
        expect(')', 16);
        if (info.name)
            CError_Error(65);
        if (CurTokenCode != '{' && dependentNameAsValue(&info)) {
            // Goes back to the parenthesis, and the code after this block reads the contents as an
            // expression.
            CPrep_RestoreTokenPosition(position);
        } else if (CurTokenCode != '{') {
            CError_Error(42);
            return CExpr_NewIntZero();
        } else {
            ENode *literal = CInit_ParseCompoundLiteral(info.type ? info.type : &stsignedint, info.qual);
            if (!literal)
                return CExpr_NewIntZero();
            if (literal->type == EINDIRECT)
                literal->flags |= ENODE_FLAG_COMPOUND_LVALUE;
            return literal;
        }
    }
    next();
    // `({ ... })` is a GNU statement expression, refused in strict mode unless the GNU extensions
    // are on.
    if (CurTokenCode == '{') {
        if (copts.ANSI_strict && !copts.gcc_extensions) {
            CError_Error(42);
            return CExpr_NewIntZero();
        }
        return CFunc_ParseStatementExpression();
    }
    ENode *e = CExpr_ParseCommaExpr();
    expect(')', 16);
    // Marks an assignment as written in parentheses, which the possibly-unwanted-assignment
    // warnings take as intended.
    if (e->type == EASS)
        e->flags |= ENODE_FLAG_PAREN_ASSIGN;
    return e;
}

// The built-in forms the primary level recognises by name; null for any
// other identifier.
ENode *builtinForm()
{
    // Quickly rejects names that do not start with two underscores. The second character is read
    // just after the first one matched, so an empty name is not read past its end.
    const char *text = CurTokenName->text;
    if (text[0] != '_' || text[1] != '_')
        return nullptr;
    // Names that are served by CExpr_ParseTypeQueryOperator, with the number that tells it which
    // query to perform. Two spellings share the number 4.
    static const struct {
        const char *name;
        int kind;
    } kQueries[] = {{"__builtin_align", 3},    {"__builtin_type", 4},          {"__builtin_ntype", 4},
                    {"__builtin_vargtype", 5}, {"__builtin_classify_type", 6}, {"__builtin_trivial_members", 7}};
    for (const auto &q : kQueries)
        if (!std::strcmp(text, q.name))
            return CExpr_ParseTypeQueryOperator(q.kind);
    if (!std::strcmp(text, "__builtin_constant_p"))
        return CExpr_ParseBuiltinConstTest(9);
    if (!std::strcmp(text, "__builtin_isintconst"))
        return CExpr_ParseBuiltinConstTest(8);
    if (!std::strcmp(text, "__builtin_expect"))
        return CExpr_ParseBuiltinExpect();
    if (!std::strcmp(text, "__ror"))
        return CExpr_ParseRotateBuiltin(EROTR);
    if (!std::strcmp(text, "__rol"))
        return CExpr_ParseRotateBuiltin(EROTL);
    return nullptr;
}

// `int name()` of C: the result `int`, the parameters unknown.
FunctionType *oldStyleIntFunction()
{
    // The parameter list is the shared record CDecl_OldStyleParam, which stands for unspecified
    // parameters. It must not be changed or extended through this type.
    auto *type = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(FunctionType)));
    std::memset(static_cast<void *>(type), 0, sizeof *type);
    type->kind = TK_FUNC;
    type->size = 4;
    type->result = &stsignedint;
    type->args = &CDecl_OldStyleParam;
    CDecl_SetDefaultCallConv(type);
    return type;
}

// The name's declaration in the global namespace, made by its call, and
// the reference to it.
ENode *declareCalledFunction(NameNode *name, FunctionType *type, bool cLinkage)
{
    DeclaratorInfo info;
    std::memset(static_cast<void *>(&info), 0, sizeof info);
    info.name = name;
    info.type = type;
    info.storageclass = SCLASS_EXTERN;
    info.cLinkage = cLinkage;
    // The object is completed by hand and entered in the global scope whatever scope the call is
    // in, so later uses of the name find this declaration.
    Object *o = CParser_NewFunctionObject(&info);
    o->nspace = CScope_GlobalNamespace;
    o->name = name;
    o->type = type;
    o->sclass = SCLASS_EXTERN;
    CScope_AddGlobalObject(o);
    // Steps from the name to the `(` that follows it, where the postfix loop continues with the
    // call.
    next();
    return CExpr_NewObjRefNode(o, true);
}

// A C call of an undeclared name declares `extern int name()`.
ENode *implicitFunction(NameNode *name)
{
    // The missing prototype is reported, but the function is declared all the same, so further
    // calls of the name find it.
    if (copts.require_prototypes)
        CError_Error(79);
    return declareCalledFunction(name, oldStyleIntFunction(), false);
}

// The type of a library function given by the letters of its intrinsic
// row: pointers as `void *`, `char *` or `wchar_t *` (to const for
// arguments), integers as `int`, `long long`, floating values as `double`;
// null for a letter no plain C type spells.
FunctionType *typeFromSignature(const char *signature)
{
    // The first letter gives the result and the others the parameters in order: "DD" is `double
    // (double)` and "VVI" is `void *(void *, int)`. `?` is accepted as a result and refused as a
    // parameter.
    auto letterType = [](char letter, bool argument) -> Type * {
        switch (letter) {
        case 'I': return &stsignedint;
        case 'L': return &stsignedlonglong;
        case 'D': return &stdouble;
        case 'V': return CDecl_NewPointerType(&stvoid);
        case 'S': return CDecl_NewPointerType(&stchar);
        case 'W': return CDecl_NewPointerType(CParser_GetWCharType());
        case '?': return argument ? nullptr : static_cast<Type *>(CDecl_NewPointerType(&stvoid));
        default: return nullptr;
        }
    };
    Type *result = letterType(signature[0], false);
    if (!result)
        return nullptr;
    auto *type = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(FunctionType)));
    std::memset(static_cast<void *>(type), 0, sizeof *type);
    type->kind = TK_FUNC;
    type->size = 4;
    type->result = result;
    FunctionParam **tail = &type->args;
    for (const char *l = signature + 1; *l; ++l) {
        Type *t = letterType(*l, true);
        // One letter without a type makes the whole signature unusable, and builtinFunction goes
        // on to its next choice.
        if (!t)
            return nullptr;
        FunctionParam *p = CDecl_NewFuncParam();
        p->type = t;
        if (t->kind == TK_POINTER)
            p->qual = Q_CONST;  // the pointer's target
        *tail = p;
        tail = &p->next;
    }
    // A single void parameter says that the function takes no arguments. A null list would not
    // state that.
    if (!type->args) {
        FunctionParam *p = CDecl_NewFuncParam();
        p->type = &stvoid;
        type->args = p;
    }
    CDecl_SetDefaultCallConv(type);
    return type;
}

// The "__builtin_" spellings are always there, with their function's type:
// `__builtin_X` takes the type of a single global function X (or alias of
// one) when one is declared, else the library type its intrinsic row
// gives, else C's `extern int __builtin_X()` (in C the implicit
// declaration, which C++ makes for nothing else); it has C linkage, since
// a call that is not expanded goes to X.
ENode *builtinFunction(NameNode *name)
{
    FunctionType *type = nullptr;
    // Looks up the name without its prefix, so `__builtin_memcpy` searches for `memcpy` in the
    // global namespace.
    NameNode *plain = NameTable_GetName(name->text + std::strlen("__builtin_"));
    ScopeObjectList *found = CScope_FindName(CScope_GlobalNamespace, plain);
    // An overloaded name is passed over, since nothing here could choose between its types.
    // Templates are excluded below as well.
    if (found && !found->next && CScope_EntryKind(found->object) == ENTRY_OBJECT) {
        // `using std::memcpy;` makes an alias of the function.
        Object *o = CParser_ResolveAlias(static_cast<Object *>(found->object));
        if (o->datatype == DATA_KIND_FUNCTION && o->type->kind == TK_FUNC &&
            !(static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE))
            type = static_cast<FunctionType *>(o->type);
    }
    if (!type)
        if (const char *signature = Intrinsics_BuiltinSignature(name->text))
            type = typeFromSignature(signature);
    // C falls back to the implicit declaration, with its prototype check. C++ goes on and uses the
    // old-style type.
    if (!type && !copts.cplusplus)
        return implicitFunction(name);
    return declareCalledFunction(name, type ? type : oldStyleIntFunction(), true);
}

}  // namespace

// Reads one operand and leaves the token after it as the current one, with names, literals and
// errors alike. addressOperand tells that the name follows an `&`.
ENode *CExpr_ParsePrimaryExpr(bool addressOperand)
{
    switch (CurTokenCode) {
    case CTOK_INTEGER: {
        ENode *e = CExpr_NewInt64Const(CParser_GetBuiltinType(CurTokenSubCode), CurTokenInt);
        next();
        return e;
    }
    case CTOK_FLOATING: {
        ENode *e = CExpr_NewFloatConst(CParser_GetBuiltinType(CurTokenSubCode), CurTokenFloat);
        next();
        return e;
    }
    case CTOK_STRING:
    case CTOK_WSTRING: return stringLiteral();
    case CTOK_TRUE:
    case CTOK_FALSE: {
        ENode *e = CExpr_NewIntConst(&stbool, CurTokenCode == CTOK_TRUE);
        next();
        return e;
    }
    case CTOK_THIS: {
        ENode *e = CClass_CreateThisExpr();
        next();
        // Where there is no `this`, an integer zero takes its place.
        return e ? e : CExpr_NewIntZero();
    }
    case '(': return parenthesized();
    case CTOK_IDENT:
        // The built-in forms are recognised before any lookup, so a declaration with such a name
        // does not hide them.
        if (ENode *e = builtinForm())
            return e;
        [[fallthrough]];
    case CTOK_COLONCOLON:
    case CTOK_OPERATOR: {
        LookupResult lookup{};
        if (!CScope_ParseExpressionName(&lookup)) {
            next();  // the offending token
            return CExpr_NewIntZero();
        }
        // The builders below start on the name's last token.
        CPrep_RestorePreviousToken();
        syncToken();
        return CExpr_MakeNameExpr(&lookup, nullptr, addressOperand);
    }
    default:
        // The unexpected token is skipped, so a caller that tries again does not stop at the same
        // place.
        CError_ErrorSkipToken(42);
        syncToken();
        return CExpr_NewIntZero();
    }
}

// Turns a looked-up name into an expression, with the name's last token still current on entry. It
// tries types, then declarations, then undeclared names used in a call; what is left is error 41.
ENode *CExpr_MakeNameExpr(LookupResult *lookup, ENode *object, bool addressOperand)
{
    (void)addressOperand;
    // A template template parameter with arguments (`a<int>`) names a
    // dependent type without a name of its own.
    const bool namesType = lookup->isType || (lookup->type && !lookup->name && !lookup->entry);
    // A type name in an expression begins a functional cast such as `T(x)`. If a declaration was
    // found as well, that one is preferred.
    if (namesType && !lookup->objectList) {
        if (object)
            CError_Error(310);
        // C has no functional casts, so a type name cannot begin an expression there.
        if (!copts.cplusplus) {
            CError_ErrorSkipToken(42);
            syncToken();
            return CExpr_NewIntZero();
        }
        next();
        auto *d = lookup->type->kind == TK_TEMPLDEP ? static_cast<TemplDepType *>(lookup->type) : nullptr;
        if (d && d->dtype == 1 && CurTokenCode != '(') {
            // T::m not called: a member of a dependent type, whether a
            // value or a type is known only in an instance.
            ENode *e = CExpr_NewTemplDepNode(3);
            e->payloadType = static_cast<Type *>(d->first);
            e->payload = d->second;
            return e;
        }
        return CExpr_ParseFunctionalCast(lookup->type, lookup->typedefQuals);
    }
    ScopeObjectList *list = lookup->objectList;
    // `operator T2()` in a member where only a conversion template gives
    // T2: the instance the template deduces for it.
    Object *conversion = nullptr;
    // Tried for an unqualified conversion name that lookup did not find, inside a class. The
    // deduced instance then goes on as an ordinary single entry.
    if (!list && !lookup->entry && lookup->conversionType && !lookup->qualified && CScope_CurrentClass &&
        (conversion =
             CTemplFunc_ConversionInstance(CScope_CurrentClass, lookup->conversionType, lookup->conversionQual))) {
        lookup->entry = conversion;
        lookup->startClass = lookup->foundClass = CScope_CurrentClass;
    }
    if (!list && lookup->entry) {
        // The list is allocated and not put on the stack, because a set built from it keeps the
        // pointer until the call is resolved.
        auto *one = static_cast<ScopeObjectList *>(Mem_FunctionAlloc(sizeof(ScopeObjectList)));
        one->next = nullptr;
        one->object = lookup->entry;
        list = one;
    }
    if (list && copts.cplusplus && addressOperand && lookup->qualified &&
        CScope_EntryKind(list->object) == ENTRY_MEMBERVAR) {
        // &C::m: a member-pointer constant, resolved against its target.
        ENode *e = overloadedSet(list);
        auto *info = static_cast<CallInfo *>(e->payload);
        info->flags[1] = 1;
        info->namingClass = lookup->startClass;
        info->memberClass = lookup->foundClass;
        info->flags[0] = 1;
        next();
        return e;
    }
    // Members reached without `&` and a qualified name are accessed at once, and the name is
    // consumed first so that the suffix loop sees the next token.
    if (list && CScope_EntryKind(list->object) == ENTRY_MEMBERVAR && lookup->foundClass) {
        // A data member named alone: reached through `this` or the object.
        next();
        return dataMemberExpr(lookup, object, static_cast<MemberVarEntry *>(list->object));
    }
    if (list) {
        list = withoutTypes(list);
        next();
        // `f<int>`: explicit arguments of the function templates named.
        TemplArg *explicitArgs = nullptr;
        bool templateId = false;
        // After a function name `<` may be a comparison. It starts template arguments just when
        // one of the candidates is a function template; otherwise it is left for the binary
        // operator parser.
        if (CurTokenCode == '<' && copts.cplusplus) {
            for (ScopeObjectList *l = list; l && !templateId; l = l->next) {
                if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                    continue;
                auto *named = static_cast<Object *>(l->object);
                // A using-declaration's alias names the template's own parameters.
                while (named->datatype == DATA_KIND_ALIAS && named->alias)
                    named = static_cast<Object *>(named->alias);
                if (CTemplFunc_RecordOf(named)) {
                    templateId = true;
                    explicitArgs = CTempl_ParseTemplArgList(CTemplTool_ExplicitArgParams(list), false);
                    if (CurTokenCode == '>')
                        next();
                }
            }
        }
        // Names without explicit arguments and without an object may refer to members of the class
        // template being read. Those keep a form that each instance resolves for itself.
        if (!templateId && !object) {
            if (ENode *kept = CTemplFunc_OwnValueMember(list, lookup->qualified, nullptr))
                return kept;
            if (ENode *kept = CTemplFunc_OwnStaticCall(list))
                return kept;
        }
        checkStaticMemberAccess(lookup, list);
        // Named by its qualified name, a non-static member function is no
        // value of its own: a member-pointer target resolves it, and a call
        // through `this` is no virtual call.
        ENode *e = !object && lookup->qualified && CScope_EntryKind(list->object) == ENTRY_OBJECT && !list->next &&
                           CDecl_IsMemberFunctionType(static_cast<Object *>(list->object)->type)
                       ? overloadedSet(list)
                       : entriesExpr(lookup, object, list);
        if (templateId) {
            // Even a single template has to be a set here, because the explicit arguments are
            // stored in the set's CallInfo.
            if (e->type != EOBJACCESS)
                e = overloadedSet(list);
            static_cast<CallInfo *>(e->payload)->templateArgs = explicitArgs;
        }
        // A template argument's value (a member named by its class) keeps
        // how it was written.
        const bool argumentValue = CScope_EntryKind(list->object) == ENTRY_OBJECT &&
                                   static_cast<Object *>(list->object)->datatype == DATA_KIND_EXPR;
        // Records how the name was written and where it was found, for the code that later chooses
        // a candidate from the set.
        if (e->type == EOBJACCESS && !argumentValue) {
            auto *info = static_cast<CallInfo *>(e->payload);
            info->flags[0] = lookup->qualified;
            info->namingClass = lookup->startClass;
            info->memberClass = lookup->foundClass;
        }
        // An unqualified call in C++ also looks in the namespaces of its
        // arguments, so even one function stays a set until the call.
        if (copts.cplusplus && !object && !lookup->qualified && CurTokenCode == '(' && copts.arg_dep_lookup &&
            isFreeFunction(list->object)) {
            if (e->type != EOBJACCESS)
                e = overloadedSet(list);
            // The name is kept so that the call can search the namespaces of its arguments for
            // further candidates.
            static_cast<CallInfo *>(e->payload)->lookupName = lookup->name;
        }
        if (object)
            e = CExpr_NewCommaExpr(object, e);
        return e;
    }
    // Nothing was declared, so an error or a call is left. A lookup without even a name is valid
    // just for a pseudo destructor, which cannot stand here.
    if (!lookup->name) {
        if (lookup->pseudoDestructor) {
            CError_Error(42);
            next();
            return CExpr_NewIntZero();
        }
        internal(__LINE__);
    }
    NameNode *name = lookup->name;
    // Looks ahead without consuming, since the name itself must still be the current token for the
    // functions called below.
    int16_t following = CPrep_LookAheadToken();
    CurTokenName = name;
    // The prefix is ten characters long, and text[10] requires at least one more, so the bare
    // prefix is no built-in function.
    if (following == '(' && !object && !std::strncmp(name->text, "__builtin_", 10) && name->text[10])
        return builtinFunction(name);
    // In C++ an undeclared name may still be found through the types of its arguments. The set
    // starts without candidates and carries the name for that search.
    if (following == '(' && copts.cplusplus && !object) {
        ENode *e = CExpr_NewENode(EOBJACCESS);
        e->rtype = &stillegal;
        auto *info = static_cast<CallInfo *>(Mem_FunctionAlloc(sizeof(CallInfo)));
        std::memset(static_cast<void *>(info), 0, sizeof *info);
        info->lookupName = name;
        e->payload = info;
        next();
        return e;
    }
    // In C the call declares the function; C++ calls have been dealt with above.
    if (following == '(')
        return implicitFunction(name);
    CError_Error(41, name->text);
    next();
    return CExpr_NewIntZero();
}

// Parses the arguments of `T(...)`. Unlike a cast in parentheses it may have none or several, so
// the arguments are collected in a list.
ENode *CExpr_ParseFunctionalCast(Type *type, uint32_t qual)
{
    if (CurTokenCode != '(')
        CError_Error(15);
    else
        next();
    ENodeList *args = nullptr, **tail = &args;
    int count = 0;
    // In a member body read where its class template is defined, the class
    // (or a class it declares) is each instance's own.
    if (Type *own = copts.cplusplus ? CTemplFunc_PatternOwnType(type) : nullptr)
        type = own;
    // The cast depends on template parameters if the type does or if one of its arguments does.
    bool dependent = type->kind == TK_TEMPLDEP;
    if (CurTokenCode != ')') {
        for (;;) {
            ENode *a = CExpr_ParseAssignmentExpr();
            dependent = dependent || CTemplTool_IsDependentExpr(a);
            *tail = CExpr_NewENodeList(a);
            tail = &(*tail)->next;
            ++count;
            if (CurTokenCode == ',') {
                next();
                continue;
            }
            if (CurTokenCode != ')') {
                CError_ErrorSkipTokens(17);
                syncToken();
            }
            break;
        }
    }
    // Recovery after a bad list may have stopped somewhere else. Without the closing parenthesis
    // no cast is built.
    if (CurTokenCode != ')') {
        CError_Error(16);
        return CExpr_NewIntZero();
    }
    next();
    if (dependent) {
        // Uses the same kind of node as a dependent cast in CExpr_ParseCastExpr, so both are
        // completed in the same way in the instance.
        ENode *d = CExpr_NewTemplDepNode(2);
        d->args = args;
        d->payloadType = type;
        d->payloadQual = qual;
        return d;
    }
    (void)count;
    return CExpr_FunctionalCast(type, qual, args);
}
