#include "FrontEnd/C/CDecl.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CBrowse.h"
#include "FrontEnd/C/CClass.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CLibrary.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserAttributes.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

FunctionParam CDecl_EllipsisParam = {};
FunctionParam CDecl_OldStyleParam = {};

namespace {

VLASizeRecord *argumentRecords = nullptr;

template <typename T> T *newType(uint8_t kind, uint32_t size)
{
    T *t = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    Mem_Clear(t, sizeof(T));
    t->kind = kind;
    t->size = size;
    return t;
}

// A message that tentative parsing must not see: dropped while a trap is set.
void errorOutsideTrap(int n, Type *type)
{
    if (!CError_Trap)
        CError_Error(n, type, 0);
    // A template body read at its definition would go on with the
    // placeholder value (a bound of 1) as if nothing were wrong: the tokens
    // report it.
    else
        CTemplFunc_RefuseBody();
}

bool isReference(const Type *type)
{
    return type->kind == TK_POINTER && (static_cast<const PointerType *>(type)->qual & Q_REFERENCE);
}

// A class or struct data member that is an array without bound.
bool hasUnboundedArrayMember(Type *type)
{
    if (type->kind == TK_STRUCT) {
        for (StructField *f = static_cast<StructType *>(type)->members; f; f = f->next)
            if (f->type->kind == TK_ARRAY && f->type->size == 0)
                return true;
    } else if (type->kind == TK_CLASS) {
        for (ClassMember *m = static_cast<ClassType *>(type)->ivars; m; m = m->next)
            if (m->type->kind == TK_ARRAY && m->type->size == 0)
                return true;
    }
    return false;
}

}  // namespace

bool CDecl_IsMemberFunctionType(const Type *type)
{
    return type && type->kind == TK_FUNC && (static_cast<const FunctionType *>(type)->flags & FUNC_FLAGS_METHOD);
}

StructType *CDecl_NewStructType(uint32_t size, uint16_t align)
{
    StructType *t = newType<StructType>(TK_STRUCT, size);
    t->align = align;
    return t;
}

ArrayType *CDecl_NewArrayType(Type *element, uint32_t size)
{
    ArrayType *t = newType<ArrayType>(TK_ARRAY, size);
    t->element = element;
    // Signed division: the declarator may store a count in the size word.
    t->count =
        element->size ? static_cast<uint32_t>(static_cast<int32_t>(size) / static_cast<int32_t>(element->size)) : 0;
    return t;
}

PointerType *CDecl_NewPointerType(Type *target)
{
    PointerType *t = newType<PointerType>(TK_POINTER, 4);
    t->target = target;
    return t;
}

PointerType *CDecl_NewReferenceType(Type *target)
{
    PointerType *t = CDecl_NewPointerType(target);
    t->qual = Q_REFERENCE;
    return t;
}

TemplDepType *CDecl_NewTemplDepType(uint8_t dtype)
{
    TemplDepType *t = newType<TemplDepType>(TK_TEMPLDEP, 1);
    t->dtype = dtype;
    return t;
}

BitfieldType *CDecl_NewBitfieldType(Type *base, int32_t width, bool zeroWidthAllowed)
{
    bool ok = base->kind == TK_INT || base->kind == TK_ENUM;
    if (ok && copts.ANSI_strict && !copts.cplusplus)
        ok = base == &stsignedint || base == &stunsignedint || (copts.c9x && base == &stbool);
    if (!ok) {
        CError_Error(39, base, 0);
        base = &stunsignedint;
    }
    int32_t limit = static_cast<int32_t>(8 * base->size);
    if (width < (zeroWidthAllowed ? 0 : 1) || width > limit) {
        CError_Error(376, static_cast<long>(width));
        width = 1;
    }
    BitfieldType *t = newType<BitfieldType>(TK_BITFIELD, base->size);
    t->bitfieldType = base;
    t->bitlength = static_cast<uint8_t>(width);
    return t;
}

void CDecl_ApplyPointer(DeclaratorInfo *info, uint32_t qual)
{
    if (isReference(info->type))
        errorOutsideTrap(97, info->type);
    PointerType *pointer = CDecl_NewPointerType(info->type);
    pointer->qual = qual;
    info->type = pointer;
}

void CDecl_SetDefaultCallConv(FunctionType *type)
{
    if (!(type->attributes & FUNC_CALL_MASK))
        type->attributes |= CodeGen_DefaultCallingConvention();
    if (!(type->attributes & FUNC_CALL_MASK) && copts.mmcalls) {
        if (copts.sse2)
            type->attributes |= FUNC_CALL_SSE2CALL;
        else if (copts.sse)
            type->attributes |= FUNC_CALL_SSECALL;
        else if (copts.k63d)
            type->attributes |= FUNC_CALL_3DCALL;
    }
    type->reserved = 0;
}

void CDecl_ClearFuncTypeField(FunctionType *type) { type->reserved = 0; }

FunctionParam *CDecl_NewFuncParam()
{
    FunctionParam *p = static_cast<FunctionParam *>(Mem_GlobalAlloc(sizeof(FunctionParam)));
    Mem_Clear(p, sizeof(FunctionParam));
    return p;
}

void CDecl_AddThisParameter(FunctionType *type, ClassType *tclass)
{
    PointerType *pointer = CDecl_NewPointerType(tclass->sominfo ? &stvoid : static_cast<Type *>(tclass));
    pointer->qual = Q_CONST;
    FunctionParam *p = CDecl_NewFuncParam();
    p->name = NameTable_GetName("this");
    p->type = pointer;
    if (type->flags & FUNC_FLAGS_CONST)
        p->qual |= Q_CONST;
    if (type->flags & FUNC_FLAGS_VOLATILE)
        p->qual |= Q_VOLATILE;
    p->next = type->args;
    type->args = p;
}

void CDecl_AddHiddenParameter(FunctionType *type, Type *ptype)
{
    FunctionParam *p = CDecl_NewFuncParam();
    p->type = ptype;
    p->next = type->args;
    if (p->next && !CDecl_IsListMarker(p->next) && p->next->type == &stvoid)
        p->next = nullptr;
    type->args = p;
}

VLASizeRecord *CDecl_AddVLASizeRecord(VLASizeRecord *list, ArrayType *type, ENode *dimension)
{
    auto *r = static_cast<VLASizeRecord *>(Mem_FunctionAlloc(sizeof(VLASizeRecord)));
    *r = VLASizeRecord{nullptr, type, dimension, nullptr, nullptr};
    VLASizeRecord **tail = &list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = r;
    return list;
}

void CDecl_InitArgumentRecords() { argumentRecords = nullptr; }

VLASizeRecord *CDecl_SwapArgumentRecords(VLASizeRecord *list)
{
    std::swap(list, argumentRecords);
    return list;
}

void CDecl_PushVLASizeRecord(VLASizeRecord *record)
{
    record->next = argumentRecords;
    argumentRecords = record;
}

VLASizeRecord *CDecl_FindArgumentRecord(Type *type)
{
    for (VLASizeRecord *r = argumentRecords; r; r = r->next)
        if (r->type == type)
            return r;
    CError_Internal("FrontEnd/C/CDecl", __LINE__);
}

namespace {

// A template body read at its definition does not instantiate classes: an
// instantiation cut short by a message there would stay half made. The
// body is then left to its tokens.
void refuseInTemplateBody(ClassType *tclass)
{
    if (!CTemplTool_ArgsAreDependent(CTemplTool_AsTemplClassInst(tclass)->args))
        CTemplFunc_RefuseBody();
}

}  // namespace

namespace {

// An array declared while its class was incomplete (`static P unit[2];`,
// `extern Q table[3];`) has its count but no size; once the class is
// complete the array is too.
void sizeArrayOfLaterClass(Type *type)
{
    if (type->kind != TK_ARRAY || type->size)
        return;
    auto *a = static_cast<ArrayType *>(type);
    if (a->variable || !a->count)
        return;
    sizeArrayOfLaterClass(a->element);
    uint64_t size = uint64_t(a->element->size) * a->count;
    if (size <= 0x7fffffff)
        a->size = uint32_t(size);
}

}  // namespace

void CDecl_CompleteType(Type *type)
{
    if (isReference(type))
        type = static_cast<PointerType *>(type)->target;
    Type *whole = type;
    while (type->kind == TK_ARRAY)
        type = static_cast<ArrayType *>(type)->element;
    if (type->kind == TK_CLASS) {
        ClassType *tclass = static_cast<ClassType *>(type);
        if ((tclass->flags & (CLASS_FLAGS_TEMPL_INST | CLASS_FLAGS_DEFINED)) == CLASS_FLAGS_TEMPL_INST) {
            refuseInTemplateBody(tclass);
            CTemplClass_Instantiate(tclass);
        } else if (!(tclass->flags & CLASS_FLAGS_DEFINED)) {
            CTemplClass_CompleteMemberClass(tclass);
        }
    }
    sizeArrayOfLaterClass(whole);
}

bool CDecl_CheckCompleteType(Type *type)
{
    switch (type->kind) {
    case TK_VOID:
    case TK_FUNC: CError_Error(27, type, 0); return false;
    case TK_STRUCT:
        if (type->size || static_cast<StructType *>(type)->defined)
            return true;
        CError_Error(37, type, 0);
        return false;
    case TK_CLASS: {
        ClassType *tclass = static_cast<ClassType *>(type);
        if (tclass->flags & CLASS_FLAGS_DEFINED)
            return true;
        if (tclass->flags & CLASS_FLAGS_TEMPL_INST)
            refuseInTemplateBody(tclass);
        if ((tclass->flags & CLASS_FLAGS_TEMPL_INST) && CTemplClass_Instantiate(tclass))
            return true;
        if (CTemplClass_CompleteMemberClass(tclass) && (tclass->flags & CLASS_FLAGS_DEFINED))
            return true;
        CError_Error(37, type, 0);
        return false;
    }
    case TK_ARRAY:
        if (static_cast<ArrayType *>(type)->variable)
            return true;
        CDecl_CompleteType(type);
        [[fallthrough]];
    default:
        CMangler_NoteMemberPointerSize(type);
        if (type->size)
            return true;
        CError_Error(46);
        return false;
    }
}

bool CDecl_CheckObjectType(Type *type)
{
    switch (type->kind) {
    case TK_CLASS:
        if (static_cast<ClassType *>(type)->flags & CLASS_FLAGS_ABSTRACT) {
            CError_AbstractClassError(static_cast<ClassType *>(type));
            return false;
        }
        return true;
    case TK_VOID:
    case TK_FUNC: CError_Error(27, type, 0); return false;
    default: return true;
    }
}

bool CDecl_CheckVarType(Type *type)
{
    if (!CDecl_CheckObjectType(type))
        return false;
    if (type->kind == TK_CLASS && (static_cast<ClassType *>(type)->flags & CLASS_FLAGS_HANDLEOBJECT)) {
        CError_Error(92);
        return false;
    }
    return true;
}

bool CDecl_CheckArrayElementType(Type *type)
{
    if (!CDecl_CheckCompleteType(type))
        return false;
    ClassType *tclass = type->kind == TK_CLASS ? static_cast<ClassType *>(type) : nullptr;
    if (tclass && tclass->sominfo) {
        errorOutsideTrap(190, type);
        return false;
    }
    if (hasUnboundedArrayMember(type)) {
        CError_Error(47);
        return false;
    }
    if (isReference(type)) {
        errorOutsideTrap(97, type);
        return false;
    }
    if (tclass && (tclass->flags & CLASS_FLAGS_ABSTRACT)) {
        CError_AbstractClassError(tclass);
        return false;
    }
    if (tclass && (tclass->flags & CLASS_FLAGS_HANDLEOBJECT)) {
        CError_Error(92);
        return false;
    }
    return true;
}

// ==== declarators =========================================================

namespace {

int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

// The token after the current one; the current token's values stay
// published.
int16_t lookAhead()
{
    int32_t at;
    CPrep_GetTokenPosition(&at);
    int16_t code = CPrep_GetToken(true);
    CPrep_SetTokenPosition(at);
    CPrep_RereadCurrentToken(true);
    return code;
}

// A class template's id ahead: `X<...>::` qualifies a declarator name.
// The name is looked up only before a `<`, so that a declarator that merely
// declares it (`int A;`) sees no ambiguity of the name outside.
bool templateIdAhead()
{
    NameNode *name = CurTokenName;
    if (lookAhead() != '<')
        return false;
    // Inside an instance its template's name is the instance's own: a
    // declaration read again there (`C<1>::f`) still names the template.
    return CTemplTool_IsClassTemplateName(CScope_FindTypeName(CScope_Current, name));
}

void errorOutsideTrap(int n, const char *text)
{
    if (!CError_Trap)
        CError_Error(n, text);
}

// An integral constant expression (array bounds, enumerator values,
// bit-field widths): its value and integral type, an enumeration constant's
// the underlying type; false, with nothing reported, for any other
// expression.
// A bound or width that depends on template parameters, kept by the last
// parseConstant for the declarator that reads it.
ENode *dependentConstant = nullptr;

bool parseConstant(CInt64 *value, Type **type, ENode **parsed = nullptr)
{
    ENode *e = copts.cplusplus ? CTemplClass_InstanceConstant() : nullptr;
    if (!e) {
        const int32_t start = copts.cplusplus ? CTemplClass_DefaultArgumentStart() : 0;
        e = CExpr_DecayAndFoldConstObject(CExpr_ParseConditionalExpr());
        if (copts.cplusplus)
            CTemplClass_NoteConstant(start, e);
    }
    dependentConstant = CTemplTool_IsDependentExpr(e) ? e : nullptr;
    if (parsed)
        *parsed = e;
    if (e->type != EINTCONST || !e->rtype || (e->rtype->kind != TK_INT && e->rtype->kind != TK_ENUM))
        return false;
    *value = e->intval;
    *type = e->rtype->kind == TK_ENUM ? static_cast<EnumType *>(e->rtype)->underlying : e->rtype;
    if (!*type)
        *type = &stsignedint;
    return true;
}

// After a declaration that was refused: its remaining text is passed over
// as balanced brackets up to a `,` or `;` at depth 0 (and `)` when asked),
// or to the end of a braced body.
void skipBalanced(bool toClosingParen)
{
    int depth = 0;
    for (;; next()) {
        int16_t c = CurTokenCode;
        if (c == 0)
            return;
        if (depth == 0 && (c == ',' || c == ';' || (toClosingParen && c == ')')))
            return;
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0)
                return;
            --depth;
        }
    }
}

