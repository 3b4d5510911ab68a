/*
 * Holds the front end's shared records (built-in types, runtime-support routines, cached global
 * new and delete entries) and the helpers that make declared objects, draw unique names, compare
 * types and read qualifiers. CParser_Init resets the state, creates the unnamed runtime routines,
 * then has CParser_SetupRuntimeObjects look up the allocation operators and fill in names;
 * CParser_Cleanup drops the pointers again. Objects are built from a DeclaratorInfo, after which
 * import/export options are laid over them. Type comparison comes in several strictnesses that
 * call each other for nested results, parameters and members. One counter feeds both local object
 * numbers and generated names, so the order of creation decides the numbers.
 */
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/C/CFunc.h"

#include "FrontEnd/C/CInit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CLibrary.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// The type comparisons treat two integral or floating types as equal when they are the same
// record. Code must therefore point at these records and not copy them: a copy of stsignedint
// would match nothing but itself. The braces give the kind and the size in bytes.
IntegralType stbool = {{TK_INT, 1}, IT_BOOL};
IntegralType stchar = {{TK_INT, 1}, IT_CHAR};
IntegralType stsignedchar = {{TK_INT, 1}, IT_SCHAR};
IntegralType stunsignedchar = {{TK_INT, 1}, IT_UCHAR};
// Has the same size as stunsignedshort but is a record of its own, so wchar_t and unsigned short
// stay distinct types. CParser_GetWCharType picks between the two.
IntegralType stwchar = {{TK_INT, 2}, IT_WCHAR_T};
IntegralType stsignedshort = {{TK_INT, 2}, IT_SHORT};
IntegralType stunsignedshort = {{TK_INT, 2}, IT_USHORT};
IntegralType stsignedint = {{TK_INT, 4}, IT_INT};
IntegralType stunsignedint = {{TK_INT, 4}, IT_UINT};
IntegralType stsignedlong = {{TK_INT, 4}, IT_LONG};
IntegralType stunsignedlong = {{TK_INT, 4}, IT_ULONG};
IntegralType stsignedlonglong = {{TK_INT, 8}, IT_LONGLONG};
IntegralType stunsignedlonglong = {{TK_INT, 8}, IT_ULONGLONG};
IntegralType stfloat = {{TK_FLOAT, 4}, IT_FLOAT};
IntegralType stdouble = {{TK_FLOAT, 8}, IT_DOUBLE};
// Stored in 8 bytes like double, yet CParser_TypesMatch tells the two apart because the records
// differ.
IntegralType stlongdouble = {{TK_FLOAT, 8}, IT_LONGDOUBLE};
Type stvoid = {TK_VOID, 0};
PointerType stvoidptr = {{TK_POINTER, 4}, &stvoid, 0};
PointerType stcharptr = {{TK_POINTER, 4}, &stchar, 0};
Type sttemplexpr = {TK_TEMPLDEP_EXPR, 0};
Type stillegal = {TK_PENDING_BASE, 1};

// Set by CParser_IsSameTypeLoose when the first pointer leads to void and the second does not. The
// comparison does not clear it, so a value from an earlier call stays until it is reset, as
// CParser_Init does.
uint8_t CParser_VoidPointerSeen = 0;
StructType *CParser_ExceptionStruct, *CParser_MemberFunctionPointerStruct;
RuntimeObjects CParser_Runtime;
// Null until CParser_SetupRuntimeObjects has run. CParser_FindDeallocationFunc stops with an
// internal error if it needs a delete entry that is still null.
ScopeNameEntry *CParser_GlobalNewEntry, *CParser_GlobalArrayNewEntry;
ScopeNameEntry *CParser_GlobalDeleteEntry, *CParser_GlobalArrayDeleteEntry;
NameNode *no_name_node, *temp_argument_name, *this_name_node, *self_name_node, *vptr_name_node;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CParser", line); }

// Starts at 1 because 0 is written with no digits at all, which would make the generated name a
// bare "@".
uint32_t uniqueCounter = 1;
// Base name of the source, without its directory. While empty, CParser_UniqueUnitName adds no file
// suffix.
std::string mainFileName;

// A permanent object comes from the global pool, any other from the per-function pool. The record
// is cleared first, so a field the caller does not set reads as zero or null.
Object *newObject(bool permanent)
{
    Object *o = static_cast<Object *>(permanent ? Mem_GlobalAlloc(sizeof(Object)) : Mem_FunctionAlloc(sizeof(Object)));
    Mem_Clear(o, sizeof(Object));
    o->otype = ENTRY_KIND_OBJECT;
    return o;
}

// The back end's storage adjustment: an exported static becomes an extern
// selectany definition.
void adjustStorageClass(Object *object)
{
    // CParser_HasInternalLinkage relies on this change: a static left as it was would count as
    // internal and could not be exported. The selectany bit is tested there before the storage
    // class.
    if (object->sclass == SCLASS_STATIC && (object->qual & Q_DLLEXPORT)) {
        object->sclass = SCLASS_EXTERN;
        object->qual |= Q_SELECTANY;
    }
}

// Lays the current import, export and internal options over an object. Whether the data or the
// function rules apply is read from the object behind an alias, but the bits are written to the
// object passed in.
void applyImportExportDefaults(Object *object)
{
    Object *real = CParser_ResolveAlias(object);
    if (real->datatype != DATA_KIND_DATA) {
        // For anything but data, internal shuts out import and export, so the function returns
        // before the dll qualifiers are added. The storage adjustment still runs because the
        // declaration itself may carry Q_DLLEXPORT.
        if (copts.internal) {
            object->flags |= OBJECT_FLAGS_INTERNAL;
            adjustStorageClass(object);
            return;
        }
        if (copts.import_)
            object->flags |= OBJECT_FLAGS_IMPORT;
        if (copts.export_)
            object->flags |= OBJECT_FLAGS_EXPORT;
        if (copts.lib_export)
            object->flags |= OBJECT_FLAGS_IMPORT | OBJECT_FLAGS_EXPORT;
    } else {
        // Data follows other rules: internal does not stop the export handling, lib_export has no
        // effect, and import shows in the qualifier below but not in the object flags.
        if (copts.export_)
            object->flags |= OBJECT_FLAGS_EXPORT;
        if (copts.internal)
            object->flags |= OBJECT_FLAGS_INTERNAL;
    }
    // Export is tried before import. With both options on, a plain object gets Q_DLLEXPORT here
    // and the next test then skips Q_DLLIMPORT; one declared dllimport keeps that and is not
    // exported.
    if (copts.export_ && !(object->qual & Q_DLLIMPORT))
        object->qual |= Q_DLLEXPORT;
    if (copts.import_ && !(object->qual & Q_DLLEXPORT))
        object->qual |= Q_DLLIMPORT;
    // Has to come last, since it looks for the Q_DLLEXPORT that may have been added just above.
    adjustStorageClass(object);
}

// Replaces the whole qualifier word and storage class. Bits such as Q_CPP_LINKAGE must be added
// after this call or they are lost; the object flags are left alone.
void copyDeclaration(Object *o, DeclaratorInfo *info)
{
    o->name = info->name;
    o->type = info->type;
    o->qual = info->qual;
    o->sclass = info->storageclass;
    o->deprecatedFile = info->deprecatedFile;
    o->deprecatedLine = info->deprecatedLine;
}

NameNode *internText(const std::string &text) { return NameTable_GetName(text.c_str()); }

// Takes a fresh number from the counter on each call, so calling it twice gives two different
// strings.
std::string digits() { return CParser_UniqueDigitsFor(CParser_GetUniqueID()); }

bool isPointer(Type *t) { return t->kind == TK_POINTER; }
PointerType *asPointer(Type *t) { return static_cast<PointerType *>(t); }
uint32_t pointerQual(Type *t) { return asPointer(t)->qual; }

