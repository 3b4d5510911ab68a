/*
 * Picks the function or built-in operator that a call, an operator expression, a conditional
 * expression or a call through a class object uses. Each candidate carries an array of graded
 * conversion sequences: slot 0 for the object or left operand, the following slots for the
 * arguments or right operand. Candidates that fail grading are dropped, and
 * CConv_SelectBestCandidate compares the rest slot by slot. A candidate without a function object
 * stands for a built-in operator and holds its operand types instead. Operator functions must
 * enter the list before the built-ins, because adding a built-in looks at the functions already
 * there.
 */
#include "FrontEnd/C/COverload.h"

#include <initializer_list>
#include <string>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/COverload", line); }

// Takes zeroed memory from the function pool and runs no constructor. The code below relies on the
// zeros: a fresh candidate has no object, no template and no successor.
template <typename T> T *functionAlloc(uint32_t count = 1)
{
    auto *p = static_cast<T *>(Mem_FunctionAlloc(uint32_t(sizeof(T) * count)));
    Mem_Clear(p, uint32_t(sizeof(T) * count));
    return p;
}

// argCount leaves out slot 0, hence the extra sequence: a binary operator passes 1 and gets slots
// 0 and 1, a call with three arguments passes 3 and gets slots 0 to 3.
OverloadCandidate *newCandidate(int argCount)
{
    auto *c = functionAlloc<OverloadCandidate>();
    c->seqs = functionAlloc<ImplicitConvSeq>(uint32_t(argCount + 1));
    return c;
}

// A reference is a pointer type with Q_REFERENCE set, so a test for TK_POINTER alone accepts
// references too. Code that wants a true pointer has to exclude them with this function.
bool isReference(const Type *t)
{
    return t && t->kind == TK_POINTER && (static_cast<const PointerType *>(t)->qual & Q_REFERENCE);
}
Type *referredType(Type *t) { return isReference(t) ? static_cast<PointerType *>(t)->target : t; }
bool isClass(const Type *t) { return t && (t->kind == TK_CLASS); }
bool isEnum(const Type *t) { return t && t->kind == TK_ENUM; }
uint32_t codeOf(const Type *t) { return static_cast<const IntegralType *>(t)->integral & 0xFF; }

// Also true for functions that are not members at all. The flag test has to come first, because
// the cast to MemberFunctionType holds only for methods.
bool isStaticMember(const FunctionType *ft)
{
    return (ft->flags & FUNC_FLAGS_METHOD) == 0 || static_cast<const MemberFunctionType *>(ft)->isStatic;
}

// The per-argument grading: a standard sequence (rank 3), else, where a
// class takes part, a user-defined one (rank 2); false when neither exists.
bool gradeArgument(ENode *arg, Type *type, uint32_t qual, ImplicitConvSeq *seq)
{
    *seq = {};
    // When a standard conversion exists, no user-defined one is looked for, even if a class takes
    // part.
    if (CConv_StandardConversion(arg, type, qual, false, &seq->match)) {
        seq->rank = CONV_RANK_STANDARD;
        return true;
    }
    const bool reference = isReference(type);
    // With no class as argument, parameter or referred type, there is no constructor or conversion
    // function to try.
    if (!isClass(arg->rtype) && !isClass(type) && !(reference && isClass(referredType(type))))
        return false;
    // An array stays whole for a class's constructors, which may take it by
    // reference.
    ENode *from = reference || (isClass(type) && arg->rtype->kind == TK_ARRAY) ? arg : CExpr_PointerGeneration(arg);
    // The const of the referred type comes from the separate qual argument, not from the reference
    // type itself.
    const bool nonConstRef = reference && !(qual & Q_CONST);
    if (!CConv_UserDefinedConversion(from, type, qual, seq, false, false, nonConstRef))
        return false;
    seq->rank = CONV_RANK_USER;
    return true;
}

// A placeholder for the object of a member call: a pointer to its type with
// its cv.
ENode *objectPlaceholder(ENode *object)
{
    // A member function takes its object through a pointer parameter, so the object has to be
    // graded as a pointer. The node serves the grading; the call itself is built from the real
    // object expression.
    ENode *p = CExpr_NewENode(ETEMP);
    p->temptype = object->rtype;
    p->rtype = CDecl_NewPointerType(object->rtype);
    p->flags = object->flags & ENODE_FLAG_QUALS;
    return p;
}

// Grades the parameters of `ft` from `param` on against the arguments into
// seqs[1..]; true when the candidate is viable.
bool gradeParameters(FunctionParam *param, ENodeList *args, ImplicitConvSeq *seqs)
{
    // Counts arguments, not parameters, and starts at 1 because slot 0 belongs to the object.
    int i = 1;
    ENodeList *a = args;
    for (FunctionParam *p = param; p; p = p->next) {
        // An ellipsis takes whatever arguments remain, including none, so the candidate is viable
        // from here on.
        if (CDecl_IsListMarker(p)) {
            for (; a; a = a->next)
                seqs[i++].rank = CONV_RANK_ELLIPSIS;
            return true;
        }
        // A void parameter stands for an empty list; leaving the loop lets the final test reject a
        // call that passes arguments.
        if (p->type && p->type->kind == TK_VOID)
            break;
        if (!a) {
            // Once the arguments run out, each further parameter needs a default value. It fills
            // no slot, as there is nothing to convert.
            if (!p->dexpr)
                return false;
            continue;
        }
        if (!gradeArgument(a->node, p->type, p->qual, &seqs[i]))
            return false;
        ++i;
        a = a->next;
    }
    // Arguments left over make the candidate fail. For f(int, int = 0), one argument fills seqs[1]
    // and passes, two fill seqs[1] and seqs[2], and with three the last is still in hand here, so
    // the result is false.
    return a == nullptr;
}

