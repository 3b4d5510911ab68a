// Type records of the front end. Every type is a record that begins with the
// common head {kind, size}; the kind says which longer record it is. Records
// come zero-filled from the global pool and are never freed; two types are
// compared structurally, except that the shared constant records (the
// built-in arithmetic types, void, void*, the markers) are known by address.
//
// This module also holds the small type constructors, the per-parameter
// records of the function being compiled and the completeness checks that
// declarations make before they use a type for an object.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CInt64.h"

struct NameNode;
struct ScopeObjectList;
struct ScopeRecord;
struct FunctionParam;
struct Object;
struct ENode;

enum TypeKind : uint8_t {
    TK_VOID = 0,
    TK_INT = 1,
    TK_FLOAT = 2,
    TK_ENUM = 3,
    TK_STRUCT = 4,
    TK_CLASS = 5,
    TK_FUNC = 6,
    TK_BITFIELD = 7,
    TK_LABEL = 8,
    TK_TEMPLDEP = 9,
    TK_MEMBERPOINTER = 10,
    TK_POINTER = 11,
    TK_ARRAY = 12,
};
// The kind of the one shared type of template-dependent expressions, and of
// the pending-base marker of declarator parsing (-1 as a signed byte).
constexpr uint8_t TK_TEMPLDEP_EXPR = 14;
constexpr uint8_t TK_PENDING_BASE = 255;

enum IntegralCode : uint32_t {
    IT_BOOL = 0,
    IT_CHAR = 1,
    IT_SCHAR = 2,
    IT_UCHAR = 3,
    IT_WCHAR_T = 4,
    IT_SHORT = 5,
    IT_USHORT = 6,
    IT_INT = 7,
    IT_UINT = 8,
    IT_LONG = 9,
    IT_ULONG = 10,
    IT_LONGLONG = 11,
    IT_ULONGLONG = 12,
    IT_FLOAT = 13,
    IT_DOUBLE = 14,
    IT_LONGDOUBLE = 15,
};

// The qualifier word: the same bits for declarations, objects, parameters,
// struct members, pointers and typedef entries.
enum : uint32_t {
    Q_CONST = 0x1,
    Q_VOLATILE = 0x2,
    Q_ASM = 0x4,  // also the declspec naked
    Q_PASCAL = 0x8,
    Q_INLINE = 0x10,
    Q_REFERENCE = 0x20,  // pointer records only
    Q_EXPLICIT = 0x40,
    Q_MUTABLE = 0x80,  // in a pointer record set with Q_REFERENCE by "&&"
    Q_VIRTUAL = 0x100,
    Q_THREAD = 0x400,
    Q_DLLIMPORT = 0x800,
    Q_DLLEXPORT = 0x1000,
    Q_NOTHROW = 0x2000,
    Q_OVERLOAD = 0x4000,  // objects: named by #pragma overload
    Q_VALUE_KNOWN = 0x10000,
    Q_SELECTANY = 0x20000,
    Q_WEAK = 0x40000,
    Q_CPP_LINKAGE = 0x80000,
    Q_RESTRICT = 0x200000,
    Q_TENTATIVE = 0x1000000,
    Q_ALIGNED_MASK = 0x1E000000,  // explicit alignment code, bits 25-28
};
constexpr int Q_ALIGNED_SHIFT = 25;
// The bits that belong to a pointer record itself.
constexpr uint32_t Q_POINTER_MASK = Q_CONST | Q_VOLATILE | Q_REFERENCE | Q_RESTRICT;

struct Type {
    uint8_t kind;   // TypeKind
    uint32_t size;  // bytes; 0 while incomplete
};

// Kinds 1 and 2: the sixteen shared built-in records.
struct IntegralType : Type {
    uint32_t integral;  // IntegralCode; only the low byte is read
};

struct PointerType : Type {
    Type *target;
    uint32_t qual;  // bit 0x20 makes the record a reference
};

struct ArrayType : Type {
    Type *element;
    uint32_t count;
    uint8_t variable;
    uint8_t variableByElement;
};