// Tells whether C's default argument promotions would change the type: integral codes up to
// IT_USHORT, and float. The integral test depends on the numeric order of the IT_ codes; float is
// recognised by its shared record.
bool promotable(Type *t)
{
    if (t->kind == TK_INT)
        return (static_cast<IntegralType *>(t)->integral & 0xFF) <= IT_USHORT;
    return t == &stfloat;
}

// Compares what a function type has besides its result and parameters. The first mask keeps flag
// bits 0, 15 and 16; differences in other flag bits do not make two functions differ.
bool sameFunctionHeads(FunctionType *a, FunctionType *b)
{
    const uint32_t flagMask = 0x18001;
    const uint16_t conventionMask = 0xBC00;
    return (a->flags & flagMask) == (b->flags & flagMask) &&
           (a->attributes & conventionMask) == (b->attributes & conventionMask) && a->reserved == b->reserved;
}

bool cRelaxed() { return copts.mpwc_relax && !copts.cplusplus; }

// Array records carry two size flags: `variable` (first) and
// `variableByElement` (second); they decide whether the counts take part.
bool countsCompared(const ArrayType *a, const ArrayType *b)
{
    // The test is not symmetric. With a fixed `a` and a `b` that has both flags set the counts are
    // compared; with the two swapped they are not, because only b's second flag can bring a
    // variable array into the comparison.
    return (!a->variable && !b->variable) || (b->variableByElement && (!a->variable || a->variableByElement));
}

bool classHasMutable(ClassType *tclass);

// Arrays are peeled to their element first. A pointer keeps its own qualifiers in its type record,
// so they are read from there and not from the member's word. A member of class type is searched
// in turn.
bool memberIsMutable(Type *type, uint32_t qual)
{
    while (type->kind == TK_ARRAY)
        type = static_cast<ArrayType *>(type)->element;
    uint32_t q =
        (type->kind == TK_POINTER || type->kind == TK_MEMBERPOINTER) ? CParser_GetTypeQualifiers(type, qual) : qual;
    if (q & Q_MUTABLE)
        return true;
    return type->kind == TK_CLASS && classHasMutable(static_cast<ClassType *>(type));
}

// Goes through the bases before the class's own members and stops at the first mutable one. The
// recursion ends because a class cannot contain itself by value.
bool classHasMutable(ClassType *tclass)
{
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        if (classHasMutable(b->base))
            return true;
    for (ClassMember *m = tclass->ivars; m; m = m->next)
        if (memberIsMutable(m->type, m->qual))
            return true;
    return false;
}

// Succeeds when the list holds these types in this order and then ends. For {void *, unsigned
// int}, a list of just (void *) fails because p runs out, and (void *, unsigned int, ...) fails
// because the ellipsis marker is still left.
bool paramsExactly(FunctionParam *p, std::initializer_list<Type *> types)
{
    for (Type *t : types) {
        if (!p || CDecl_IsListMarker(p) || !CParser_TypesMatch(p->type, t))
            return false;
        p = p->next;
    }
    return p == nullptr;
}

// Gives null for an object that has no function type. paramsExactly then fails as soon as one type
// is asked for, so callers need no separate test.
FunctionParam *paramsOf(Object *o)
{
    return o->type && o->type->kind == TK_FUNC ? CABI_GetFuncArgList(o->type) : nullptr;
}

}  // namespace

// Follows a chain of aliases to its end, since an alias may itself be aliased. Null comes back as
// null, and an alias with no target comes back unchanged.
Object *CParser_ResolveAlias(Object *object)
{
    while (object && object->datatype == DATA_KIND_ALIAS && object->alias)
        object = static_cast<Object *>(object->alias);
    return object;
}

// ---- built-in types ----------------------------------------------------

Type *CParser_GetBuiltinType(int16_t code)
{
    switch (code) {
    case 1: return &stvoid;
    case 2: return &stchar;
    case 3: return &stunsignedchar;
    case 4: return &stwchar;
    case 5: return &stsignedshort;
    case 6: return &stunsignedshort;
    case 7: return &stsignedint;
    case 8: return &stunsignedint;
    case 9: return &stsignedlong;
    case 10: return &stunsignedlong;
    case 11: return &stsignedlonglong;
    case 12: return &stunsignedlonglong;
    case 14: return &stfloat;
    case 16: return &stdouble;
    case 17: return &stlongdouble;
    // Codes outside the list, 13 and 15 among them, stop the compile with an internal error
    // instead of giving a null type.
    default: internal(__LINE__);
    }
}

// Outside C++, or with the bool option off, truth values have type int, so their size is 4 bytes
// and not 1.
Type *CParser_GetBoolType() { return copts.cplusplus && copts.bool_ ? &stbool : &stsignedint; }
Type *CParser_GetWCharType() { return copts.cplusplus && copts.wchar_type ? &stwchar : &stunsignedshort; }

// ---- objects -------------------------------------------------------------

Object *CParser_NewFunctionObject(DeclaratorInfo *info)
{
    // Made permanent. Without `info` the object has neither name nor type, and the caller fills
    // them in, as CParser_NewRuntimeFunction does.
    Object *o = newObject(true);
    o->datatype = DATA_KIND_FUNCTION;
    o->nspace = CScope_CurrentNamespace;
    if (info) {
        copyDeclaration(o, info);
        // CParser_IsSameObject uses this bit: functions with C++ linkage in different namespaces
        // are different, whereas C linkage ignores the namespace.
        if (copts.cplusplus && !info->cLinkage)
            o->qual |= Q_CPP_LINKAGE;
        if (info->attributeCode)
            o->attribute = info->attributeCode;
        o->flags |= info->objectFlags;
    }
    // Runs after the declaration is copied because it reads the declared qualifiers and storage
    // class and must not overwrite an explicit dllimport or dllexport.
    applyImportExportDefaults(o);
    return o;
}

Object *CParser_NewGlobalDataObject(DeclaratorInfo *info)
{
    Object *o = newObject(true);
    o->datatype = DATA_KIND_DATA;
    o->nspace = CScope_CurrentNamespace;
    if (info) {
        copyDeclaration(o, info);
        if (copts.cplusplus && !info->cLinkage)
            o->qual |= Q_CPP_LINKAGE;
        if (info->attributeCode)
            o->attribute = info->attributeCode;
        o->flags |= info->objectFlags;
    }
    applyImportExportDefaults(o);
    // A variable bound to a machine register needs register storage. With any other class error 68
    // is reported and the object is still returned, without a register number.
    if (info && info->registerNumber) {
        if (o->sclass == SCLASS_REGISTER) {
            o->registerNumber = info->registerNumber;
            CMach_ReserveGlobalRegister(info->registerNumber);
        } else {
            CError_Error(68);
        }
    }
    return o;
}

Object *CParser_NewDataObjectFromDecl(DeclaratorInfo *info)
{
    Object *o = newObject(true);
    o->datatype = DATA_KIND_DATA;
    // Runs before the copy, so the object flags it sets survive while its dll qualifiers and
    // storage change give way to the declaration's. The namespace stays null here, unlike in the
    // other data constructors.
    applyImportExportDefaults(o);
    // The declaration's qualifier word replaces the default bits.
    if (info) {
        uint8_t flags = o->flags;
        copyDeclaration(o, info);
        o->flags = flags | info->objectFlags;
    }
    return o;
}

Object *CParser_NewLocalObject(DeclaratorInfo *info, bool setUp, bool constant)
{
    // A const local is made permanent even if the caller did not ask for it, so its record does
    // not come from the per-function pool.
    if (info && CParser_IsConstType(info->type, info->qual))
        constant = true;
    Object *o = newObject(constant || CTemplTool_InTemplateContext());
    o->datatype = DATA_KIND_LOCAL;
    if (info)
        copyDeclaration(o, info);
    // Drawn from the same counter as generated names, so one more local shifts the numbers of the
    // names made after it.
    o->localNumber = CParser_GetUniqueID();
    if (setUp)
        CFunc_SetupLocalObject(o);
    return o;
}