// The implicit object argument and the parameters of a function candidate.
bool gradeCall(OverloadCandidate *c, FunctionType *ft, ENodeList *args, ENode *objectExpr)
{
    FunctionParam *p = ft->args;
    if (isStaticMember(ft)) {
        // CONV_RANK_NONE makes CConv_IsBetterCandidate leave slot 0 out, since this function has
        // no object to be compared by.
        c->seqs[0].rank = CONV_RANK_NONE;
    } else if (ft->flags & FUNC_FLAGS_CONSTRUCTOR) {
        c->seqs[0].rank = CONV_RANK_NONE;
        // The first parameter of a constructor is its object, which the argument list does not
        // contain. It is stepped over ungraded so that the first argument meets the parameter
        // written first.
        p = p && !CDecl_IsListMarker(p) ? p->next : p;
    } else {
        // A non-static member is not viable without an object to call it on.
        if (!objectExpr || !p || CDecl_IsListMarker(p))
            return false;
        // A member that a using-declaration brings into a derived class
        // takes its object as a member of that class would.
        Type *objectType = p->type;
        Object *o = c->object;
        // If D brings in f(int) from its base B and declares f(long) itself, a D object must reach
        // both without a derived-to-base step. Otherwise slot 0 would favour D's own function, and
        // the argument alone could not decide.
        if (o && o->datatype == DATA_KIND_ALIAS && o->nspace && o->nspace->ownerClass && objectType &&
            objectType->kind == TK_POINTER) {
            auto *named = CDecl_NewPointerType(o->nspace->ownerClass);
            // The qualifiers move to a new pointer type, so the parameter type that belongs to the
            // function stays unchanged.
            named->qual = static_cast<PointerType *>(objectType)->qual;
            objectType = named;
        }
        if (!gradeArgument(objectPlaceholder(objectExpr), objectType, p->qual, &c->seqs[0]))
            return false;
        p = p->next;
    }
    return gradeParameters(p, args, c->seqs);
}

// Besides counting, this completes class and struct arguments whose size is still zero, because
// grading needs their bases and conversion functions. It therefore has to run before the first
// candidate is graded.
int countArguments(ENodeList *args)
{
    int n = 0;
    for (ENodeList *a = args; a; a = a->next, ++n)
        if (Type *t = a->node->rtype; t && (t->kind == TK_CLASS || t->kind == TK_STRUCT) && !t->size)
            CDecl_CompleteType(t);
    return n;
}

// A using-declaration's alias of a function template deduces through the
// template it names.
Object *namedTemplate(Object *o)
{
    while (o->datatype == DATA_KIND_ALIAS && o->alias)
        o = static_cast<Object *>(o->alias);
    return o;
}

// Adds at the end, so viable candidates keep the order in which they were found. When no candidate
// beats another, the first one found is then the one returned as best.
void append(OverloadCandidate **tail, OverloadCandidate *c)
{
    while (*tail)
        tail = &(*tail)->next;
    *tail = c;
}

// Whether one sequence is worse than another.
bool worse(const ImplicitConvSeq &a, const ImplicitConvSeq &b)
{
    // The higher rank wins outright; the details of the conversions matter only between equal
    // ranks.
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.rank == CONV_RANK_STANDARD)
        return CConv_IsBetterConversion(&b.match, &a.match);
    // Two user-defined sequences can be compared only when they use the same constructor or
    // conversion function; then the standard conversion recorded in match decides. With different
    // functions neither is worse, which can leave the call ambiguous.
    if (a.rank == CONV_RANK_USER && a.function == b.function)
        return CConv_IsBetterConversion(&b.match, &a.match);
    return false;
}

}  // namespace

// ---- calls ------------------------------------------------------------------

void CConv_ResolveCall(ScopeObjectList *candidates, TemplArg *templateArgs, ENodeList *args, OverloadCallResult *out,
                       ENode *objectExpr, bool skipExplicit)
{
    *out = {};
    // The count also sizes each candidate's sequence array, so it must cover every argument that
    // gradeParameters will write a slot for.
    const int n = countArguments(args);
    OverloadCandidate *viable = nullptr;
    NameNode *name = nullptr;
    for (ScopeObjectList *node = candidates; node; node = node->next) {
        if (CScope_EntryKind(node->object) != ENTRY_KIND_OBJECT)
            continue;
        auto *o = static_cast<Object *>(node->object);
        if (!o->type || o->type->kind != TK_FUNC || (skipExplicit && (o->qual & Q_EXPLICIT)))
            continue;
        auto *ft = static_cast<FunctionType *>(o->type);
        // The function type of a template cannot be graded directly, as its parameters still
        // depend on the template arguments.
        if (ft->flags & FUNC_FLAGS_TEMPLATE) {
            // A template takes part through the instance its deduction
            // from the call gives.
            Object *inst = CTemplFunc_DeduceFromCall(namedTemplate(o), templateArgs, args);
            if (!inst)
                continue;
            OverloadCandidate *c = newCandidate(n);
            c->object = inst;
            // templ keeps the declaration that was found, possibly an alias, while object is the
            // instance. The two come back separately as out->named and out->best.
            c->templ = o;
            c->ofCall = true;
            name = o->name;
            if (gradeCall(c, static_cast<FunctionType *>(inst->type), args, objectExpr))
                append(&viable, c);
            continue;
        }
        // Explicit template arguments in the call rule out ordinary functions.
        if (templateArgs)
            continue;
        // Declarations of one C function in several namespaces, each found
        // through its own using-directive, are one candidate.
        bool seen = false;
        // Two such declarations would tie in every slot and make the call ambiguous with itself.
        // The test compares only against viable ordinary functions from a different namespace.
        for (OverloadCandidate *v = viable; v && !seen; v = v->next)
            seen = !v->templ && v->object->nspace != o->nspace && CParser_IsSameObject(v->object, o);
        if (seen)
            continue;
        OverloadCandidate *c = newCandidate(n);
        c->object = o;
        name = o->name;
        if (gradeCall(c, ft, args, objectExpr))
            append(&viable, c);
    }
    // With nothing viable the result stays zeroed and no error is reported here; the caller
    // recognises the case by the null best.
    if (!viable)
        return;
    // Handing over the address of out->ambiguous keeps the selection from reporting the error
    // itself, so that the report below can include the object expression and the arguments.
    OverloadCandidate *chosen = CConv_SelectBestCandidate(viable, n, name, &out->ambiguous, nullptr);
    out->best = chosen->object;
    out->named = chosen->templ ? chosen->templ : chosen->object;
    // An ambiguous call still gives back a best candidate, but its instance is not put to use.
    if (!out->ambiguous)
        CTemplFunc_UseInstance(out->best);
    if (out->ambiguous) {
        auto *all = functionAlloc<CErrorObjectList>();
        all->object = out->best;
        all->next = out->ambiguous;
        CError_AmbiguousCallError(all, objectExpr, args);
    }
}

