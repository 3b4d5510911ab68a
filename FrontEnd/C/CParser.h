// The parser's shared records and services: objects and their constructors,
// linkage tests and unique names; the built-in types and the type queries
// (equalities, qualifiers, struct members, read-only types, deallocation
// functions); the runtime-support objects that every compile predeclares.
//
// The top-level declaration loop and the declaration specifiers join this
// module later; CParser_Init here does the start-up steps that the records
// of this module need.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"

struct NameNode;
struct SourceFile;
struct ScopeRecord;

// Object data kinds.
enum : uint8_t {
    DATA_KIND_DATA = 0,
    DATA_KIND_LOCAL = 1,
    DATA_KIND_ABSOLUTE = 2,
    DATA_KIND_FUNCTION = 3,
    DATA_KIND_VFUNCTION = 4,
    DATA_KIND_INLINEFUNC = 5,
    DATA_KIND_ALIAS = 6,
    DATA_KIND_EXPR = 7,
    DATA_KIND_LABEL = 8,
};

// Storage-class keyword codes.
enum : uint16_t {
    SCLASS_NONE = 0,
    SCLASS_AUTO = 256,
    SCLASS_REGISTER = 257,
    SCLASS_STATIC = 258,
    SCLASS_EXTERN = 259,
    SCLASS_TYPEDEF = 260,
    SCLASS_MUTABLE = 301,
    SCLASS_USING = 345,   // an object made by a using-declaration
};

// ObjectFlags.
enum : uint8_t {
    OBJECT_FLAGS_REFERENCED = 0x01,
    OBJECT_FLAGS_NEEDED = 0x02,
    OBJECT_FLAGS_DEFINED = 0x04,
    OBJECT_FLAGS_INTERNAL = 0x10,
    OBJECT_FLAGS_IMPORT = 0x20,
    OBJECT_FLAGS_EXPORT = 0x40,
};

// A variable, function, label or alias. Its qualifier word uses the bits of
// the qualifier word (Q_...), with Q_CPP_LINKAGE marking a decorated name.
struct Object {
    uint8_t otype;     // scope entry kind, always 5
    uint8_t access;
    uint8_t datatype;  // data kind
    uint8_t attribute; // the declaration's attribute code
    ScopeRecord *nspace;  // owning namespace or class
    NameNode *name;
    Type *type;
    uint32_t qual;
    uint16_t sclass;
    uint8_t flags;
    SourceFile *deprecatedFile;  // the declaring file of a deprecation
    uint32_t deprecatedLine;  // low 26 bits
    uint32_t word1;           // belongs to other modules
    void *iroVar;             // the optimizer's record
    void *alias;              // locals: the back end's VarInfo; aliases: the aliased Object
    uint32_t localNumber;
    void *linkName;           // the cached link name (NameNode*); aliases: offset into the aliased object
    uint16_t registerNumber;
    uint32_t word2;
    uint32_t word3;
    uint32_t bodyFlags;       // functions: 0x01 inline assembler, 0x02 __try
};
constexpr uint8_t ENTRY_KIND_OBJECT = 5;

// The object an alias chain ends in.
Object *CParser_ResolveAlias(Object *object);
inline uint32_t CParser_AliasOffset(const Object *alias)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(alias->linkName));
}

// One parameter of a function type (the type records hold lists of them).
struct FunctionParam {
    FunctionParam *next;
    Type *type;
    uint32_t qual;        // 0x1/0x2 on a `this` parameter: const/volatile member
    NameNode *name;
    ENode *dexpr;         // default argument, or null
    uint32_t flags;       // passing mode, compared by the parameter-list tests
    uint8_t declaredArray;
};

// ---- built-in types ----------------------------------------------------

// The shared built-in records, one per integral code.
extern IntegralType stbool, stchar, stsignedchar, stunsignedchar, stwchar, stsignedshort,
    stunsignedshort, stsignedint, stunsignedint, stsignedlong, stunsignedlong, stsignedlonglong,
    stunsignedlonglong, stfloat, stdouble, stlongdouble;
extern Type stvoid;
// void* and char* (size 4 from CParser_Init), the type of every
// template-dependent expression and the pending-base marker of declarators.
extern PointerType stvoidptr;
extern PointerType stcharptr;
extern Type sttemplexpr;
extern Type stillegal;

// The built-in type of a literal type code; an internal error for others.
Type *CParser_GetBuiltinType(int16_t code);
Type *CParser_GetBoolType();
Type *CParser_GetWCharType();

// ---- object constructors -----------------------------------------------