// Gives a bare record in the global namespace, whatever the current one is, and skips the
// import/export options. Name and type are left to the caller.
Object *CParser_NewDataObject()
{
    Object *o = newObject(true);
    o->datatype = DATA_KIND_DATA;
    o->nspace = CScope_GlobalNamespace;
    return o;
}

Object *CParser_NewCompilerFunctionObject()
{
    Object *o = newObject(true);
    o->datatype = DATA_KIND_FUNCTION;
    o->nspace = CScope_GlobalNamespace;
    return o;
}

// Makes `object` visible in the current namespace under its own name. The whole record is copied
// first, so type, qualifiers and access can be read from the alias directly; the fields that
// differ are then overwritten.
Object *CParser_NewAliasObject(Object *object, uint32_t offset)
{
    Object *o = newObject(true);
    *o = *object;
    o->datatype = DATA_KIND_ALIAS;
    o->nspace = CScope_CurrentNamespace;
    o->alias = object;
    // In an alias this field holds the offset as a number, not a link name. Resolve the alias
    // before using it as a name.
    o->linkName = reinterpret_cast<void *>(static_cast<uintptr_t>(offset));
    CScope_AddObject(CScope_CurrentNamespace, o->name, o);
    return o;
}

// For a redeclaration. An attribute code of zero keeps the earlier one and flags are only added,
// so nothing set by the first declaration is removed before the current options are applied again.
void CParser_UpdateObjectAttributes(Object *object, DeclaratorInfo *info)
{
    if (info) {
        if (info->attributeCode)
            object->attribute = info->attributeCode;
        object->flags |= info->objectFlags;
    }
    applyImportExportDefaults(object);
}

// Decides whether two records declare one entity, in order of rising cost. Two nulls count as the
// same through the first test; one null does not.
bool CParser_IsSameObject(Object *a, Object *b)
{
    if (a == b)
        return true;
    if (!a || !b || a->name != b->name || a->datatype != b->datatype)
        return false;
    if (a->datatype != DATA_KIND_FUNCTION && a->datatype != DATA_KIND_DATA)
        return false;
    // With C linkage on either side the namespace does not count: an extern "C" function f
    // declared in two namespaces goes on to the link name test.
    if ((a->qual & Q_CPP_LINKAGE) && (b->qual & Q_CPP_LINKAGE) && a->nspace != b->nspace)
        return false;
    // Overloads share name and kind and are told apart here. Link names are compared by address,
    // which needs equal names to be one shared record.
    return CMangler_GetLinkName(a) == CMangler_GetLinkName(b);
}

// Not a pure query: an inline object that is neither local nor static is given Q_SELECTANY on the
// way. A second call then returns false at the weak/selectany test, so the answer stays the same.
bool CParser_HasInternalLinkage(Object *object)
{
    if (object->datatype == DATA_KIND_LOCAL)
        return true;
    if (object->qual & (Q_WEAK | Q_SELECTANY))
        return false;
    if (object->sclass == SCLASS_STATIC)
        return true;
    if (object->qual & Q_INLINE)
        object->qual |= Q_SELECTANY;
    return false;
}

// One enclosing namespace marked internal is enough, at any depth. In that case the object itself
// is not examined and CParser_HasInternalLinkage does not add its selectany bit.
bool CParser_HasInternalLinkageInNS(Object *object)
{
    for (ScopeRecord *s = object->nspace; s; s = s->parent)
        if (s->internal)
            return true;
    return CParser_HasInternalLinkage(object);
}

bool CParser_IsGlobalDataObject(Object *object) { return CParser_ResolveAlias(object)->datatype == DATA_KIND_DATA; }

bool CParser_IsPascalFunction(Object *object)
{
    return object->type && object->type->kind == TK_FUNC &&
           (static_cast<FunctionType *>(object->type)->flags & FUNC_FLAGS_PASCAL);
}

// Returns the class and the vtable index of a virtual function. Both outputs are written on
// success alone, so they must not be read after false.
bool CParser_GetVirtualFunctionSlot(Object *object, ClassType **tclass, int32_t *offset)
{
    if (!object->type || !CDecl_IsMemberFunctionType(object->type))
        return false;
    auto *type = static_cast<MemberFunctionType *>(object->type);
    // The vector deleting destructor fills its destructor's slot.
    if ((type->flags & FUNC_FLAGS_DESTRUCTOR) && object->name == CMangler_ArrayDestructorName && type->theclass)
        if (Object *destructor = CClass_Destructor(type->theclass)) {
            object = destructor;
            type = static_cast<MemberFunctionType *>(destructor->type);
        }
    // Tested after the swap above, so for a vector deleting destructor it is the plain destructor
    // that has to be virtual.
    if (object->datatype != DATA_KIND_VFUNCTION)
        return false;
    *tclass = type->theclass;
    *offset = type->vtblIndex;
    return true;
}

// ---- unique numbers and names ------------------------------------------

uint32_t CParser_GetUniqueID() { return uniqueCounter++; }
// The next CParser_GetUniqueID returns exactly this value. Setting it back below numbers already
// handed out makes names repeat.
void CParser_SetUniqueID(uint32_t next) { uniqueCounter = next; }
void CParser_SetUniqueCounter(uint32_t value) { uniqueCounter = value; }

// The buffer must have room for 12 bytes. The largest number, 4294967295, takes 10 digits and the
// terminator.
void CParser_UniqueDigits(char *buffer)
{
    std::snprintf(buffer, 12, "%s", CParser_UniqueDigitsFor(CParser_GetUniqueID()).c_str());
}

NameNode *CParser_GetUniqueName() { return internText("@" + digits()); }

// Rebuilds the name for a known number without advancing the counter. Number 0 gives "@".
NameNode *CParser_UniqueNameFor(uint32_t number) { return internText("@" + CParser_UniqueDigitsFor(number)); }

// Must stay the inverse of CParser_ParseUniqueDigits, including the empty string for 0.
std::string CParser_UniqueDigitsFor(uint32_t number) { return number ? std::to_string(number) : std::string(); }

// Accepts just the spelling CParser_UniqueDigitsFor produces: "" gives 0 and "17" gives 17, while
// "017" and "17a" fail. On failure the output is left untouched.
bool CParser_ParseUniqueDigits(const char *text, uint32_t *number)
{
    // Value 0 has no digits; no other value has a leading zero.
    if (!text || *text == '0')
        return false;
    // Kept in 64 bits so that the range check can follow the multiplication. The value before each
    // step fits in 32 bits, so "4294967296" is computed exactly and then rejected.
    uint64_t value = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX)
            return false;
    }
    *number = uint32_t(value);
    return true;
}

// "@17" gives 17 and "@" gives 0. A name such as "@no_name@" fails at its first letter, and null
// is allowed.
bool CParser_UniqueNumberOf(const NameNode *name, uint32_t *number)
{
    return name && name->text[0] == '@' && CParser_ParseUniqueDigits(name->text + 1, number);
}

NameNode *CParser_UniqueNameWithPrefix(const char *prefix)
{
    // The cut at 240 keeps the result short: 240 characters, the "$" and at most 10 digits make
    // 251.
    return internText(std::string(prefix, strnlen(prefix, 240)) + "$" + digits());
}

// Adds the source file's name so that equal prefixes and numbers in different units stay apart.
// Prefix "init" with number 7 in my-file.c gives "init$7my_file_c".
NameNode *CParser_UniqueUnitName(const char *prefix)
{
    // The prefix is cut harder than in CParser_UniqueNameWithPrefix. At most 200 + 1 + 10 = 211
    // characters are used here, which leaves at least 44 for the file name before the limit of
    // 255.
    std::string name = std::string(prefix, strnlen(prefix, 200)) + "$" + digits();
    if (name.size() <= 254 && !mainFileName.empty())
        for (char c : mainFileName) {
            if (name.size() >= 255)
                break;
            bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            name += alnum ? c : '_';
        }
    return internText(name);
}