// A braced function body up to its closing brace, which is left current
// (the last token of the declaration).
void skipBodyToClose()
{
    int depth = 0;
    for (;; next()) {
        if (CurTokenCode == 0)
            return;
        if (CurTokenCode == '{')
            ++depth;
        else if (CurTokenCode == '}' && --depth <= 0)
            return;
    }
}

bool isMarker(const Type *t) { return t == &stillegal; }

// Declarators and struct bodies nest by recursion; a text nested deeper
// than any real declaration ends the compile instead of the stack.
int nesting = 0;
constexpr int kMaxNesting = 1000;
struct Nested {
    Nested()
    {
        if (++nesting > kMaxNesting) {
            nesting = 0;
            CError_FatalError(22);
        }
    }
    ~Nested()
    {
        if (nesting > 0)
            --nesting;
    }
};

// The result-type check of function declarators.
Type *checkResultType(Type *t)
{
    if (t->kind == TK_VOID || isMarker(t))
        return t;
    if (t->kind == TK_CLASS && static_cast<ClassType *>(t)->sominfo) {
        CError_Error(184);
        return &stvoid;
    }
    if (t->kind == TK_FUNC) {
        CError_Error(27, t, 0);
        return &stvoid;
    }
    if (!CDecl_CheckVarType(t))
        return &stvoid;
    return t;
}

// The array record with the size checked: above 0x7FFFFFFF bytes the array
// keeps one element.
ArrayType *newSizedArray(Type *element, uint64_t count)
{
    uint64_t size = uint64_t(element->size) * count;
    if (size > 0x7FFFFFFFu) {
        CError_Error(397, 2147483647L);
        size = element->size;
    }
    ArrayType *a = newType<ArrayType>(TK_ARRAY, uint32_t(size));
    a->element = element;
    a->count = element->size ? uint32_t(size / element->size) : uint32_t(count);
    // A template's element type keeps the count for its instances.
    if (!element->size && element->kind != TK_TEMPLDEP)
        a->count = 0;
    return a;
}

// A declarator suffix after the name or a group: a parameter list or a
// bound; in C++ a parenthesis that holds no parameter list is left for the
// initializer.
void parseSuffix(DeclaratorInfo *info)
{
    if (CurTokenCode == '(') {
        if (copts.cplusplus && info->name && info->type->kind != TK_VOID && !info->parameterList &&
            !CParser_IsParamListAhead(info->lookupScope ? info->lookupScope : CScope_Current))
            return;
        next();
        CDecl_ParseFunctionDeclarator(info);
    } else if (CurTokenCode == '[') {
        CDecl_ParseArrayDeclarator(info);
    }
}

// A suffix of what a function declarator's result is: a parameter list
// there is a function type's the result names, and a definition reads the
// parameters of the list after the name.
void parseResultSuffix(DeclaratorInfo *info)
{
    bool ownList = info->prototypeScope || info->oldStyle;
    ScopeRecord *scope = info->prototypeScope;
    FunctionParam *identifiers = info->identifiers;
    uint8_t identifierList = info->identifierList, oldStyle = info->oldStyle;
    parseSuffix(info);
    if (ownList) {
        info->prototypeScope = scope;
        info->identifiers = identifiers;
        info->identifierList = identifierList;
        info->oldStyle = oldStyle;
    }
}

}  // namespace

uint32_t CDecl_ParseCVQualifiers()
{
    uint32_t qual = 0;
    for (;; next()) {
        uint32_t bit;
        const char *text;
        switch (CurTokenCode) {
        case CTOK_CONST:
            bit = Q_CONST;
            text = "const";
            break;
        case CTOK_VOLATILE:
            bit = Q_VOLATILE;
            text = "volatile";
            break;
        case CTOK_RESTRICT:
            bit = Q_RESTRICT;
            text = "restrict";
            break;
        default: return qual;
        }
        if (qual & bit)
            errorOutsideTrap(214, text);
        qual |= bit;
    }
}

void CDecl_ParseCallConvKeywords(DeclaratorInfo *info)
{
    for (;;) {
        if (uint16_t bit = CParser_CallConventionBit(CurTokenCode)) {
            if (info->callingConvention & ~bit & FUNC_CALL_MASK)
                CError_Error(318);
            info->callingConvention |= bit;
            next();
        } else if (CurTokenCode == CTOK_DECLSPEC) {
            if (next() != '(') {
                CError_Error(15);
                continue;
            }
            CParser_ParseDeclSpec(info, false);
            if (CurTokenCode != ')')
                CError_Error(16);
            else
                next();
        } else {
            return;
        }
    }
}

void CDecl_ParsePointerOperators(DeclaratorInfo *info, bool direct)
{
    // An `__attribute__` list behind `*` speaks of the whole declarator
    // (`void * __attribute__((noinline)) f(void)`): it is read once the
    // declarator is complete.
    int32_t attributesAt = 0;
    for (;;) {
        uint32_t qual = CurTokenCode == '*' ? 0 : CurTokenCode == CTOK_LOGAND ? 0xA0u : uint32_t(Q_REFERENCE);
        bool reference = qual & Q_REFERENCE;
        for (next();; next()) {
            uint32_t bit = 0;
            const char *text = nullptr;
            if (CurTokenCode == CTOK_CONST) {
                bit = Q_CONST;
                text = "const";
            } else if (CurTokenCode == CTOK_VOLATILE) {
                bit = Q_VOLATILE;
                text = "volatile";
            } else if (CurTokenCode == CTOK_RESTRICT) {
                bit = Q_RESTRICT;
                text = "restrict";
            } else if (uint16_t cc = CParser_CallConventionBit(CurTokenCode)) {
                info->callingConvention |= cc;
                continue;
            } else if (CurTokenCode == CTOK_ATTRIBUTE && !attributesAt) {
                CPrep_GetTokenPosition(&attributesAt);
                CParser_SkipAttribute();
                CPrep_BackUpToken();  // the loop reads the token after again
                continue;
            } else {
                break;
            }
            if ((qual & bit) || (reference && bit != Q_RESTRICT))
                errorOutsideTrap(214, text);
            qual |= bit;
        }
        Type *current = info->type;
        if (isReference(current)) {
            if (reference)
                current = static_cast<PointerType *>(current)->target;
            else {
                errorOutsideTrap(97, current);
                current = &stsignedint;
            }
        } else if (reference && current->kind == TK_VOID) {
            errorOutsideTrap(97, current);
            current = &stsignedint;
        }
        PointerType *p = CDecl_NewPointerType(current);
        p->qual = qual;
        info->type = p;
        if (CurTokenCode == '*' || (CurTokenCode == '&' && copts.cplusplus) ||
            (CurTokenCode == CTOK_LOGAND && copts.cplusplus && copts.experimental))
            continue;
        if (copts.cplusplus &&
            (CurTokenCode == CTOK_COLONCOLON || (CurTokenCode == CTOK_IDENT && lookAhead() == CTOK_COLONCOLON) ||
             (CurTokenCode == CTOK_IDENT && templateIdAhead()))) {
            // "C::*" makes the next operator a member pointer; another
            // qualified name is the declarator's own.
            CDecl_ParseDeclarator(info);
            return;
        }
        break;
    }
    if (direct)
        CDecl_ParseDirectDeclarator(info, nullptr);
    if (attributesAt) {
        int32_t after;
        CPrep_GetTokenPosition(&after);
        CPrep_RestoreTokenPosition(attributesAt);
        CParser_ParseAttribute(nullptr, info);
        CPrep_RestoreTokenPosition(after);
    }
}

namespace {

// `X::X(...)` and `X::~X()` outside the class: the constructor or
// destructor of X, its result `void*` (`void` for a SOM class).
void specialMemberDeclarator(DeclaratorInfo *info, ClassType *c)
{
    bool destructor = CurTokenCode == '~';
    if (destructor) {
        next();
        if (CurTokenName != CTemplTool_WrittenClassName(c))
            CError_Error(142);
    }
    next();
    info->name = destructor ? CMangler_DestructorName : CMangler_ConstructorName;
    info->type = c->sominfo ? &stvoid : static_cast<Type *>(&stvoidptr);
    if (CurTokenCode != '(') {
        CError_Error(15);
        return;
    }
    next();
    CDecl_ParseFunctionDeclarator(info);
    if (info->type->kind != TK_FUNC) {
        CError_Error(22);
        return;
    }
    auto *ft = static_cast<FunctionType *>(info->type);
    if (destructor) {
        if (ft->args && ft->args != &CDecl_OldStyleParam && !(ft->args->type == &stvoid && !ft->args->next))
            CError_Error(47);
        ft->args = nullptr;
        ft->flags |= FUNC_FLAGS_DESTRUCTOR;
    } else {
        ft->flags |= FUNC_FLAGS_CONSTRUCTOR;
    }
}

// A template's member or namespace member defined after a qualifier
// (`template <class T> void N::f(T)`) still sees the template's parameters
// after the qualifier: copies of the parameter scopes the declaration is in,
// over the qualifying scope; an instance's declaration read again in the
// scope of its arguments, whose parent is the qualifying scope, keeps that
// scope. Null outside a template, and for the members of class templates
// and their instances, whose scopes bring their own parameters.
ScopeRecord *templateParamsOver(ScopeRecord *outer, ScopeRecord *qualifier)
{
    ClassType *owner = qualifier->ownerClass;
    if (!outer || outer->name || outer->ownerClass)
        return nullptr;
    // The arguments of a member template read again over its class (an
    // instance's too, for a member template defined for that instance).
    if (!outer->templateParams)
        return outer->parent == qualifier && outer->permanent && !outer->parameters ? outer : nullptr;
    if (owner && (owner->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)))
        return nullptr;
    ScopeRecord *top = nullptr, **link = &top;
    for (ScopeRecord *s = outer; s && s->templateParams; s = s->parent) {
        ScopeRecord *copy = CScope_NewNamespace(nullptr, true);
        *copy = *s;
        *link = copy;
        link = &copy->parent;
    }
    *link = qualifier;
    return top;
}

}  // namespace

void CDecl_ParseDirectDeclarator(DeclaratorInfo *info, ScopeRecord *qualifier)
{
    ScopeState saved{};
    bool restore = false;
    if (qualifier) {
        if (info->parameterList) {
            CScope_SaveScope(&saved);
            info->lookupScope = qualifier;
        } else {
            ScopeRecord *outer = CScope_Current;
            CScope_SetNamespaceScope(qualifier, &saved);
            if (ScopeRecord *params = CClass_FriendDeclaratorClass ? CScope_ChainOver(outer, qualifier)
                                                                   : templateParamsOver(outer, qualifier))
                CScope_Current = params;
        }
        restore = true;
        info->qualifyingScope = qualifier;
    }
    CDecl_ParseCallConvKeywords(info);
    bool suffixDone = false;
    if (CurTokenCode == '(') {
        // Where no name need follow (a type-id, a parameter), `int()` and
        // `int(Foo*)` are function types: the parenthesis opens a parameter
        // list when its contents read as one. A calling convention first
        // (`void (__cdecl *)(int)`) is a group.
        bool listAhead = false;
        if ((info->functionTest || info->parameter) && !info->name) {
            int16_t first = lookAhead();
            listAhead = !CParser_CallConventionBit(first) && first != CTOK_DECLSPEC &&
                        CParser_IsParamListAhead(info->lookupScope ? info->lookupScope : CScope_Current);
        }
        next();
        CDecl_ParseCallConvKeywords(info);
        bool parameters = listAhead;
        if (!parameters && CurTokenCode == ')') {
            CError_Error(22);
        } else if (!parameters && ((CurTokenCode >= CTOK_AUTO && CurTokenCode <= 307) ||
                                   (CurTokenCode == CTOK_IDENT && CScope_IsTypeOrNamespaceName(CurTokenName) &&
                                    (lookAhead() == ')' || lookAhead() == ',')))) {
            parameters = true;
        }
        if (parameters) {
            if (info->name)
                CError_Error(22);
            CDecl_ParseFunctionDeclarator(info);
            suffixDone = true;
        } else {
            Type *outer = info->type;
            uint32_t outerQual = info->qual;
            info->type = &stillegal;
            info->qual = 0;
            CDecl_ParseDeclarator(info);
            if (CurTokenCode != ')')
                CError_ErrorSkipTokens(16);
            else
                next();
            Type *inner = info->type;
            info->type = outer;
            info->qual = outerQual;
            if (inner != &stillegal) {
                parseResultSuffix(info);
                info->type = CDecl_SubstituteBaseType(inner, info->type);
                suffixDone = true;
            }
        }
    } else if (qualifier && qualifier->ownerClass && !info->name &&
               ((CurTokenCode == CTOK_IDENT && CurTokenName == CTemplTool_WrittenClassName(qualifier->ownerClass)) ||
                (CurTokenCode == '~' && lookAhead() == CTOK_IDENT))) {
        specialMemberDeclarator(info, qualifier->ownerClass);
        suffixDone = true;
    } else if (CurTokenCode == CTOK_IDENT) {
        if (info->name)
            CError_Error(22);
        info->name = CurTokenName;
        next();
        if (CurTokenCode == '<' && copts.cplusplus)
            info->templateArgs = CTemplFunc_DeclaratorArgs(info->name, qualifier);
    } else if (CurTokenCode == CTOK_OPERATOR) {
        if (info->operatorCode || info->name)
            CError_Error(22);
        int16_t token = 0;
        Type *target = nullptr;
        uint32_t targetQual = 0;
        if (CParser_ParseOperatorName(&token, true, true, &target, &targetQual)) {
            info->name = CurTokenName;
            info->operatorCode = token;
            // `operator<< <T>`: an operator template's instance.
            if (token && CurTokenCode == '<' && copts.cplusplus)
                info->templateArgs = CTemplFunc_DeclaratorArgs(info->name, qualifier);
            if (!token) {
                info->type = target;
                info->qual |= targetQual;
                info->conversion = 1;
                if (CurTokenCode != '(') {
                    CError_Error(15);
                } else {
                    next();
                    CDecl_ParseFunctionDeclarator(info);
                    if (info->type->kind != TK_FUNC)
                        CError_Error(22);
                    else
                        static_cast<FunctionType *>(info->type)->flags |= FUNC_FLAGS_CONVERSION;
                }
                suffixDone = true;
            }
        }
    }
    if (!suffixDone)
        parseSuffix(info);
    if (restore)
        CScope_RestoreScope(&saved);
    info->lookupScope = nullptr;
}

