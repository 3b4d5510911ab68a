// The parser's shared records and services: the top-level declaration loop
// (namespaces, linkage specifications, declarations without declarator and
// the work deferred to the end of each declaration), the declaration
// specifiers, objects and their constructors, linkage tests and unique
// names; the built-in types and the type queries (equalities, qualifiers,
// struct members, read-only types, deallocation functions); the
// runtime-support objects that every compile predeclares.
#pragma once

#include <cstdint>
#include <string>

#include "FrontEnd/C/CDecl.h"

struct NameNode;
struct SourceFile;
struct ScopeRecord;
struct SourceRef;
struct ClassType;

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
    SCLASS_USING = 345,  // an object made by a using-declaration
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
struct PAFunctionSummary;
struct PAObjectGroup;
struct Object {
    uint8_t otype;  // scope entry kind, always 5
    uint8_t access;
    uint8_t datatype;     // data kind
    uint8_t attribute;    // the declaration's attribute code
    ScopeRecord *nspace;  // owning namespace or class
    NameNode *name;
    Type *type;
    uint32_t qual;
    uint16_t sclass;
    uint8_t flags;
    SourceFile *deprecatedFile;  // the declaring file of a deprecation
    uint32_t deprecatedLine;     // low 26 bits
    uint32_t word1;              // belongs to other modules
    void *iroVar;                // the optimizer's record
    void *alias;                 // locals: the back end's VarInfo; aliases: the aliased Object
    uint32_t localNumber;
    void *linkName;  // the cached link name (NameNode*); aliases: offset into the aliased object
    uint16_t registerNumber;
    uint32_t word2;
    uint32_t word3;
    uint32_t bodyFlags;  // functions: OBJECT_BODY_...
    // Functions: what their `function_summary` annotations say, read by the
    // optimizer's pointer analysis; null without annotations.
    PAFunctionSummary *paSummaries;
    // The memory the object stands for in the optimizer's pointer analysis
    // (a global's own, what a parameter pointed to on entry), while one
    // function is analysed: set on first use, cleared when that analysis'
    // results go. Never kept in a precompiled header.
    PAObjectGroup *paGroup;
};
constexpr uint8_t ENTRY_KIND_OBJECT = 5;
enum : uint32_t {
    OBJECT_BODY_ASM = 0x01,
    OBJECT_BODY_TRY = 0x02,  // structured exception handling (`__try`)
    // no call in the body can raise an exception, so neither can a call of it
    OBJECT_BODY_CANNOT_THROW = 0x04,
    OBJECT_BODY_CXX_TRY = 0x08,  // a C++ try block
};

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
    uint32_t qual;  // 0x1/0x2 on a `this` parameter: const/volatile member
    NameNode *name;
    ENode *dexpr;    // default argument, or null
    uint32_t flags;  // passing mode, compared by the parameter-list tests
    uint8_t declaredArray;
    uint16_t registerNumber = 0;  // the register the parameter asks for, 0 none
};

// ---- built-in types ----------------------------------------------------

// The shared built-in records, one per integral code.
extern IntegralType stbool, stchar, stsignedchar, stunsignedchar, stwchar, stsignedshort, stunsignedshort, stsignedint,
    stunsignedint, stsignedlong, stunsignedlong, stsignedlonglong, stunsignedlonglong, stfloat, stdouble, stlongdouble;
extern Type stvoid;
// void* and char* (size 4 from CParser_Init), the type of every
// template-dependent expression and the pending-base marker of declarators.
extern PointerType stvoidptr;
extern PointerType stcharptr;
extern Type sttemplexpr;
extern Type stillegal;
// Built at start-up: the exception-handling front end's 24-byte record and
// the 12-byte representation of a pointer to member function.
extern StructType *CParser_ExceptionStruct, *CParser_MemberFunctionPointerStruct;

// The built-in type of a literal type code; an internal error for others.
Type *CParser_GetBuiltinType(int16_t code);
Type *CParser_GetBoolType();
Type *CParser_GetWCharType();

