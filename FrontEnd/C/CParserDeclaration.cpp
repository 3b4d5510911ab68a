// Declarations at namespace scope: the dispatch on the first token
// (namespaces, linkage specifications, using, templates, ordinary
// declarations), declarations without declarator and anonymous unions, and
// the flush of deferred work after each top-level declaration.
#include "FrontEnd/C/CParser.h"

#include <cstring>
#include <set>
#include <string>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

SourceRef CParser_DeclarationPosition;
SourceRef CParser_LastDeclarationStart;
Object *CParser_CurrentAnonUnion = nullptr;

namespace {

// A compiler-made function generated at the end of the current top-level
// declaration.
struct PendingBody {
    PendingBody *next;
    Object *object;
    void *wordA;   // the constructor call a wrapper makes
    ENode *wordB;  // the body expression
};

struct NewClassNode {
    NewClassNode *next;
    ClassType *tclass;
};

PendingBody *gPendingBodies = nullptr;
NewClassNode *gNewClasses = nullptr;
NameNode *gUnnamedNamespaceName = nullptr;
std::set<std::string> gNotImplemented;
int gBlockDepth = 0;

template <typename T> T *functionPoolRecord()
{
    T *record = static_cast<T *>(Mem_FunctionAlloc(sizeof(T)));
    Mem_Clear(record, sizeof(T));
    return record;
}

bool isString(int16_t t) { return t == CTOK_STRING || t == CTOK_WSTRING; }

// "@unnamed@" + the main file's name with every character other than a
// letter or digit replaced by "_" + "@": one name per unit, so that a second
// unnamed namespace reopens the first.
NameNode *unnamedNamespaceName()
{
    if (!gUnnamedNamespaceName) {
        const char *path = "";
        if (CompilerRequestState *state = Compiler_CurrentState; state && state->mainFileSpec.path[0])
            path = PluginOS_StaticFileName(state->mainFileSpec.path);
        std::string name = "@unnamed@";
        for (const char *c = path; *c; ++c) {
            bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
            name += alnum ? *c : '_';
        }
        name += '@';
        gUnnamedNamespaceName = NameTable_GetName(name.c_str());
    }
    return gUnnamedNamespaceName;
}

// The declarations between "{" (current) and "}", each with a fresh record
// that inherits the linkage and the qualifiers.
void parseDeclarationBlock(uint8_t cLinkage, uint32_t qual)
{
    // Nested blocks recurse: a depth far beyond any real program ends the
    // compile before the stack does, as the token collector's bracket
    // limit does.
    constexpr int kMaxDepth = 1024;
    struct Depth {
        Depth() { ++gBlockDepth; }
        ~Depth() { --gBlockDepth; }
    } depth;
    if (gBlockDepth > kMaxDepth)
        CError_FatalError(42);
    for (;;) {
        int16_t t = CParser_NextToken();
        if (t == '}')
            break;
        if (t == CTOK_EOF) {
            CError_Error(31);
            return;
        }
        CParser_SetDeclarationPosition(nullptr);
        DeclaratorInfo info{};
        info.cLinkage = cLinkage;
        info.qual = qual;
        info.atNamespaceScope = 1;
        CParser_ParseDeclaration(&info);
        if (CurTokenCode == CTOK_EOF) {
            CError_Error(31);
            return;
        }
    }
    if (copts.cpp_extensions && !copts.extended_errorcheck && CParser_PeekToken() == ';')
        CParser_NextToken();
}

void parseNamespace(DeclaratorInfo *info)
{
    NameNode *name;
    bool unnamed = false;
    int16_t t = CParser_NextToken();
    if (t == CTOK_IDENT) {
        name = CurTokenName;
        if (CParser_PeekToken() == '=') {
            CScope_ParseNamespaceAlias(name);
            return;
        }
        CParser_NextToken();
    } else if (t == '{') {
        name = unnamedNamespaceName();
        unnamed = true;
    } else {
        CError_Error(8);
        return;
    }

    ScopeRecord *nspace = nullptr;
    if (ScopeObjectList *list = CScope_FindName(CScope_CurrentNamespace, name)) {
        if (CScope_EntryKind(list->object) == ENTRY_NAMESPACE)
            nspace = static_cast<NamespaceEntry *>(list->object)->nspace;
        else
            CError_Error(221);
    } else {
        if (unnamed) {
            nspace = CScope_NewNamespace(name, true);
            nspace->internal = 1;
            auto *directive = static_cast<ScopeUsingNode *>(Mem_GlobalAlloc(sizeof(ScopeUsingNode)));
            directive->nspace = nspace;
            directive->next = CScope_CurrentNamespace->usingList;
            CScope_CurrentNamespace->usingList = directive;
        } else {
            nspace = CScope_NewHashedNamespace(name);
            nspace->internal = CScope_CurrentNamespace->internal;
        }
        nspace->parent = CScope_CurrentNamespace;
        auto *entry = static_cast<NamespaceEntry *>(Mem_GlobalAlloc(sizeof(NamespaceEntry)));
        Mem_Clear(entry, sizeof(NamespaceEntry));
        entry->kind = ENTRY_NAMESPACE;
        entry->nspace = nspace;
        CScope_AddObject(CScope_CurrentNamespace, name, entry);
    }
    if (!nspace) {
        // The body of a name that is not a namespace is read into a
        // namespace of its own that nothing can name.
        nspace = CScope_NewHashedNamespace(name);
        nspace->parent = CScope_CurrentNamespace;
    }

    if (CurTokenCode != '{') {
        CError_Error(36);
        return;
    }
    ScopeState saved;
    CScope_SetNamespaceScope(nspace, &saved);
    parseDeclarationBlock(info->cLinkage, 0);
    CScope_RestoreScope(&saved);
}

void parseUsing()
{
    if (CParser_NextToken() == CTOK_NAMESPACE) {
        CParser_NextToken();
        CScope_ParseUsingDirective(CScope_Current);
    } else {
        CScope_ParseUsingDeclaration(CScope_Current, 0);
    }
}

void declareAnonMember(NameNode *name, Type *type, uint32_t qual, uint32_t offset)
{
    CParser_NewAnonMemberAlias(name, type, qual, offset);
}

}  // namespace