NameNode *CParser_AppendToName(const char *a, const char *b) { return internText(std::string(a) + b); }

// Names made by CParser_GetUniqueName begin with "@" and count as internal, as does a missing
// name. Those with a prefix, such as "abc$5", do not.
bool CParser_IsInternalName(const NameNode *name) { return !name || name->text[0] == '@' || name->text[0] == '$'; }

// Keeps what follows the last "/"; a path without one is taken whole. The length is capped at
// 4095.
void CParser_SetMainFileName(const char *name)
{
    const char *slash = std::strrchr(name, '/');
    mainFileName = slash ? slash + 1 : name;
    if (mainFileName.size() > 4095)
        mainFileName.resize(4095);
}

// ---- type equality -------------------------------------------------------

bool CParser_TypesMatch(Type *a, Type *b)
{
    // Each round peels one pointer or array layer from both types and starts again, so long chains
    // need no recursion. This is the strict comparison: qualifiers are checked at each pointer
    // level, but those of a non-pointer target lie in a separate word that the caller must
    // compare.
    for (;;) {
        if (a == b)
            return true;
        // Types of different kinds can still be equal when one is a dependent name for the
        // template whose class is the other. Both directions are tried, so the order of the
        // arguments does not matter here.
        if (a->kind != b->kind) {
            auto dependentNames = [](Type *dep, Type *other) {
                return dep->kind == TK_TEMPLDEP && other->kind == TK_CLASS &&
                       (static_cast<ClassType *>(other)->flags & CLASS_FLAGS_TEMPLATE) &&
                       CTemplTool_DependentNamesTemplate(static_cast<TemplDepType *>(dep),
                                                         static_cast<ClassType *>(other));
            };
            return dependentNames(a, b) || dependentNames(b, a);
        }
        switch (a->kind) {
        case TK_VOID: return true;
        case TK_INT:
        case TK_FLOAT:
        case TK_ENUM:
        case TK_STRUCT:
        case TK_CLASS: return false;  // shared records compare by address
        case TK_FUNC: {
            auto *fa = static_cast<FunctionType *>(a), *fb = static_cast<FunctionType *>(b);
            return CParser_TypesMatch(fa->result, fb->result) && fa->resultQual == fb->resultQual &&
                   sameFunctionHeads(fa, fb) && CParser_SameParamTypes(fa->args, fb->args);
        }
        case TK_TEMPLDEP:
            return CTemplTool_EqualDependentTypes(static_cast<TemplDepType *>(a), static_cast<TemplDepType *>(b));
        case TK_MEMBERPOINTER: {
            auto *ma = static_cast<MemberPointerType *>(a), *mb = static_cast<MemberPointerType *>(b);
            return CParser_TypesMatch(ma->ty2, mb->ty2) && (ma->qual & Q_POINTER_MASK) == (mb->qual & Q_POINTER_MASK) &&
                   CParser_IsSameMemberType(ma->ty1, mb->ty1);
        }
        case TK_POINTER:
            if ((pointerQual(a) & Q_POINTER_MASK) != (pointerQual(b) & Q_POINTER_MASK))
                return false;
            a = asPointer(a)->target;
            b = asPointer(b)->target;
            continue;
        case TK_ARRAY: {
            auto *xa = static_cast<ArrayType *>(a), *xb = static_cast<ArrayType *>(b);
            // int[3] and int[4] differ here; when either length is variable, the flags in
            // countsCompared decide whether the counts are looked at.
            if (countsCompared(xa, xb) && xa->count != xb->count)
                return false;
            a = xa->element;
            b = xb->element;
            continue;
        }
        default: internal(__LINE__);
        }
    }
}

// Looser than CParser_TypesMatch: qualifiers stored in pointers, the reference bit included, are
// ignored, and a function's parameters go through CParser_SameParamTypesC. Kinds must still agree.
bool CParser_IsSameType(Type *a, Type *b)
{
    for (;;) {
        if (a == b)
            return true;
        if (a->kind != b->kind)
            return false;
        switch (a->kind) {
        case TK_VOID: return true;
        case TK_TEMPLDEP:
            return CTemplTool_EqualDependentTypes(static_cast<TemplDepType *>(a), static_cast<TemplDepType *>(b));
        case TK_MEMBERPOINTER: {
            auto *ma = static_cast<MemberPointerType *>(a), *mb = static_cast<MemberPointerType *>(b);
            return ma->ty2 == mb->ty2 && CParser_IsSameMemberType(ma->ty1, mb->ty1);
        }
        case TK_POINTER:
            // A void target on either side matches any pointer, and since this is tested at each
            // level, int ** also matches void **. In relaxed C mode two pointers match whatever
            // they lead to.
            if (asPointer(a)->target->kind == TK_VOID || asPointer(b)->target->kind == TK_VOID || cRelaxed())
                return true;
            a = asPointer(a)->target;
            b = asPointer(b)->target;
            continue;
        case TK_ARRAY:
            // Size 0 stands for an unknown length: int[] matches int[5], but int[4] does not. The
            // element types still have to match.
            if (a->size && b->size && a->size != b->size)
                return false;
            a = static_cast<ArrayType *>(a)->element;
            b = static_cast<ArrayType *>(b)->element;
            continue;
        case TK_FUNC: {
            auto *fa = static_cast<FunctionType *>(a), *fb = static_cast<FunctionType *>(b);
            // In C with the C++ extensions on, result type and calling convention are ignored and
            // the parameters alone decide.
            if (!copts.cplusplus && copts.cpp_extensions)
                return CParser_SameParamTypesC(fa->args, fb->args);
            bool results =
                cRelaxed() ? CParser_IsSameType(fa->result, fb->result) : CParser_TypesMatch(fa->result, fb->result);
            return results && sameFunctionHeads(fa, fb) && CParser_SameParamTypesC(fa->args, fb->args);
        }
        default: return false;  // integral, floating, enum, struct, class: the same record only
        }
    }
}

// Has three results: 1 for a match, 0 for none and -1 when `b` points to void and `a` does not. A
// plain truth test treats -1 as a match, so callers that care must compare with 1.
int CParser_IsSameTypeLoose(Type *a, Type *b)
{
    for (;;) {
        if (a == b)
            return 1;
        if (a->kind != b->kind)
            return 0;
        switch (a->kind) {
        case TK_VOID: return 1;
        case TK_TEMPLDEP:
            return CTemplTool_EqualDependentTypes(static_cast<TemplDepType *>(a), static_cast<TemplDepType *>(b));
        case TK_MEMBERPOINTER: {
            auto *ma = static_cast<MemberPointerType *>(a), *mb = static_cast<MemberPointerType *>(b);
            return ma->ty2 == mb->ty2 && CParser_IsSameMemberType(ma->ty1, mb->ty1);
        }
        case TK_POINTER: {
            Type *ta = asPointer(a)->target, *tb = asPointer(b)->target;
            // The direction counts. int * against void * gives -1, whereas void * against int *
            // gives 0 and sets CParser_VoidPointerSeen so the caller can tell why.
            if (tb->kind == TK_VOID)
                return ta->kind == TK_VOID ? 1 : -1;
            if (ta->kind == TK_VOID) {
                CParser_VoidPointerSeen = 1;
                return 0;
            }
            a = ta;
            b = tb;
            continue;
        }
        case TK_ARRAY:
            if (a->size && b->size && a->size != b->size)
                return 0;
            a = static_cast<ArrayType *>(a)->element;
            b = static_cast<ArrayType *>(b)->element;
            continue;
        case TK_FUNC: {
            auto *fa = static_cast<FunctionType *>(a), *fb = static_cast<FunctionType *>(b);
            // Calling convention and function flags are not compared here, unlike in
            // CParser_TypesMatch and CParser_IsSameType.
            return CParser_TypesMatch(fa->result, fb->result) && CParser_SameParamTypesC(fa->args, fb->args);
        }
        default: return 0;
        }
    }
}

