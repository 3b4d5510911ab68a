#include "FrontEnd/C/CDecl.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CTemplateClass.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

FunctionParam CDecl_EllipsisParam = {};
FunctionParam CDecl_OldStyleParam = {};

namespace {

ArgumentRecord *argumentRecords = nullptr;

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
    t->count = element->size ? static_cast<uint32_t>(static_cast<int32_t>(size) / static_cast<int32_t>(element->size))
                             : 0;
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
    // With this target's 4-byte long every 8-byte base is refused.
    if (ok && base->size == stsignedlonglong.size && stsignedlonglong.size > stsignedlong.size)
        ok = false;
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

void CDecl_InitArgumentRecords() { argumentRecords = nullptr; }

void CDecl_PushArgumentRecord(ArgumentRecord *record)
{
    record->next = argumentRecords;
    argumentRecords = record;
}

ArgumentRecord *CDecl_FindArgumentRecord(Object *key)
{
    for (ArgumentRecord *r = argumentRecords; r; r = r->next)
        if (r->key == key)
            return r;
    CError_Internal("FrontEnd/C/CDecl", __LINE__);
}

ArgumentRecord *CDecl_RemoveKeyedRecord(ArgumentRecord *list, Object *key)
{
    ArgumentRecord **link = &list;
    for (; *link; link = &(*link)->next)
        if ((*link)->key == key) {
            *link = (*link)->next;
            break;
        }
    return list;
}

void CDecl_CompleteType(Type *type)
{
    if (isReference(type))
        type = static_cast<PointerType *>(type)->target;
    while (type->kind == TK_ARRAY)
        type = static_cast<ArrayType *>(type)->element;
    if (type->kind == TK_CLASS) {
        ClassType *tclass = static_cast<ClassType *>(type);
        if ((tclass->flags & (CLASS_FLAGS_TEMPL_INST | CLASS_FLAGS_DEFINED)) == CLASS_FLAGS_TEMPL_INST)
            CTemplClass_Instantiate(tclass);
    }
}

bool CDecl_CheckCompleteType(Type *type)
{
    switch (type->kind) {
    case TK_VOID:
    case TK_FUNC:
        CError_Error(27, type, 0);
        return false;
    case TK_STRUCT:
        if (type->size || static_cast<StructType *>(type)->defined)
            return true;
        CError_Error(37, type, 0);
        return false;
    case TK_CLASS: {
        ClassType *tclass = static_cast<ClassType *>(type);
        if (tclass->flags & CLASS_FLAGS_DEFINED)
            return true;
        if ((tclass->flags & CLASS_FLAGS_TEMPL_INST) && CTemplClass_Instantiate(tclass))
            return true;
        CError_Error(37, type, 0);
        return false;
    }
    case TK_ARRAY:
        if (static_cast<ArrayType *>(type)->variable)
            return true;
        [[fallthrough]];
    default:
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
    case TK_FUNC:
        CError_Error(27, type, 0);
        return false;
    default:
        return true;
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

// ---- stand-ins until the declarator code lands --------------------------
// Each consumes what the real parser reads and reports that the construct
// is not implemented, so that a compile that meets one fails.
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"

namespace {

// A tag specifier's name (possibly qualified), base clause and body.
void skipTagSpecifier(DeclaratorInfo *info, const char *what)
{
    CParser_NotImplemented(what);
    while (CurTokenCode == CTOK_IDENT || CurTokenCode == CTOK_COLONCOLON)
        CParser_NextToken();
    if (CurTokenCode == ':')
        while (CurTokenCode != '{' && CurTokenCode != ';' && CurTokenCode != CTOK_EOF)
            CParser_NextToken();
    if (CurTokenCode == '{') {
        int depth = 0;
        for (int16_t t = CurTokenCode; t != CTOK_EOF; t = CParser_NextToken()) {
            if (t == '{')
                ++depth;
            else if (t == '}' && --depth == 0)
                break;
        }
        if (CurTokenCode != CTOK_EOF)
            CParser_NextToken();
    }
    info->type = &stsignedint;
}

}  // namespace

void CDecl_ResetState() {}
void CDecl_EndDeclaration() {}

void CDecl_ParseInitDeclarators(DeclaratorInfo *)
{
    CParser_NotImplemented("declarator parsing");
    CParser_SkipToDeclarationEnd();
}

// Pointers with their qualifiers and an optional name, as type-ids in
// casts and sizeof need them; anything more is not implemented.
void CDecl_ParseDeclarator(DeclaratorInfo *info)
{
    while (CurTokenCode == '*') {
        PointerType *p = CDecl_NewPointerType(info->type);
        info->type = p;
        for (;;) {
            CParser_NextToken();
            if (CurTokenCode == CTOK_CONST)
                p->qual |= Q_CONST;
            else if (CurTokenCode == CTOK_VOLATILE)
                p->qual |= Q_VOLATILE;
            else
                break;
        }
    }
    if (CurTokenCode == CTOK_IDENT) {
        info->name = CurTokenName;
        CParser_NextToken();
    }
    if (CurTokenCode == '(' || CurTokenCode == '[' || CurTokenCode == '&')
        CParser_NotImplemented("declarator parsing");
}

void CDecl_ParseStructSpecifier(DeclaratorInfo *info, int key)
{
    skipTagSpecifier(info, key ? "union specifier parsing" : "struct specifier parsing");
}

void CDecl_ParseEnumSpecifier(DeclaratorInfo *info) { skipTagSpecifier(info, "enum specifier parsing"); }

void CDecl_ParseClassSpecifier(DeclaratorInfo *info, int, bool, uint16_t)
{
    skipTagSpecifier(info, "class specifier parsing");
}
// ---- end of the stand-ins ------------------------------------------------