int16_t CParser_NextToken() { return CurTokenCode = CPrep_NextToken(); }

int16_t CParser_PeekToken()
{
    NameNode *name = CurTokenName;
    const char *text = CurTokenText;
    int32_t length = CurTokenLength;
    CInt64 value = CurTokenInt;
    int16_t next = CPrep_LookAheadToken();
    CurTokenName = name;
    CurTokenText = text;
    CurTokenLength = length;
    CurTokenInt = value;
    return next;
}

void CParser_NotImplemented(const char *what)
{
    // A template body read at its definition is left to its tokens.
    CTemplFunc_RefuseBody();
    if (!gNotImplemented.insert(what).second)
        return;
    // Past the filter: a compiler test's error-check bracket must not count
    // a construct the compiler cannot translate as the error it expects.
    std::string text = std::string(what) + " is not implemented";
    CError_Report(0, text.c_str(), 1, 0);
    CError_AnyErrors = 1;
    CError_FunctionErrors = 1;
}

void CParser_SetDeclarationPosition(const SourceRef *ref)
{
    if (ref)
        CParser_DeclarationPosition = *ref;
    else
        CPrep_GetSourceRef(&CParser_DeclarationPosition, nullptr);
    CParser_LastDeclarationStart = CParser_DeclarationPosition;
}

void CParser_ParseDeclaration(DeclaratorInfo *info)
{
    CClass_DropDeferredAccess();
    switch (CurTokenCode) {
    case CTOK_NAMESPACE: parseNamespace(info); break;
    case CTOK_TEMPLATE: CTempl_ParseTemplateDecl(nullptr, 0); break;
    case CTOK_USING: parseUsing(); break;
    case CTOK_EXPORT:
        CError_Error(91);
        if (CParser_NextToken() == CTOK_TEMPLATE)
            CTempl_ParseTemplateDecl(nullptr, 0);
        else
            CError_Error(22);
        break;
    case CTOK_EXTERN:
        if (copts.cplusplus) {
            info->storageclass = SCLASS_EXTERN;
            if (isString(CParser_PeekToken())) {
                CParser_NextToken();
                CParser_ParseLinkageSpec(info);
                break;
            }
        }
        [[fallthrough]];
    default:
        // `extern Q table[2];` may name a class that is defined later.
        info->incompleteElement = info->atNamespaceScope;
        CParser_GetDeclSpecs(info, true);
        if (info->storageclass == SCLASS_AUTO) {
            CError_Error(78);
            info->storageclass = SCLASS_NONE;
        }
        if (CurTokenCode == ';')
            CParser_DeclareWithoutDeclarator(info, false);
        else
            CDecl_ParseInitDeclarators(info);
        break;
    }
    CParser_EndDeclaration(false);
}