// Works in two passes over a list that must not be empty. The first keeps the better candidate at
// each step. Since two candidates can be incomparable, the second checks that survivor against all
// the others and collects those it does not beat. With f(int, double) and f(double, int) called as
// f(1, 1), each is better in one slot, so the first in the list stays best and the other is
// collected.
OverloadCandidate *CConv_SelectBestCandidate(OverloadCandidate *list, int argCount, NameNode *name,
                                             CErrorObjectList **ambiguous, ENodeList *callArgs)
{
    if (!list)
        internal(__LINE__);
    OverloadCandidate *best = list;
    for (OverloadCandidate *c = list->next; c; c = c->next)
        if (CConv_IsBetterCandidate(c, best, argCount))
            best = c;
    CErrorObjectList *others = nullptr, **tail = &others;
    for (OverloadCandidate *c = list; c; c = c->next) {
        if (c == best || CConv_IsBetterCandidate(best, c, argCount))
            continue;
        auto *e = functionAlloc<CErrorObjectList>();
        e->object = CConv_CandidateFunctionObject(c, name);
        *tail = e;
        tail = &e->next;
    }
    // A caller that passes ambiguous receives the collected list, null for a clear choice, and
    // does its own reporting. Otherwise the error is raised here. In both cases best is returned,
    // so processing can go on after the error.
    if (ambiguous) {
        *ambiguous = others;
    } else if (others) {
        Object *bestObject = CConv_CandidateFunctionObject(best, name);
        if (callArgs) {
            auto *all = functionAlloc<CErrorObjectList>();
            all->object = bestObject;
            all->next = others;
            CError_AmbiguousCallError(all, nullptr, callArgs);
        } else {
            CError_OverloadedFunctionError(bestObject, others);
        }
    }
    return best;
}

// The candidate a must be no worse in every compared slot and better in at least one; the template
// rules decide only when all slots tie. Both a over b and b over a can be false, so callers must
// not read false as "b is better".
bool CConv_IsBetterCandidate(OverloadCandidate *a, OverloadCandidate *b, int argCount)
{
    // Slot 0 counts only when both candidates graded it. A static member has no rank there, and
    // comparing it would make it lose to a non-static member because of an object it does not use.
    const int first = a->seqs[0].rank && b->seqs[0].rank ? 0 : 1;
    for (int i = first; i <= argCount; ++i)
        if (worse(a->seqs[i], b->seqs[i]))
            return false;
    for (int i = first; i <= argCount; ++i)
        if (worse(b->seqs[i], a->seqs[i]))
            return true;
    // Reached when all slots tie. An ordinary function or a built-in operator then beats a
    // template: for f(1), a plain f(int) wins over the instance f<int> of a template f(T).
    if (b->templ) {
        if (!a->object || !a->templ)
            return true;
        // Candidates from CConv_ResolveCall have ofCall set; the operator templates collected
        // below do not, and use the general ordering.
        if (a->ofCall && b->ofCall)
            return CTemplFunc_IsMoreSpecializedForCall(a->templ, b->templ, argCount);
        return CTemplFunc_IsMoreSpecialized(a->templ, b->templ);
    }
    return false;
}

// Gives error messages a function to show for a built-in candidate: a made-up one in the global
// namespace, with the given name, the operand types as parameters and void as its result. A unary
// built-in has no type2 and so gets one parameter. A candidate with a real function returns that
// function.
Object *CConv_CandidateFunctionObject(OverloadCandidate *candidate, NameNode *name)
{
    if (candidate->object)
        return candidate->object;
    auto *ft = functionAlloc<FunctionType>();
    ft->kind = TK_FUNC;
    ft->size = 1;
    ft->result = &stvoid;
    FunctionParam **tail = &ft->args;
    for (Type *t : {candidate->type1, candidate->type2}) {
        if (!t)
            continue;
        FunctionParam *p = functionAlloc<FunctionParam>();
        p->type = t;
        p->qual = t == candidate->type1 ? candidate->qual1 : candidate->qual2;
        *tail = p;
        tail = &p->next;
    }
    auto *o = functionAlloc<Object>();
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = DATA_KIND_FUNCTION;
    o->name = name;
    o->nspace = CScope_GlobalNamespace;
    o->type = ft;
    return o;
}

// ---- built-in operator candidates ---------------------------------------------