// ---- object constructors -----------------------------------------------

// A qualified type name used in the specifiers, so that the declarator can
// tell where the name was found.
struct QualifiedNamePath {
    QualifiedNamePath *next;
    ScopeRecord *scope;
    uint32_t word1;
    uint32_t word2;
    uint8_t flag;
};

// What one declaration says: the specifiers fill the first part, the
// declarators continue in the same record; the caller zero-fills it. The
// fields named declarator state belong to the declarator and
// declaration parsers, which give them their meaning.
struct DeclaratorInfo {
    Type *type;       // null until a type specifier is seen
    uint32_t qual;    // ObjectQualifiers from specifiers, __declspec, attributes, linkage
    uint32_t cvSeen;  // 0x1 const, 0x2 volatile already seen
    uint32_t declState0;
    ScopeRecord *qualifyingScope;  // a type name is looked up here first
    NameNode *name;
    void *foundEntry;  // a member named by a qualified declarator name
    void *foundList;   // an overload list named by a qualified declarator name
    void *declState1;
    uint32_t declState2, declState3;
    void *declState4;
    uint32_t declState5, declState6, declState7;
    QualifiedNamePath *qualifiedPath;
    uint16_t declState8;
    uint16_t storageclass;  // SCLASS_...
    uint8_t attributeCode;  // copied into the object when non-zero
    uint8_t objectFlags;    // OR-ed into the object's flags
    uint8_t declState9, declState10;
    uint8_t abstractDeclarator;
    uint8_t declState11;
    uint8_t noSpecifiers;      // the declaration began without any specifier
    uint8_t typeFromTypeName;  // a typedef or class name gave the type
    uint8_t implicitInt;       // no type specifier, sign or size
    uint8_t declState12;
    uint8_t friendAllowed;
    uint8_t tagDeclared;  // a struct, union, enum or class specifier appeared
    uint8_t cLinkage;     // declared inside a linkage specification with C linkage
    uint8_t declState13;
    uint8_t atNamespaceScope;
    uint8_t declState14, declState15;
    uint8_t typenameSeen;
    uint8_t declState16;
    uint8_t templateDeclaration;
    uint8_t typenameNotRequired;
    uint8_t templateNameAllowed;  // a class template's name may stand without arguments
    uint8_t templateNameUsed;
    void *templateArgs;  // `f<int>`: the explicit arguments written after a function template's name
    uint8_t typenameWarningGiven;
    uint16_t declState17;
    uint8_t novtable;
    uint8_t declState18;
    uint8_t noinline;
    uint8_t declState19;
    void *declState20;
    uint16_t functionAttributes;  // FUNC_DECLSPEC_...
    SourceFile *deprecatedFile;   // where a deprecated attribute was given
    uint32_t deprecatedLine;
    SourceFile *browseFile;  // browse position of the first token
    uint32_t browseOffset;
    uint8_t declState21;
    void *uuid;                  // 16-byte GUID, or null
    uint16_t callingConvention;  // FUNC_CALL_...
    uint16_t registerNumber;     // a register named for a register variable
    uint8_t declState22;
    uint8_t intrinsicType;

    // ---- declarator state: what the declarators, the init-declarator
    // list, the attribute parsers and the parameter lists read and write.
    uint8_t definesType;           // the specifier defined a struct, union or enum body
    ScopeRecord *lookupScope;      // scope handed to the parameter-list test
    int16_t operatorCode;          // token of an operator-function name
    uint8_t conversion;            // the name is a conversion-function name
    uint8_t isDefinition;          // a function body follows
    uint8_t arraySeen;             // an array bound was parsed in this declarator
    uint8_t member;                // a struct or class member: a bound of 0 is allowed
    uint8_t incompleteElement;     // arrays of incomplete classes may be declared
    uint8_t trial;                 // a trial parse, which only asks whether a declaration stands here
    uint8_t parameter;             // a parameter declaration
    uint8_t variableLength;        // variable-length bounds are allowed
    uint8_t parameterList;         // a parenthesis after the name is always a parameter list
    uint8_t functionTest;          // an abstract declarator: a parenthesis may open a parameter list
    uint8_t newExpression;         // the type of a new expression
    uint8_t extra;                 // copied into a function type
    uint8_t identifierList;        // the parameter list was a K&R identifier list
    uint8_t oldStyle;              // the parameter list was old-style
    uint8_t functionDeclarator;    // the declarator has a parameter list of its own
    ENode *boundExpression;        // first bound of a new-expression type
    FunctionParam *identifiers;    // names of a K&R identifier list
    ScopeRecord *prototypeScope;   // the parameters' scope, or null
    VLASizeRecord *vlaList;        // variable-length bound records, inner first
    VLASizeRecord *parameterVLAs;  // those of the parameters of `prototypeScope`
};