void CDecl_ParseDeclarator(DeclaratorInfo *info)
{
    Nested guard;
    bool direct = true;
    switch (CurTokenCode) {
    case '*':
        CDecl_ParsePointerOperators(info, true);
        direct = false;
        break;
    case '&':
        if (copts.cplusplus) {
            CDecl_ParsePointerOperators(info, true);
            direct = false;
        }
        break;
    case CTOK_LOGAND:
        if (copts.cplusplus && copts.experimental) {
            CDecl_ParsePointerOperators(info, true);
            direct = false;
        }
        break;
    default: break;
    }
    if (direct) {
        ScopeRecord *qualifier = nullptr;
        if (copts.cplusplus &&
            (CurTokenCode == CTOK_COLONCOLON || (CurTokenCode == CTOK_IDENT && lookAhead() == CTOK_COLONCOLON) ||
             (CurTokenCode == CTOK_IDENT && templateIdAhead()))) {
            LookupResult result{};
            if (CScope_ParseNestedNameSpecifier(&result, nullptr, false, false) && result.qualified) {
                if (CurTokenCode == '*' && result.scope && result.scope->ownerClass) {
                    CMemPtr_MakeMemberPointerType(info, result.scope->ownerClass);
                    CDecl_ParseDeclarator(info);
                    return;
                }
                // `T C::*`, C a parameter or an id of its arguments: the
                // class is the dependent type until an instance gives it.
                if (CurTokenCode == '*' && result.type && result.type->kind == TK_TEMPLDEP) {
                    CMemPtr_MakeMemberPointerType(info, static_cast<ClassType *>(result.type));
                    CDecl_ParseDeclarator(info);
                    return;
                }
                qualifier = result.scope;
            }
        }
        CDecl_ParseDirectDeclarator(info, qualifier);
    }
    if (CurTokenCode == CTOK_ATTRIBUTE)
        CParser_ParseAttribute(nullptr, info);
    if (CurTokenCode == CTOK_ASM)
        CParser_ParseRegisterName(info);
    if (direct)
        CScope_ReportDeprecation();
}

namespace {
void finishFunctionDeclarator(DeclaratorInfo *info, FunctionParam *params);
}  // namespace

void CDecl_MakeConversionFuncType(DeclaratorInfo *info)
{
    if (CurTokenCode != '(')
        CError_Error(15);
    else
        next();
    if (CurTokenCode == CTOK_VOID && lookAhead() == ')')
        next();
    if (CurTokenCode != ')')
        CError_Error(16);
    else
        next();
    finishFunctionDeclarator(info, nullptr);
    static_cast<FunctionType *>(info->type)->flags |= FUNC_FLAGS_CONVERSION;
}

Type *CDecl_ParseConversionType(uint32_t *qual)
{
    DeclaratorInfo info{};
    CParser_GetDeclSpecs(&info, false);
    if (!info.type)
        info.type = &stsignedint;
    if (CurTokenCode == '*' || CurTokenCode == '&' || (CurTokenCode == CTOK_LOGAND && copts.experimental)) {
        CDecl_ParsePointerOperators(&info, false);
    } else if (CurTokenCode == CTOK_COLONCOLON || (CurTokenCode == CTOK_IDENT && lookAhead() == CTOK_COLONCOLON)) {
        // `operator int C::*()`: a member pointer, perhaps with more
        // pointer operators after it.
        LookupResult result{};
        ClassType *c = nullptr;
        if (CScope_ParseNestedNameSpecifier(&result, nullptr, false, false) && result.qualified &&
            CurTokenCode == '*') {
            if (result.scope && result.scope->ownerClass)
                c = result.scope->ownerClass;
            // `operator T C::*()` of a template, C a parameter: the class is
            // the dependent type until an instance gives it.
            else if (result.type && result.type->kind == TK_TEMPLDEP)
                c = static_cast<ClassType *>(result.type);
        }
        if (c) {
            CMemPtr_MakeMemberPointerType(&info, c);
            if (CurTokenCode == '*' || CurTokenCode == '&' || (CurTokenCode == CTOK_LOGAND && copts.experimental))
                CDecl_ParsePointerOperators(&info, false);
        } else {
            CError_Error(22);
        }
    }
    *qual |= info.qual;
    return info.type;
}

Type *CDecl_SubstituteBaseType(Type *chain, Type *base)
{
    switch (chain->kind) {
    case TK_FUNC: {
        FunctionType *f = static_cast<FunctionType *>(chain);
        if (isMarker(f->result)) {
            f->result = checkResultType(base);
            f->reserved = 0;
        } else {
            f->result = CDecl_SubstituteBaseType(f->result, base);
        }
        return chain;
    }
    case TK_TEMPLDEP: {
        TemplDepType *d = static_cast<TemplDepType *>(chain);
        if (d->dtype == 3 && isMarker(static_cast<Type *>(d->first))) {
            d->first = CDecl_CheckArrayElementType(base) ? base : &stsignedchar;
            return chain;
        }
        CError_Error(47);
        return chain;
    }
    case TK_POINTER: {
        PointerType *p = static_cast<PointerType *>(chain);
        p->target = isMarker(p->target) ? base : CDecl_SubstituteBaseType(p->target, base);
        p->size = 4;
        return chain;
    }
    case TK_MEMBERPOINTER: {
        MemberPointerType *m = static_cast<MemberPointerType *>(chain);
        if (!isMarker(m->ty1)) {
            m->ty1 = CDecl_SubstituteBaseType(m->ty1, base);
            return chain;
        }
        DeclaratorInfo over{};
        over.type = base;
        CMemPtr_NewMemberPointerType(&over, m->ty2, m->qual);
        if (over.type->kind == TK_MEMBERPOINTER)
            *m = *static_cast<MemberPointerType *>(over.type);
        return chain;
    }
    case TK_ARRAY: {
        ArrayType *a = static_cast<ArrayType *>(chain);
        if (isMarker(a->element)) {
            // The size word holds the pending count (the marker's size is 1);
            // the product is taken in 64 bits, as the array declarator does.
            uint64_t count = a->size;
            Type *element = CDecl_CheckArrayElementType(base) ? base : &stsignedchar;
            ArrayType *sized = newSizedArray(element, count);
            *a = *sized;
            return chain;
        }
        uint32_t oldInner = a->element->size;
        a->element = CDecl_SubstituteBaseType(a->element, base);
        uint32_t newInner = a->element->size;
        if (oldInner && newInner != oldInner) {
            uint64_t size = uint64_t(a->size / oldInner) * newInner;
            if (size > 0x7FFFFFFFu) {
                CError_Error(397, 2147483647L);
                size = newInner;
            }
            a->size = uint32_t(size);
            a->count = newInner ? a->size / newInner : 0;
        }
        return chain;
    }
    default: CError_Error(22); return chain;
    }
}

void CDecl_ParseArrayDeclarator(DeclaratorInfo *info)
{
    next();
    uint64_t count = 0;
    ENode *bound = nullptr;
    bool variable = false;
    ENode *dimension = nullptr;
    bool c99 = copts.c9x && !info->newExpression;
    bool sawStatic = false;
    uint32_t quals = 0;
    if (c99) {
        for (;; next()) {
            if (CurTokenCode == CTOK_STATIC && !sawStatic)
                sawStatic = true;
            else if (CurTokenCode == CTOK_CONST || CurTokenCode == CTOK_VOLATILE || CurTokenCode == CTOK_RESTRICT) {
                uint32_t bit = CurTokenCode == CTOK_CONST      ? Q_CONST
                               : CurTokenCode == CTOK_VOLATILE ? Q_VOLATILE
                                                               : Q_RESTRICT;
                if (quals & bit)
                    CError_Error(214, bit == Q_CONST ? "const" : bit == Q_VOLATILE ? "volatile" : "restrict");
                quals |= bit;
            } else
                break;
        }
    }
    if (CurTokenCode == ']') {
        if (info->arraySeen && !CError_Trap)
            CError_Error(30);
        if (c99 && (sawStatic || quals) && !info->parameter) {
            errorOutsideTrap(30, (Type *)nullptr);
            count = 1;
        }
    } else if (c99 && CurTokenCode == '*' && lookAhead() == ']') {
        next();
        if (!info->parameter) {
            errorOutsideTrap(30, (Type *)nullptr);
            count = 1;
        } else if (info->variableLength) {
            variable = true;
        } else {
            CError_Error(372);
            count = 1;
        }
    } else {
        CInt64 value{};
        Type *vtype = nullptr;
        if (parseConstant(&value, &vtype, &dimension)) {
            if (c99 && (sawStatic || quals) && !info->parameter) {
                errorOutsideTrap(30, (Type *)nullptr);
                count = 1;
            } else {
                int64_t v = CInt64_GetLongLong(value);
                bool isUnsigned = CParser_IsUnsignedType(vtype) && vtype->size == 8;
                if (!isUnsigned && v < 0) {
                    errorOutsideTrap(25, (Type *)nullptr);
                    count = 1;
                } else if (v == 0) {
                    if (copts.ANSI_strict || !info->member)
                        errorOutsideTrap(25, (Type *)nullptr);
                    count = 0;
                } else {
                    count = uint64_t(v);
                    if (sawStatic && info->parameter && info->variableLength)
                        variable = true;
                }
            }
        } else if (dependentConstant) {
            bound = dependentConstant;
        } else if (c99) {
            if (info->variableLength && dimension->rtype &&
                (dimension->rtype->kind == TK_INT || dimension->rtype->kind == TK_ENUM))
                variable = true;
            else if (info->variableLength)
                CError_Error(25);
            else
                CError_Error(372);
            count = 1;
        } else {
            errorOutsideTrap(25, (Type *)nullptr);
            count = 1;
        }
    }
    if (CurTokenCode != ']')
        CError_ErrorSkipTokens(26);
    else
        next();
    info->arraySeen = 1;
    if (CurTokenCode == '[' || CurTokenCode == '(')
        parseSuffix(info);
    Type *element = info->type;
    if (bound) {
        TemplDepType *d = CDecl_NewTemplDepType(3);
        d->first = element;
        d->second = CInline_CopyExpression(bound, 1);
        info->type = d;
        return;
    }
    bool elementVariable = element->kind == TK_ARRAY && static_cast<ArrayType *>(element)->variable;
    if (variable || elementVariable) {
        // Only a local of a body read at the template's definition may be
        // one: the instance makes it as the body says.
        if (CTemplTool_InTemplateContext() &&
            (!CFunc_TemplateBody || info->parameter || info->storageclass == SCLASS_TYPEDEF)) {
            CError_Error(371);
            info->type = &stsignedint;
            return;
        }
        ArrayType *a = newType<ArrayType>(TK_ARRAY, 0);
        a->element = element;
        a->count = uint32_t(count);
        a->variable = 1;
        a->variableByElement = !variable;
        info->type = a;
        if (!variable)
            dimension = CExpr_NewIntConst(CABI_GetSizeTType(), int32_t(count));
        info->vlaList = CDecl_AddVLASizeRecord(info->vlaList, a, dimension);
        return;
    }
    CDecl_CompleteType(element);
    if (info->incompleteElement && element->size == 0 && element->kind != TK_TEMPLDEP) {
        Type *inner = element;
        while (inner->kind == TK_ARRAY)
            inner = static_cast<ArrayType *>(inner)->element;
        if (inner->kind == TK_CLASS ||
            (inner->kind == TK_STRUCT && !static_cast<StructType *>(inner)->defined && copts.gcc_extensions)) {
            // A trial parse takes `P a[2];` for the declaration it is; the
            // declaration itself then says what is wrong with it.
            if (info->storageclass == SCLASS_STATIC || info->storageclass == SCLASS_EXTERN || info->parameter ||
                info->trial) {
                ArrayType *a = newType<ArrayType>(TK_ARRAY, 0);
                a->element = element;
                a->count = uint32_t(count);
                info->type = a;
            } else {
                CError_Error(46);
                info->type = &stsignedchar;
            }
            return;
        }
    }
    if (!CDecl_CheckArrayElementType(element))
        element = &stsignedchar;
    info->type = newSizedArray(element, count);
}