namespace {

Type *ptrDiffType() { return CABI_GetPtrDiffType(); }

// The promoted arithmetic types in order; the integral ones are those
// without the floating types.
int promotedTypes(Type **out, bool integralOnly)
{
    // Four integral types, three floating ones and two long long ones make nine at most, the size
    // of the callers' arrays. With integralOnly the count is four, or six when long long is on.
    // Another type here needs larger arrays there.
    int n = 0;
    for (Type *t : {static_cast<Type *>(&stsignedint), static_cast<Type *>(&stunsignedint),
                    static_cast<Type *>(&stsignedlong), static_cast<Type *>(&stunsignedlong)})
        out[n++] = t;
    if (!integralOnly)
        for (Type *t :
             {static_cast<Type *>(&stfloat), static_cast<Type *>(&stdouble), static_cast<Type *>(&stlongdouble)})
            out[n++] = t;
    if (copts.longlong) {
        out[n++] = &stsignedlonglong;
        out[n++] = &stunsignedlonglong;
    }
    return n;
}

bool isConstValue(ENode *e) { return (e->flags & ENODE_FLAG_CONST) != 0; }

// The candidate types an operand contributes to the pointer section: the
// results of a class operand's conversion functions, or its own type.
struct OperandTypes {
    // quals[i] belongs to types[i]. The arrays are fixed, and add ignores a type that arrives when
    // all 64 places are taken.
    Type *types[64];
    uint32_t quals[64];
    int count = 0;
    void add(Type *t, uint32_t q)
    {
        if (count < 64) {
            types[count] = t;
            quals[count++] = q;
        }
    }
};

void operandTypes(ENode *e, OperandTypes *out)
{
    Type *t = e->rtype;
    if (isClass(t)) {
        ConvFuncIterator it;
        // A class reaches a built-in operator only through its conversion functions. References
        // are stripped, so operator int *&() contributes int *; results that are classes again are
        // left out.
        CExpr_ConvFuncIterInit(&it, static_cast<ClassType *>(t));
        while (Object *f = CExpr_ConvFuncIterNext(&it)) {
            auto *ft = static_cast<FunctionType *>(f->type);
            Type *r = referredType(ft->result);
            if (!isClass(r))
                out->add(r, ft->resultQual);
        }
        return;
    }
    // An enumeration is offered as an unqualified value; other types keep the operand's const and
    // volatile.
    out->add(t, isEnum(t) ? 0 : uint32_t(e->flags & ENODE_FLAG_QUALS));
}

// (t, t) with cv: the first level made const volatile.
Type *withCV(Type *t, uint32_t *qual)
{
    if (t->kind == TK_POINTER) {
        auto *p = static_cast<PointerType *>(t);
        if (p->target->kind == TK_POINTER) {
            // For int ** the inner int * is copied before the qualifiers are added, because the
            // operand's own type points to it and must not change. The result is a pointer to a
            // const volatile pointer to int, and nothing is left for *qual.
            auto *inner = functionAlloc<PointerType>();
            *inner = *static_cast<PointerType *>(p->target);
            inner->qual |= Q_CONST | Q_VOLATILE;
            PointerType *outer = CDecl_NewPointerType(inner);
            outer->qual = p->qual;
            *qual = 0;
            return outer;
        }
    }
    *qual = Q_CONST | Q_VOLATILE;
    // For int * the type stays the same object and the qualifiers travel beside it in *qual.
    return t;
}

// Adds the candidates whose types come from the operands themselves, since pointers and
// enumerations cannot be listed in advance as the arithmetic types are. When both operands offer
// the same type, the same pair comes up twice and CConv_AddBuiltinCandidate drops the second. A
// token without a case here, such as '*', adds nothing.
OverloadCandidate *pointerSection(OverloadCandidate *list, int16_t token, ENode *l, ENode *r)
{
    OperandTypes lt, rt;
    operandTypes(l, &lt);
    operandTypes(r, &rt);
    for (OperandTypes *side : {&lt, &rt})
        for (int i = 0; i < side->count; ++i) {
            Type *t = side->types[i];
            uint32_t q = side->quals[i];
            const bool pointer = t->kind == TK_POINTER && !isReference(t);
            switch (token) {
            case '[':
            case '+':
                // Both orders are offered, since p + 1 and 1 + p are valid, as are p[1] and 1[p].
                // Grading drops the order that does not fit the operands.
                if (pointer) {
                    list = CConv_AddBuiltinCandidate(list, l, t, q, r, ptrDiffType(), 0);
                    list = CConv_AddBuiltinCandidate(list, l, ptrDiffType(), 0, r, t, q);
                }
                break;
            case '-':
                if (pointer) {
                    list = CConv_AddBuiltinCandidate(list, l, t, q, r, ptrDiffType(), 0);
                    // Both sides get the const volatile form, so that an int * and a const int *
                    // can convert to one common type.
                    uint32_t cq = 0;
                    Type *c = withCV(t, &cq);
                    list = CConv_AddBuiltinCandidate(list, l, c, cq, r, c, cq);
                }
                break;
            case CTOK_ADDASSIGN:
            case CTOK_SUBASSIGN:
                // For these operators the pointer can only stand on the left, so the reversed pair
                // is not offered.
                if (pointer)
                    list = CConv_AddBuiltinCandidate(list, l, t, q, r, ptrDiffType(), 0);
                break;
            case CTOK_EQ:
            case CTOK_NE:
            case ':':
                // ':' stands for the conditional operator. Pointers to members can be tested for
                // equality but not ordered, which is why they are handled before the cases shared
                // with '<' and '>'.
                if (t->kind == TK_MEMBERPOINTER || isEnum(t)) {
                    list = CConv_AddBuiltinCandidate(list, l, t, q, r, t, q);
                    break;
                }
                [[fallthrough]];
            case '<':
            case '>':
            case CTOK_LE:
            case CTOK_GE:
                if (isEnum(t)) {
                    list = CConv_AddBuiltinCandidate(list, l, t, q, r, t, q);
                } else if (pointer) {
                    uint32_t cq = 0;
                    Type *c = withCV(t, &cq);
                    list = CConv_AddBuiltinCandidate(list, l, c, cq, r, c, cq);
                }
                break;
            default: break;
            }
        }
    return list;
}

// Offers every combination of the promoted types: nine by nine, 81 pairs, with long long on, and
// 49 without it. Compound assignments pass fixedLeft, because the left operand is itself modified
// and keeps its type; then only the right type varies.
OverloadCandidate *pairs(OverloadCandidate *list, ENode *l, Type *fixedLeft, ENode *r, bool integralOnly)
{
    Type *types[9];
    const int n = promotedTypes(types, integralOnly);
    for (int i = 0; i < n; ++i) {
        if (fixedLeft) {
            list = CConv_AddBuiltinCandidate(list, l, fixedLeft, 0, r, types[i], 0);
            continue;
        }
        for (int j = 0; j < n; ++j)
            list = CConv_AddBuiltinCandidate(list, l, types[i], 0, r, types[j], 0);
    }
    return list;
}

bool isArithmeticValue(const Type *t) { return t->kind == TK_INT || t->kind == TK_FLOAT; }

// The non-const floating, integral or pointer types a class operand's
// conversion functions return references to ("--" refuses bool).
OperandTypes incDecTypes(ENode *e, bool decrement)
{
    // Increment and decrement change their operand, so only a reference to a non-const type will
    // do: operator int &() contributes int, while operator int() and operator const int &()
    // contribute nothing. An operand that is not a class gives an empty result.
    OperandTypes out;
    if (!isClass(e->rtype))
        return out;
    ConvFuncIterator it;
    CExpr_ConvFuncIterInit(&it, static_cast<ClassType *>(e->rtype));
    while (Object *f = CExpr_ConvFuncIterNext(&it)) {
        auto *ft = static_cast<FunctionType *>(f->type);
        if (!isReference(ft->result) || (ft->resultQual & Q_CONST))
            continue;
        Type *r = referredType(ft->result);
        if (decrement && r->kind == TK_INT && codeOf(r) == IT_BOOL)
            continue;
        if (isArithmeticValue(r) || (r->kind == TK_POINTER && !isReference(r)))
            out.add(r, ft->resultQual);
    }
    return out;
}

}  // namespace