// One member declaration of a struct or class body: the specifiers read
// once, and a copy of them for each declarator.
struct MemberDeclRecord {
    DeclaratorInfo spec;
    DeclaratorInfo decl;
    uint8_t accepted;  // the declarator may be entered
};

Object *CParser_NewFunctionObject(DeclaratorInfo *info);
Object *CParser_NewGlobalDataObject(DeclaratorInfo *info);
Object *CParser_NewDataObjectFromDecl(DeclaratorInfo *info);
// `constant`: the local is const-qualified, given when `info` is null. A
// constant local whose value its initialiser fixes becomes a file-level
// static, which outlives the function, so such locals come from the global
// pool.
Object *CParser_NewLocalObject(DeclaratorInfo *info, bool setUp, bool constant = false);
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
// A loaded precompiled header continues its writer's numbering.
void CParser_SetUniqueID(uint32_t next);
void CParser_SetUniqueCounter(uint32_t value);
// The counter's digits (then the counter advances); buffer of 12 bytes.
void CParser_UniqueDigits(char *buffer);
NameNode *CParser_GetUniqueName();
// The name CParser_GetUniqueName gives for counter value `number`, and the
// value a name of that form stands for (false for any other name).
NameNode *CParser_UniqueNameFor(uint32_t number);
bool CParser_UniqueNumberOf(const NameNode *name, uint32_t *number);
// The digits the generators append for counter value `number` (none for 0),
// and the value such digits stand for.
std::string CParser_UniqueDigitsFor(uint32_t number);
bool CParser_ParseUniqueDigits(const char *text, uint32_t *number);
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
// The object is one of the four allocation operators the compiler declares
// before the unit begins, whether or not the unit has redeclared it or added
// overloads under its name.
bool CParser_IsPredeclaredAllocFunc(Object *object);

// ---- token codes the parsers read ---------------------------------------