// The declaration-info record that the declaration specifiers and the
// declarators fill. STAND-IN: only the fields the object constructors read;
// the declaration-specifier parser completes the record in this order.
struct DeclaratorInfo {
    Type *type;
    uint32_t qual;
    NameNode *name;
    uint16_t storageclass;
    uint8_t attributeCode;   // copied into the object when non-zero
    uint8_t objectFlags;     // OR-ed into the object's flags
    uint8_t cLinkage;        // declared inside extern "C"
    uint16_t registerNumber; // a register named for a register variable
    SourceFile *deprecatedFile;
    uint32_t deprecatedLine;

    // ---- declarator state: what the declarators, the init-declarator
    // list, the attribute parsers and the parameter lists read and write.
    // The declaration specifiers fill the fields up to `novtable`.
    ScopeRecord *qualifyingScope;   // scope of a qualified name (X::f)
    uint16_t callingConvention;              // FUNC_CALL_... bits of calling-convention keywords
    uint16_t functionAttributes;         // FUNC_DECLSPEC_... copied into a function type
    uint8_t noinline;               // __declspec(noinline)
    uint8_t intrinsicType;          // __declspec(intrin_type)
    uint8_t novtable;               // __declspec(novtable)
    uint8_t noSpecifiers;           // no declaration specifier at all
    uint8_t implicitInt;            // no type specifier, sign or size
    uint8_t typeFromTypeName;       // the type came from a typedef or class name
    uint8_t tagDeclared;            // a struct, union, enum or class specifier appeared
    uint8_t definesType;            // the specifier defined a struct, union or enum body
    void *uuid;                     // 16-byte GUID of __declspec(uuid), or null
    ScopeRecord *lookupScope;       // scope handed to the parameter-list test
    int16_t operatorCode;           // token of an operator-function name
    uint8_t conversion;             // the name is a conversion-function name
    uint8_t isDefinition;           // a function body follows
    uint8_t arraySeen;              // an array bound was parsed in this declarator
    uint8_t member;                 // a struct or class member: a bound of 0 is allowed
    uint8_t incompleteElement;      // arrays of incomplete classes may be declared
    uint8_t parameter;              // a parameter declaration
    uint8_t variableLength;         // variable-length bounds are allowed
    uint8_t parameterList;          // a parenthesis after the name is always a parameter list
    uint8_t newExpression;          // the type of a new expression
    uint8_t extra;                  // copied into a function type
    uint8_t identifierList;         // the parameter list was a K&R identifier list
    uint8_t oldStyle;               // the parameter list was old-style
    ENode *boundExpression;         // first bound of a new-expression type
    FunctionParam *identifiers;     // names of a K&R identifier list
    ScopeRecord *prototypeScope;    // the parameters' scope, or null
    void *vlaList;                  // variable-length bound records
};

// One member declaration of a struct or class body: the specifiers read
// once, and a copy of them for each declarator.
struct MemberDeclRecord {
    DeclaratorInfo spec;
    DeclaratorInfo decl;
    uint8_t accepted;   // the declarator may be entered
};

Object *CParser_NewFunctionObject(DeclaratorInfo *info);
Object *CParser_NewGlobalDataObject(DeclaratorInfo *info);
Object *CParser_NewDataObjectFromDecl(DeclaratorInfo *info);
Object *CParser_NewLocalObject(DeclaratorInfo *info, bool setUp);
Object *CParser_NewDataObject();
Object *CParser_NewCompilerFunctionObject();
Object *CParser_NewAliasObject(Object *object, uint32_t offset);
// Import/export defaults and the storage adjustment of the options, and the
// declaration's attribute code and flags when one is given.
void CParser_UpdateObjectAttributes(Object *object, DeclaratorInfo *info);

bool CParser_IsSameObject(Object *a, Object *b);
// May mark an inline function selectany.
bool CParser_HasInternalLinkage(Object *object);
bool CParser_HasInternalLinkageInNS(Object *object);
bool CParser_IsGlobalDataObject(Object *object);
bool CParser_IsPascalFunction(Object *object);
bool CParser_GetVirtualFunctionSlot(Object *object, ClassType **tclass, int32_t *offset);

// ---- unique numbers and names ------------------------------------------

uint32_t CParser_GetUniqueID();
void CParser_SetUniqueCounter(uint32_t value);
// The counter's digits (then the counter advances); buffer of 12 bytes.
void CParser_UniqueDigits(char *buffer);
NameNode *CParser_GetUniqueName();
NameNode *CParser_UniqueNameWithPrefix(const char *prefix);
NameNode *CParser_UniqueUnitName(const char *prefix);
NameNode *CParser_AppendToName(const char *a, const char *b);
bool CParser_IsInternalName(const NameNode *name);
// The main file's name that unit names use; the compile sets it.
void CParser_SetMainFileName(const char *name);