void CDecl_ParseFunctionDeclarator(DeclaratorInfo *info)
{
    FunctionParam *params;
    info->functionDeclarator = 1;
    if (CurTokenCode == ')') {
        params = copts.cplusplus ? nullptr : &CDecl_OldStyleParam;
        next();
    } else {
        params = CFunc_ParseParameterList(info);
        if (CurTokenCode != ')')
            CError_ErrorSkipTokens(16);
        else
            next();
    }
    finishFunctionDeclarator(info, params);
}

namespace {

// The function type over the declaration's type once its parameter list
// is read: calling convention, declspecs, the qualifiers and exception
// specification behind the list, and what follows it.
void finishFunctionDeclarator(DeclaratorInfo *info, FunctionParam *params)
{
    FunctionType *f = newType<FunctionType>(TK_FUNC, 0);
    f->args = params;
    if (info->qual & Q_DLLEXPORT)
        f->attributes |= FUNC_ATTR_DLLEXPORT;
    if (info->qual & Q_DLLIMPORT)
        f->attributes |= FUNC_ATTR_DLLIMPORT;
    f->attributes |= info->callingConvention;
    info->callingConvention = 0;
    if (!(f->attributes & FUNC_CALL_MASK)) {
        bool mainInGlobal =
            info->name && !std::strcmp(info->name->text, "main") && CScope_Current == CScope_GlobalNamespace;
        if (!mainInGlobal)
            CDecl_SetDefaultCallConv(f);
    }
    if (((f->attributes & FUNC_CALL_SSE2CALL) && !copts.sse2) || ((f->attributes & FUNC_CALL_SSECALL) && !copts.sse) ||
        ((f->attributes & FUNC_CALL_3DCALL) && !copts.k63d)) {
        CError_Warning(319);
        f->attributes &= uint16_t(~FUNC_CALL_MASK);
    }
    f->extra = info->extra;
    if (info->intrinsicType)
        CError_Error(385, "intrin_type");
    if (copts.export_ && !(f->attributes & FUNC_ATTR_DLLIMPORT))
        f->attributes |= FUNC_ATTR_DLLEXPORT;
    if (copts.import_ && !(f->attributes & FUNC_ATTR_DLLEXPORT))
        f->attributes |= FUNC_ATTR_DLLIMPORT;
    f->declspecFlags |= info->functionAttributes;
    if (info->qual & Q_PASCAL) {
        f->flags |= FUNC_FLAGS_PASCAL;
        info->qual &= ~Q_PASCAL;
    }
    if (copts.cplusplus) {
        for (;; next()) {
            uint32_t bit = CurTokenCode == CTOK_CONST      ? uint32_t(FUNC_FLAGS_CONST)
                           : CurTokenCode == CTOK_VOLATILE ? uint32_t(FUNC_FLAGS_VOLATILE)
                                                           : 0u;
            if (!bit)
                break;
            if (f->flags & bit)
                CError_Warning(214, bit == FUNC_FLAGS_CONST ? "const" : "volatile");
            f->flags |= bit;
        }
        if (CurTokenCode == CTOK_THROW)
            CExcept_ParseExceptionSpec(f);
    }
    if (CurTokenCode == '(' || CurTokenCode == '[')
        parseResultSuffix(info);
    Type *result = checkResultType(info->type);
    if (info->noinline)
        f->flags |= FUNC_FLAGS_NOINLINE;
    f->result = result;
    f->resultQual = info->qual & (Q_CONST | Q_VOLATILE);
    f->reserved = 0;
    info->type = f;
    info->qual &= ~(Q_CONST | Q_VOLATILE);
}

}  // namespace

bool CDecl_ParseConstant(CInt64 *value, Type **type) { return parseConstant(value, type); }

// ==== enumerations ========================================================

namespace {

bool isUnsignedRunning(Type *t) { return t->kind == TK_INT && CParser_IsUnsignedType(t); }

void setEnumerators(EnumType *e)
{
    for (EnumConstEntry *c = static_cast<EnumConstEntry *>(e->enumerators); c; c = c->next)
        c->type = e;
}

}  // namespace

Type *CDecl_ChooseEnumUnderlyingType(uint32_t size, CInt64 minimum, CInt64 maximum)
{
    bool both = copts.longlong && copts.longlong_enums;
    if (CInt64_GetLongLong(minimum) >= 0) {
        IntegralType *const candidates[] = {&stunsignedchar, &stunsignedshort, &stunsignedint, &stunsignedlong};
        for (IntegralType *t : candidates)
            if (t->size >= size && CInt64_IsInURange(maximum, int16_t(t->size)))
                return t;
        if (both && size <= stunsignedlonglong.size && CInt64_IsInURange(maximum, int16_t(stunsignedlonglong.size)))
            return &stunsignedlonglong;
        return nullptr;
    }
    IntegralType *const candidates[] = {&stsignedchar, &stsignedshort, &stsignedint, &stsignedlong};
    for (IntegralType *t : candidates)
        if (t->size >= size && CInt64_IsInRange(minimum, int16_t(t->size)) &&
            CInt64_IsInRange(maximum, int16_t(t->size)))
            return t;
    if (both && size <= stsignedlonglong.size && CInt64_IsInRange(minimum, int16_t(stsignedlonglong.size)) &&
        CInt64_IsInRange(maximum, int16_t(stsignedlonglong.size)))
        return &stsignedlonglong;
    if (!copts.ANSI_strict && size <= stsignedlong.size && CInt64_IsInRange(minimum, int16_t(stsignedlong.size)) &&
        CInt64_IsInURange(maximum, int16_t(stsignedlong.size)))
        return &stsignedlong;
    return nullptr;
}

void CDecl_RecomputeEnumType(EnumType *tenum)
{
    Type *chosen = nullptr;
    if (copts.enumsalwaysint) {
        chosen = &stsignedint;
    } else {
        bool negative = false;
        int64_t low = 0;
        uint64_t high = 0;
        for (EnumConstEntry *c = static_cast<EnumConstEntry *>(tenum->enumerators); c; c = c->next) {
            int64_t v = CInt64_GetLongLong(c->value);
            bool isSigned = c->type && !isUnsignedRunning(c->type);
            if (isSigned && v < 0) {
                negative = true;
                if (v < low)
                    low = v;
            } else if (uint64_t(v) > high) {
                high = uint64_t(v);
            }
        }
        CInt64 H = CInt64_FromULongLong(high), L = CInt64_FromLongLong(low);
        bool both = copts.longlong && copts.longlong_enums;
        uint32_t previous = 0;
        if (!negative) {
            IntegralType *const candidates[] = {&stunsignedchar, &stunsignedshort, &stunsignedint, &stunsignedlong,
                                                &stunsignedlonglong};
            for (IntegralType *t : candidates) {
                if (t == &stunsignedlonglong && !both)
                    break;
                if (t->size <= previous)
                    continue;
                previous = t->size;
                if (CInt64_IsInURange(H, int16_t(t->size))) {
                    chosen = t;
                    break;
                }
            }
            if (!chosen) {
                CError_Error(55);
                chosen = &stunsignedlong;
            }
        } else {
            if (high >> 63)
                CError_Error(55);
            IntegralType *const candidates[] = {&stsignedchar, &stsignedshort, &stsignedint, &stsignedlong,
                                                &stsignedlonglong};
            for (IntegralType *t : candidates) {
                if (t == &stsignedlonglong && !both)
                    break;
                if (t->size <= previous)
                    continue;
                previous = t->size;
                int16_t s = int16_t(t->size);
                if (CInt64_IsInRange(L, s) && CInt64_IsInRange(H, s)) {
                    chosen = t;
                    break;
                }
                if (!copts.ANSI_strict && t->size == stsignedlong.size && CInt64_IsInRange(L, s) &&
                    CInt64_IsInURange(H, s)) {
                    chosen = t;
                    break;
                }
            }
            if (!chosen) {
                CError_Error(55);
                chosen = &stsignedlong;
            }
        }
    }
    tenum->underlying = chosen;
    tenum->size = chosen->size;
    setEnumerators(tenum);
}

namespace {

// Enumerations of templates with a value known only in an instance: the
// template's own enumerators count on from 0, so what reads them where the
// template is defined reads no instance's value.
std::unordered_set<const EnumType *> dependentEnums;

}  // namespace

bool CDecl_EnumDependsOnParameters(const EnumType *tenum) { return dependentEnums.count(tenum) != 0; }

EnumType *CDecl_ParseEnumBody(EnumType *tenum, NameNode *tag)
{
    if (!tenum) {
        tenum = newType<EnumType>(TK_ENUM, 0);
        if (CScope_Current->permanent && !CScope_CurrentFunction) {
            tenum->scope = CScope_Current;
            tenum->name = tag;
        } else {
            tenum->scope = CScope_GlobalNamespace;
            tenum->name = tag ? CParser_UniqueNameWithPrefix(tag->text) : nullptr;
            tenum->local = CScope_CurrentFunction != nullptr;
        }
        if (tag)
            CScope_AddTypeName(CScope_Current, tag, tenum);
    }
    CInt64 value{}, minimum{}, maximum{};
    Type *running = copts.enumsalwaysint ? static_cast<Type *>(&stsignedint) : &stsignedchar;
    tenum->size = running->size;
    tenum->underlying = running;
    tenum->enumerators = nullptr;
    EnumConstEntry **tail = reinterpret_cast<EnumConstEntry **>(&tenum->enumerators);
    bool first = true;
    // The last value that depends on template parameters, and how many
    // enumerators count on from it.
    ENode *dependentBase = nullptr;
    int32_t sinceBase = 0;
    for (;;) {
        next();
        if (CurTokenCode != CTOK_IDENT) {
            if (CurTokenCode == '}') {
                if (first) {
                    if (!copts.cplusplus)
                        CError_Warning(8);
                } else if (copts.warn_extracomma && !copts.c9x && !copts.cpp_extensions && !copts.gcc_extensions) {
                    CError_Warning(8);
                }
            } else {
                CError_Error(8);
            }
            break;
        }
        EnumConstEntry *e = static_cast<EnumConstEntry *>(Mem_GlobalAlloc(sizeof(EnumConstEntry)));
        Mem_Clear(e, sizeof(EnumConstEntry));
        e->kind = 0;
        e->name = CurTokenName;
        SourceFile *browseFile = nullptr;
        uint32_t browseStart = 0;
        CPrep_BrowserFilePosition(&browseFile, &browseStart);
        if (CScope_CurrentClass)
            e->access = CScope_CurrentAccess;
        bool overflow = false;
        next();
        if (CurTokenCode == '=') {
            next();
            Type *vtype = nullptr;
            dependentBase = nullptr;
            sinceBase = 0;
            if (parseConstant(&value, &vtype))
                running = vtype;
            else if (!dependentConstant)
                CError_Error(25);
            else {
                dependentBase = dependentConstant;
                dependentEnums.insert(tenum);
            }
            // A value that depends on template parameters is known only
            // in an instance; the template's own enumerator counts on from 0.
        } else if (dependentBase) {
            ++sinceBase;
        } else if (!first) {
            int64_t before = CInt64_GetLongLong(value);
            uint64_t after = uint64_t(before) + 1;
            value = CInt64_FromULongLong(after);
            if (isUnsignedRunning(running) ? after == 0 : (before >= 0 && int64_t(after) < 0))
                overflow = true;
        }
        int64_t v = CInt64_GetLongLong(value);
        if (copts.enumsalwaysint) {
            if (!CInt64_IsInRange(value, 4) && CInt64_IsInURange(value, 4)) {
                value = CInt64_FromLongLong(int32_t(uint32_t(v)));
                running = &stsignedint;
            }
            if (!CInt64_IsInRange(value, 4) && (copts.ANSI_strict || !CInt64_IsInURange(value, 4)))
                overflow = true;
            running = &stsignedint;
        } else {
            bool changed = false;
            if (!isUnsignedRunning(running) && v < 0) {
                if (v < CInt64_GetLongLong(minimum)) {
                    minimum = value;
                    changed = true;
                }
            } else if (uint64_t(v) > CInt64_GetULongLong(maximum)) {
                maximum = value;
                changed = true;
            }
            if (changed) {
                if (Type *u = CDecl_ChooseEnumUnderlyingType(tenum->size, minimum, maximum)) {
                    tenum->underlying = u;
                    tenum->size = u->size;
                } else {
                    CError_Error(55);
                }
            }
        }
        if (overflow)
            CError_Error(55);
        e->type = running;
        e->value = value;
        if (dependentBase)
            CTemplTool_NoteDependentEnumerator(e, dependentBase, sinceBase);
        CScope_AddObject(CScope_Current, e->name, e);
        CBrowse_AddEnumerator(CScope_Current, e->name, browseFile, browseFile, browseStart, CPrep_BrowserFileOffset());
        *tail = e;
        tail = &e->next;
        first = false;
        if (CurTokenCode != ',')
            break;
    }
    setEnumerators(tenum);
    if (CurTokenCode == '}')
        next();
    else
        CError_ErrorSkipTokens(31);
    return tenum;
}