// Compares what two member pointers lead to. Data members use the loose CParser_IsSameType;
// functions need equal results and heads, with their hidden leading parameters treated apart from
// the rest.
bool CParser_IsSameMemberType(Type *a, Type *b)
{
    if (a->kind != b->kind)
        return false;
    if (a->kind != TK_FUNC)
        return CParser_IsSameType(a, b);
    auto *fa = static_cast<FunctionType *>(a), *fb = static_cast<FunctionType *>(b);
    if (!CParser_TypesMatch(fa->result, fb->result) || !sameFunctionHeads(fa, fb))
        return false;
    FunctionParam *pa = fa->args, *pb = fb->args;
    // A member function's list begins with the implicit object parameter, so an empty list or a
    // marker in that place is an internal error.
    if (!pa || !pb || CDecl_IsListMarker(pa) || CDecl_IsListMarker(pb))
        internal(__LINE__);
    // Only the qualifiers of the implicit object are compared, not its class. A const member
    // function thus differs from a non-const one, while functions of two classes can match.
    if (pa->qual != pb->qual)
        return false;
    pa = pa->next;
    pb = pb->next;
    // With this flag a second leading parameter is left out of the comparison too. The flag is
    // read from `a` alone and applied to both lists; a list that has already ended is left where
    // it is.
    if (fa->flags & 0x80) {
        pa = pa && !CDecl_IsListMarker(pa) ? pa->next : pa;
        pb = pb && !CDecl_IsListMarker(pb) ? pb->next : pb;
    }
    return CParser_SameParamTypes(pa, pb);
}

// Tells whether a prototype agrees with a C declaration f(). That needs arguments to arrive
// unchanged after default promotion: f(int) and f(double) agree, f(char), f(float) and f(int, ...)
// do not.
bool CParser_OldStyleCompatible(FunctionParam *params)
{
    if (params == &CDecl_OldStyleParam || !params || copts.ignore_oldstyle)
        return true;
    for (FunctionParam *p = params; p; p = p->next) {
        // The ellipsis record is recognised by address before its type is looked at.
        if (p == &CDecl_EllipsisParam || promotable(p->type))
            return false;
    }
    return true;
}

namespace {

// The old-style marker against another list.
bool oldStyleAgainst(FunctionParam *a, FunctionParam *b)
{
    // Called when at least one list is the old-style marker, so below this test exactly one is,
    // and the other is the prototype to examine.
    if (a == &CDecl_OldStyleParam && b == &CDecl_OldStyleParam)
        return true;
    if (copts.ignore_oldstyle)
        return true;
    return CParser_OldStyleCompatible(a == &CDecl_OldStyleParam ? b : a);
}

}  // namespace

bool CParser_SameParamTypes(FunctionParam *a, FunctionParam *b)
{
    if (a == &CDecl_OldStyleParam || b == &CDecl_OldStyleParam)
        return oldStyleAgainst(a, b);
    for (;;) {
        bool endA = !a || a == &CDecl_EllipsisParam, endB = !b || b == &CDecl_EllipsisParam;
        // When one list ends the other must end in the same way: both null or both the ellipsis.
        // (int) and (int, ...) are therefore different.
        if (endA || endB)
            return a == b;
        if (a->flags != b->flags)
            return false;
        if (isPointer(a->type)) {
            // The parameter's own word carries the qualifiers of what it points to, so const int *
            // differs from int *. The pointer's own const is passed over, but the reference bit
            // counts: int & is not int *.
            if (!isPointer(b->type) || (a->qual & 0x3) != (b->qual & 0x3) ||
                (pointerQual(a->type) & Q_REFERENCE) != (pointerQual(b->type) & Q_REFERENCE) ||
                !CParser_TypesMatch(asPointer(a->type)->target, asPointer(b->type)->target))
                return false;
        } else if (!CParser_TypesMatch(a->type, b->type)) {
            return false;
        }
        a = a->next;
        b = b->next;
    }
}

namespace {

// A parameter's own qualifiers are no part of its function's type: `int *p`
// and `int *const p` declare the same function, `const int *p` another.
bool sameUnqualifiedParamTypes(Type *a, Type *b)
{
    if (cRelaxed())
        return CParser_IsSameType(a, b);
    // References are kept out of this shortcut so that CParser_TypesMatch compares the pointer
    // qualifiers, with the reference bit among them. Otherwise int & and int * would pass as
    // equal.
    if (isPointer(a) && isPointer(b) && !((pointerQual(a) | pointerQual(b)) & Q_REFERENCE))
        return CParser_TypesMatch(asPointer(a)->target, asPointer(b)->target);
    return CParser_TypesMatch(a, b);
}

}  // namespace

bool CParser_SameParamTypesC(FunctionParam *a, FunctionParam *b)
{
    if (a == &CDecl_OldStyleParam || b == &CDecl_OldStyleParam)
        return oldStyleAgainst(a, b);
    for (;;) {
        // An ellipsis in either list ends the comparison with success, whatever the other still
        // holds: (int, ...) matches (int, char *). CParser_SameParamTypes is strict on this point.
        if (a == &CDecl_EllipsisParam || b == &CDecl_EllipsisParam)
            return true;
        if (!a)
            return !b;
        if (!b)
            return false;
        // The qualifier word counts for pointers, where it describes the target. For a plain value
        // it is skipped, so f(const int) and f(int) are the same.
        if (!sameUnqualifiedParamTypes(a->type, b->type) || (isPointer(a->type) && a->qual != b->qual) ||
            a->flags != b->flags)
            return false;
        a = a->next;
        b = b->next;
    }
}

// Returns 0 for different lists, 1 for equal ones and 2 when the lists are not told apart by type
// but either one side is old-style or some parameter flags differ.
int CParser_CompareParamLists(FunctionParam *a, FunctionParam *b)
{
    if (a == &CDecl_OldStyleParam)
        return b == &CDecl_OldStyleParam ? 1 : 2;
    if (b == &CDecl_OldStyleParam)
        return 2;
    bool flagsDiffer = false;
    for (;;) {
        if (a == &CDecl_EllipsisParam)
            return b == &CDecl_EllipsisParam ? (flagsDiffer ? 2 : 1) : 0;
        if (!a)
            return !b ? (flagsDiffer ? 2 : 1) : 0;
        if (!b || b == &CDecl_EllipsisParam)
            return 0;
        // A flag difference is remembered and not returned at once, because a type mismatch
        // further on must still give 0.
        flagsDiffer = flagsDiffer || a->flags != b->flags;
        if (isPointer(a->type)) {
            if (!isPointer(b->type) || (pointerQual(a->type) & Q_REFERENCE) != (pointerQual(b->type) & Q_REFERENCE) ||
                !CParser_TypesMatch(asPointer(a->type)->target, asPointer(b->type)->target) ||
                (a->qual & 0x3) != (b->qual & 0x3))
                return 0;
        } else if (isPointer(b->type) || !CParser_TypesMatch(a->type, b->type)) {
            return 0;
        }
        a = a->next;
        b = b->next;
    }
}

// ---- qualifier queries ---------------------------------------------------

bool CParser_IsStrictlyMoreCVQualified(uint32_t a, uint32_t b)
{
    // Only the two low bits take part. 3 against 1 is true, 1 against 1 is false because they are
    // equal, and 1 against 2 is false because neither includes the other.
    a &= 3;
    b &= 3;
    return (a & b) == b && a != b;
}

// Unlike the strict form, equal qualifiers pass: 1 against 1 is true, 1 against 3 is not.
bool CParser_IsAtLeastAsCVQualified(uint32_t a, uint32_t b) { return ((a & 3) & (b & 3)) == (b & 3); }