enum : int16_t {
    CTOK_EOF = 0,
    CTOK_INTEGER = -1,
    CTOK_FLOATING = -2,  // a floating constant
    CTOK_IDENT = -3,
    CTOK_STRING = -4,
    CTOK_WSTRING = -5,
    CTOK_EOL = -7,  // kept only where a reader asks for line ends
    CTOK_AUTO = 256,
    CTOK_REGISTER = 257,
    CTOK_STATIC = 258,
    CTOK_EXTERN = 259,
    CTOK_TYPEDEF = 260,
    CTOK_INLINE = 261,
    CTOK_VOID = 262,
    CTOK_CHAR = 263,
    CTOK_SHORT = 264,
    CTOK_INT = 265,
    CTOK_LONG = 266,
    CTOK_FLOAT = 267,
    CTOK_DOUBLE = 268,
    CTOK_SIGNED = 269,
    CTOK_UNSIGNED = 270,
    CTOK_STRUCT = 271,
    CTOK_UNION = 272,
    CTOK_ENUM = 273,
    CTOK_CLASS = 274,
    CTOK_TYPEOF = 283,
    CTOK_BOOL = 284,
    CTOK_WCHAR_T = 285,
    CTOK_COMPLEX = 286,
    CTOK_IMAGINARY = 287,
    CTOK_TYPENAME = 288,
    CTOK_CONST = 289,
    CTOK_VOLATILE = 290,
    CTOK_PASCAL = 291,
    CTOK_DECLSPEC = 292,
    CTOK_STDCALL = 293,
    CTOK_CDECL = 294,
    CTOK_FASTCALL = 295,
    CTOK_3DCALL = 296,
    CTOK_SSECALL = 297,
    CTOK_SSE2CALL = 298,
    CTOK_EXPLICIT = 300,
    CTOK_MUTABLE = 301,
    CTOK_ASM = 312,
    CTOK_CASE = 313,
    CTOK_DEFAULT = 314,
    CTOK_IF = 315,
    CTOK_ELSE = 316,
    CTOK_SWITCH = 317,
    CTOK_WHILE = 318,
    CTOK_DO = 319,
    CTOK_FOR = 320,
    CTOK_GOTO = 321,
    CTOK_CONTINUE = 322,
    CTOK_BREAK = 323,
    CTOK_RETURN = 324,
    CTOK_SIZEOF = 325,
    CTOK_CATCH = 326,
    CTOK_DELETE = 327,
    CTOK_FRIEND = 328,
    CTOK_NEW = 329,
    CTOK_OPERATOR = 330,
    CTOK_PRIVATE = 331,
    CTOK_PROTECTED = 332,
    CTOK_PUBLIC = 333,
    CTOK_TEMPLATE = 334,
    CTOK_THIS = 335,
    CTOK_THROW = 336,
    CTOK_TRY = 337,
    CTOK_VIRTUAL = 338,
    CTOK_CONST_CAST = 340,
    CTOK_DYNAMIC_CAST = 341,
    CTOK_NAMESPACE = 342,
    CTOK_REINTERPRET_CAST = 343,
    CTOK_STATIC_CAST = 344,
    CTOK_USING = 345,
    CTOK_TRUE = 346,
    CTOK_FALSE = 347,
    CTOK_TYPEID = 348,
    CTOK_EXPORT = 349,
    CTOK_MULASSIGN = 350,  // `*=`; the compound assignments run to `|=`
    CTOK_DIVASSIGN = 351,
    CTOK_MODASSIGN = 352,
    CTOK_ADDASSIGN = 353,
    CTOK_SUBASSIGN = 354,
    CTOK_SHLASSIGN = 355,
    CTOK_SHRASSIGN = 356,
    CTOK_ANDASSIGN = 357,
    CTOK_XORASSIGN = 358,
    CTOK_ORASSIGN = 359,
    CTOK_LOGOR = 360,
    CTOK_LOGAND = 361,
    CTOK_EQ = 362,
    CTOK_NE = 363,
    CTOK_LE = 364,
    CTOK_GE = 365,
    CTOK_SHL = 366,
    CTOK_SHR = 367,  // `>>`, which closes two template argument lists
    CTOK_INC = 368,
    CTOK_DEC = 369,
    CTOK_ARROW = 370,
    CTOK_ELLIPSIS = 371,
    CTOK_DOTSTAR = 372,
    CTOK_ARROWSTAR = 373,
    CTOK_COLONCOLON = 374,
    CTOK_MIN = 375,  // `<?` and `>?`, which the scanner never produces
    CTOK_MAX = 376,
    CTOK_NEWARRAY = 390,  // `new[]` and `delete[]` name only operator functions
    CTOK_DELETEARRAY = 391,
    CTOK_SEH_TRY = 392,  // `__try`, `__leave`, `__finally` and `__except`
    CTOK_SEH_LEAVE = 393,
    CTOK_SEH_FINALLY = 394,
    CTOK_SEH_EXCEPT = 395,
    CTOK_ALIGNOF = 396,
    CTOK_RESTRICT = 397,
    CTOK_ATTRIBUTE = 398,
    CTOK_UUIDOF = 399,
};

// Reads the next token and makes it the current one.
int16_t CParser_NextToken();
// The code of the token after the current one; the current token's values
// stay.
int16_t CParser_PeekToken();

// ---- declaration specifiers -------------------------------------------