void CDecl_ParseEnumSpecifier(DeclaratorInfo *info)
{
    if (CurTokenCode == '{') {
        info->definesType = 1;
        EnumType *e = CDecl_ParseEnumBody(nullptr, nullptr);
        e->name = CParser_UniqueUnitName("@enum");
        info->type = e;
        return;
    }
    if (CurTokenCode != CTOK_IDENT && !(copts.cplusplus && CurTokenCode == CTOK_COLONCOLON)) {
        CError_Error(22);
        info->type = &stsignedint;
        return;
    }
    NameNode *tag = CurTokenName;
    if (CurTokenCode == CTOK_IDENT && lookAhead() == '{') {
        Type *found = CScope_FindLocalTypeName(CScope_Current, tag);
        next();
        info->definesType = 1;
        if (!found)
            info->type = CDecl_ParseEnumBody(nullptr, tag);
        else if (found->kind == TK_ENUM && !found->size)
            info->type = CDecl_ParseEnumBody(static_cast<EnumType *>(found), tag);
        else {
            CError_Error(23, tag->text);
            EnumType *fresh = CDecl_ParseEnumBody(nullptr, nullptr);
            info->type = fresh;
        }
        CBrowse_AddEnum(CScope_Current, tag, info->browseFile, info->browseFile, info->browseOffset,
                        CPrep_BrowserFileOffset());
        return;
    }
    LookupResult result{};
    bool named = CScope_ParseTagName(&result);
    Type *found = named ? result.type : nullptr;
    if (!named && !result.qualified) {
        info->type = &stsignedint;  // reported
        return;
    }
    if (found) {
        if (found->kind != TK_ENUM)
            CError_Error(22);
        info->type = found;
        return;
    }
    CError_Error(41, result.name ? result.name->text : tag->text);
    info->type = &stsignedint;
}

// ==== structs and unions ===================================================

namespace {

// The struct being laid out and where copied fields of an anonymous member
// go; valid during one layout.
StructType *anonStruct = nullptr;
StructField *anonAfter = nullptr;
uint32_t anonBase = 0;

BitfieldType *reversedBitfield(BitfieldType *bf)
{
    BitfieldType *copy = newType<BitfieldType>(TK_BITFIELD, bf->size);
    *copy = *bf;
    copy->offset = uint8_t(8 * bf->bitfieldType->size - bf->offset - bf->bitlength);
    return copy;
}

// The member checks of a declarator that is not a bit-field; reports and
// answers false for a type a member cannot have.
bool checkMemberType(Type *t)
{
    switch (t->kind) {
    case TK_FUNC: return true;
    case TK_VOID: CError_Error(27, t, 0); return false;
    case TK_STRUCT:
        if (!t->size && !static_cast<StructType *>(t)->defined) {
            CError_Error(37, t, 0);
            return false;
        }
        return true;
    case TK_CLASS: {
        ClassType *c = static_cast<ClassType *>(t);
        if (!(c->flags & CLASS_FLAGS_DEFINED)) {
            CDecl_CompleteType(t);
            if (!(c->flags & CLASS_FLAGS_DEFINED)) {
                CError_Error(37, t, 0);
                return false;
            }
        }
        return true;
    }
    default:
        if (t->size || (t->kind == TK_ARRAY && static_cast<ArrayType *>(t)->variable))
            return true;
        CError_Error(46);
        return false;
    }
}

void layOutStruct(StructType *work, uint8_t key)
{
    if (!work->members && !copts.gcc_extensions)
        CError_Error(32);
    CMach_StructLayoutInitOffset(0);
    uint32_t largest = 0;
    bool unnamed = false;
    for (StructField *f = work->members; f; f = f->next) {
        if (key == STRUCT_KIND_UNION)
            CMach_StructLayoutInitOffset(0);
        if (f->type->kind == TK_BITFIELD)
            f->offset = uint32_t(StructLayoutBitfieldQZCC(static_cast<BitfieldType *>(f->type), f->qual));
        else
            f->offset = uint32_t(CMach_StructLayoutGetOffset(f->type, f->qual));
        if (key == STRUCT_KIND_UNION) {
            uint32_t size = uint32_t(CMach_StructLayoutGetCurSize());
            if (size > largest)
                largest = size;
        }
        if (f->name == no_name_node) {
            unnamed = true;
        } else if (!f->name) {
            if (f->type->kind != TK_STRUCT)
                CError_Internal("FrontEnd/C/CDecl", __LINE__);
            unnamed = true;
            anonStruct = work;
            anonAfter = f;
            anonBase = f->offset;
            for (StructField *g = static_cast<StructType *>(f->type)->members; g; g = g->next)
                CDecl_AddAnonStructField(g->name, g->type, g->qual, g->offset);
            f = anonAfter;
        }
    }
    if (unnamed) {
        for (StructField **link = &work->members; *link;) {
            StructField *f = *link;
            if (f->name == no_name_node) {
                *link = f->next;
                continue;
            }
            if (!f->name)
                f->name = CParser_UniqueNameWithPrefix("<anon>");
            link = &f->next;
        }
    }
    work->size = key == STRUCT_KIND_UNION ? largest : uint32_t(CMach_StructLayoutGetCurSize());
    work->align = uint16_t(CMach_GetStructAlign(work));
    if (work->align > 1)
        work->size = (work->size + work->align - 1) / work->align * work->align;
    if (copts.reverse_bitfields)
        for (StructField *f = work->members; f; f = f->next)
            if (f->type->kind == TK_BITFIELD)
                f->type = reversedBitfield(static_cast<BitfieldType *>(f->type));
    if (copts.warn_padding && key != STRUCT_KIND_UNION) {
        for (StructField *f = work->members; f; f = f->next) {
            uint32_t end = f->offset + f->type->size;
            uint32_t nextStart = f->next ? f->next->offset : work->size;
            if (end < nextStart)
                CError_Warning(251, long(nextStart - end), f->name->text);
        }
    }
    anonStruct = nullptr;
    anonAfter = nullptr;
}

}  // namespace

void CDecl_AddAnonStructField(NameNode *name, Type *type, uint32_t qual, uint32_t offset)
{
    if (name && CParser_FindStructMember(anonStruct, name))
        CError_Error(34, name->text);
    StructField *f = static_cast<StructField *>(Mem_GlobalAlloc(sizeof(StructField)));
    Mem_Clear(f, sizeof(StructField));
    f->next = anonAfter->next;
    anonAfter->next = f;
    anonAfter = f;
    f->type = type;
    f->name = name;
    f->qual = qual | 0x40000;
    f->offset = anonBase + offset;
    if (copts.reverse_bitfields && type->kind == TK_BITFIELD)
        f->type = reversedBitfield(static_cast<BitfieldType *>(type));
}

void CDecl_ParseMemberDeclarator(MemberDeclRecord *record)
{
    DeclaratorInfo &m = record->decl;
    m = record->spec;
    record->accepted = 0;
    m.name = nullptr;
    m.operatorCode = 0;
    bool unnamedBitfield = CurTokenCode == ':';
    if (unnamedBitfield) {
        m.name = no_name_node;
    } else {
        m.member = 1;
        CDecl_ParseDeclarator(&m);
        if (!m.name) {
            CError_Error(32);
            return;
        }
        if (m.storageclass != SCLASS_STATIC && m.storageclass != SCLASS_TYPEDEF) {
            Type *t = m.type;
            if (t->kind == TK_ARRAY && !t->size && !static_cast<ArrayType *>(t)->variable &&
                (!copts.ANSI_strict || copts.c9x || copts.gcc_extensions)) {
                Type *element = t;
                while (element->kind == TK_ARRAY)
                    element = static_cast<ArrayType *>(element)->element;
                if (checkMemberType(element))
                    record->accepted = 1;
                return;
            }
            if (!checkMemberType(t))
                return;
        }
        if (m.type->kind == TK_CLASS && static_cast<ClassType *>(m.type)->sominfo) {
            CError_Error(188);
            return;
        }
    }
    if (unnamedBitfield || CurTokenCode == ':') {
        next();
        CInt64 width{};
        Type *wtype = nullptr;
        int32_t bits = 1;
        const bool constant = parseConstant(&width, &wtype);
        if (constant)
            bits = CInt64_IsInRange(width, 4) ? int32_t(CInt64_GetLongLong(width)) : -1;
        else if (!dependentConstant)
            CError_Error(25);
        if (!constant && dependentConstant) {
            // A width known only in an instance; an unnamed bit-field may
            // have width 0 there.
            TemplDepType *d = CDecl_NewTemplDepType(unnamedBitfield ? 6 : 5);
            d->first = m.type;
            d->second = CInline_CopyExpression(dependentConstant, 1);
            m.type = d;
        } else {
            m.type = CDecl_NewBitfieldType(m.type, bits, unnamedBitfield);
        }
        if (CurTokenCode == CTOK_ATTRIBUTE)
            CParser_ParseAttribute(nullptr, &m);
    }
    record->accepted = 1;
}

void CDecl_ParseStructSpecifier(DeclaratorInfo *info, int key)
{
    Nested guard;
    if (copts.cplusplus && !info->intrinsicType) {
        // C++ struct and union bodies are class definitions.
        CDecl_ParseClassSpecifier(info, key, true, 0);
        return;
    }
    while (CurTokenCode == CTOK_DECLSPEC) {
        DeclaratorInfo run{};
        if (next() != '(') {
            CError_Error(15);
            break;
        }
        CParser_ParseDeclSpec(&run, true);
        if (CurTokenCode != ')')
            CError_Error(16);
        else
            next();
        if ((run.qual & (Q_DLLIMPORT | Q_DLLEXPORT)) || run.uuid || run.novtable) {
            CError_Warning(385, "...");
        } else {
            info->qual |= run.qual & Q_ALIGNED_MASK;
            info->intrinsicType |= run.intrinsicType;
        }
    }
    if (CurTokenCode != CTOK_IDENT && CurTokenCode != '{') {
        CError_Error(32);
        info->type = &stsignedint;
        return;
    }
    StructType *record;
    if (CurTokenCode == CTOK_IDENT) {
        NameNode *tag = CurTokenName;
        Type *found = CScope_FindTypeName(CScope_Current, tag);
        if (!found) {
            record = CDecl_NewStructType(0, 1);
            record->stype = key;
            record->tag = tag;
            CScope_AddTypeName(CScope_Current, tag, record);
            if (next() != '{') {
                info->type = record;
                if (info->intrinsicType)
                    CDecl_SetVectorType(info);
                return;
            }
        } else {
            next();
            if (!CScope_FindLocalTypeName(CScope_Current, tag) && (CurTokenCode == ';' || CurTokenCode == '{')) {
                StructType *hiding = CDecl_NewStructType(0, 1);
                hiding->stype = key;
                hiding->tag = tag;
                CScope_AddTypeName(CScope_Current, tag, hiding);
                found = hiding;
            }
            if (found->kind != TK_STRUCT || static_cast<StructType *>(found)->stype != key) {
                CError_Error(33, tag->text);
                info->type = found;
                return;
            }
            record = static_cast<StructType *>(found);
            if (CurTokenCode != '{') {
                info->type = record;
                if (info->intrinsicType)
                    CError_Error(385, "intrin_type");
                return;
            }
            if (record->size) {
                CError_Error(33, tag->text);
                record = CDecl_NewStructType(0, 1);
                record->stype = key;
            }
        }
    } else {
        record = CDecl_NewStructType(0, 1);
        record->stype = key;
    }

    info->definesType = 1;
    StructType work = *record;
    work.members = nullptr;
    CBrowseSaveArea browseSave;
    CBrowse_BeginStruct(info, record, &browseSave);
    next();
    while (CurTokenCode != '}') {
        if (CurTokenCode == 0) {
            CError_Error(31);
            break;
        }
        MemberDeclRecord member{};
        CParser_GetDeclSpecs(&member.spec, false);
        if (member.spec.noSpecifiers) {
            CError_ErrorSkipConstruct(22);
            if (CurTokenCode == ';')
                next();
            continue;
        }
        if (member.spec.storageclass || member.spec.isDefinition) {
            CError_Error(32);
            work.members = nullptr;
            work.defined = 1;
            *record = work;
            info->type = record;
            return;
        }
        if (CurTokenCode == ';') {
            // The layout lends only a C struct's fields; a class (in a vector
            // type's body) has its own member tables.
            if (member.spec.type->kind == TK_STRUCT && CParser_IsAnonymousMemberType(member.spec.type, true, false)) {
                StructField *f = static_cast<StructField *>(Mem_GlobalAlloc(sizeof(StructField)));
                Mem_Clear(f, sizeof(StructField));
                f->type = member.spec.type;
                f->qual = member.spec.qual;
                CParser_AppendStructMember(&work, f);
            } else {
                CError_Error(32);
            }
            next();
            continue;
        }
        for (;;) {
            CDecl_ParseMemberDeclarator(&member);
            DeclaratorInfo &m = member.decl;
            if (member.accepted) {
                bool refuse = false;
                if (m.type->kind == TK_CLASS && (static_cast<ClassType *>(m.type)->flags & CLASS_FLAGS_ABSTRACT)) {
                    CError_AbstractClassError(static_cast<ClassType *>(m.type));
                    refuse = true;
                } else if (m.type->kind == TK_VOID || m.type->kind == TK_FUNC) {
                    CError_Error(27, m.type, 0);
                    refuse = true;
                } else if (m.type->kind == TK_CLASS &&
                           (static_cast<ClassType *>(m.type)->flags & CLASS_FLAGS_HANDLEOBJECT)) {
                    CError_Error(92);
                    refuse = true;
                }
                if (refuse || m.operatorCode) {
                    CError_Error(32);
                } else if (m.name != no_name_node && CParser_FindStructMember(&work, m.name)) {
                    CError_Error(34, m.name->text);
                } else {
                    StructField *f = static_cast<StructField *>(Mem_GlobalAlloc(sizeof(StructField)));
                    Mem_Clear(f, sizeof(StructField));
                    f->type = m.type;
                    f->name = m.name;
                    f->qual = m.qual;
                    CParser_AppendStructMember(&work, f);
                    CBrowse_AddStructMember(f, member.spec.browseOffset, CPrep_BrowserFileOffset());
                }
            }
            if (CurTokenCode != ',')
                break;
            next();
        }
        if (CurTokenCode != ';') {
            CError_ErrorSkipConstruct(24);
            work.members = nullptr;
            work.defined = 1;
            *record = work;
            info->type = record;
            return;
        }
        next();
    }
    layOutStruct(&work, key);
    work.defined = 1;
    CBrowse_EndStruct(CPrep_BrowserFileOffset(), &browseSave);
    if (CurTokenCode == '}')
        next();
    *record = work;
    info->type = record;
    if (info->intrinsicType)
        CDecl_SetVectorType(info);
}

