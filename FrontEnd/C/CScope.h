// Scopes and name lookup. Every declared name lives in a ScopeRecord (the
// global namespace, a namespace, a class's member scope, a block, a
// parameter scope); under each name hangs the list of its declarations.
// This module owns the records, the redeclaration rules that decide whether
// a name may carry one more declaration, iteration, the current-scope state,
// and every lookup: outward through enclosing scopes and using-directives,
// inside a qualifying namespace, through a class and its bases, and
// argument-dependent lookup for calls.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"

struct NameNode;
struct SourceFile;
struct Object;
struct ENodeList;

// Entry kinds: the first byte of every record a scope holds; the second is
// its access (0 public, 1 private, 2 protected).
enum ScopeEntryKind : uint8_t {
    ENTRY_ENUMCONST = 0,
    ENTRY_TYPEDEF = 1,
    ENTRY_TYPENAME = 2,
    ENTRY_NAMESPACE = 3,
    ENTRY_MEMBERVAR = 4,
    ENTRY_OBJECT = 5,
};

// One element of a name's declaration list; the first lives inside the
// ScopeNameEntry. `object` points at a record whose first byte is its entry
// kind.
struct ScopeObjectList {
    ScopeObjectList *next;
    void *object;
};

struct ScopeNameEntry {
    ScopeNameEntry *next;
    NameNode *name;
    ScopeObjectList first;
};

// A namespace nominated by a using-directive.
struct ScopeUsingNode {
    ScopeUsingNode *next;
    ScopeRecord *nspace;
};

struct ScopeRecord {
    ScopeRecord *parent;
    NameNode *name;
    ScopeUsingNode *usingList;  // newest first
    ClassType *ownerClass;      // class member scopes only
    ScopeNameEntry *bindings;   // looked up before the table
    void *names;                // ScopeNameEntry* list, or ScopeNameEntry*[1024] when hashed
    // Finds a name of a long plain list without walking it; made on demand,
    // in the scope's own pool, and dropped when the list is changed other
    // than by adding a name.
    struct ScopeNameIndex *index;
    uint32_t nameCount;
    uint8_t hashed;
    uint8_t permanent;       // lives in the global pool
    uint8_t internal;        // an unnamed namespace, or inside one
    uint8_t templateParams;  // a template's parameter scope
    uint8_t forwarding;      // declarations go to the parent
    uint8_t parameters;      // a parameter list being read
};

constexpr int SCOPE_BUCKETS = 1024;

// Entries made here: kind 2 and kind 3.
struct TypeNameEntry {
    uint8_t kind;  // ENTRY_TYPENAME
    uint8_t access;
    Type *type;
};
struct NamespaceEntry {
    uint8_t kind;  // ENTRY_NAMESPACE
    uint8_t access;
    ScopeRecord *nspace;
};

inline uint8_t CScope_EntryKind(const void *entry) { return *static_cast<const uint8_t *>(entry); }
// The object a class template's using-declaration of a dependent base's
// member makes (`using B<T>::m;`): what it names, a function or not, only
// the instances know.
bool CScope_IsDependentUsing(const void *entry);

struct ScopeIterator {
    ScopeRecord *scope;
    ScopeNameEntry *entry;  // current bucket chain position
    ScopeObjectList *node;  // current object-list node
    int bucket;
};

// ---- current-scope state ----------------------------------------------

extern ScopeRecord *CScope_GlobalNamespace;
extern ScopeRecord *CScope_Current;           // where lookup starts and declarations go
extern ScopeRecord *CScope_CurrentNamespace;  // the namespace new objects belong to
extern ClassType *CScope_CurrentClass;
extern Object *CScope_CurrentFunction;  // null outside function bodies
extern uint8_t CScope_ThisAvailable;

struct ScopeState {
    ScopeRecord *scope;
    ClassType *tclass;
    Object *function;
    uint8_t thisAvailable;
    ScopeRecord *nspace;  // the current namespace
};

void CScope_InitState();
void CScope_SaveScope(ScopeState *state);
void CScope_RestoreScope(ScopeState *state);
void CScope_SetNamespaceScope(ScopeRecord *scope, ScopeState *state);
void CScope_SetClassScope(ClassType *tclass, ScopeState *state);
void CScope_EnterClassScope(ClassType *tclass, ScopeState *state);
void CScope_SetFunctionScope(Object *function, ScopeState *state);
void CScope_SetMemberFunctionScope(Object *function, ClassType *tclass, bool isStatic, ScopeState *state);

// ---- scope records and names ------------------------------------------