void CParser_ParseLinkageSpec(DeclaratorInfo *info)
{
    (void)info;
    uint8_t cLinkage = 1;
    uint32_t qual = 0;
    for (;;) {
        std::string language;
        if (CurTokenCode == CTOK_STRING && CurTokenText)
            language.assign(CurTokenText, strnlen(CurTokenText, CurTokenLength > 0 ? size_t(CurTokenLength) : 0));
        cLinkage = 1;
        qual = 0;
        if (language == "C++")
            cLinkage = 0;
        else if (language == "Pascal")
            qual = Q_PASCAL;
        else if (language != "C" && language != "Objective-C" && language != "Objective C")
            CError_Error(22);
        CParser_NextToken();
        if (copts.cpp_extensions && CurTokenCode == CTOK_EXTERN && isString(CParser_PeekToken())) {
            CParser_NextToken();
            continue;
        }
        break;
    }
    if (CurTokenCode == '{') {
        parseDeclarationBlock(cLinkage, qual);
        return;
    }
    DeclaratorInfo one{};
    one.cLinkage = cLinkage;
    one.qual = qual;
    CParser_GetDeclSpecs(&one, true);
    if (one.storageclass == SCLASS_NONE)
        one.storageclass = SCLASS_EXTERN;
    else if (one.storageclass != SCLASS_TYPEDEF && one.storageclass != SCLASS_EXTERN && copts.extended_errorcheck)
        CError_Warning(78);
    if (copts.cpp_extensions)
        one.noSpecifiers = 0;
    if (CurTokenCode != ';')
        CDecl_ParseInitDeclarators(&one);
}

void CParser_DeclareWithoutDeclarator(DeclaratorInfo *info, bool local)
{
    Type *type = info->type;
    bool anonymous = false;
    if (type->kind == TK_CLASS) {
        auto *tclass = static_cast<ClassType *>(type);
        anonymous = tclass->mode == CLASS_MODE_UNION && CParser_IsInternalName(tclass->name);
    } else if (type->kind == TK_STRUCT) {
        auto *tstruct = static_cast<StructType *>(type);
        anonymous = tstruct->stype == STRUCT_KIND_UNION && !tstruct->tag &&
                    !(copts.ANSI_strict && !copts.cpp_extensions && !copts.gcc_extensions);
    }
    if (!anonymous) {
        const bool tag = type->kind == TK_ENUM || type->kind == TK_STRUCT || type->kind == TK_CLASS;
        if (copts.warn_emptydecl && !(tag && !info->storageclass && !info->qual))
            CError_Warning(117);
        return;
    }

    Object *object;
    if (!local || info->storageclass == SCLASS_STATIC) {
        if (!local && info->storageclass != SCLASS_STATIC)
            CError_ErrorNoTrap(78);
        object = CParser_NewGlobalDataObject(info);
        object->name = CParser_UniqueNameWithPrefix("<anon-union>");
        object->nspace = CScope_GlobalNamespace;
        object->sclass = SCLASS_STATIC;
        CInit_DeclareData(object, nullptr, nullptr, type->size);
    } else {
        object = CParser_NewLocalObject(info, false);
        CFunc_SetupLocalObject(object);
        object->name = CParser_UniqueNameWithPrefix("<anon-union>");
        CFunc_SetupLocalVarInfo(object);
        // Its members are reached through aliases at offsets: it lives in memory.
        object->flags |= OBJECT_FLAGS_NEEDED;
    }
    CParser_CurrentAnonUnion = object;
    CParser_ForEachDataMember(type, declareAnonMember);
}

Object *CParser_NewAnonMemberAlias(NameNode *name, Type *type, uint32_t qual, uint32_t offset)
{
    Object *anon = CParser_CurrentAnonUnion;
    auto *alias = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    *alias = *anon;
    alias->name = name;
    alias->type = type;
    alias->qual = qual;
    alias->datatype = DATA_KIND_ALIAS;
    alias->alias = anon;
    alias->linkName = reinterpret_cast<void *>(static_cast<uintptr_t>(offset));
    // A block's members are the block's names.
    CScope_AddObject(anon->datatype == DATA_KIND_LOCAL ? CScope_Current : CScope_CurrentNamespace, name, alias);
    return alias;
}

void CParser_RecordNewClass(ClassType *tclass)
{
    auto *node = functionPoolRecord<NewClassNode>();
    node->tclass = tclass;
    node->next = gNewClasses;
    gNewClasses = node;
}