// Returns the list with the new candidate in front, or the list as it was when an operand does not
// convert or the pair is not wanted, so the caller has to store the result. object stays null,
// which is what marks a built-in. A null right makes a unary candidate with slot 0 alone.
OverloadCandidate *CConv_AddBuiltinCandidate(OverloadCandidate *list, ENode *left, Type *leftType, uint32_t leftQual,
                                             ENode *right, Type *rightType, uint32_t rightQual)
{
    OverloadCandidate *c = newCandidate(right ? 1 : 0);
    c->type1 = leftType;
    c->qual1 = leftQual;
    if (!gradeArgument(left, leftType, leftQual, &c->seqs[0]))
        return list;
    if (right) {
        c->type2 = rightType;
        c->qual2 = rightQual;
        if (!gradeArgument(right, rightType, rightQual, &c->seqs[1]))
            return list;
        for (OverloadCandidate *e = list; e; e = e->next) {
            if (!e->object) {
                // A second copy of a pair would tie with the first and make the operator
                // ambiguous. If both operands have the enumeration type E, each side offers (E,
                // E), and the second offer ends here. Qualifiers take no part in the comparison.
                if (e->type2 && CParser_IsSameType(e->type1, leftType) && CParser_IsSameType(e->type2, rightType))
                    return list;
                continue;
            }
            // A function taking exactly these two enumerations replaces the
            // built-in one; a template's instance does not, and loses to it
            // when they match equally well.
            if (!isEnum(leftType) || !isEnum(rightType) || e->templ)
                continue;
            // The parameter types are compared by identity after a reference is removed, so
            // operator==(const E &, const E &) replaces the built-in (E, E) as well. This works
            // only for functions already in the list.
            FunctionParam *p = static_cast<FunctionType *>(e->object->type)->args;
            if (!CDecl_IsListMarker(p) && p &&
                !(static_cast<FunctionType *>(e->object->type)->flags & FUNC_FLAGS_METHOD) &&
                referredType(p->type) == leftType && p->next && !CDecl_IsListMarker(p->next) &&
                referredType(p->next->type) == rightType)
                return list;
        }
    }
    c->next = list;
    return c;
}

OverloadCandidate *CConv_AddBuiltinBinaryCandidates(OverloadCandidate *list, int16_t token, ENode *left, ENode *right)
{
    // Array operands become pointers first; otherwise the pointer candidates would not be offered
    // for them.
    ENode *l = CExpr_PointerGeneration(left);
    ENode *r = CExpr_PointerGeneration(right);
    Type *lt = l->rtype;
    switch (token) {
    case '*':
    case '/':
    case '+':
    case '-':
    case '<':
    case '>':
    case CTOK_EQ:
    case CTOK_NE:
    case CTOK_LE:
    case CTOK_GE:
    case CTOK_MIN:
    case CTOK_MAX:
    case ':': list = pairs(list, l, nullptr, r, false); return pointerSection(list, token, l, r);
    case '[': return pointerSection(list, token, l, r);
    case '%':
    case '&':
    case '^':
    case '|':
    case CTOK_SHL:
    case CTOK_SHR: return pairs(list, l, nullptr, r, true);
    case CTOK_MULASSIGN:
    case CTOK_DIVASSIGN:
    case CTOK_ADDASSIGN:
    case CTOK_SUBASSIGN:
        // The arithmetic pairs need a left operand that can be assigned to. A class on the left
        // gets none of them and depends on its operator functions or on a conversion to a pointer.
        if (isArithmeticValue(lt) && !isConstValue(l))
            list = pairs(list, l, lt, r, false);
        return pointerSection(list, token, l, r);
    case CTOK_MODASSIGN:
    case CTOK_SHLASSIGN:
    case CTOK_SHRASSIGN:
    case CTOK_ANDASSIGN:
    case CTOK_XORASSIGN:
    case CTOK_ORASSIGN:
        if (lt->kind == TK_INT && !isConstValue(l))
            list = pairs(list, l, lt, r, true);
        return list;
    case CTOK_LOGAND:
    // One candidate is enough, as each operand only has to convert to bool.
    case CTOK_LOGOR: return CConv_AddBuiltinCandidate(list, l, CParser_GetBoolType(), 0, r, CParser_GetBoolType(), 0);
    case CTOK_INC:
    case CTOK_DEC: {
        // With a right operand these tokens are the postfix forms, whose second operand is an int.
        OperandTypes types = incDecTypes(l, token == CTOK_DEC);
        for (int i = 0; i < types.count; ++i)
            list = CConv_AddBuiltinCandidate(list, l, types.types[i], types.quals[i], r, &stsignedint, 0);
        return list;
    }
    // A token such as '=' has no built-in candidates, so operator functions alone decide. If there
    // are none either, CConv_OverloadedOperator returns false.
    default: return list;
    }
}