void CScope_InitGlobalNamespace();
ScopeRecord *CScope_NewHashedNamespace(NameNode *name);
ScopeRecord *CScope_NewNamespace(NameNode *name, bool permanent);
// What a name after a qualifier sees: the qualifier's scopes first, then
// those around the place it is written (copies of the qualifier's scopes up
// to the first one `outer`'s chain also holds, over `outer`). Null when the
// qualifier is on that chain itself.
ScopeRecord *CScope_ChainOver(ScopeRecord *outer, ScopeRecord *qualifier);
ScopeObjectList *CScope_FindName(ScopeRecord *scope, NameNode *name);
ScopeObjectList *CScope_FindLocalName(ScopeRecord *scope, NameNode *name);
ScopeNameEntry *CScope_FindNameEntry(ScopeRecord *scope, NameNode *name);
// A new empty entry; the caller stores the first entry pointer.
ScopeObjectList *CScope_NewNameEntry(ScopeRecord *scope, NameNode *name);
// Gives an entry of the scope's plain list another name.
void CScope_RenameEntry(ScopeRecord *scope, ScopeNameEntry *entry, NameNode *name);
void CScope_AddObject(ScopeRecord *scope, NameNode *name, void *entry);
void CScope_AddGlobalObject(Object *object);
TypeNameEntry *CScope_AddTypeName(ScopeRecord *scope, NameNode *name, Type *type);
ScopeObjectList *CScope_CopyObjectList(ScopeObjectList *list, bool permanent);
ScopeObjectList *CScope_FindObjectList(ScopeRecord *scope, NameNode *name);
Type *CScope_FindLocalTypeName(ScopeRecord *scope, NameNode *name);
bool CScope_IsEmpty(ScopeRecord *scope);
void CScope_AppendNames(ScopeRecord *to, ScopeRecord *from);
bool CScope_IsStdNamespace(ScopeRecord *scope);
ScopeRecord *CScope_FindDeclarationScope(ScopeRecord *scope);
ScopeRecord *CScope_FindNonClassNamespace(ScopeRecord *scope);
bool CScope_InLocalScope(ScopeRecord *scope);
bool CScope_OnlyPredefinedGlobals();

// The access the class parser is declaring members with; type names entered
// into a class member scope take it.
extern uint8_t CScope_CurrentAccess;

void CScope_InitObjectIterator(ScopeIterator *it, ScopeRecord *scope);
// The next Object (entry kind 5) of the scope, or null at the end.
Object *CScope_NextObject(ScopeIterator *it);
ScopeObjectList *CScope_NextNameEntry(ScopeIterator *it);

// ---- lookup -------------------------------------------------------------

struct LookupResult {
    ScopeRecord *scope;
    NameNode *name;
    Type *type;
    uint32_t typedefQuals;
    void *entry;
    ScopeObjectList *objectList;
    ClassType *startClass;
    ClassType *foundClass;
    uint8_t access;
    uint8_t pseudoDestructor;
    uint8_t qualified;
    uint8_t ambiguous;
    uint8_t isType;
    uint8_t operatorName;
    uint8_t isTypename;    // the name followed `typename`
    Type *conversionType;  // `operator T`: T, for the conversion templates
    uint32_t conversionQual;
};

// A scope level of an outward search: the namespaces that using-directives
// make visible as if declared in `scope`.
struct LookupLevel {
    LookupLevel *outer;
    ScopeRecord *scope;
    ScopeUsingNode *nominated;
};

struct LookupCursor {
    ScopeRecord *scope;
    LookupLevel *level;
    LookupResult *result;
};

// A base path: from the class a search began in down to where it ended.
struct ClassPath {
    ClassPath *next;
    ClassType *tclass;
};

LookupLevel *CScope_BuildLookupLevels(ScopeRecord *scope);
LookupLevel *CScope_BuildUsingLevels(ScopeRecord *nspace);
ScopeObjectList *CScope_LookupInLevel(LookupLevel *level, NameNode *name, ScopeRecord **foundIn);
ScopeObjectList *CScope_LookupStep(LookupCursor *cursor, NameNode *name);
// Lookup of N::name in a namespace: its own table, then its using-levels.
ScopeObjectList *CScope_LookupInNamespace(ScopeRecord *nspace, NameNode *name, ScopeRecord **foundIn);

bool CScope_SetLookupResult(LookupResult *result, ScopeObjectList *list, NameNode *name, int deprecationMode);
void CScope_ReportDeprecation();
void CScope_ClearDeprecation();