struct StructField {
    StructField *next;
    Type *type;
    NameNode *name;
    uint32_t offset;
    uint32_t qual;
};

enum : uint8_t {
    STRUCT_KIND_STRUCT = 0,
    STRUCT_KIND_UNION = 1,
    STRUCT_KIND_M64 = 4,
    STRUCT_KIND_M128 = 5,
    STRUCT_KIND_M128D = 6,
    STRUCT_KIND_M128I = 7,
};

struct StructType : Type {
    NameNode *tag;
    StructField *members;
    uint16_t align;
    uint8_t stype;  // struct kind
    uint8_t defined;
};

struct EnumType : Type {
    ScopeRecord *scope;  // where declared; the global namespace for a generated name
    void *enumerators;   // first enumerator entry
    Type *underlying;    // the built-in integral record chosen for the values
    NameNode *name;      // tag, or a unique "@enum" name
    uint8_t local;       // declared in a function (its scope is then the global one)
};

struct ClassType;

// A direct base of a class.
struct BaseClassRecord {
    BaseClassRecord *next;
    ClassType *base;
    uint32_t offset;
    uint32_t vtableWord;  // offset of the base's table pointer
    uint8_t access;       // 0 public, 1 private, 2 protected
    uint8_t isVirtual;
    uint8_t noTablePointer;  // the base's table-pointer store is suppressed
};

// A virtual base of a class, in depth-first order; its offset is the one in
// the class that owns the list.
struct VirtualBaseRecord {
    VirtualBaseRecord *next;
    ClassType *base;
    uint32_t offset;
    uint32_t vtableWord;
    uint8_t constructionDisplacement;
};

// A non-static data member of a class.
struct ClassMember {
    uint8_t access;
    uint8_t anonymous;
    ClassMember *next;
    NameNode *name;
    Type *type;
    uint32_t qual;
    int32_t offset;
};

// The virtual-function table of a class.
struct ClassVTable {
    Object *object;          // the table's data object
    int32_t size;            // bytes, with the parts of virtual bases
    int32_t nonVirtualSize;  // bytes, up to the class's own new slots
};

struct ClassType : Type {
    ScopeRecord *members;  // the member scope; its owner is this class
    NameNode *name;
    BaseClassRecord *bases;
    VirtualBaseRecord *vbases;
    ClassMember *ivars;   // data members in declaration order
    ClassVTable *vtable;  // null = no virtual table
    void *sominfo;        // non-null for a Direct-to-SOM class
    void *friends;
    uint32_t sizeWithoutVBases;
    uint16_t flags;
    uint8_t mode;         // class key: 0 struct, 1 union, 2 class
    uint8_t objectModel;  // 0 ordinary, 2 "__javaobject"
    uint16_t align;
    uint8_t eflags;  // head attributes: 0x02 dllimport, 0x04 dllexport, high nibble align mode + 1
    void *uuid;
    Object *rttiObject;  // the type-information data object, made on demand
};

enum : uint8_t {
    CLASS_MODE_STRUCT = 0,
    CLASS_MODE_UNION = 1,
    CLASS_MODE_CLASS = 2,
};

enum : uint16_t {
    CLASS_FLAGS_HANDLEOBJECT = 0x0001,
    CLASS_FLAGS_DEFINED = 0x0002,
    CLASS_FLAGS_ABSTRACT = 0x0008,
    CLASS_FLAGS_HANDLEOBJECT2 = 0x0010,
    CLASS_FLAGS_HAS_VBASES = 0x0020,
    CLASS_FLAGS_HAS_CONVERSIONS = 0x0040,
    // A member pointer of the class had its size needed while the class was
    // only declared: Microsoft's decoration gives its member pointers every
    // field, whatever the definition that follows.
    CLASS_FLAGS_MEMBER_POINTERS_FULL = 0x0080,
    CLASS_FLAGS_TEMPLATE = 0x0100,
    CLASS_FLAGS_TEMPLATE_MADE = 0x0200,
    CLASS_FLAGS_LOCAL = 0x0400,
    CLASS_FLAGS_TEMPL_INST = 0x0800,
    CLASS_FLAGS_EMPTY = 0x1000,
    CLASS_FLAGS_INHERITED = 0x2000,
    CLASS_FLAGS_NOVTABLE = 0x4000,
    CLASS_FLAGS_VBASE_CTOR_OFFSET = 0x8000,
};