void CParser_QueueDeferredBody(Object *object, ENode *body)
{
    auto *pending = functionPoolRecord<PendingBody>();
    pending->object = object;
    pending->wordB = body;
    pending->next = gPendingBodies;
    gPendingBodies = pending;
}

void CParser_QueueDeferredBody2(Object *object, void *wrapped)
{
    auto *pending = functionPoolRecord<PendingBody>();
    pending->object = object;
    pending->wordA = wrapped;
    pending->next = gPendingBodies;
    gPendingBodies = pending;
}

void CParser_FlushDeferredWork()
{
    while (PendingBody *pending = gPendingBodies) {
        gPendingBodies = pending->next;
        if (pending->wordB)
            CFunc_GenerateDeferredBody(pending->object, pending->wordB);
        else
            CFunc_GenerateDeferredBody2(pending->object, pending->wordA);
    }
    // A class declared during the declaration may sit in a scope of the
    // per-function pool (a parameter or block scope); its member scope must
    // not point there once the pool is emptied.
    for (NewClassNode *node = gNewClasses; node; node = node->next) {
        ScopeRecord *members = node->tclass->members;
        while (members && members->parent && !members->parent->permanent)
            members->parent = members->parent->parent;
    }
    gNewClasses = nullptr;
    CDecl_EndDeclaration();
    Mem_ResetFunctionPool();
}

void CParser_EndDeclaration(bool atEndOfUnit)
{
    // The pending template instances join this loop when that subsystem is
    // built.
    bool workDone;
    do {
        // Local classes' member bodies see the block scopes of their
        // function, which the flush empties.
        workDone = CDecl_ParseLocalClassBodies();
        CParser_FlushDeferredWork();
        // Member bodies held until their class was complete, bodies of
        // compiler-made members that the declaration called. A body read
        // here may hold local classes of its own.
        while (CInline_GeneratePending()) {
            workDone = true;
            CParser_FlushDeferredWork();
        }
        if (!CInline_NoPendingFunctions())
            workDone = true;
        if (atEndOfUnit && !(Compiler_CurrentState && Compiler_CurrentState->precompiling) &&
            CClass_EmitPendingClassData())
            workDone = true;
        // Members of instances first referred to by what was generated
        // after the last declaration.
        if (atEndOfUnit && copts.cplusplus && CTemplClass_ReadReferredMembers()) {
            while (CTemplFunc_InstantiatePending())
                CTemplClass_InstantiatePending();
            workDone = true;
        }
    } while (workDone);
}

Object *CParser_ParseObjectReference(uint16_t *storageClass)
{
    DeclaratorInfo info{};
    CParser_GetDeclSpecs(&info, true);
    CDecl_ParseDeclarator(&info);
    if (storageClass)
        *storageClass = info.storageclass;
    if (!info.name)
        return nullptr;
    ScopeObjectList *list = CScope_FindName(CScope_Current, info.name);
    if (!list || CScope_EntryKind(list->object) != ENTRY_OBJECT)
        return nullptr;
    auto *object = static_cast<Object *>(list->object);
    if (info.type->kind == TK_FUNC) {
        for (; list; list = list->next) {
            if (CScope_EntryKind(list->object) != ENTRY_OBJECT)
                continue;
            auto *candidate = static_cast<Object *>(list->object);
            if (candidate->type->kind == TK_FUNC &&
                CParser_CompareParamLists(static_cast<FunctionType *>(candidate->type)->args,
                                          static_cast<FunctionType *>(info.type)->args) == 1)
                return candidate;
        }
        return nullptr;
    }
    // The object's word also holds what its definitions and uses noted
    // (tentative, value known, linkage, overloadable): a declaration names it
    // when its own const and volatile bits agree.
    if (CParser_TypesMatch(object->type, info.type) &&
        (object->qual & (Q_CONST | Q_VOLATILE)) == (info.qual & (Q_CONST | Q_VOLATILE)))
        return object;
    CError_Error(150, info.name->text, object->type, object->qual, info.type, info.qual);
    return nullptr;
}

void CParser_ResetTopLevel()
{
    gPendingBodies = nullptr;
    gNewClasses = nullptr;
    gUnnamedNamespaceName = nullptr;
    gNotImplemented.clear();
    gBlockDepth = 0;
    CParser_CurrentAnonUnion = nullptr;
    CParser_DeclarationPosition = {};
    CParser_LastDeclarationStart = {};
}