// ==== typedefs =============================================================

void CDecl_SetVectorType(DeclaratorInfo *info)
{
    if (!info->type || info->type->kind != TK_STRUCT) {
        CError_Error(385, "intrin_type");
        return;
    }
    StructType *s = static_cast<StructType *>(info->type);
    NameNode *name = s->tag ? s->tag : info->name;
    if (!name) {
        CError_Error(385, "intrin_type");
        return;
    }
    struct Row {
        const char *name;
        uint32_t size;
        uint8_t kind;
    };
    static const Row rows[] = {{"__m64", 8, STRUCT_KIND_M64},
                               {"__m128", 16, STRUCT_KIND_M128},
                               {"__m128i", 16, STRUCT_KIND_M128I},
                               {"__m128d", 16, STRUCT_KIND_M128D}};
    for (const Row &r : rows)
        if (!std::strcmp(name->text, r.name) && s->size == r.size) {
            s->stype = r.kind;
            return;
        }
    CError_Error(385, "intrin_type");
}

void CDecl_DeclareTypedef(DeclaratorInfo *info, uint8_t access)
{
    ScopeRecord *scope = info->qualifyingScope ? info->qualifyingScope : CScope_Current;
    if (info->qual & (Q_DLLIMPORT | Q_DLLEXPORT)) {
        CError_Warning(214, (info->qual & Q_DLLIMPORT) ? "__declspec(dllimport)" : "__declspec(dllexport)");
        info->qual &= ~(Q_DLLIMPORT | Q_DLLEXPORT);
    }
    if (info->intrinsicType)
        CDecl_SetVectorType(info);
    constexpr uint32_t allowed = 0x1E00202B;
    if (info->qual & ~allowed)
        CError_QualifierError(info->qual & ~allowed);
    if (info->implicitInt || info->isDefinition)
        CError_Error(22);
    if (info->operatorCode)
        CError_Error(94);
    for (ScopeObjectList *n = CScope_FindName(scope, info->name); n; n = n->next) {
        switch (CScope_EntryKind(n->object)) {
        case ENTRY_ENUMCONST:
        case ENTRY_OBJECT: CError_Error(223); return;
        case ENTRY_TYPEDEF: {
            TypedefEntry *t = static_cast<TypedefEntry *>(n->object);
            if (CParser_TypesMatch(t->type, info->type) && (t->qual & allowed) == (info->qual & allowed)) {
                if (copts.cplusplus || (!copts.extended_errorcheck && !copts.ANSI_strict) || copts.cpp_extensions)
                    return;
                if (copts.extended_errorcheck)
                    CError_Warning(23, info->name->text);
                else
                    CError_Error(23, info->name->text);
                return;
            }
            CError_Error(150, info->name->text, t->type, t->qual, info->type, info->qual);
            return;
        }
        case ENTRY_TYPENAME: break;
        case ENTRY_NAMESPACE: CError_Error(222); return;
        default: CError_Internal("FrontEnd/C/CDecl", __LINE__);
        }
    }
    TypedefEntry *e = static_cast<TypedefEntry *>(Mem_GlobalAlloc(sizeof(TypedefEntry)));
    Mem_Clear(e, sizeof(TypedefEntry));
    e->kind = ENTRY_TYPEDEF;
    e->access = access;
    e->type = info->type;
    e->qual = info->qual;
    e->name = info->name;
    e->deprecatedFile = info->deprecatedFile;
    e->deprecatedLine = info->deprecatedLine;
    CScope_AddObject(scope, info->name, e);
    CBrowse_AddTypedef(scope, info->name, info->browseFile, info->browseFile, info->browseOffset,
                       CPrep_BrowserFileOffset());
    if (copts.cplusplus) {
        if (info->type->kind == TK_CLASS) {
            ClassType *c = static_cast<ClassType *>(info->type);
            if (!c->name || CParser_IsInternalName(c->name)) {
                c->name = info->name;
                if (c->members)
                    c->members->name = info->name;
            }
        } else if (info->type->kind == TK_ENUM) {
            EnumType *en = static_cast<EnumType *>(info->type);
            if (!en->name || CParser_IsInternalName(en->name))
                en->name = info->name;
        }
    }
}

// ==== functions ==============================================================

namespace {

bool isFunctionObject(void *entry)
{
    // A virtual member is a function object of its own data kind.
    if (CScope_EntryKind(entry) != ENTRY_OBJECT || CScope_IsDependentUsing(entry))
        return false;
    const Object *o = static_cast<Object *>(entry);
    return o->datatype == DATA_KIND_FUNCTION || o->datatype == DATA_KIND_VFUNCTION;
}

bool sameType(Type *a, Type *b) { return copts.cplusplus ? CParser_TypesMatch(a, b) : CParser_IsSameType(a, b); }

int countParams(FunctionParam *p)
{
    int n = 0;
    for (; p && !CDecl_IsListMarker(p); p = p->next)
        ++n;
    return n;
}

// Whether a C redeclaration of `old` by the declaration is compatible.
bool compatibleInC(Object *old, DeclaratorInfo *info)
{
    if (!old->type || old->type->kind != TK_FUNC)
        return false;
    FunctionType *a = static_cast<FunctionType *>(old->type);
    FunctionType *b = static_cast<FunctionType *>(info->type);
    if (!CParser_IsSameType(a->result, b->result) || a->resultQual != b->resultQual ||
        ((a->flags ^ b->flags) & 0x18001) || ((a->attributes ^ b->attributes) & 0xBC00) || a->reserved != b->reserved)
        return false;
    if (a->args == &CDecl_OldStyleParam) {
        if (!CParser_OldStyleCompatible(b->args))
            return false;
    } else if (b->args == &CDecl_OldStyleParam) {
        if (info->identifierList && countParams(info->identifiers) != countParams(a->args))
            return false;
        if (!CParser_OldStyleCompatible(a->args))
            return false;
    } else if (!CParser_SameParamTypesC(a->args, b->args)) {
        return false;
    }
    return ((old->qual ^ info->qual) & 0x9) == 0;
}

void removeDefaults(FunctionParam *list)
{
    for (; list && !CDecl_IsListMarker(list); list = list->next)
        list->dexpr = nullptr;
}

// Brings an existing function up to a further declaration of it.
void completeFunction(Object *obj, DeclaratorInfo *info, bool redeclaration)
{
    if (info->storageclass == SCLASS_STATIC && obj->sclass != SCLASS_STATIC) {
        if (copts.cplusplus)
            CError_Error(161);
        else
            obj->sclass = SCLASS_STATIC;
    }
    obj->qual |= info->qual;
    FunctionType *ot = static_cast<FunctionType *>(obj->type);
    FunctionType *nt = static_cast<FunctionType *>(info->type);
    if (info->noinline)
        ot->flags |= FUNC_FLAGS_NOINLINE;
    if (redeclaration)
        CDecl_MergeDefaultArguments(ot->args, nt->args);
    else
        CDecl_CheckDefaultArguments(nt->args);
    // A K&R identifier list, or empty parentheses, says nothing about the
    // parameters: the earlier prototype stays. So does a definition's list,
    // whose parameters its body uses (a friend declaration instantiated
    // while the body is read redeclares the function).
    if (!info->identifierList && nt->args != &CDecl_OldStyleParam && ot != nt &&
        !(copts.cplusplus && (ot->flags & FUNC_FLAGS_DEFINED))) {
        FunctionParam *o = ot->args, *n = nt->args;
        for (; o && n && !CDecl_IsListMarker(o) && !CDecl_IsListMarker(n); o = o->next, n = n->next)
            if ((o->type->kind == TK_POINTER && n->declaredArray) || (o->declaredArray && n->type->kind == TK_POINTER))
                n->declaredArray = o->declaredArray;
        ot->args = nt->args;
    }
}

}  // namespace

void CDecl_CheckDefaultArguments(FunctionParam *list)
{
    FunctionParam *p = list;
    while (p && !CDecl_IsListMarker(p) && !p->dexpr)
        p = p->next;
    for (; p && !CDecl_IsListMarker(p); p = p->next)
        if (!p->dexpr) {
            removeDefaults(list);
            CError_Error(106);
            return;
        }
}

void CDecl_MergeDefaultArguments(FunctionParam *oldList, FunctionParam *newList)
{
    if (oldList == &CDecl_OldStyleParam || newList == &CDecl_OldStyleParam || !oldList)
        return;
    auto fail = [&] {
        removeDefaults(oldList);
        removeDefaults(newList);
        CError_Error(106);
    };
    FunctionParam *o = oldList, *n = newList;
    auto live = [](FunctionParam *p) { return p && !CDecl_IsListMarker(p); };
    while (live(o) && live(n) && !o->dexpr && !n->dexpr) {
        o = o->next;
        n = n->next;
    }
    if (live(o) && live(n)) {
        if (o->dexpr) {
            for (FunctionParam *q = n; live(q); q = q->next)
                if (q->dexpr) {
                    fail();
                    return;
                }
        } else {
            for (; live(o) && live(n); o = o->next, n = n->next)
                if (!o->dexpr == !n->dexpr) {
                    fail();
                    return;
                }
        }
    }
    for (o = oldList, n = newList; live(o) && live(n); o = o->next, n = n->next) {
        if (n->dexpr)
            o->dexpr = n->dexpr;
        else
            n->dexpr = o->dexpr;
    }
}

namespace {

bool isClassLike(Type *t)
{
    if (isReference(t))
        t = static_cast<PointerType *>(t)->target;
    return t->kind == TK_CLASS || t->kind == TK_STRUCT || t->kind == TK_ENUM;
}

bool isAllocationOperator(int16_t op)
{
    return op == CTOK_NEW || op == CTOK_DELETE || op == CTOK_NEWARRAY || op == CTOK_DELETEARRAY;
}

}  // namespace

bool CDecl_CheckOperatorDecl(DeclaratorInfo *info, bool isClassMember)
{
    FunctionType *f = info->type->kind == TK_FUNC ? static_cast<FunctionType *>(info->type) : nullptr;
    FunctionParam *args = f ? f->args : nullptr;
    if (!args || CDecl_IsListMarker(args)) {
        CError_Error(94);
        return false;
    }
    int count = 0;
    bool more = false;
    for (FunctionParam *p = args; p; p = p->next) {
        if (CDecl_IsListMarker(p)) {
            more = true;
            break;
        }
        ++count;
    }
    int classCount = more || count > 2 ? 3 : count;
    int16_t op = info->operatorCode;
    bool allocation = isAllocationOperator(op);
    if ((args->dexpr && !allocation) || (count > 1 && args->next->dexpr && !allocation && op != '('))
        CError_Error(106);
    bool member = f->flags & FUNC_FLAGS_METHOD;
    if (isClassMember && !member && !allocation) {
        CError_Error(94);
        return false;
    }
    bool ok;
    switch (op) {
    case CTOK_NEW:
    case CTOK_NEWARRAY:
        ok = !member && CParser_TypesMatch(f->result, &stvoidptr) &&
             (args->type == &stunsignedint || args->type == &stunsignedlong);
        break;
    case CTOK_DELETE:
    case CTOK_DELETEARRAY:
        ok = !member && f->result->kind == TK_VOID && CParser_TypesMatch(args->type, &stvoidptr);
        break;
    case CTOK_ARROW: ok = member && classCount == 1; break;
    case '(': ok = member; break;
    case '=':
    case '[': ok = member && classCount == 2; break;
    case '!':
    case '~': ok = classCount == 1; break;
    case '+':
    case '-':
    case '*':
    case '&': ok = classCount == 1 || classCount == 2; break;
    case CTOK_INC:
    case CTOK_DEC: ok = classCount == 1 || (classCount == 2 && args->next->type == &stsignedint); break;
    case ',':
    case '%':
    case '/':
    case '<':
    case '>':
    case '^':
    case '|':
    case CTOK_DOTSTAR:
    case CTOK_ARROWSTAR:
    case CTOK_MULASSIGN:
    case CTOK_DIVASSIGN:
    case CTOK_MODASSIGN:
    case CTOK_ADDASSIGN:
    case CTOK_SUBASSIGN:
    case CTOK_SHLASSIGN:
    case CTOK_SHRASSIGN:
    case CTOK_ANDASSIGN:
    case CTOK_XORASSIGN:
    case CTOK_ORASSIGN:
    case CTOK_LOGOR:
    case CTOK_LOGAND:
    case CTOK_EQ:
    case CTOK_NE:
    case CTOK_LE:
    case CTOK_GE:
    case CTOK_SHL:
    case CTOK_SHR:
    case CTOK_MIN:
    case CTOK_MAX: ok = classCount == 2; break;
    default: ok = false; break;
    }
    if (ok && allocation && CScope_Current != CScope_GlobalNamespace && !CScope_Current->ownerClass)
        CError_Error(323);
    if (ok && !member && !allocation)
        ok = isClassLike(args->type) || (classCount == 2 && isClassLike(args->next->type));
    if (!ok)
        CError_Error(94);
    return ok;
}