enum : uint32_t {
    FUNC_FLAGS_PASCAL = 0x1,
    FUNC_FLAGS_DEFINED = 0x2,
    FUNC_FLAGS_PURE = 0x8,
    FUNC_FLAGS_METHOD = 0x10,
    FUNC_FLAGS_CONVERSION = 0x40,
    FUNC_FLAGS_COMPILER_GENERATED = 0x100,
    FUNC_FLAGS_CONSTRUCTOR = 0x1000,
    FUNC_FLAGS_DESTRUCTOR = 0x2000,
    FUNC_FLAGS_CONST = 0x8000,
    FUNC_FLAGS_VOLATILE = 0x10000,
    FUNC_FLAGS_NOINLINE = 0x20000,
    FUNC_FLAGS_TEMPLATE = 0x100000,
    FUNC_FLAGS_BODY_AS_TOKENS = 0x800000,
};

// FunctionType attributes: import/export and the calling convention.
enum : uint16_t {
    FUNC_ATTR_DLLEXPORT = 0x0100,
    FUNC_ATTR_DLLIMPORT = 0x0200,
    FUNC_CALL_SSE2CALL = 0x0400,
    FUNC_CALL_SSECALL = 0x0800,
    FUNC_CALL_3DCALL = 0x1000,
    FUNC_CALL_STDCALL = 0x2000,
    FUNC_CALL_CDECL = 0x4000,
    FUNC_CALL_FASTCALL = 0x8000,
    FUNC_CALL_MASK = 0xFC00,
};

enum : uint16_t {
    FUNC_DECLSPEC_NORETURN = 0x0020,
};

struct FunctionType : Type {
    FunctionParam *args;  // null, a list, or one of the two list markers
    void *exspecs;        // exception specification, or null
    Type *result;
    uint32_t resultQual;
    uint32_t flags;
    uint16_t attributes;  // dllexport/dllimport and calling-convention bits
    uint16_t declspecFlags;
    uint16_t reserved;  // cleared whenever a declarator builds the type
    uint8_t extra;
    int8_t registerParams;  // regparm count: leading arguments passed in EAX, EDX, ECX
};

// The longer form of a member function's type (flag FUNC_FLAGS_METHOD, or a
// static member function).
struct MemberFunctionType : FunctionType {
    ClassType *theclass;
    int32_t vtblIndex;  // member slot word; the table offset after completion
    uint32_t funcid;    // browse function number
    uint8_t isStatic;
};

// True for the type of a member function with an implicit `this` (always the
// longer form). A static member function's type is the longer form too, but
// only its object's owning scope tells it apart.
bool CDecl_IsMemberFunctionType(const Type *type);

struct BitfieldType : Type {
    Type *bitfieldType;  // declared integral (or enumeration) type
    uint8_t offset;      // bit position, written by the struct layout
    uint8_t bitlength;   // width in bits
};

// The shared parameter-list markers, recognised by address: "..." ends a
// variadic list; the old-style marker is the whole list of a C function
// declared with empty parentheses.
extern FunctionParam CDecl_EllipsisParam;
extern FunctionParam CDecl_OldStyleParam;
inline bool CDecl_IsListMarker(const FunctionParam *p)
{
    return p == &CDecl_EllipsisParam || p == &CDecl_OldStyleParam;
}

// Kind 9, size 1: a type that depends on template parameters. The two words
// mean by dependence kind: 0 and 11 template parameter (its identity word:
// position, level << 16, kind << 24; 11 also its own parameter list); 1 member of a dependent type (that type, the member's NameNode);
// 2 template with dependent arguments (template type, TemplArg list); 3, 5, 6
// array with a dependent bound (element type, bound ENode); 4 dependent
// template instance (dependent type, TemplArg list); 7 wrapped type; 8
// dependent enumerator value; 9 typeof (ENode).
struct TemplDepType : Type {
    uint8_t dtype;
    void *first;
    void *second;
};