// An enum answers for its underlying type and plain char follows the unsigned_char option.
// Pointers count as unsigned, so a comparison of addresses is treated as an unsigned one.
bool CParser_IsUnsignedType(const Type *type)
{
    if (type->kind == TK_ENUM)
        type = static_cast<const EnumType *>(type)->underlying;
    switch (type->kind) {
    case TK_INT:
        switch (static_cast<const IntegralType *>(type)->integral & 0xFF) {
        case IT_BOOL:
        case IT_UCHAR:
        case IT_WCHAR_T:
        case IT_USHORT:
        case IT_UINT:
        case IT_ULONG:
        case IT_ULONGLONG: return true;
        case IT_CHAR: return copts.unsigned_char != 0;
        default: return false;
        }
    case TK_POINTER: return true;
    default: return false;
    }
}

// Returns the qualifiers of the object itself. For `int *const p` they lie in the pointer record;
// for `const int *p` the const is in `qual`, describes the target and is passed over, so p is not
// const. An array answers for its element.
uint32_t CParser_GetTypeQualifiers(const Type *type, uint32_t qual)
{
    while (type->kind == TK_ARRAY)
        type = static_cast<const ArrayType *>(type)->element;
    switch (type->kind) {
    case TK_POINTER: return static_cast<const PointerType *>(type)->qual;
    case TK_MEMBERPOINTER: return static_cast<const MemberPointerType *>(type)->qual;
    default: return qual;
    }
}

uint32_t CParser_GetCVQualifiers(const Type *type, uint32_t qual) { return CParser_GetTypeQualifiers(type, qual) & 3; }
bool CParser_IsConstType(const Type *type, uint32_t qual) { return CParser_GetTypeQualifiers(type, qual) & Q_CONST; }
bool CParser_IsVolatileType(const Type *type, uint32_t qual)
{
    return CParser_GetTypeQualifiers(type, qual) & Q_VOLATILE;
}
bool CParser_IsConstObject(const Object *object) { return CParser_IsConstType(object->type, object->qual); }
bool CParser_IsVolatileObject(const Object *object) { return CParser_IsVolatileType(object->type, object->qual); }

// Strips an object's own qualifiers. For pointers `*qual` stays as it is, since it belongs to the
// target; for other non-array types it is set to 0.
Type *CParser_RemoveTopQualifiers(Type *type, uint32_t *qual)
{
    switch (type->kind) {
    case TK_ARRAY: {
        ArrayType *array = static_cast<ArrayType *>(type);
        // The array record is changed in place, so whoever shares it sees the new element type.
        array->element = CParser_RemoveTopQualifiers(array->element, qual);
        return type;
    }
    case TK_MEMBERPOINTER:
        if (static_cast<MemberPointerType *>(type)->qual & Q_CONST) {
            auto *copy = static_cast<MemberPointerType *>(Mem_GlobalAlloc(sizeof(MemberPointerType)));
            *copy = *static_cast<MemberPointerType *>(type);
            copy->qual = 0;
            return copy;
        }
        return type;
    case TK_POINTER:
        // A pointer record may be shared, so the change is made on a copy, in which all qualifier
        // bits are cleared. A pointer without Q_CONST is returned as it is, other bits included.
        if (pointerQual(type) & Q_CONST) {
            auto *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
            *copy = *asPointer(type);
            copy->qual = 0;
            return copy;
        }
        return type;
    default: *qual = 0; return type;
    }
}

// Const alone is not enough: an object of a class with a mutable member, in a base or nested
// member too, can still be written to and so is not read-only.
bool CParser_IsReadOnlyType(Type *type, uint32_t qual)
{
    while (type->kind == TK_ARRAY)
        type = static_cast<ArrayType *>(type)->element;
    if (type->kind == TK_POINTER || type->kind == TK_MEMBERPOINTER)
        qual = CParser_GetTypeQualifiers(type, qual);
    if (!(qual & Q_CONST))
        return false;
    if (type->kind != TK_CLASS)
        return true;
    return !CParser_HasMutableMember(static_cast<ClassType *>(type));
}

bool CParser_HasMutableMember(ClassType *tclass) { return classHasMutable(tclass); }

// Names are compared by address, which works because the name table keeps one node for each text.
// Null means there is no such member.
StructField *CParser_FindStructMember(StructType *tstruct, NameNode *name)
{
    for (StructField *f = tstruct->members; f; f = f->next)
        if (f->name == name)
            return f;
    return nullptr;
}

void CParser_AppendStructMember(StructType *tstruct, StructField *field)
{
    field->next = nullptr;
    StructField **link = &tstruct->members;
    StructField *last = nullptr;
    while (*link) {
        last = *link;
        link = &(*link)->next;
    }
    // An array of size 0 may stand only at the end, and this shows when another member arrives
    // after it. The new member is linked in even after the error.
    if (last && last->type->kind == TK_ARRAY && last->type->size == 0)
        CError_Error(311);
    *link = field;
}

// Finds the operator delete for a type: first the class's own, then the handle routine for handle
// classes, then the global operator. `placement` lists the parameters after the pointer, or is
// null for an ordinary delete.
Object *CParser_FindDeallocationFunc(Type *type, FunctionParam *placement, bool arrayForm, bool globalOnly,
                                     bool *sizeNeeded)
{
    *sizeNeeded = false;
    // With the array_new_delete option off, delete[] looks for plain operator delete, both in the
    // class and globally.
    bool array = arrayForm && copts.array_new_delete;
    NameNode *opName = CMangler_OperatorCode(array ? CTOK_DELETEARRAY : CTOK_DELETE);
    Type *sizeT = &stunsignedint;

    auto match = [&](ScopeObjectList *list, bool global) -> Object * {
        if (!placement) {
            // The one-parameter form is searched through the whole list first, so it wins over the
            // (void *, unsigned int) form whatever the order of declaration. Just the latter sets
            // `sizeNeeded`.
            for (ScopeObjectList *n = list; n; n = n->next)
                if (Object *o =
                        CScope_EntryKind(n->object) == ENTRY_OBJECT ? static_cast<Object *>(n->object) : nullptr;
                    o && paramsExactly(paramsOf(o), {&stvoidptr}))
                    return o;
            for (ScopeObjectList *n = list; n; n = n->next)
                if (Object *o =
                        CScope_EntryKind(n->object) == ENTRY_OBJECT ? static_cast<Object *>(n->object) : nullptr;
                    o && paramsExactly(paramsOf(o), {&stvoidptr, sizeT})) {
                    *sizeNeeded = true;
                    return o;
                }
            // The global operators are predeclared in the one-parameter form, so a miss here means
            // the tables are damaged. In a class a miss is ordinary and returns null.
            if (global)
                internal(__LINE__);
            return nullptr;
        }
        for (ScopeObjectList *n = list; n; n = n->next) {
            Object *o = CScope_EntryKind(n->object) == ENTRY_OBJECT ? static_cast<Object *>(n->object) : nullptr;
            FunctionParam *p = o ? paramsOf(o) : nullptr;
            // The first parameter is taken to be the pointer and is not checked; the rest must
            // equal the placement list exactly.
            if (p && !CDecl_IsListMarker(p) && CParser_SameParamTypes(p->next, placement)) {
                *sizeNeeded = true;
                return o;
            }
        }
        return nullptr;
    };

    if (type->kind == TK_CLASS && !globalOnly) {
        ClassType *tclass = static_cast<ClassType *>(type);
        LookupResult result{};
        if (opName && CScope_FindClassMember(tclass, &result, opName)) {
            if (Object *o = match(result.objectList, false))
                return o;
            // The class has an operator delete, but none that fits. The warning is given and the
            // search goes on to the global operator.
            CError_Warning(276, type, 0);
        } else if (tclass->flags & CLASS_FLAGS_HANDLEOBJECT) {
            if (placement || arrayForm)
                internal(__LINE__);
            return CParser_Runtime.deleteHandle;
        }
    }
    ScopeNameEntry *global = array ? CParser_GlobalArrayDeleteEntry : CParser_GlobalDeleteEntry;
    if (!global)
        internal(__LINE__);
    // For a placement form null is a normal result: no matching delete exists.
    return match(&global->first, !placement);
}