namespace {

// A static member function: declared in a class without `this`.
bool isStaticMember(Object *function)
{
    return function->nspace && function->nspace->ownerClass && function->type->kind == TK_FUNC &&
           !(static_cast<FunctionType *>(function->type)->flags & FUNC_FLAGS_METHOD);
}

// The declaration's type in the member form of class `c`, with `this`
// and, for a constructor of a class with virtual bases, the most-derived
// flag after it.
MemberFunctionType *memberFormWithThis(FunctionType *ft, ClassType *c)
{
    auto *m = static_cast<MemberFunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
    Mem_Clear(m, sizeof(MemberFunctionType));
    static_cast<FunctionType &>(*m) = *ft;
    m->theclass = c;
    m->flags |= FUNC_FLAGS_METHOD;
    if ((m->flags & FUNC_FLAGS_CONSTRUCTOR) && (c->flags & CLASS_FLAGS_HAS_VBASES) && !c->sominfo)
        CDecl_AddHiddenParameter(m, &stunsignedint);
    CDecl_AddThisParameter(m, c);
    return m;
}

}  // namespace

Object *CDecl_FunctionTemplateInstance(ScopeObjectList *list, FunctionType *type, ClassType *c, void *args)
{
    for (ScopeObjectList *l = list; l; l = l->next) {
        if (!isFunctionObject(l->object))
            continue;
        auto *o = static_cast<Object *>(l->object);
        auto *ot = static_cast<FunctionType *>(o->type);
        if (!ot || ot->kind != TK_FUNC || !(ot->flags & FUNC_FLAGS_TEMPLATE))
            continue;
        Type *want = c && (ot->flags & FUNC_FLAGS_METHOD) ? memberFormWithThis(type, c) : type;
        if (Object *inst = CTemplFunc_InstantiateForType(o, want, static_cast<TemplArg *>(args)))
            return inst;
    }
    return nullptr;
}

namespace {

// An out-of-class declaration or definition of a member function (`X::f`):
// it names a member the class declared, and the declared type takes the
// member's `this`.
Object *declareOutOfClassMember(DeclaratorInfo *info, ClassType *c)
{
    if (!info->name)
        CError_Internal("FrontEnd/C/CDecl", __LINE__);
    ScopeRecord *scope = c->members;
    ScopeObjectList *list = CScope_FindObjectList(scope, info->name);
    if (!list) {
        std::string shown = info->name->text;
        if (info->name == CMangler_ConstructorName && c->name)
            shown = c->name->text;
        else if (info->name == CMangler_DestructorName && c->name)
            shown = std::string("~") + c->name->text;
        else if (const char *readable = CMangler_GetOperatorName(info->name))
            shown = readable;
        else if (info->conversion && info->type->kind == TK_FUNC)
            shown =
                std::string("operator ") + CError_GetTypeName(static_cast<FunctionType *>(info->type)->result,
                                                              static_cast<FunctionType *>(info->type)->resultQual, 0);
        CError_Error(41, shown.c_str());
        return nullptr;
    }
    void *first = list->object;
    if (!isFunctionObject(first) &&
        !(CScope_EntryKind(first) == ENTRY_OBJECT && static_cast<Object *>(first)->sclass == SCLASS_USING)) {
        Object *earlier = CScope_EntryKind(first) == ENTRY_OBJECT ? static_cast<Object *>(first) : nullptr;
        CError_Error(150, info->name->text, earlier ? earlier->type : info->type, earlier ? earlier->qual : 0,
                     info->type, info->qual);
        return nullptr;
    }
    if (c->sominfo)
        CSOM_DeclareTheClass(info);
    auto *nt = static_cast<FunctionType *>(info->type);
    // `A::make<B>` (a friend naming a member template's instance): the
    // instance the arguments and the declared type make.
    if (info->templateArgs && nt->kind == TK_FUNC) {
        if (Object *inst = CDecl_FunctionTemplateInstance(list, nt, c, info->templateArgs))
            return inst;
        CError_Error(150, info->name->text, static_cast<Object *>(first)->type, 0, info->type, info->qual);
        return nullptr;
    }
    Object *obj;
    bool single = !list->next || CScope_EntryKind(list->next->object) != ENTRY_OBJECT;
    if (single && isFunctionObject(first)) {
        obj = static_cast<Object *>(first);
        auto *ct = static_cast<FunctionType *>(obj->type);
        if (ct->flags & FUNC_FLAGS_METHOD) {
            nt = memberFormWithThis(nt, c);
            info->type = nt;
        }
        if (copts.cpp_extensions) {
            info->qual |= obj->qual & (Q_CONST | Q_PASCAL);
            nt->resultQual |= ct->resultQual & (Q_CONST | Q_PASCAL);
        }
        nt->attributes |= ct->attributes & FUNC_CALL_MASK;
        if (!CParser_TypesMatch(ct, nt) || ((obj->qual ^ info->qual) & (Q_CONST | Q_PASCAL))) {
            CError_Error(150, info->name->text, obj->type, obj->qual, nt, info->qual);
            return nullptr;
        }
    } else if (!(nt->flags & (FUNC_FLAGS_CONST | FUNC_FLAGS_VOLATILE | FUNC_FLAGS_CONSTRUCTOR))) {
        obj = CDecl_DeclareOverloadedFunction(list, info, nullptr, 3, false);
        if (!obj)
            return nullptr;
        if (static_cast<FunctionType *>(obj->type)->flags & FUNC_FLAGS_METHOD)
            info->type = memberFormWithThis(nt, c);
    } else {
        info->type = memberFormWithThis(nt, c);
        obj = CDecl_DeclareOverloadedFunction(list, info, nullptr, 2, false);
        if (!obj)
            return nullptr;
    }
    completeFunction(obj, info, true);
    return obj;
}

}  // namespace

Object *CDecl_DeclareOverloadedFunction(ScopeObjectList *list, DeclaratorInfo *info, bool *isNew, int mode,
                                        bool isTemplate)
{
    FunctionType *nt = static_cast<FunctionType *>(info->type);
    bool conflict = false;
    for (ScopeObjectList *n = list; n && !conflict; n = n->next) {
        if (!isFunctionObject(n->object))
            continue;
        Object *cand = static_cast<Object *>(n->object);
        FunctionType *ct = static_cast<FunctionType *>(cand->type);
        if ((ct->flags & FUNC_FLAGS_TEMPLATE) && !isTemplate)
            continue;
        bool member = ct->flags & FUNC_FLAGS_METHOD;
        bool staticMember = !member && isStaticMember(cand);
        if (member || staticMember) {
            if (mode == 0) {
                CError_Error(98);
                continue;
            }
            if ((mode == 1 && member) || (mode == 2 && !member))
                continue;
            if (mode == 3 && member && (ct->flags & (FUNC_FLAGS_CONST | FUNC_FLAGS_VOLATILE)))
                continue;
        } else if (mode != 0) {
            CError_Error(98);
            continue;
        }
        FunctionParam *candidateArgs = mode == 3 && member && ct->args ? ct->args->next : ct->args;
        int cmp = CParser_CompareParamLists(candidateArgs, nt->args);
        if (cmp == 0)
            continue;
        if (cmp == 2) {
            CError_Error(98);
            conflict = true;
            break;
        }
        bool convC = ct->flags & FUNC_FLAGS_CONVERSION, convN = nt->flags & FUNC_FLAGS_CONVERSION;
        if (convC != convN) {
            CError_Error(98);
            conflict = true;
            break;
        }
        bool resultsMatch = CParser_TypesMatch(ct->result, nt->result) && !((ct->resultQual ^ nt->resultQual) & 0x9);
        if (convC && !resultsMatch)
            continue;
        if (!resultsMatch || ((ct->flags ^ nt->flags) & 0x18001) || ((ct->attributes ^ nt->attributes) & 0xBC00) ||
            ct->reserved != nt->reserved) {
            CError_Error(98);
            conflict = true;
            break;
        }
        return cand;
    }
    if (!isNew) {
        CError_Error(98);
        return nullptr;
    }
    if (info->qualifyingScope)
        CError_Error(237);
    *isNew = true;
    ScopeRecord *scope = info->qualifyingScope ? info->qualifyingScope : CScope_Current;
    Object *obj = CParser_NewFunctionObject(info);
    CDecl_CheckDefaultArguments(nt->args);
    for (ScopeObjectList *n = list; n; n = n->next) {
        if (!isFunctionObject(n->object))
            continue;
        Object *other = static_cast<Object *>(n->object);
        if ((info->qual & Q_PASCAL) && (other->qual & Q_PASCAL))
            CError_Error(127);
        if (copts.cplusplus && info->cLinkage && !(other->qual & Q_CPP_LINKAGE))
            CError_Error(98);
    }
    if (list && CScope_Current == CScope_GlobalNamespace && !std::strcmp(info->name->text, "main"))
        CError_Error(98);
    // A member function hides the base's one of the same signature that a
    // using-declaration brought in before it: it takes the alias's place.
    for (ScopeObjectList *n = list; n; n = n->next)
        if (CScope_EntryKind(n->object) == ENTRY_OBJECT &&
            static_cast<Object *>(n->object)->datatype == DATA_KIND_ALIAS && CScope_IsSameMemberFunction(obj, n)) {
            n->object = obj;
            return obj;
        }
    CScope_AddObject(scope, info->name, obj);
    return obj;
}

Object *CDecl_DeclareFunction(DeclaratorInfo *info, ScopeRecord *owner, bool *isNew, bool isTemplate)
{
    if (isNew)
        *isNew = false;
    ScopeRecord *scope = info->qualifyingScope ? info->qualifyingScope : CScope_Current;
    constexpr uint32_t refused = 0xE1F9C7E0;
    if (info->qual & refused) {
        CError_QualifierError(info->qual & refused);
        info->qual &= ~refused;
    }
    FunctionType *ft = static_cast<FunctionType *>(info->type);
    if (ft->result->kind == TK_FUNC || ft->result->kind == TK_ARRAY) {
        CError_Error(29);
        ft->result = &stsignedint;
    }
    if (scope->ownerClass)
        return declareOutOfClassMember(info, scope->ownerClass);
    if (!info->name)
        CError_Internal("FrontEnd/C/CDecl", __LINE__);
    if (ft->flags & (FUNC_FLAGS_CONST | FUNC_FLAGS_VOLATILE))
        CError_Error(285);
    if (info->operatorCode && !CDecl_CheckOperatorDecl(info, false))
        return nullptr;
    ScopeObjectList *list = CScope_FindObjectList(scope, info->name);
    bool hasObject = false;
    for (ScopeObjectList *n = list; n; n = n->next)
        if (CScope_EntryKind(n->object) != ENTRY_TYPENAME)
            hasObject = true;
    if (!hasObject) {
        if (info->qualifyingScope)
            CError_Error(237);
        Object *obj = CParser_NewFunctionObject(info);
        if (owner)
            obj->nspace = owner;
        if (!isNew)
            CError_Error(28, info->name->text);
        else
            *isNew = true;
        CDecl_CheckDefaultArguments(ft->args);
        CLibrary_CheckStdFunction(obj);
        CScope_AddObject(scope, info->name, obj);
        return obj;
    }
    Object *obj;
    if (!copts.cplusplus) {
        void *first = list->object;
        if (!isFunctionObject(first) || !compatibleInC(static_cast<Object *>(first), info)) {
            Object *earlier = CScope_EntryKind(first) == ENTRY_OBJECT ? static_cast<Object *>(first) : nullptr;
            CError_Error(150, info->name->text, earlier ? earlier->type : info->type, earlier ? earlier->qual : 0,
                         info->type, info->qual);
            // A body after the report is read against its own declaration:
            // the earlier one has other parameters. The unit goes on with
            // the earlier one.
            if (CurTokenCode == '{') {
                Object *own = CParser_NewFunctionObject(info);
                if (owner)
                    own->nspace = owner;
                return own;
            }
            return isFunctionObject(first) ? static_cast<Object *>(first) : nullptr;
        }
        obj = static_cast<Object *>(first);
    } else {
        bool created = false;
        obj = CDecl_DeclareOverloadedFunction(list, info, isNew ? &created : nullptr, 0, isTemplate);
        if (!obj)
            return nullptr;
        if (owner)
            obj->nspace = owner;
        if (created) {
            *isNew = true;
            return obj;
        }
        // A redeclaration names the same exception specification; a
        // program's own global operator new or delete need not repeat the
        // one the predeclared operator carries.
        auto *before = obj->type && obj->type->kind == TK_FUNC ? static_cast<FunctionType *>(obj->type) : nullptr;
        auto *now = info->type && info->type->kind == TK_FUNC ? static_cast<FunctionType *>(info->type) : nullptr;
        if (before && now && before != now && (before->exspecs || now->exspecs) && !CParser_IsPredeclaredAllocFunc(obj))
            CExcept_CompareExceptionSpecs(static_cast<const ThrowSpec *>(before->exspecs),
                                          static_cast<const ThrowSpec *>(now->exspecs));
    }
    if (isNew)
        completeFunction(obj, info, true);
    return obj;
}