struct ClassPath;
struct SourceFile;

// Scope entries made by the declarations (entry kinds 0, 1 and 4 of the
// scope module), with the fields lookup reads; the enumeration, typedef and
// class-member code completes them.
struct EnumConstEntry {
    uint8_t kind;  // kind 0
    uint8_t access;
    EnumConstEntry *next;  // next enumerator of the enumeration
    NameNode *name;
    Type *type;  // while the body is read the value's type, then the enumeration
    CInt64 value;
};
struct TypedefEntry {
    uint8_t kind;  // kind 1
    uint8_t access;
    Type *type;
    uint32_t qual;
    NameNode *name;
    SourceFile *deprecatedFile;
    uint32_t deprecatedLine;  // 0 = not deprecated
};
struct MemberVarEntry {
    uint8_t kind;  // kind 4
    uint8_t access;
    NameNode *name;
    Type *type;
    uint32_t qual;
    ClassPath *path;           // a using-declaration's copy: the base path
    MemberVarEntry *original;  // and the entry it copies
    ClassMember *member;       // the class's data-member record (its offset)
};

// ---- constructors -------------------------------------------------------

StructType *CDecl_NewStructType(uint32_t size, uint16_t align);
ArrayType *CDecl_NewArrayType(Type *element, uint32_t size);
PointerType *CDecl_NewPointerType(Type *target);
PointerType *CDecl_NewReferenceType(Type *target);
TemplDepType *CDecl_NewTemplDepType(uint8_t dtype);
// Checks the base type and the width (messages 39 and 376) and repairs them.
BitfieldType *CDecl_NewBitfieldType(Type *base, int32_t width, bool zeroWidthAllowed);

// Makes the declaration's type a pointer to it with the given qualifiers; a
// pointer to a reference is still built, but reported (not while tentative).
struct DeclaratorInfo;
void CDecl_ApplyPointer(DeclaratorInfo *info, uint32_t qual);

// The options' default calling convention for a type without one; clears the
// reserved word.
void CDecl_SetDefaultCallConv(FunctionType *type);
void CDecl_ClearFuncTypeField(FunctionType *type);
// Prepends the implicit `this` parameter (a const pointer to the class).
void CDecl_AddThisParameter(FunctionType *type, ClassType *tclass);
// Prepends an unnamed parameter; a "(void)" list becomes a one-parameter list.
void CDecl_AddHiddenParameter(FunctionType *type, Type *ptype);
// A new parameter record from the global pool, all fields zero.
FunctionParam *CDecl_NewFuncParam();

// ---- per-parameter records of the function being compiled -------------

// A variable-length array type's run-time size: the declarator makes one
// per array type whose bound (or element) is not constant, the function
// body evaluates it into `size` and keeps it on the function's list, where
// the expressions that need the size or the address find it by its type.
struct VLASizeRecord {
    VLASizeRecord *next;
    ArrayType *type;
    ENode *dimension;  // the bound as written, null for `[*]`
    Object *pointer;   // the local holding the array's address
    Object *size;      // the local holding its size in bytes
};
// Appends a record for `type` to the declarator's list and answers the head.
VLASizeRecord *CDecl_AddVLASizeRecord(VLASizeRecord *list, ArrayType *type, ENode *dimension);
// The function's list of evaluated records: emptied at each function and
// saved around a nested one.
void CDecl_InitArgumentRecords();
VLASizeRecord *CDecl_SwapArgumentRecords(VLASizeRecord *list);
void CDecl_PushVLASizeRecord(VLASizeRecord *record);
// The evaluated record of a variable-length array type; an internal error
// when there is none.
VLASizeRecord *CDecl_FindArgumentRecord(Type *type);

// ---- checks before a type is used ---------------------------------------

// Instantiates a class-template instance reached through references and
// arrays (not through plain pointers).
void CDecl_CompleteType(Type *type);
bool CDecl_CheckCompleteType(Type *type);
bool CDecl_CheckObjectType(Type *type);
bool CDecl_CheckVarType(Type *type);
bool CDecl_CheckArrayElementType(Type *type);

