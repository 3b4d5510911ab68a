/*
 * Matches a template pattern against concrete types and arguments, recording what each parameter
 * of one level stands for in a shared TemplMatchBindings. CTemplFunc_MatchTypes walks both types
 * together and hands a dependent pattern to CTemplFunc_MatchDependent, which binds a parameter or
 * recurses through argument lists, arrays and nested ids. Expressions such as `N + 1` cannot be
 * solved while matching, so they are queued and checked by CTemplFunc_ComputedArgsAgree, which
 * must run after matching has succeeded. Nothing is rolled back on failure, so bindings left by a
 * failed match must not be reused for another attempt.
 */
#include "FrontEnd/C/CTemplFuncMatch.h"

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

// The zero fill matters: the binding code sets just a few fields, and `next` and `qual` must read
// as null and 0 when arguments are compared later.
template <typename T> T *globalRecord()
{
    T *r = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    Mem_Clear(r, sizeof(T));
    return r;
}

// Position in bits 0-15 and level in bits 16-23; the mask drops the kind byte above them.
uintptr_t paramWord(const TemplDepType *t) { return reinterpret_cast<uintptr_t>(t->first) & 0xFFFFFF; }

// The caller sizes `args` to the parameter list beforehand, with null meaning not yet bound; a
// position past the end fails the match.
bool bindParam(TemplMatchBindings &b, uint16_t position, TemplArg *arg)
{
    if (position >= b.args.size())
        return false;
    // A parameter used twice must get the same argument both times: `Pair<T, T>` against
    // `Pair<int, long>` fails here on the second T. The comparison walks whole chains, so single
    // copies with `next` cut are compared, not the lists the arguments may sit in.
    if (TemplArg *old = b.args[position]) {
        TemplArg one = *old, other = *arg;
        one.next = other.next = nullptr;
        return CTemplTool_EqualTemplArgs(&one, &other);
    }
    b.args[position] = arg;
    return true;
}

bool matchExprs(ENode *p, ENode *a, TemplMatchBindings &b);
bool matchTemplTemplId(TemplDepType *d, uint32_t pq, Type *a, uint32_t aq, TemplMatchBindings &b);

// A type's own cv-qualifiers: a pointer's are in its record, the word
// beside a type qualifies the innermost type of its pointers.
bool isPlainPointer(const Type *t)
{
    return t->kind == TK_POINTER && !(static_cast<const PointerType *>(t)->qual & Q_REFERENCE);
}
// For a plain pointer the word beside it describes the pointee, so `const int *` has no const of
// its own here while `int *const` does.
uint32_t ownQualifiers(const Type *t, uint32_t word)
{
    return (isPlainPointer(t) ? static_cast<const PointerType *>(t)->qual : word) & (Q_CONST | Q_VOLATILE);
}

bool matchExprs(ENode *p, ENode *a, TemplMatchBindings &b)
{
    // Just a bare parameter of the level being matched can bind; one of another level falls
    // through and has to be equal to the argument.
    if (p && p->type == ETEMPLDEP && p->subkind == 0 && ((p->payloadWord >> 16) & 0xFF) == b.level) {
        TemplArg *arg = globalRecord<TemplArg>();
        arg->kind = TEMPL_PARAM_NONTYPE;
        arg->expr = a;
        return bindParam(b, uint16_t(p->payloadWord & 0xFFFF), arg);
    }
    // The parameters inside may not be bound yet, so the pair is accepted for now. `A<N + 1, N>`
    // against `A<5, 4>` queues (N + 1, 5) before N becomes 4.
    if (CTemplTool_IsDependentExpr(p) && a && a->type == EINTCONST) {
        b.computed.emplace_back(p, a);
        return true;
    }
    return CTemplTool_EqualDependentExprs(p, a);
}