bool CScope_LookupClassMember(LookupResult *result, ClassType *tclass, NameNode *name, bool report);
// The access to a member type that `result` found through the naming class,
// checked inside a class or a function.
void CScope_CheckMemberTypeAccess(ClassType *naming, LookupResult *result, NameNode *name);
bool CScope_FindClassMember(ClassType *tclass, LookupResult *result, NameNode *name);
bool CScope_FindQualifiedTypeName(LookupResult *result, ScopeRecord *scope, NameNode *name);
Type *CScope_FindTypeOrTypedef(ScopeRecord *scope, NameNode *name, uint32_t *qual);
Type *CScope_FindTypeName(ScopeRecord *scope, NameNode *name);
ScopeRecord *CScope_FindQualifierScope(ScopeRecord *scope, NameNode *name);
bool CScope_LookupFrom(ScopeRecord *scope, LookupResult *result, NameNode *name);
bool CScope_LookupNonMember(ScopeRecord *scope, LookupResult *result, NameNode *name);
ScopeObjectList *CScope_LookupUnqualified(LookupResult *result, NameNode *name);
// The same search past every class scope: the non-member functions an
// operator expression may call, which a member of an enclosing class with
// the operator's name does not hide.
ScopeObjectList *CScope_LookupUnqualifiedNonMember(LookupResult *result, NameNode *name);
bool CScope_LookupTypeOrNamespace(ScopeRecord *scope, NameNode *name, LookupResult *result);
bool CScope_IsTypeOrNamespaceName(NameNode *name);
ScopeObjectList *CScope_CollectVisibleObjects(ScopeRecord *scope, ScopeObjectList *list, NameNode *name);
ScopeObjectList *CScope_ArgumentDependentLookup(ScopeObjectList *found, NameNode *name, ENodeList *args);
bool CScope_IsSameMemberFunction(Object *a, ScopeObjectList *node);
ClassPath *CScope_FindBasePath(ClassType *tclass, ClassType *base, uint32_t offset);

// The end of a compile: drops the module's state.
void CScope_Cleanup();

// ---- qualified names ----------------------------------------------------
// Each entry point starts at the first token of the name, leaves the first
// token after it current, zeroes the result before filling it and answers
// false after reporting.

// The qualifier part: "::", namespaces, classes and a trailing type. Stops
// with the component after the last "::" current. `inExpression` and
// `noTemplateArgs` are set by the expression-name parser.
bool CScope_ParseNestedNameSpecifier(LookupResult *result, ScopeRecord *scope, bool inExpression, bool noTemplateArgs);
// The same for the qualifier of a type name in declaration specifiers.
bool CScope_ParseTypeNameQualifier(LookupResult *result, ScopeRecord *scope);
// The rest of a name after a template-dependent qualifier ("::" current).
bool CScope_ParseDependentQualifiedName(LookupResult *result, Type *type, bool inExpression, bool noTemplateArgs);
bool CScope_ParseDeclaratorName(LookupResult *result, ScopeRecord *scope);
// An id-expression; an undeclared unqualified name is true with only the
// scope and the name set.
bool CScope_ParseExpressionName(LookupResult *result);
bool CScope_ParseTagName(LookupResult *result);
// Member types named from here on are checked later, by whoever knows the
// context (CClass_CheckDeferredAccessSince); answers the former setting.
bool CScope_DeferTypeAccess(bool defer);
bool CScope_ParseTypeName(LookupResult *result);
// A member name after "." or "->" or in a class's using-declaration; the
// member must be found in `tclass` or one of its bases.
bool CScope_ParseMemberName(ClassType *tclass, LookupResult *result, bool allowDependent);
// "~" current: reads the class name after it. noDestructor: the class
// declares none (a pseudo-destructor).
bool CScope_ParseDestructorName(ClassType *tclass, bool *noDestructor);

// ---- using-directives, namespace aliases, using-declarations --------------
// Each leaves the closing ";" current.

// An optional "::" and names separated by "::" denoting a namespace; the
// scope itself when none is found.
ScopeRecord *CScope_ParseNamespaceName(ScopeRecord *scope);
// The namespace name is current.
void CScope_ParseUsingDirective(ScopeRecord *scope);
// The alias name is current, "=" follows.
void CScope_ParseNamespaceAlias(NameNode *alias);
void CScope_ParseUsingDeclaration(ScopeRecord *scope, uint8_t access);
void CScope_AddUsingDeclaration(ClassType *startClass, ClassType *foundClass, ScopeRecord *scope, void *entry,
                                NameNode *name, uint8_t access);
// A using-declaration of a class template's body, entered into an instance.
void CScope_ReplayUsingDeclaration(ClassType *instance, ClassType *qualifier, NameNode *name, uint8_t access);