// ---- operators -----------------------------------------------------------------

namespace {

// Overloading is considered only when an operand is a class or an enumeration. Completing the
// class here lets the later lookups see its members. The null case is the missing right operand of
// a unary operator.
bool operatorApplies(ENode *e)
{
    if (!e)
        return false;
    Type *t = e->rtype;
    if (isClass(t) && !t->size)
        CDecl_CompleteType(t);
    return isClass(t) || isEnum(t);
}

// Builds candidates with a single slot. The pointer types come from the operand itself and the
// arithmetic ones from the promoted types; unary '+' accepts both. A token without a case, such as
// '&', leaves the list as it was.
OverloadCandidate *unaryBuiltins(OverloadCandidate *list, int16_t token, ENode *l)
{
    Type *types[9];
    auto addAll = [&](bool integralOnly) {
        const int n = promotedTypes(types, integralOnly);
        for (int i = 0; i < n; ++i)
            list = CConv_AddBuiltinCandidate(list, l, types[i], 0, nullptr, nullptr, 0);
    };
    auto addPointers = [&] {
        OperandTypes own;
        operandTypes(l, &own);
        for (int i = 0; i < own.count; ++i)
            if (own.types[i]->kind == TK_POINTER && !isReference(own.types[i]))
                list = CConv_AddBuiltinCandidate(list, l, own.types[i], own.quals[i], nullptr, nullptr, 0);
    };
    switch (token) {
    case '-': addAll(false); break;
    case '!': list = CConv_AddBuiltinCandidate(list, l, CParser_GetBoolType(), 0, nullptr, nullptr, 0); break;
    case '*': addPointers(); break;
    case '+':
        addPointers();
        addAll(false);
        break;
    case '~': addAll(true); break;
    case CTOK_INC:
    case CTOK_DEC: {
        OperandTypes types = incDecTypes(l, token == CTOK_DEC);
        for (int i = 0; i < types.count; ++i)
            list = CConv_AddBuiltinCandidate(list, l, types.types[i], types.quals[i], nullptr, nullptr, 0);
        break;
    }
    default: break;
    }
    return list;
}

// Member operator functions of L's class.
void memberCandidates(OverloadCandidate **list, NameNode *name, int16_t token, ENode *l, ENode *r, int n)
{
    // The cast requires a class on the left, which CConv_OverloadedOperator checks before it calls
    // this.
    auto *tclass = static_cast<ClassType *>(l->rtype);
    LookupResult found{};
    if (!CScope_FindClassMember(tclass, &found, name))
        return;
    // A class's own assignment operator hides those of its bases, so one that was found in a base
    // must not serve for the derived class.
    if (token == '=' && found.foundClass && found.foundClass != tclass)
        return;
    for (ScopeObjectList *node = found.objectList; node; node = node->next) {
        if (CScope_EntryKind(node->object) != ENTRY_KIND_OBJECT)
            continue;
        auto *o = static_cast<Object *>(node->object);
        if (!o->type || o->type->kind != TK_FUNC)
            continue;
        // A member template takes part through the instance its operand
        // deduces.
        Object *templ = nullptr;
        if (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE) {
            ENodeList operand{nullptr, r};
            templ = o;
            o = CTemplFunc_DeduceFromCall(o, nullptr, r ? &operand : nullptr);
            if (!o)
                continue;
        }
        auto *ft = static_cast<FunctionType *>(o->type);
        FunctionParam *p = ft->args;
        if (!isStaticMember(ft) && p && !CDecl_IsListMarker(p))
            p = p->next;  // the object parameter
        int params = 0;
        for (FunctionParam *q = p; q && !CDecl_IsListMarker(q); q = q->next)
            ++params;
        // The number of parameters, without the object, must match exactly: one for a + b, none
        // for -a. The same test separates prefix ++ with none from postfix ++ with one.
        if (params != n)
            continue;
        OverloadCandidate *c = newCandidate(n);
        c->object = o;
        c->templ = templ;
        // The object is graded as a reference to the class the operator was found in, with the
        // qualifiers of the object parameter. Only a standard conversion is accepted, so the left
        // operand of a member operator never goes through a user-defined one.
        PointerType *ref = CDecl_NewPointerType(found.foundClass ? static_cast<Type *>(found.foundClass) : tclass);
        ref->qual = Q_REFERENCE;
        if (!CConv_StandardConversion(l, ref, ft->args && !CDecl_IsListMarker(ft->args) ? ft->args->qual : 0, true,
                                      &c->seqs[0].match))
            continue;
        c->seqs[0].rank = CONV_RANK_STANDARD;
        if (r && !gradeArgument(r, p->type, p->qual, &c->seqs[1]))
            continue;
        c->next = *list;
        *list = c;
    }
}

// Non-member operator functions: ordinary lookup that passes over the
// members of the classes around, with argument-dependent lookup when it is
// on.
void nonMemberCandidates(OverloadCandidate **list, NameNode *name, ENode *l, ENode *r, int n)
{
    LookupResult found{};
    ScopeObjectList *objects = CScope_LookupUnqualifiedNonMember(&found, name);
    if (copts.arg_dep_lookup) {
        ENodeList second{nullptr, r};
        // The left operand comes first, and second is linked in only for a binary operator, so
        // lookup and deduction do not see a null operand.
        ENodeList first{r ? &second : nullptr, l};
        objects = CScope_ArgumentDependentLookup(objects, name, &first);
    }
    for (ScopeObjectList *node = objects; node; node = node->next) {
        if (CScope_EntryKind(node->object) != ENTRY_KIND_OBJECT)
            continue;
        auto *o = static_cast<Object *>(node->object);
        if (!o->type || o->type->kind != TK_FUNC)
            continue;
        auto *ft = static_cast<FunctionType *>(o->type);
        // A template takes part through the instance its operands deduce.
        Object *templ = nullptr;
        if (ft->flags & FUNC_FLAGS_TEMPLATE) {
            ENodeList second{nullptr, r};
            ENodeList first{r ? &second : nullptr, l};
            templ = o;
            o = CTemplFunc_DeduceFromCall(namedTemplate(o), nullptr, &first);
            if (!o)
                continue;
            ft = static_cast<FunctionType *>(o->type);
        }
        // Free functions count as static here; what this drops is non-static members, which
        // memberCandidates deals with.
        if (!isStaticMember(ft))
            continue;
        int params = 0;
        for (FunctionParam *q = ft->args; q && !CDecl_IsListMarker(q); q = q->next)
            ++params;
        // The left operand is an ordinary parameter here, so one more is needed than for a member:
        // two for a + b, one for -a.
        if (params != n + 1 || CDecl_IsListMarker(ft->args))
            continue;
        OverloadCandidate *c = newCandidate(n);
        c->object = o;
        c->templ = templ;
        // Unlike for a member operator, the left operand may use a user-defined conversion, so 1 +
        // x can reach an operator whose first parameter is a class. The slots match those of
        // members and built-ins, which makes all three kinds comparable.
        if (!gradeArgument(l, ft->args->type, ft->args->qual, &c->seqs[0]))
            continue;
        if (r && !gradeArgument(r, ft->args->next->type, ft->args->next->qual, &c->seqs[1]))
            continue;
        c->next = *list;
        *list = c;
    }
}

ENode *convertOperand(ENode *e, Type *type, uint32_t qual)
{
    // An operand that is not a class is passed on unconverted, even if the chosen built-in names
    // another type for it.
    return isClass(e->rtype) ? CConv_Convert(e, type, qual, false, true) : e;
}

}  // namespace