// Storage-class codes that only C++ has.
constexpr uint16_t SCLASS_FRIEND = 328;

// Reads the specifiers at the current token into `info`; `mayNameMembers`
// (namespace scope) lets a qualified name of an existing class member
// start the declarator.
void CParser_GetDeclSpecs(DeclaratorInfo *info, bool mayNameMembers);
// The FUNC_CALL_ bit of a calling-convention keyword's token, or 0.
uint16_t CParser_CallConventionBit(int16_t token);
// keyword: the token code of void, char, int, float, double, bool,
// wchar_t, _Complex or _Imaginary, or 0; size 0 none, 1 short, 2 long,
// 3 long long; sign -1 signed, 0 none, 1 unsigned. Quiet: null instead of
// a report for an illegal combination.
Type *CParser_GetBasicType(int16_t keyword, int size, int sign, bool quiet);
void CParser_UseTypedefType(DeclaratorInfo *info, Type *type, uint32_t qual);
void CParser_UndeclaredTypeName(NameNode *name, DeclaratorInfo *info);
bool CParser_CheckTemplateNameUse(ClassType *classTemplate, bool report);
bool CParser_IsAnonymousMemberType(Type *type, bool allowAnonymousStructs, bool named);
using CParserDataMemberCallback = void (*)(NameNode *name, Type *type, uint32_t qual, uint32_t offset);
void CParser_ForEachDataMember(Type *type, CParserDataMemberCallback callback);

// Attributes and __declspec: the current token is `__attribute__` (several
// groups in a row are read) or the "(" after `__declspec`, whose ")" is
// left current.
void CParser_ParseAttribute(Type *type, DeclaratorInfo *info);
void CParser_ParseDeclSpec(DeclaratorInfo *info, bool classHead);

// ---- top level -----------------------------------------------------------

// The parser's start-up for one compile, before any token is read: the
// global namespace, the module states, the built-in pointer sizes and
// records, the unique counter and the runtime-support objects.
void CParser_Init();
// The end of a compile.
void CParser_Cleanup();

// Parses the whole translation unit from the token stream, then runs the
// end-of-unit work.
void CParser_ParseTranslationUnit();
// One declaration at namespace scope at the current token; the caller has
// zeroed `info` and may have set its C linkage, its at-namespace-scope byte
// and its qualifiers. The declaration's last token is left current.
void CParser_ParseDeclaration(DeclaratorInfo *info);
// The string literal after `extern` is current.
void CParser_ParseLinkageSpec(DeclaratorInfo *info);
// Specifiers followed by ";": anonymous unions, or nothing but a warning.
void CParser_DeclareWithoutDeclarator(DeclaratorInfo *info, bool local);
// The flush after each top-level declaration and at the end of the unit.
void CParser_EndDeclaration(bool atEndOfUnit);
void CParser_FlushDeferredWork();
void CParser_RecordNewClass(ClassType *tclass);
// Compiler-made functions generated at the end of the current top-level
// declaration: a body of one expression, or a wrapper that calls a
// constructor with its default arguments.
void CParser_QueueDeferredBody(Object *object, ENode *body);
void CParser_QueueDeferredBody2(Object *object, void *wrapped);
// From a token record (null: the current token).
void CParser_SetDeclarationPosition(const SourceRef *ref);
extern SourceRef CParser_DeclarationPosition;
extern SourceRef CParser_LastDeclarationStart;
// The object that the members of the anonymous union being declared alias.
extern Object *CParser_CurrentAnonUnion;
Object *CParser_NewAnonMemberAlias(NameNode *name, Type *type, uint32_t qual, uint32_t offset);
// The declaration that #pragma overload names, or null; the storage class
// the declaration gave, when asked for.
Object *CParser_ParseObjectReference(uint16_t *storageClass = nullptr);

// The top level's state at the start of each compile.
void CParser_ResetTopLevel();

// Reports "<what> is not implemented" at the current token, once per file
// for each text: the compile of a construct the compiler cannot translate
// yet fails.
void CParser_NotImplemented(const char *what);