int CDecl_DeclareFunctionDef(DeclaratorInfo *info, ScopeRecord *owner, bool definitionAllowed)
{
    bool isNew = false;
    Object *obj = CDecl_DeclareFunction(info, owner, &isNew, false);
    if (!obj) {
        // A rejected definition's body is passed over with it.
        if (copts.cplusplus && CurTokenCode == '{') {
            skipBodyToClose();
            return 0;
        }
        return 1;
    }
    bool constructor = static_cast<FunctionType *>(obj->type)->flags & FUNC_FLAGS_CONSTRUCTOR;
    if (!info->isDefinition && CurTokenCode != '{' && CurTokenCode != CTOK_TRY &&
        !(constructor && CurTokenCode == ':')) {
        if (copts.cplusplus || !info->identifierList || CurTokenCode == ';' || CurTokenCode == ',')
            return 1;
        // The parameter declarations of an old-style definition are read
        // by the function-definition parser.
    }
    if (CScope_CurrentFunction) {
        CError_Error(28, info->name->text);
        skipBodyToClose();
        return 0;
    }
    if (!definitionAllowed)
        CError_Error(28, info->name->text);
    FunctionType *ft = static_cast<FunctionType *>(obj->type);
    if (obj->nspace == CScope_GlobalNamespace && !std::strcmp(obj->name->text, "main")) {
        if (obj->sclass == SCLASS_STATIC || (copts.ANSI_strict && ft->result != &stsignedint))
            CError_Error(235);
    } else if (copts.require_prototypes && isNew && obj->sclass != SCLASS_STATIC && !(obj->qual & Q_INLINE) &&
               !(obj->nspace && obj->nspace->internal)) {
        CError_Warning(79);
    }
    // A member's `this` came after its parameter list was read: the
    // arguments are made from the function type instead.
    if (obj->nspace && obj->nspace->ownerClass)
        info->prototypeScope = nullptr;
    // An instance's member defined under other parameter names than its
    // class's is read in a scope of those names over the class's: the body
    // sees them too.
    ScopeRecord *over = CScope_Current;
    if (!over || !obj->nspace || !obj->nspace->ownerClass || over->parent != obj->nspace || over->name ||
        over->ownerClass || !over->permanent || over->templateParams || over->parameters)
        over = nullptr;
    CFunc_ParseFuncDef(obj, info, nullptr, false, 0, over);
    CBrowse_AddEntry(obj, info->browseFile, info->browseFile, info->browseOffset, CPrep_BrowserFileOffset());
    if (copts.cplusplus && lookAhead() == ';')
        next();
    return 0;
}

// ==== variables ==============================================================

int CDecl_DeclareVariable(DeclaratorInfo *info, uint8_t access, bool declarationOnly)
{
    ScopeRecord *scope = info->qualifyingScope ? info->qualifyingScope : CScope_Current;
    constexpr uint32_t refused = 0xE1F9E3F8;
    if (info->qual & refused) {
        CError_QualifierError(info->qual & refused);
        info->qual &= ~refused;
    }
    if (info->callingConvention)
        CError_Warning(318);
    if (info->intrinsicType)
        CError_Error(385, "intrin_type");
    if (info->functionAttributes)
        CError_Error(386);
    if (info->noinline)
        CError_Error(386);
    info->callingConvention = info->functionAttributes = 0;
    info->intrinsicType = info->noinline = 0;
    // C takes a variable with a storage class or qualifier but no type
    // specifier as an int (static x[4];); with nothing before the name, or
    // a name after it (foo bar;, extern T f();), the name is a misspelt type.
    if ((info->implicitInt && (copts.cplusplus || info->noSpecifiers || CurTokenCode == CTOK_IDENT)) ||
        info->isDefinition)
        CError_Error(22);
    if (info->operatorCode)
        CError_Error(94);

    Object *earlier = nullptr;
    for (ScopeObjectList *n = CScope_FindName(scope, info->name); n && !earlier; n = n->next) {
        switch (CScope_EntryKind(n->object)) {
        case ENTRY_ENUMCONST:
        case ENTRY_TYPEDEF: CError_Error(223); return 1;
        case ENTRY_NAMESPACE: CError_Error(222); return 1;
        case ENTRY_MEMBERVAR: CError_Error(122); return 1;
        case ENTRY_OBJECT:
            // Whether it clashes with what such a using-declaration
            // names, the instances find.
            if (CScope_IsDependentUsing(n->object))
                break;
            earlier = static_cast<Object *>(n->object);
            if (declarationOnly)
                CError_Error(23, info->name->text);
            break;
        case ENTRY_TYPENAME: break;
        default: CError_Internal("FrontEnd/C/CDecl", __LINE__);
        }
    }

    bool initialized = CurTokenCode == '=' || (copts.cplusplus && CurTokenCode == '(');
    // `extern const int k = 5;` defines k with external linkage: only a
    // const object declared without `extern` is internal in C++.
    const bool externWritten = info->storageclass == SCLASS_EXTERN;
    if (externWritten && initialized)
        info->storageclass = SCLASS_NONE;
    if (copts.cplusplus && !declarationOnly && info->storageclass == SCLASS_NONE && !externWritten &&
        CParser_IsConstType(info->type, info->qual)) {
        if ((!earlier && !scope->ownerClass) ||
            (earlier && earlier->sclass != SCLASS_EXTERN && earlier->nspace && !earlier->nspace->ownerClass))
            info->storageclass = SCLASS_STATIC;
    }

    // The template's definition read for an instance whose member an
    // explicit specialisation defines (or declares) instead.
    if (earlier && copts.cplusplus && CTemplFunc_PassOverDataDefinition(earlier))
        return 1;
    Object *obj = earlier;
    if (earlier) {
        bool match;
        Type *et = earlier->type;
        if (et->kind == TK_ARRAY && info->type->kind == TK_ARRAY && !et->size && info->type->size) {
            match = sameType(static_cast<ArrayType *>(et)->element, static_cast<ArrayType *>(info->type)->element);
            if (match)
                earlier->type = info->type;
        } else if (et->kind == TK_ARRAY && info->type->kind == TK_ARRAY && !info->type->size) {
            match = sameType(static_cast<ArrayType *>(et)->element, static_cast<ArrayType *>(info->type)->element);
            if (match)
                info->type = et;
        } else {
            match = sameType(et, info->type);
        }
        if (!match || ((earlier->qual ^ info->qual) & 0xB) ||
            ((info->qual & Q_DLLIMPORT) && !(earlier->qual & Q_DLLIMPORT)))
            CError_Error(150, info->name->text, earlier->type, earlier->qual, info->type, info->qual);
        if (earlier->qual & Q_VALUE_KNOWN) {
            if (CurTokenCode == ',' || CurTokenCode == ';')
                return 1;
            CError_Error(234, earlier);
        }
        if (earlier->sclass == SCLASS_REGISTER && earlier->registerNumber != info->registerNumber)
            CError_Error(234, earlier);
        if (info->storageclass == SCLASS_EXTERN) {
            declarationOnly = true;
        } else {
            if (earlier->sclass != SCLASS_EXTERN && info->storageclass != SCLASS_NONE &&
                earlier->sclass != info->storageclass)
                CError_Error(234, earlier);
            if (match) {
                // A redeclaration without storage class keeps an earlier
                // `static`: the object stays internal. A static data member
                // defined outside its class has external linkage.
                bool member = earlier->nspace && earlier->nspace->ownerClass;
                if (info->storageclass != SCLASS_NONE || earlier->sclass != SCLASS_STATIC || member)
                    earlier->sclass = info->storageclass;
                earlier->qual |= info->qual;
            }
        }
    } else {
        if (info->qualifyingScope)
            CError_Error(237);
        if (info->type->kind == TK_CLASS && static_cast<ClassType *>(info->type)->sominfo)
            CError_Error(189);
        if (!CDecl_CheckVarType(info->type))
            info->type = &stsignedint;
        obj = CParser_NewGlobalDataObject(info);
        obj->access = access;
        if (info->qualifyingScope)
            obj->nspace = info->qualifyingScope;
        CScope_AddObject(scope, info->name, obj);
    }

    if (declarationOnly && scope->ownerClass) {
        // A static data member declared in its class: defined elsewhere,
        // with external linkage; a constant integral initializer here
        // gives its value.
        if (!earlier) {
            obj->sclass = SCLASS_EXTERN;
            obj->nspace = scope;
        }
        if (CurTokenCode == '=') {
            next();
            Type *t = obj->type;
            if ((obj->qual & Q_CONST) && CTemplTool_IsDependentType(t)) {
                // Of a template's parameter type: each instance reads it
                // again and knows its value; in the template it is
                // dependent.
                CExpr_ParseAssignmentExpr();
            } else if (!(obj->qual & Q_CONST) || !(t->kind == TK_INT || t->kind == TK_ENUM)) {
                CError_Error(255, obj->name->text);
                CExpr_ParseAssignmentExpr();
            } else if (ENode *value = CExpr_ParseIntegralConstExpr(); value && CTemplTool_IsDependentExpr(value)) {
                CTemplClass_NoteDependentValue(obj, value);
            } else if (value && (value = CExpr_MakeTypeConversion(value, t))->type == EINTCONST) {
                obj->word2 = value->intval.lo;
                obj->word3 = uint32_t(value->intval.hi);
                obj->qual |= Q_VALUE_KNOWN;
            }
        }
        return 1;
    }
    if (!declarationOnly) {
        Type *t = obj->type;
        if (t->kind == TK_ARRAY && !t->size && !static_cast<ArrayType *>(t)->variable) {
            if (!initialized) {
                if (obj->sclass != SCLASS_EXTERN && !info->cLinkage && (copts.cplusplus || obj->sclass != SCLASS_NONE))
                    CError_Error(46);
                obj->sclass = SCLASS_EXTERN;
            }
        } else if (obj->sclass != SCLASS_EXTERN && !info->cLinkage) {
            if (t->kind == TK_VOID || t->kind == TK_FUNC)
                CError_Error(27, t, 0);
            else if (t->kind == TK_STRUCT && !t->size && !static_cast<StructType *>(t)->defined)
                CError_Error(37, t, 0);
            else if (t->kind == TK_CLASS && !(static_cast<ClassType *>(t)->flags & CLASS_FLAGS_DEFINED)) {
                CDecl_CompleteType(t);
                if (!(static_cast<ClassType *>(t)->flags & CLASS_FLAGS_DEFINED))
                    CError_Error(37, t, 0);
            } else if (!t->size && t->kind != TK_CLASS && t->kind != TK_STRUCT)
                CError_Error(46);
        }
    }
    if (scope->ownerClass && info->qualifyingScope) {
        ScopeState saved;
        CScope_SetNamespaceScope(scope, &saved);
        CInit_ParseDataDefinitionInit(obj);
        CScope_RestoreScope(&saved);
        return 1;
    }
    // `extern T x;` after x's definition only declares it again: x is not
    // initialized a second time (nor its destruction registered twice).
    if (earlier && declarationOnly && !initialized && CurTokenCode != ':')
        return 1;
    CInit_ParseDataDefinitionInit(obj);
    if (obj->sclass != SCLASS_EXTERN && !declarationOnly)
        CBrowse_AddVariable(obj, info->browseFile, info->browseFile, info->browseOffset, CPrep_BrowserFileOffset());
    return 1;
}

// ==== init-declarator lists ===================================================

namespace {

// The member types the specifiers named at namespace scope, checked from
// where the declarator puts the declaration: a member of the class its
// qualified name names, or the one function of its name (a friend).
void checkDeferredAccess(DeclaratorInfo *info)
{
    ScopeRecord *qualifier = info->qualifyingScope;
    ClassType *tclass = qualifier ? qualifier->ownerClass : nullptr;
    Object *function = nullptr;
    if (!tclass && info->type->kind == TK_FUNC) {
        ScopeObjectList *list = CScope_FindName(qualifier ? qualifier : CScope_Current, info->name);
        if (list && !list->next && CScope_EntryKind(list->object) == ENTRY_OBJECT)
            function = static_cast<Object *>(list->object);
    }
    CClass_CheckDeferredAccess(tclass, function);
}

}  // namespace

void CDecl_ParseInitDeclarators(DeclaratorInfo *info)
{
    if (!info->type)
        CError_Internal("FrontEnd/C/CDecl", __LINE__);
    DeclaratorInfo copy = *info;
    ScopeState saved;
    CScope_SaveScope(&saved);
    bool first = true;
    for (;;) {
        if (info->type->kind == TK_FUNC) {
            FunctionType *fresh = newType<FunctionType>(TK_FUNC, 0);
            *fresh = *static_cast<FunctionType *>(info->type);
            info->type = fresh;
        }
        info->name = nullptr;
        CDecl_ParseDeclarator(info);
        if (!info->name) {
            CError_Error(22);
            CScope_RestoreScope(&saved);
            break;
        }
        checkDeferredAccess(info);
        if (info->storageclass == SCLASS_TYPEDEF) {
            CDecl_DeclareTypedef(info, 0);
        } else if (info->type->kind == TK_FUNC) {
            if (CurTokenCode == '{')
                info->isDefinition = 1;
            if (CDecl_DeclareFunctionDef(info, nullptr, first) == 0) {
                CScope_RestoreScope(&saved);
                return;
            }
        } else if (!CDecl_DeclareVariable(info, 0, false) && CurTokenCode == '(') {
            skipBalanced(false);
            if (CurTokenCode == '{') {
                skipBodyToClose();
                CScope_RestoreScope(&saved);
                return;
            }
        }
        CScope_RestoreScope(&saved);
        if (CurTokenCode != ',')
            break;
        next();
        *info = copy;
        first = false;
    }
    // The `;` stays current: the caller's loop reads past a declaration's
    // last token.
    if (CurTokenCode != ';')
        CError_ErrorSkipConstruct(24);
}

void CDecl_EnterNesting()
{
    if (++nesting > kMaxNesting) {
        nesting = 0;
        CError_FatalError(22);
    }
}

void CDecl_LeaveNesting()
{
    if (nesting > 0)
        --nesting;
}

void CDecl_ResetState()
{
    CDecl_ResetClassState();
    CClass_Init();
    nesting = 0;
    anonStruct = nullptr;
    anonAfter = nullptr;
    anonBase = 0;
    dependentEnums.clear();
}

void CDecl_EndDeclaration() {}