// The value of an integral expression of bound parameters; false when it
// is of another form.
bool evaluate(ENode *e, const TemplMatchBindings &b, int64_t *value)
{
    if (!e)
        return false;
    if (e->type == EINTCONST) {
        *value = int64_t(CInt64_GetULongLong(e->intval));
        return true;
    }
    if (e->type == ETEMPLDEP && e->subkind == 0) {
        const uint16_t position = uint16_t(e->payloadWord & 0xFFFF);
        // An unbound parameter, or one of another level, makes the whole expression impossible to
        // evaluate, which is not the same as a wrong value.
        if (((e->payloadWord >> 16) & 0xFF) != b.level || position >= b.args.size() || !b.args[position])
            return false;
        return evaluate(b.args[position]->expr, b, value);
    }
    // Every remaining form needs a left operand; a null one fails at the top of the recursive
    // call.
    int64_t x = 0, y = 0;
    if (!evaluate(e->left, b, &x))
        return false;
    switch (e->type) {
    case EMONMIN: *value = -x; return true;
    case EBINNOT: *value = ~x; return true;
    case ELOGNOT: *value = !x; return true;
    default: break;
    }
    // The unary operators have returned by now, so a right operand is required from here on.
    if (!evaluate(e->right, b, &y))
        return false;
    switch (e->type) {
    case EADD: *value = x + y; return true;
    case ESUB: *value = x - y; return true;
    case EMUL: *value = x * y; return true;
    case EDIV:
        // A zero divisor counts as not evaluable, which keeps the division from being run in the
        // front end itself.
        if (!y)
            return false;
        *value = x / y;
        return true;
    case EMODULO:
        if (!y)
            return false;
        *value = x % y;
        return true;
    // The count is reduced to 0-63 and the shift done unsigned, because C++ leaves a shift by 64
    // or more undefined.
    case ESHL: *value = int64_t(uint64_t(x) << (y & 63)); return true;
    case ESHR: *value = x >> (y & 63); return true;
    case EAND: *value = x & y; return true;
    case EOR: *value = x | y; return true;
    case EXOR: *value = x ^ y; return true;
    case ELESS: *value = x < y; return true;
    case EGREATER: *value = x > y; return true;
    case ELESSEQU: *value = x <= y; return true;
    case EGREATEREQU: *value = x >= y; return true;
    case EEQU: *value = x == y; return true;
    case ENOTEQU: *value = x != y; return true;
    case ELAND: *value = x && y; return true;
    case ELOR: *value = x || y; return true;
    default: return false;
    }
}

// `TT<args>` of a template template parameter TT: against an instance
// (TT takes its template), the id of a template, or another parameter's
// id; then the argument lists.
bool matchTemplTemplId(TemplDepType *d, uint32_t pq, Type *a, uint32_t aq, TemplMatchBindings &b)
{
    if (pq != aq)
        return false;
    auto *param = static_cast<TemplDepType *>(d->first);
    auto *pattern = static_cast<TemplArg *>(d->second);
    Type *templ = nullptr;
    TemplArg *args = nullptr;
    if (a->kind == TK_CLASS && (static_cast<ClassType *>(a)->flags & CLASS_FLAGS_TEMPL_INST)) {
        auto *inst = static_cast<TemplClassInst *>(a);
        ClassTemplateRecord *r = CTemplTool_AsClassTemplate(inst->templ);
        // The parameter stands for the template as a whole, so an instance made from a partial
        // specialisation is traced back to its primary.
        templ = r->primary ? r->primary : r;
        args = inst->args;
    } else if (a->kind == TK_TEMPLDEP &&
               (static_cast<TemplDepType *>(a)->dtype == 2 || static_cast<TemplDepType *>(a)->dtype == 4)) {
        templ = static_cast<Type *>(static_cast<TemplDepType *>(a)->first);
        args = static_cast<TemplArg *>(static_cast<TemplDepType *>(a)->second);
    } else {
        return false;
    }
    // The template is matched first, as a type without qualifiers, which binds TT; then the
    // arguments. `TT<T>` against an instance `Box<int>` gives TT = Box and T = int.
    return CTemplFunc_MatchTypes(param, 0, templ, 0, b) && CTemplFunc_MatchArgLists(pattern, args, b);
}

}  // namespace

bool CTemplFunc_MatchClassTemplate(TemplDepType *id, uint32_t pq, TemplClassInst *inst, uint32_t aq,
                                   TemplMatchBindings &b)
{
    ClassTemplateRecord *want = CTemplTool_AsClassTemplate(static_cast<ClassType *>(id->first));
    ClassTemplateRecord *have = CTemplTool_AsClassTemplate(inst->templ);
    // An id written on a partial specialisation is compared through its primary.
    if (want->primary)
        want = want->primary;
    return pq == aq && want == have && CTemplFunc_MatchArgLists(static_cast<TemplArg *>(id->second), inst->args, b);
}