bool CConv_OverloadedOperator(int16_t token, ENode *left, ENode *right, OverloadOperatorResult *out)
{
    // False tells the caller that overloading does not settle the operator. True means that out
    // holds either a finished call or the operands for the built-in operator.
    if (!operatorApplies(left) && !operatorApplies(right))
        return false;
    const int n = right ? 1 : 0;
    NameNode *name = CMangler_OperatorCode(token);
    OverloadCandidate *list = nullptr;
    if (name) {
        if (isClass(left->rtype))
            memberCandidates(&list, name, token, left, right, n);
        nonMemberCandidates(&list, name, left, right, n);
    }
    // Must come after the operator functions are collected, because a function taking exactly the
    // two enumerations keeps the built-in pair out of the list.
    if (right)
        list = CConv_AddBuiltinBinaryCandidates(list, token, left, right);
    else
        list = unaryBuiltins(list, token, left);
    if (!list)
        return false;
    *out = {};
    // The fallback name is for error messages about tokens that have no operator function name.
    NameNode *shown = name ? name : NameTable_GetName((std::string("operator") + CExpr_TokenSpelling(token)).c_str());
    OverloadCandidate *best = CConv_SelectBestCandidate(list, n, shown, nullptr, nullptr);
    // A built-in won, so only operands are returned. If x has a conversion to int, x < 3 selects
    // the pair (int, int): the left operand becomes x converted to int, and the 3 goes through as
    // it is.
    if (!best->object) {
        out->left = convertOperand(left, best->type1, best->qual1);
        out->right = right ? convertOperand(right, best->type2, best->qual2) : nullptr;
        return true;
    }
    Object *f = best->object;
    CTemplFunc_UseInstance(f);
    auto *ft = static_cast<FunctionType *>(f->type);
    // A non-static member is called on the left operand and gets just the right one as its
    // argument; any other function gets both as arguments.
    if (isClass(left->rtype) && !isStaticMember(ft)) {
        CallInfo info{};
        info.namingClass = static_cast<ClassType *>(left->rtype);
        info.memberClass = info.namingClass;
        info.object = left;
        out->call = CExpr_CallMemberFunction(&info, f, right ? CExpr_NewENodeList(right) : nullptr, 0, true);
    } else {
        ENodeList *args = CExpr_NewENodeList(left);
        if (right)
            args->next = CExpr_NewENodeList(right);
        out->call = CExpr_CallFunction(nullptr, nullptr, f, nullptr, args, true);
    }
    out->call = CExpr_DerefReference(out->call);
    return true;
}

bool CConv_ConditionalOperator(ENode *first, ENode *second, OverloadOperatorResult *out)
{
    // The list starts empty and receives built-ins only, so a winner with a function object is an
    // internal error.
    OverloadCandidate *list = CConv_AddBuiltinBinaryCandidates(nullptr, ':', first, second);
    if (!list)
        return false;
    OverloadCandidate *best = CConv_SelectBestCandidate(list, 1, NameTable_GetName("operator?:"), nullptr, nullptr);
    if (best->object)
        internal(__LINE__);
    *out = {};
    // Both arms are converted, including one that is not a class, unlike the operands of the other
    // built-in operators.
    out->left = CConv_Convert(first, best->type1, best->qual1, false, true);
    out->right = CConv_Convert(second, best->type2, best->qual2, false, true);
    return true;
}

// ---- calls through class objects -------------------------------------------------