// ---- declarators --------------------------------------------------------
//
// Each routine reads the token stream from the current token and leaves the
// first token it did not use current; the declaration-info record carries
// the base type in and the declared type, name and flags out.

void CDecl_ParseDeclarator(DeclaratorInfo *info);
// `*`, `&`, `&&` and their qualifiers; with `direct` the direct declarator
// follows.
void CDecl_ParsePointerOperators(DeclaratorInfo *info, bool direct);
void CDecl_ParseDirectDeclarator(DeclaratorInfo *info, ScopeRecord *qualifier);
void CDecl_ParseCallConvKeywords(DeclaratorInfo *info);
// A run of const, volatile and restrict as a qualifier word.
uint32_t CDecl_ParseCVQualifiers();
// Puts `base` where the pending-base marker sits in `chain`.
Type *CDecl_SubstituteBaseType(Type *chain, Type *base);
// The type of a conversion-function name after `operator`: specifiers and
// pointer operators; its qualifier word is OR-ed into *qual.
Type *CDecl_ParseConversionType(uint32_t *qual);
// The empty parameter list of a conversion function and what follows it:
// the declaration's type becomes a conversion function returning it.
void CDecl_MakeConversionFuncType(DeclaratorInfo *info);
// At `[`, and after the `(` of a parameter list.
void CDecl_ParseArrayDeclarator(DeclaratorInfo *info);
void CDecl_ParseFunctionDeclarator(DeclaratorInfo *info);

// ---- function, typedef and variable declarations --------------------------

Object *CDecl_DeclareFunction(DeclaratorInfo *info, ScopeRecord *owner, bool *isNew, bool isTemplate);
// The instance that the explicit arguments `args` and the declared type
// `type` make of a function template among `list` (`A::make<B>`,
// `N::f<int>`), or null; a member template of class `c` compares the
// type in its member form.
Object *CDecl_FunctionTemplateInstance(ScopeObjectList *list, FunctionType *type, ClassType *c, void *args);
// Match modes: 0 namespace scope, 1 static member in its class, 2 member
// whose type carries `this`, 3 member declared out of class.
Object *CDecl_DeclareOverloadedFunction(ScopeObjectList *list, DeclaratorInfo *info, bool *isNew, int mode,
                                        bool isTemplate);
void CDecl_MergeDefaultArguments(FunctionParam *oldList, FunctionParam *newList);
void CDecl_CheckDefaultArguments(FunctionParam *list);
bool CDecl_CheckOperatorDecl(DeclaratorInfo *info, bool isClassMember);

// The declarators after the specifiers, up to the `;` (left current) or
// the `}` of a function body.
void CDecl_ParseInitDeclarators(DeclaratorInfo *info);
// 0 when a body was parsed (the declaration is finished), 1 otherwise.
int CDecl_DeclareFunctionDef(DeclaratorInfo *info, ScopeRecord *owner, bool definitionAllowed);

void CDecl_DeclareTypedef(DeclaratorInfo *info, uint8_t access);
void CDecl_SetVectorType(DeclaratorInfo *info);
// 1 when the declarator was handled, 0 when it was dropped.
int CDecl_DeclareVariable(DeclaratorInfo *info, uint8_t access, bool declarationOnly);

// ---- enumerations ----------------------------------------------------------

void CDecl_ParseEnumSpecifier(DeclaratorInfo *info);
EnumType *CDecl_ParseEnumBody(EnumType *tenum, NameNode *tag);
// A built-in integral record of at least `size` bytes that holds both
// values, or null.
Type *CDecl_ChooseEnumUnderlyingType(uint32_t size, CInt64 minimum, CInt64 maximum);
void CDecl_RecomputeEnumType(EnumType *tenum);

// ---- structs and unions ------------------------------------------------