bool CTemplFunc_MatchDependent(TemplDepType *d, uint32_t pq, Type *a, uint32_t aq, TemplMatchBindings &b)
{
    if ((d->dtype == 0 || d->dtype == 11) && ((paramWord(d) >> 16) & 0xFF) == b.level) {
        // Each qualifier the pattern writes must be on the argument: `const T` takes `const int`
        // but not `int`.
        if ((pq & ownQualifiers(a, aq)) != pq)
            return false;
        TemplArg *arg = globalRecord<TemplArg>();
        arg->kind = d->dtype == 11 ? TEMPL_PARAM_TEMPLATE : TEMPL_PARAM_TYPE;
        // `const T` against `int *const` binds T to `int *`. The const sits in the pointer's
        // record, which other types may share, so it is removed from a copy; `aq` belongs to the
        // pointee and is kept whole.
        if (isPlainPointer(a) && pq) {
            auto *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
            *copy = *static_cast<PointerType *>(a);
            copy->qual &= ~pq;
            arg->type = copy;
            arg->qual = aq;
        } else {
            arg->type = a;
            // `const T` against `const volatile int` leaves T as `volatile int`.
            arg->qual = isPlainPointer(a) ? aq : aq & ~pq;
        }
        return bindParam(b, uint16_t(paramWord(d) & 0xFFFF), arg);
    }
    if (d->dtype == 2 && a->kind == TK_CLASS && (static_cast<ClassType *>(a)->flags & CLASS_FLAGS_TEMPL_INST))
        return CTemplFunc_MatchClassTemplate(d, pq, static_cast<TemplClassInst *>(a), aq, b);
    if (d->dtype == 4)
        return matchTemplTemplId(d, pq, a, aq, b);
    if (d->dtype == 3 && a->kind == TK_ARRAY) {
        // An array whose bound names a parameter: the element types
        // match, and the bound takes the argument's element count.
        auto *y = static_cast<ArrayType *>(a);
        if (!CTemplFunc_MatchTypes(static_cast<Type *>(d->first), pq, y->element, aq, b))
            return false;
        // The count becomes a constant node so that the expression rules apply: `T[N]` against
        // `int[4]` binds N to 4, while `T[N + 1]` queues the pair for the later check.
        ENode *count = CExpr_NewIntConst(CABI_GetPtrDiffType(), int32_t(y->count));
        return matchExprs(static_cast<ENode *>(d->second), count, b);
    }
    // This must precede the structural comparison below, which would reject a name like `T::type`
    // against a concrete type.
    if (d->dtype == 1 && b.loose)
        return true;
    if (a->kind == TK_TEMPLDEP) {
        // Two ids of one template, as partial ordering compares them.
        auto *other = static_cast<TemplDepType *>(a);
        if (d->dtype == 2 && other->dtype == 2 && d->first == other->first)
            return pq == aq && CTemplFunc_MatchArgLists(static_cast<TemplArg *>(d->second),
                                                        static_cast<TemplArg *>(other->second), b);
        // Two arrays whose bounds name parameters: the elements, with the
        // qualifiers the arrays carry, then the bounds.
        if (d->dtype == 3 && other->dtype == 3)
            return CTemplFunc_MatchTypes(static_cast<Type *>(d->first), pq, static_cast<Type *>(other->first), aq, b) &&
                   matchExprs(static_cast<ENode *>(d->second), static_cast<ENode *>(other->second), b);
        // Nothing can bind any more, so the two dependent forms have to be identical, parameters
        // of other levels included.
        return pq == aq && CTemplTool_EqualDependentTypes(d, other);
    }
    return false;
}

bool CTemplFunc_MatchFuncTypes(FunctionType *x, FunctionType *y, TemplMatchBindings &b)
{
    if (!CTemplFunc_MatchTypes(x->result, 0, y->result, 0, b))
        return false;
    FunctionParam *u = x->args, *v = y->args;
    for (; u && v && !CDecl_IsListMarker(u) && !CDecl_IsListMarker(v); u = u->next, v = v->next)
        if (!CTemplFunc_MatchTypes(u->type, u->qual, v->type, v->qual, b))
            return false;
    // Stopping on one side alone is a mismatch: `(T, U)` against `(int)` leaves `u` at U with `v`
    // null.
    return (!u || CDecl_IsListMarker(u)) == (!v || CDecl_IsListMarker(v));
}