OverloadCandidate *CConv_AddCallCandidate(Object *function, Type *surrogateResult, uint32_t surrogateQual,
                                          ENodeList *args, OverloadCandidate *list, int argCount)
{
    // args: the object first, then the call's arguments.
    if (!args)
        internal(__LINE__);
    // argCount leaves out the object, so slot 0 takes args->node and slot 1 the node after it.
    // When the candidate is not viable, list comes back unchanged, and callers can tell by
    // comparing heads.
    OverloadCandidate *c = newCandidate(argCount);
    c->object = function;
    FunctionType *called;
    FunctionParam *params;
    if (surrogateResult) {
        // A conversion to a function (pointer or reference): the object
        // converts to the function's result, the arguments to its target's
        // parameters.
        if (!gradeArgument(args->node, surrogateResult, surrogateQual, &c->seqs[0]))
            return list;
        // Removing a reference and then one pointer level brings a conversion to a function
        // reference, to a function pointer or to a reference to such a pointer to the same
        // function type.
        Type *t = referredType(surrogateResult);
        if (t->kind == TK_POINTER)
            t = static_cast<PointerType *>(t)->target;
        if (t->kind != TK_FUNC)
            return list;
        called = static_cast<FunctionType *>(t);
        params = called->args;
    } else {
        called = static_cast<FunctionType *>(function->type);
        params = called->args;
        if (!isStaticMember(called)) {
            if (!params || CDecl_IsListMarker(params) ||
                !gradeArgument(objectPlaceholder(args->node), params->type, params->qual, &c->seqs[0]))
                return list;
            params = params->next;
        }
    }
    if (!gradeParameters(params, args->next, c->seqs))
        return list;
    c->next = list;
    return c;
}

ENode *CConv_CallClassObject(ENode *object, ENodeList *args)
{
    if (!isClass(object->rtype))
        internal(__LINE__);
    auto *tclass = static_cast<ClassType *>(object->rtype);
    CDecl_CompleteType(tclass);
    const int n = countArguments(args);
    // Puts the object in front of the arguments, the layout CConv_AddCallCandidate expects, while
    // n still counts the arguments alone.
    ENodeList all{args, object};
    OverloadCandidate *list = nullptr;
    LookupResult found{};
    if (NameNode *name = CMangler_OperatorCode('('); name && CScope_FindClassMember(tclass, &found, name))
        for (ScopeObjectList *node = found.objectList; node; node = node->next)
            if (CScope_EntryKind(node->object) == ENTRY_KIND_OBJECT &&
                static_cast<Object *>(node->object)->type->kind == TK_FUNC) {
                auto *o = static_cast<Object *>(node->object);
                // An operator template takes part through the instance the
                // call's arguments deduce.
                Object *templ = nullptr;
                if (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE) {
                    templ = o;
                    o = CTemplFunc_DeduceFromCall(namedTemplate(o), nullptr, args);
                    if (!o)
                        continue;
                }
                OverloadCandidate *was = list;
                list = CConv_AddCallCandidate(o, nullptr, 0, &all, list, n);
                // A new head means the candidate was accepted. Without this test templ could be
                // written into an earlier candidate, or through a null list.
                if (list != was)
                    list->templ = templ;
            }
    ConvFuncIterator it;
    CExpr_ConvFuncIterInit(&it, tclass);
    while (Object *f = CExpr_ConvFuncIterNext(&it)) {
        auto *ft = static_cast<FunctionType *>(f->type);
        if (ft->flags & FUNC_FLAGS_TEMPLATE)
            continue;
        Type *r = ft->result;
        Type *target = referredType(r);
        if (target->kind == TK_POINTER && !isReference(target))
            target = static_cast<PointerType *>(target)->target;
        if (target->kind != TK_FUNC)
            continue;
        // A conversion function must have the object's const and volatile to be called on it: a
        // const object can use only const conversion functions.
        if (((object->flags & ENODE_FLAG_CONST) && !(ft->flags & FUNC_FLAGS_CONST)) ||
            ((object->flags & ENODE_FLAG_VOLATILE) && !(ft->flags & FUNC_FLAGS_VOLATILE)))
            continue;
        // The candidate's object is the conversion function, although slots 1 and up are graded
        // against the parameters of the function it leads to.
        list = CConv_AddCallCandidate(f, r, ft->resultQual, &all, list, n);
    }
    if (!list) {
        // After the error a plain integer zero is returned, so the caller still has an expression
        // to work with.
        CError_Error(62);
        return CExpr_NewIntZero();
    }
    // The name may be null because each candidate here has a function object, and the name is used
    // only to describe built-ins.
    OverloadCandidate *best = CConv_SelectBestCandidate(list, n, nullptr, nullptr, nullptr);
    Object *f = best->object;
    CTemplFunc_UseInstance(f);
    auto *ft = static_cast<FunctionType *>(f->type);
    // operator() is not a conversion function, so this flag tells the two kinds of candidate
    // apart.
    if (ft->flags & FUNC_FLAGS_CONVERSION) {
        // the surrogate: the object converts to the function it calls
        ENode *callee = CConv_Convert(object, ft->result, ft->resultQual, false, true);
        // A reference to a function pointer comes as the pointer's address,
        // the form a reference is bound by: the call reads the pointer.
        Type *referred = referredType(ft->result);
        if (isReference(ft->result) && !isReference(callee->rtype) && referred->kind == TK_POINTER &&
            callee->rtype->kind == TK_POINTER && static_cast<PointerType *>(callee->rtype)->target == referred) {
            ENode *read = CExpr_NewMonadicNode(callee, EINDIRECT);
            read->rtype = referred;
            return CExpr_MakeCall(read, args);
        }
        return CExpr_MakeCall(CExpr_DerefReference(callee), args);
    }
    // operator() was chosen: the object travels in info, and args holds the call's own arguments
    // without it.
    CallInfo info{};
    info.namingClass = tclass;
    info.memberClass = tclass;
    info.object = object;
    return CExpr_CallMemberFunction(&info, f, args, 0, true);
}