// ---- type equality and queries -----------------------------------------

bool CParser_TypesMatch(Type *a, Type *b);
bool CParser_IsSameType(Type *a, Type *b);
int CParser_IsSameTypeLoose(Type *a, Type *b);
bool CParser_IsSameMemberType(Type *a, Type *b);
bool CParser_SameParamTypes(FunctionParam *a, FunctionParam *b);
bool CParser_SameParamTypesC(FunctionParam *a, FunctionParam *b);
int CParser_CompareParamLists(FunctionParam *a, FunctionParam *b);
bool CParser_OldStyleCompatible(FunctionParam *params);
// Set when CParser_IsSameTypeLoose met void* against another pointer.
extern uint8_t CParser_VoidPointerSeen;

bool CParser_IsStrictlyMoreCVQualified(uint32_t a, uint32_t b);
bool CParser_IsAtLeastAsCVQualified(uint32_t a, uint32_t b);
// True for the built-in unsigned integer types (through an enumeration's
// underlying type), for char when `unsigned_char` is on, and for pointers.
bool CParser_IsUnsignedType(const Type *type);
// Arrays are looked through to their element; a pointer or member pointer
// gives its own qualifier word, any other type the word passed in.
uint32_t CParser_GetTypeQualifiers(const Type *type, uint32_t qual);
uint32_t CParser_GetCVQualifiers(const Type *type, uint32_t qual);
bool CParser_IsConstType(const Type *type, uint32_t qual);
bool CParser_IsVolatileType(const Type *type, uint32_t qual);
bool CParser_IsConstObject(const Object *object);
bool CParser_IsVolatileObject(const Object *object);
Type *CParser_RemoveTopQualifiers(Type *type, uint32_t *qual);
bool CParser_IsReadOnlyType(Type *type, uint32_t qual);
bool CParser_HasMutableMember(ClassType *tclass);

StructField *CParser_FindStructMember(StructType *tstruct, NameNode *name);
void CParser_AppendStructMember(StructType *tstruct, StructField *field);

Object *CParser_FindDeallocationFunc(Type *type, FunctionParam *placement, bool arrayForm, bool globalOnly,
                                     bool *sizeNeeded);
// The token code that names an expression kind's operator in messages.
int16_t CParser_OperatorTokenOf(uint8_t exprKind);

// ---- runtime-support objects ------------------------------------------

struct RuntimeObjects {
    Object *newHandle, *deleteHandle, *copy, *clear, *vlaAlloc, *vlaFree;
    Object *ptmfCast, *ptmfCompare, *ptmfTest, *ptmfCall, *ptmfStaticCall, *ptmfNull;
    Object *somNew, *somCheckNew, *somCheckEv, *somPtrgl4, *somPtrgl5, *somPtrgl;
    Object *constructArray, *destroyArray, *constructNewArray, *destroyNewArray, *destroyNewArray3;
    Object *getTypeid, *dynamicCast, *guardAcquire, *guardRelease, *registerGlobalObject;
    Object *initCatch, *endCatch, *unexpected, *registerClassObject, *unregisterClassObject;
};
extern RuntimeObjects CParser_Runtime;
// The name entries of the global allocation operators.
struct ScopeNameEntry;
extern ScopeNameEntry *CParser_GlobalNewEntry, *CParser_GlobalArrayNewEntry;
extern ScopeNameEntry *CParser_GlobalDeleteEntry, *CParser_GlobalArrayDeleteEntry;
// "@no_name@", "@temp_ptr@", "this", "self", "__vptr$".
extern NameNode *no_name_node, *temp_argument_name, *this_name_node, *self_name_node, *vptr_name_node;

// A runtime function of `count` unnamed parameters, with the fixed `__cdecl`
// convention; linkage 1 is C++ linkage, any other C linkage.
Object *CParser_NewRuntimeFunction(Type *result, NameNode *name, uint8_t linkage, int count, ...);
bool CParser_SetupRuntimeObjects(bool afterPrecompiledHeader);
bool CParser_IsPredefinedAllocFunc(Object *object);

// The parser's start-up for one compile: the global namespace, the built-in
// pointer sizes, the unique counter, the per-parameter records and the
// runtime-support objects.
void CParser_Init();

struct CompilerRequestState;
// The top-level loop: parses the whole translation unit from the token
// stream (a stand-in until the parser is built).
void CParser_ParseTopLevel(CompilerRequestState* state);