// Maps an expression kind to the token used to look up an overloaded operator. Unary minus and
// subtraction share '-', so the operand count must tell them apart. Kinds not listed are an
// internal error.
int16_t CParser_OperatorTokenOf(uint8_t exprKind)
{
    switch (exprKind) {
    case EMONMIN:
    case ESUB: return '-';
    case EBINNOT: return '~';
    case ELOGNOT: return '!';
    case EMUL: return '*';
    case EDIV: return '/';
    case EMODULO: return '%';
    case EADD: return '+';
    case ESHL: return CTOK_SHL;
    case ESHR: return CTOK_SHR;
    case ELESS: return '<';
    case EGREATER: return '>';
    case ELESSEQU: return CTOK_LE;
    case EGREATEREQU: return CTOK_GE;
    case EEQU: return CTOK_EQ;
    case ENOTEQU: return CTOK_NE;
    case EAND: return '&';
    case EXOR: return '^';
    case EOR: return '|';
    case EMIN: return CTOK_MIN;
    case EMAX: return CTOK_MAX;
    default: internal(__LINE__);
    }
}

// ---- runtime-support objects ------------------------------------------

Object *CParser_NewRuntimeFunction(Type *result, NameNode *name, uint8_t linkage, int count, ...)
{
    // The variable arguments must be exactly `count` values of type Type *. Nothing is converted
    // through the ellipsis, so a PointerType * has to be turned into a Type * by the caller
    // beforehand. The object is not entered in a scope.
    FunctionType *type = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(FunctionType)));
    Mem_Clear(type, sizeof(FunctionType));
    type->kind = TK_FUNC;
    type->result = result;
    type->attributes = FUNC_CALL_CDECL;
    va_list args;
    va_start(args, count);
    // `tail` points at the link to fill next, which keeps the parameters in argument order. With
    // count 0 the list stays null.
    FunctionParam **tail = &type->args;
    for (int i = 0; i < count; ++i) {
        FunctionParam *p = CDecl_NewFuncParam();
        p->type = va_arg(args, Type *);
        *tail = p;
        tail = &p->next;
    }
    va_end(args);
    Object *o = CParser_NewFunctionObject(nullptr);
    o->name = name;
    o->type = type;
    if (linkage == 1)
        o->qual |= Q_CPP_LINKAGE;
    return o;
}

namespace {

// The runtime routines in creation order, with the names SetupRuntimeObjects gives them.
struct RuntimeRow {
    // A pointer to member, so one loop in CParser_SetupRuntimeObjects can reach each routine
    // through CParser_Runtime. A null slot is skipped there; a routine without a row would keep
    // its null name.
    Object *RuntimeObjects::*slot;
    const char *name;
};
const RuntimeRow kRuntimeNames[] = {
    {&RuntimeObjects::newHandle, "__new_hdl"},
    {&RuntimeObjects::deleteHandle, "__del_hdl"},
    {&RuntimeObjects::copy, "__copy"},
    {&RuntimeObjects::clear, "__clear"},
    {&RuntimeObjects::vlaAlloc, "__vla_alloc"},
    {&RuntimeObjects::vlaFree, "__vla_free"},
    {&RuntimeObjects::ptmfCast, "__ptmf_cast"},
    {&RuntimeObjects::ptmfCompare, "__ptmf_cmpr"},
    {&RuntimeObjects::ptmfTest, "__ptmf_test"},
    {&RuntimeObjects::ptmfCall, "__ptmf_call"},
    {&RuntimeObjects::ptmfStaticCall, "__ptmf_scall"},
    {&RuntimeObjects::ptmfNull, "__ptmf_null"},
    {&RuntimeObjects::somNew, "__som_new"},
    {&RuntimeObjects::somCheckNew, "__som_check_new"},
    {&RuntimeObjects::somCheckEv, "__som_check_ev"},
    {&RuntimeObjects::somPtrgl4, "_som_ptrgl4"},
    {&RuntimeObjects::somPtrgl5, "_som_ptrgl5"},
    {&RuntimeObjects::somPtrgl, "_som_ptrgl_"},
    {&RuntimeObjects::constructArray, "__construct_array"},
    {&RuntimeObjects::destroyArray, "__destroy_arr"},
    {&RuntimeObjects::constructNewArray, "__construct_new_array"},
    {&RuntimeObjects::destroyNewArray, "__destroy_new_array"},
    {&RuntimeObjects::destroyNewArray3, "__destroy_new_array3"},
    {&RuntimeObjects::getTypeid, "__get_typeid"},
    {&RuntimeObjects::dynamicCast, "__dynamic_cast"},
    {&RuntimeObjects::guardAcquire, "__cxa_guard_acquire"},
    {&RuntimeObjects::guardRelease, "__cxa_guard_release"},
    {&RuntimeObjects::registerGlobalObject, "__register_global_object"},
    {&RuntimeObjects::initCatch, "__init__catch"},
    {&RuntimeObjects::endCatch, "__end__catch"},
    {&RuntimeObjects::unexpected, "__unexpected"},
    {&RuntimeObjects::registerClassObject, "__register_classobj"},
    {&RuntimeObjects::unregisterClassObject, "__unregister_classobj"},
};

// Unlike the other runtime routines these are named at once and entered in the global scope, where
// CParser_SetupRuntimeObjects and ordinary lookup find them.
Object *newAllocationOperator(int16_t token, Type *result, Type *param, void *exspecs)
{
    Object *o = CParser_NewRuntimeFunction(result, CMangler_OperatorCode(token), 1, 1, param);
    static_cast<FunctionType *>(o->type)->exspecs = exspecs;
    CScope_AddGlobalObject(o);
    return o;
}

void createRuntimeObjects()
{
    // Held as Type * so that they can pass through the variable argument list of
    // CParser_NewRuntimeFunction, which reads them back as that type.
    Type *v = &stvoid, *vp = &stvoidptr, *sz = &stunsignedint, *lg = &stsignedlong, *sh = &stsignedshort;
    Type *in = &stsignedint;
    newAllocationOperator(CTOK_NEW, vp, sz, nullptr);
    newAllocationOperator(CTOK_NEWARRAY, vp, sz, nullptr);
    // Both delete operators throw nothing: one empty specification.
    void *nothrow = Mem_GlobalAlloc(8);
    Mem_Clear(nothrow, 8);
    newAllocationOperator(CTOK_DELETE, v, vp, nothrow);
    newAllocationOperator(CTOK_DELETEARRAY, v, vp, nothrow);

    // These are created with null names and in no scope; CParser_SetupRuntimeObjects names them
    // from the table above.
    RuntimeObjects &r = CParser_Runtime;
    r.newHandle = CParser_NewRuntimeFunction(vp, nullptr, 0, 1, sz);
    r.deleteHandle = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.copy = CParser_NewRuntimeFunction(vp, nullptr, 0, 3, vp, vp, sz);
    r.clear = CParser_NewRuntimeFunction(vp, nullptr, 0, 2, vp, sz);
    r.vlaAlloc = CParser_NewRuntimeFunction(vp, nullptr, 0, 1, sz);
    r.vlaFree = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.ptmfCast = CParser_NewRuntimeFunction(vp, nullptr, 0, 3, lg, vp, vp);
    r.ptmfCompare = CParser_NewRuntimeFunction(lg, nullptr, 0, 2, vp, vp);
    r.ptmfTest = CParser_NewRuntimeFunction(lg, nullptr, 0, 1, vp);
    r.ptmfCall = CParser_NewRuntimeFunction(v, nullptr, 0, 0);
    r.ptmfStaticCall = CParser_NewRuntimeFunction(v, nullptr, 0, 0);
    // A data object and not a function, so it is made and typed by hand.
    r.ptmfNull = CParser_NewGlobalDataObject(nullptr);
    r.ptmfNull->type = &stvoid;
    r.somNew = CParser_NewRuntimeFunction(vp, nullptr, 0, 3, vp, lg, lg);
    r.somCheckNew = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.somCheckEv = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.somPtrgl4 = CParser_NewRuntimeFunction(v, nullptr, 0, 0);
    r.somPtrgl5 = CParser_NewRuntimeFunction(v, nullptr, 0, 0);
    r.somPtrgl = CParser_NewRuntimeFunction(v, nullptr, 0, 0);
    r.constructArray = CParser_NewRuntimeFunction(v, nullptr, 0, 5, vp, vp, vp, sz, sz);
    r.destroyArray = CParser_NewRuntimeFunction(v, nullptr, 0, 4, vp, vp, sz, sz);
    r.constructNewArray = CParser_NewRuntimeFunction(vp, nullptr, 0, 5, vp, vp, vp, sz, sz);
    r.destroyNewArray = CParser_NewRuntimeFunction(v, nullptr, 0, 2, vp, vp);
    r.destroyNewArray3 = CParser_NewRuntimeFunction(v, nullptr, 0, 4, vp, vp, vp, sh);
    r.getTypeid = CParser_NewRuntimeFunction(vp, nullptr, 0, 2, vp, lg);
    r.dynamicCast = CParser_NewRuntimeFunction(vp, nullptr, 0, 5, vp, lg, vp, vp, sh);
    r.guardAcquire = CParser_NewRuntimeFunction(in, nullptr, 0, 1, vp);
    r.guardRelease = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.registerGlobalObject = CParser_NewRuntimeFunction(vp, nullptr, 0, 3, vp, vp, vp);
    r.initCatch = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.endCatch = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.unexpected = CParser_NewRuntimeFunction(v, nullptr, 0, 1, vp);
    r.registerClassObject = CParser_NewRuntimeFunction(vp, nullptr, 0, 2, vp, vp);
    r.unregisterClassObject = CParser_NewRuntimeFunction(vp, nullptr, 0, 1, vp);
}

// False as soon as a second declaration joins the list, even if `object` is still the first. A
// null entry gives false.
bool isOnlyDeclaration(ScopeNameEntry *entry, Object *object)
{
    return entry && entry->first.object == object && !entry->first.next;
}

}  // namespace