bool CTemplFunc_MatchTypes(Type *p, uint32_t pq, Type *a, uint32_t aq, TemplMatchBindings &b)
{
    constexpr uint32_t cv = Q_CONST | Q_VOLATILE;
    pq &= cv;
    aq &= cv;
    // Tested before the kinds are compared, since a parameter may stand for a type of any kind.
    if (p->kind == TK_TEMPLDEP)
        return CTemplFunc_MatchDependent(static_cast<TemplDepType *>(p), pq, a, aq, b);
    if (p->kind != a->kind)
        return false;
    if (p->kind == TK_POINTER) {
        auto *x = static_cast<PointerType *>(p), *y = static_cast<PointerType *>(a);
        // The pointer's own qualifiers and its being a reference must agree exactly, while the
        // words travel on to the innermost type. `const T *` against `const int *` reaches T with
        // const on both sides and binds it to `int`.
        if ((x->qual & (Q_REFERENCE | cv)) != (y->qual & (Q_REFERENCE | cv)))
            return false;
        return CTemplFunc_MatchTypes(x->target, pq, y->target, aq, b);
    }
    // Pointers have returned above, so both words now describe these very types and must be equal.
    if (pq != aq)
        return false;
    switch (p->kind) {
    case TK_ARRAY: {
        auto *x = static_cast<ArrayType *>(p), *y = static_cast<ArrayType *>(a);
        if (x->count != y->count && !CTemplTool_IsDependentType(x))
            return false;
        // The words were found equal above, so the elements are matched without them.
        return CTemplFunc_MatchTypes(x->element, 0, y->element, 0, b);
    }
    case TK_CLASS: {
        auto *x = static_cast<ClassType *>(p), *y = static_cast<ClassType *>(a);
        if (x == y)
            return true;
        // Distinct class records can still match when both are instances of one template, because
        // the pattern's arguments may hold parameters.
        if (!(x->flags & CLASS_FLAGS_TEMPL_INST) || !(y->flags & CLASS_FLAGS_TEMPL_INST))
            return false;
        auto *xi = static_cast<TemplClassInst *>(x), *yi = static_cast<TemplClassInst *>(y);
        return xi->templ == yi->templ && CTemplFunc_MatchArgLists(xi->args, yi->args, b);
    }
    case TK_FUNC: return CTemplFunc_MatchFuncTypes(static_cast<FunctionType *>(p), static_cast<FunctionType *>(a), b);
    case TK_MEMBERPOINTER: {
        // `T C::*`: the member's type and the class, each a pattern.
        // A parameter that binds a member function's type takes it as
        // the member declares it, without the hidden parameters.
        auto *x = static_cast<MemberPointerType *>(p), *y = static_cast<MemberPointerType *>(a);
        Type *member = x->ty1->kind == TK_TEMPLDEP ? CMemPtr_WithoutHiddenParams(y->ty1) : y->ty1;
        if (member != y->ty1) {
            // A copy: `long ()` as written, not `long (void)`.
            auto *f = static_cast<FunctionType *>(member);
            if (f->args && f->args->type == &stvoid && !f->args->next)
                f->args = nullptr;
        }
        // Both halves can bind: `T C::*` against `int S::*` gives T = int and C = S.
        return (x->qual & cv) == (y->qual & cv) && CTemplFunc_MatchTypes(x->ty1, 0, member, 0, b) &&
               CTemplFunc_MatchTypes(x->ty2, 0, y->ty2, 0, b);
    }
    default: return CParser_TypesMatch(p, a);
    }
}

bool CTemplFunc_MatchArgLists(TemplArg *pattern, TemplArg *args, TemplMatchBindings &b)
{
    for (; pattern && args; pattern = pattern->next, args = args->next) {
        if (pattern->kind != args->kind)
            return false;
        if (pattern->kind == TEMPL_PARAM_NONTYPE) {
            if (!matchExprs(pattern->expr, args->expr, b))
                return false;
        } else if (pattern->kind == TEMPL_PARAM_TEMPLATE) {
            if (pattern->type->kind == TK_TEMPLDEP) {
                // A template parameter in this place binds to the template given; a named template
                // has to be the same record.
                if (!CTemplFunc_MatchTypes(pattern->type, 0, args->type, 0, b))
                    return false;
            } else if (pattern->type != args->type) {
                return false;
            }
        } else if (!CTemplFunc_MatchTypes(pattern->type, pattern->qual, args->type, args->qual, b)) {
            return false;
        }
    }
    // A list with arguments left over on either side does not match.
    return !pattern && !args;
}

bool CTemplFunc_ComputedArgsAgree(const TemplMatchBindings &b, bool strict)
{
    for (auto &[pattern, arg] : b.computed) {
        int64_t value;
        // With N bound to 4, the pair (N + 1, 5) evaluates to 5 and agrees; with N bound to 3 it
        // gives 4 and the match is refused.
        if (!evaluate(pattern, b, &value)) {
            if (strict)
                return false;
            continue;
        }
        // The constant is read through the same conversion `evaluate` uses, so negative values
        // compare alike on both sides.
        if (value != int64_t(CInt64_GetULongLong(arg->intval)))
            return false;
    }
    return true;
}