// One member declaration: the specifiers, then each declarator with a copy.
struct MemberDeclRecord;
// key: 0 struct, 1 union.
void CDecl_ParseStructSpecifier(DeclaratorInfo *info, int key);
void CDecl_ParseMemberDeclarator(MemberDeclRecord *record);
void CDecl_AddAnonStructField(NameNode *name, Type *type, uint32_t qual, uint32_t offset);

// The start and the end of a compile: drops the module's state.
void CDecl_ResetState();
// An enumeration of a template one of whose values depends on the
// template's parameters.
bool CDecl_EnumDependsOnParameters(const EnumType *tenum);
// One more level of nested declaration parsing; deeper than any real
// declaration ends the compile ("declaration syntax error") instead of the
// stack.
void CDecl_EnterNesting();
void CDecl_LeaveNesting();
void CDecl_EndDeclaration();
// ---- C++ classes (CDeclClass.cpp) ---------------------------------------

// What one class body gathers for completion and layout.
struct ClassBodyState {
    void **memberTable;  // filled by completion, one entry per member slot
    uint32_t layoutWord;
    uint16_t memberCount;  // slots handed out so far, from 1
    uint16_t firstVirtualSlot;
    uint8_t hasVirtuals;       // declared here or inherited
    uint8_t declaresVirtuals;  // declared or overridden here
};

// The member table in slot order, handed by completion to the layout.
struct VTableBuildInfo {
    void **entries;
    uint32_t word;
    uint16_t count;
    int16_t lowestNewSlot;
    uint8_t needsTablePointer;
    uint8_t flag2;
};

// The current token is the one after the class key; key: 0 struct, 1
// union, 2 class.
void CDecl_ParseClassSpecifier(DeclaratorInfo *info, int key, bool consumeBrace, uint16_t classFlags);
ClassType *CDecl_DeclareClass(ScopeRecord *scope, NameNode *name, ClassType *record, uint8_t key, bool enterName);
void CDecl_ParseClassDeclSpec(uint8_t *eflags, void **uuid, uint8_t *novtable, uint32_t *alignBits, uint8_t *intrinsic);
// `:` is current; the token after the base list is left current.
void CDecl_ParseBaseClause(ClassType *tclass, uint8_t key, bool isTemplate);
bool CDecl_CheckBaseClass(ClassType *tclass, ClassType *base, bool isVirtual);
void CDecl_CollectVirtualBases(ClassType *tclass);
ClassMember *CDecl_AddDataMember(ClassBodyState *state, ClassType *tclass, Type *type, uint32_t qual, NameNode *name,
                                 uint8_t access, bool fromAnonUnion);
void CDecl_AddAnonUnionMember(NameNode *name, Type *type, uint32_t qual, uint32_t offset);
Object *CDecl_DeclareMemberFunction(ClassBodyState *state, ClassType *tclass, DeclaratorInfo *info, uint8_t access,
                                    bool mayBePure, bool conversion, bool bodyAllowed, bool isStatic);
// The first token of the body is current; `;` is left current.
void CDecl_DeferInlineMemberBody(Object *function, ClassType *context);
bool CDecl_CheckCopyConstructorParam(FunctionParam *first, ClassType *tclass);
void CDecl_CompleteClass(ClassBodyState *state, ClassType *tclass);
FunctionType *CDecl_MakeSpecialMemberFuncType(ClassType *tclass, bool hiddenParam);
// The end of a compile: queued inline bodies are dropped.
void CDecl_ResetClassState();
// With the token after a parameter's `=` current inside a class body: keeps
// the default argument's tokens to be read once the class is complete, when
// every member is known, and answers true; false outside a class body.
bool CDecl_DeferDefaultArgument(FunctionParam *param);
// Reads the member bodies of local classes whose enclosing functions are
// finished, before the declaration's block scopes go; true when any was read.
bool CDecl_ParseLocalClassBodies();
// True for a local object of an enclosing function met in the body of a
// local class's member function.
bool CDecl_IsEnclosingFunctionLocal(const Object *object);

// An integral constant expression's value and integral type; false, with
// nothing reported, when the expression is not one.
bool CDecl_ParseConstant(CInt64 *value, Type **type);