bool CParser_SetupRuntimeObjects(bool afterPrecompiledHeader)
{
    // These lookups need the operators to be in the global namespace already, put there by
    // createRuntimeObjects. If one is missing, the function returns false before any name is set.
    CParser_GlobalNewEntry = CScope_FindNameEntry(CScope_GlobalNamespace, CMangler_OperatorCode(CTOK_NEW));
    CParser_GlobalArrayNewEntry = CScope_FindNameEntry(CScope_GlobalNamespace, CMangler_OperatorCode(CTOK_NEWARRAY));
    CParser_GlobalDeleteEntry = CScope_FindNameEntry(CScope_GlobalNamespace, CMangler_OperatorCode(CTOK_DELETE));
    CParser_GlobalArrayDeleteEntry =
        CScope_FindNameEntry(CScope_GlobalNamespace, CMangler_OperatorCode(CTOK_DELETEARRAY));
    if (!CParser_GlobalNewEntry || !CParser_GlobalArrayNewEntry || !CParser_GlobalDeleteEntry ||
        !CParser_GlobalArrayDeleteEntry)
        return false;
    for (const RuntimeRow &row : kRuntimeNames)
        if (Object *o = CParser_Runtime.*row.slot)
            o->name = NameTable_GetName(row.name);
    CMangler_Init();
    // "@" cannot occur in a source identifier, so these two names cannot clash with the user's,
    // and CParser_IsInternalName recognises them.
    no_name_node = NameTable_GetName("@no_name@");
    temp_argument_name = NameTable_GetName("@temp_ptr@");
    this_name_node = NameTable_GetName("this");
    self_name_node = NameTable_GetName("self");
    vptr_name_node = NameTable_GetName("__vptr$");
    CSOM_Init(afterPrecompiledHeader);
    // The back end's result becomes this function's own, so a failure there makes CParser_Init
    // stop with an internal error.
    return CodeGen_SetupThrowFunction(afterPrecompiledHeader ? 1 : 0);
}

// True while the predeclared operator is the sole one of its name. Once the user adds, say, a
// placement new, it turns false for operator new, while CParser_IsPredeclaredAllocFunc still
// accepts the first entry.
bool CParser_IsPredefinedAllocFunc(Object *object)
{
    return isOnlyDeclaration(CParser_GlobalNewEntry, object) ||
           isOnlyDeclaration(CParser_GlobalArrayNewEntry, object) ||
           isOnlyDeclaration(CParser_GlobalDeleteEntry, object) ||
           isOnlyDeclaration(CParser_GlobalArrayDeleteEntry, object);
}

bool CParser_IsPredeclaredAllocFunc(Object *object)
{
    // Overloads are appended to a name's list, so the predeclared operator
    // stays first however many placement forms follow it.
    for (ScopeNameEntry *e : {CParser_GlobalNewEntry, CParser_GlobalArrayNewEntry, CParser_GlobalDeleteEntry,
                              CParser_GlobalArrayDeleteEntry})
        if (e && e->first.object == object)
            return true;
    return false;
}

void CParser_Init()
{
    // Comes first because the objects created further down take their namespace from the scope
    // state and the operators are entered in it.
    CScope_InitGlobalNamespace();
    stvoidptr.size = 4;
    stcharptr.size = 4;
    CDecl_ResetState();
    // Restarting at 1 gives the same source the same generated names however many compiles ran
    // before in this process.
    uniqueCounter = 1;
    copts.side_effects = 1;
    CError_Trap = nullptr;
    CParser_ResetTopLevel();
    CExpr_ResetState();
    CTempl_Init();
    CInit_Init();
    CDecl_InitArgumentRecords();
    // The exception-handling front end's record and the representation of
    // a pointer to member function.
    CParser_ExceptionStruct = CDecl_NewStructType(24, 4);
    CParser_MemberFunctionPointerStruct = CDecl_NewStructType(12, 4);
    // Marked as defined although they have no members here, so they count as complete types with
    // the size given above.
    CParser_ExceptionStruct->defined = 1;
    CParser_MemberFunctionPointerStruct->defined = 1;
    mainFileName.clear();
    CParser_VoidPointerSeen = 0;
    // The old pointers are cleared before createRuntimeObjects fills the table, so no routine of
    // an earlier compile is left in it.
    CParser_Runtime = {};
    CParser_GlobalNewEntry = CParser_GlobalArrayNewEntry = nullptr;
    CParser_GlobalDeleteEntry = CParser_GlobalArrayDeleteEntry = nullptr;
    createRuntimeObjects();
    CLibrary_Init();
    CParser_InstMgrInit();
    if (copts.instance_manager)
        CParser_InstMgrOpen(false);
    // The back end's own runtime routines are made here once code
    // generation provides them.
    if (!CParser_SetupRuntimeObjects(false))
        internal(__LINE__);
}

void CParser_Cleanup()
{
    // Written before the scopes and tables below are torn down.
    if (copts.instance_manager)
        CParser_InstMgrWrite();
    CInit_Init();
    CLibrary_Cleanup();
    CScope_Cleanup();
    CParser_ResetTopLevel();
    // With the scopes gone, these pointers are cleared so that later use meets null and not a
    // stale record. The counter and the file name are reset by the next CParser_Init.
    CParser_Runtime = {};
    CParser_GlobalNewEntry = CParser_GlobalArrayNewEntry = nullptr;
    CParser_GlobalDeleteEntry = CParser_GlobalArrayDeleteEntry = nullptr;
    CParser_ExceptionStruct = CParser_MemberFunctionPointerStruct = nullptr;
}
