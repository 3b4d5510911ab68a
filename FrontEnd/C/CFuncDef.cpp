// Function definitions: the per-function set-up, the argument objects, the
// function-name objects, the body with its implicit return, and the
// hand-over of the finished statement list to code generation.
#include <cstring>
#include <string>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CFuncCtorInit.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

// The current function's arguments in passing order, led by the hidden result pointer where there
// is one. The cells come from the per-function pool and do not outlive it.
ObjectList *CFunc_Arguments = nullptr;
// Initializers of static objects in the order they were registered, held in the global pool
// because they outlast the declaration that made them.
CFuncStaticInit *CFunc_StaticInitializers = nullptr;

namespace {

// The function's source positions: declaration start, `{` and `}`.
SourceRef gDeclStart{}, gBodyStart{}, gBodyEnd{};

// No constructor runs, so this suits only types for which all zero bytes are a valid start. The
// record vanishes with the per-function pool.
template <typename T> T *functionRecord()
{
    T *record = static_cast<T *>(Mem_FunctionAlloc(sizeof(T)));
    Mem_Clear(record, sizeof(T));
    return record;
}

void appendArgument(Object *o)
{
    ObjectList *cell = functionRecord<ObjectList>();
    cell->object = o;
    // `tail` points at the link to fill rather than at a cell, so an empty list needs no separate
    // case.
    ObjectList **tail = &CFunc_Arguments;
    while (*tail)
        tail = &(*tail)->next;
    *tail = cell;
}

// __func__ and __FUNCTION__ hold the plain name, __PRETTY_FUNCTION__ the
// qualified one.
struct FunctionNameObjects {
    // The data objects are the static arrays, the aliases the names the body sees. The texts are
    // kept until the body has been read, when the arrays in use are defined from them.
    Object *data[3];
    Object *alias[3];
    std::string text[3];
};

// The name as written: a constructor's is its class's, a destructor's the
// class's after "~", an operator's its spelling, never the internal name.
std::string plainFunctionName(Object *function)
{
    char local[256];
    CErrorBuffer eb;
    CErrorBuffer_Init(&eb, local, 255);
    CError_AppendName(&eb, function->nspace, function->name,
                      function->type && function->type->kind == TK_FUNC ? static_cast<FunctionType *>(function->type)
                                                                        : nullptr);
    return CErrorBuffer_Finish(&eb);
}

void declareFunctionNameObjects(FunctionNameObjects *names, Object *function)
{
    *names = FunctionNameObjects{};
    // A nameless function leaves all the pointers null, which the defining step tests for.
    if (!function->name)
        return;
    names->text[0] = names->text[1] = plainFunctionName(function);
    names->text[2] = CError_GetObjectName(function);
    static const char *const kNames[3] = {"__func__", "__FUNCTION__", "__PRETTY_FUNCTION__"};
    for (int i = 0; i < 3; ++i) {
        Object *o = CParser_NewDataObject();
        // Every function has its own three arrays, so each gets a unique name; the alias in the
        // function's scope carries the spelling the source uses.
        o->name = CParser_UniqueNameWithPrefix(kNames[i]);
        // One more than the text for the closing zero: "main" gives `char[5]`.
        o->type = CDecl_NewArrayType(&stchar, uint32_t(names->text[i].size() + 1));
        o->qual = Q_CONST;
        o->sclass = SCLASS_STATIC;
        Object *alias = CFunc_NewLocalAlias(o, NameTable_GetName(kNames[i]));
        CScope_AddObject(CScope_Current, alias->name, alias);
        names->data[i] = o;
        names->alias[i] = alias;
    }
}

// Has to follow the reading of the body, since only then is it known which names were used. Arrays
// whose flag is unset on both the data object and the alias produce no data.
void defineUsedFunctionNameObjects(FunctionNameObjects *names)
{
    for (int i = 0; i < 3; ++i)
        if (names->data[i] && ((names->alias[i]->flags | names->data[i]->flags) & 0x01))
            CInit_DeclareData(names->data[i], names->text[i].c_str(), nullptr, uint32_t(names->text[i].size() + 1));
}

bool isNoReturnCall(const ENode *e)
{
    // Only a call of type void counts. Either the mark on the node itself or the declspec on the
    // called function's type is enough.
    if (!e || (e->type != EFUNCCALL && e->type != EFUNCCALLP) || !e->rtype || e->rtype->kind != TK_VOID)
        return false;
    return (e->flags & ENODE_FLAG_VOLATILE) || (e->functype && (e->functype->declspecFlags & FUNC_DECLSPEC_NORETURN));
}

void addImplicitReturn(Object *function, FunctionType *ft, bool withMainValue)
{
    // After a return or a goto control cannot run on to the closing brace, so nothing is added.
    Statement *last = CFunc_InsertionPoint();
    if (last->type == ST_RETURN || last->type == ST_GOTO)
        return;
    CFunc_SetCurrentStatementPos();
    Statement *r = CFunc_AppendStatement(ST_RETURN);
    r->actions = nullptr;
    // Falling off the end of `main` returns 0 in C++ and C99, provided it is declared to return
    // exactly int. Elsewhere the added return carries no value.
    if (withMainValue && (copts.cplusplus || copts.c9x) && function->name &&
        !std::strcmp(function->name->text, "main") && ft->result == &stsignedint)
        r->expr = CExpr_NewIntConst(&stsignedint, 0);
    // Marks a return that directly follows a call that does not come back, so later steps can tell
    // it from a real fall off the end.
    if (withMainValue && last->type == ST_EXPRESSION && isNoReturnCall(last->expr))
        r->flags |= STMT_FLAG_AFTERNORET;
}

// Names are compared by address. Null means the name was not in the identifier list.
Object *argumentNamed(NameNode *name)
{
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        if (a->object->name == name)
            return a->object;
    return nullptr;
}

// An old-style definition: one argument per identifier, typed by the
// declarations between the `)` and the `{`; untyped ones are int.
void setupOldStyleParameters(FunctionParam *identifiers)
{
    std::vector<Object *> typed;
    // The identifier list fixes the order, not the declarations: `f(a, b) int b; char a;` still
    // has a first and b second.
    for (FunctionParam *p = identifiers; p && !CDecl_IsListMarker(p); p = p->next) {
        Object *o = CParser_NewLocalObject(nullptr, false);
        o->name = p->name;
        // A null type marks an argument as not yet declared; the loops below rely on this to find
        // repeated and missing declarations.
        o->type = nullptr;
        CFunc_SetupLocalVarInfo(o);
        appendArgument(o);
    }
    while (CurTokenCode != '{' && CurTokenCode != CTOK_EOF) {
        DeclaratorInfo spec{};
        CParser_GetDeclSpecs(&spec, false);
        // `register` is the one storage class a parameter may have; another is reported and
        // dropped so that reading can go on.
        if (spec.storageclass && spec.storageclass != SCLASS_REGISTER) {
            CError_Error(28);
            spec.storageclass = 0;
        }
        bool ended = false;
        for (;;) {
            // Each declarator starts from a fresh copy of the specifiers, so in `int *a, b` the
            // pointer of a does not carry over to b.
            DeclaratorInfo d = spec;
            d.name = nullptr;
            d.parameter = 1;
            SourceRef raw{}, at{};
            CPrep_GetCurrentSourceRef(&raw, &at);
            CDecl_ParseDeclarator(&d);
            if (!d.name) {
                CError_Error(8);
                ended = true;
                break;
            }
            // Parameter types are adjusted as in a prototype: a function becomes a pointer to it,
            // and `int a[10]` becomes `int *`.
            if (d.type->kind == TK_FUNC)
                d.type = CDecl_NewPointerType(d.type);
            else if (d.type->kind == TK_ARRAY)
                d.type = CDecl_NewPointerType(static_cast<ArrayType *>(d.type)->element);
            else if (!CDecl_CheckVarType(d.type))
                d.type = &stsignedint;
            CDecl_CheckCompleteType(d.type);
            if (Object *o = argumentNamed(d.name)) {
                // A type already set means a second declaration of the same argument; it is
                // reported, and the later one takes effect.
                if (o->type)
                    CError_Error(234, o);
                o->type = d.type;
                o->qual = d.qual;
                o->sclass = d.storageclass;
                o->registerNumber = d.registerNumber;
                if (d.registerNumber)
                    CFunc_SetDeclaringPosition(o, at);
            } else {
                CError_Error(28, d.name->text);
            }
            if (CurTokenCode != ',')
                break;
            CParser_NextToken();
        }
        // Without a name the declarator cannot be matched to an argument, so the whole declaration
        // list is given up.
        if (ended)
            break;
        if (CurTokenCode != ';') {
            CError_ErrorSkipConstruct(24);
            break;
        }
        CParser_NextToken();
    }
    // Has to wait until all declarations are read, because null serves as the mark until then.
    // Afterwards every argument has a type, which the float conversion in CFunc_ParseFuncDef reads
    // without a test.
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        if (!a->object->type)
            a->object->type = &stsignedint;
}

// An argument passed as `passed` but declared `declared`: the argument
// object takes the passed type and a local of the declared type, under the
// argument's name, receives its converted value.
void convertParameter(Object *argument, Type *passed, Type *declared)
{
    Object *copy = CParser_NewLocalObject(nullptr, true);
    *copy = *argument;
    // The structure copy also brought over the argument's number and type, so the new local needs
    // its own before it is set up as a variable.
    copy->localNumber = CParser_GetUniqueID();
    copy->type = declared;
    CFunc_SetupLocalVarInfo(copy);
    CFunc_SetupLocalObject(copy);
    // The copy has already taken the source name, so the argument can give it up; its unique name
    // keeps it from being found by the body.
    argument->name = CParser_GetUniqueName();
    argument->type = passed;
    // the register asked for is the named variable's, not the passed value's
    argument->registerNumber = 0;
    if (const SourceRef *at = CFunc_DeclaringPosition(argument))
        CFunc_SetDeclaringPosition(copy, *at);
    // The scope entry is redirected to the copy, so this must happen before the body is read, or
    // its uses would bind to the unconverted value. The entry has to hold the argument still;
    // anything else is an internal error.
    ScopeNameEntry *entry = CScope_FindNameEntry(CScope_Current, copy->name);
    if (!entry || entry->first.object != argument)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    entry->first.object = copy;
    // Emits `copy = (declared)argument`. For an old-style `float x` the double that was passed is
    // narrowed into the local x on entry.
    ENode *from = CExpr_NewMonadicNode(CExpr_NewObjRefNode(argument, false), EINDIRECT);
    from->rtype = passed;
    ENode *to = CExpr_NewMonadicNode(CExpr_NewObjRefNode(copy, false), EINDIRECT);
    to->rtype = declared;
    ENode *e = CExpr_NewDiadicNode(to, CExpr_MakeTypeConversion(from, declared), EASS);
    e->rtype = declared;
    CFunc_AppendStatement(ST_EXPRESSION)->expr = e;
}

}  // namespace

// Makes the scope current and resets the per-function state, with `head` as the start of the
// statement list. The current scope is not put back here: callers save it with
// CScope_SetFunctionScope beforehand and restore it at the end.
ScopeRecord *CFunc_SetupNewFunction(ScopeRecord *scope, Statement *head, bool keep)
{
    // Bodies made by the compiler have no prototype scope and get an empty one.
    if (!scope)
        scope = CScope_NewNamespace(nullptr, false);
    // The parent is taken before the current scope is replaced; the other way round the scope
    // would become its own parent.
    scope->parent = CScope_Current;
    CScope_Current = scope;
    gDeclStart = gBodyStart = gBodyEnd = SourceRef{};
    CFunc_ResetStatementState(head);
    CFunc_ResetLocalDeclarations();
    CExcept_InitFunction();
    CExpr_StringLiteralCounter = 0;
    if (!keep)
        CFunc_HasStatementExprs = false;
    BlockRecord *block = functionRecord<BlockRecord>();
    block->scope = scope;
    CFunc_SetCurrentBlock(block);
    return scope;
}

void CFunc_SetupArguments(ScopeRecord *scope, Object *function, FunctionParam *params)
{
    (void)function;
    // The walk stops at a list marker as well as at null, since a marker is no parameter and has
    // no object.
    for (FunctionParam *p = params; p && !CDecl_IsListMarker(p); p = p->next) {
        CDecl_CheckCompleteType(p->type);
        Object *o = nullptr;
        // With a prototype scope the named objects already exist and must be reused, because the
        // scope's names refer to them. Nameless parameters, or all of them without a scope, get
        // new objects.
        if (scope && p->name && p->name != no_name_node) {
            ScopeObjectList *found = CScope_FindLocalName(scope, p->name);
            if (!found || CScope_EntryKind(found->object) != ENTRY_OBJECT ||
                static_cast<Object *>(found->object)->datatype != DATA_KIND_LOCAL)
                CError_Internal("FrontEnd/C/CFunc", __LINE__);
            o = static_cast<Object *>(found->object);
        } else {
            o = CParser_NewLocalObject(nullptr, false);
            o->name = p->name ? p->name : no_name_node;
            o->type = p->type;
            o->qual = p->qual;
            o->registerNumber = p->registerNumber;
        }
        // A class that is copied for by-value passing arrives as the address
        // of the caller's copy.
        if (o->type && o->type->kind == TK_CLASS && CClass_NeedsCopyForByValue(static_cast<ClassType *>(o->type))) {
            PointerType *ref = CDecl_NewReferenceType(o->type);
            // The object's const and volatile are carried to the reference, so they are still
            // known after its type is replaced.
            ref->qual |= 0x200000 | (o->qual & (Q_CONST | Q_VOLATILE));
            o->type = ref;
        }
        // Strict C wants every parameter of a definition named. C++ does not, and functions with
        // C++ linkage are exempt as well.
        if (!copts.cplusplus && copts.ANSI_strict && (!p->name || p->name == no_name_node) &&
            !(function && (function->qual & Q_CPP_LINKAGE)))
            CError_Error(28);
        CFunc_SetupLocalVarInfo(o);
        // (a back-end warning on its register request points here)
        if (o->registerNumber)
            CFunc_SetDeclaringPosition(o, CParser_DeclarationPosition);
        appendArgument(o);
    }
}

void CFunc_SetupFunctionParameters(ScopeRecord *scope, Object *function, FunctionParam *identifiers, bool oldStyle)
{
    auto *ft = static_cast<FunctionType *>(function->type);
    // A function without parameters may still return through a hidden one.
    if (ft->args && oldStyle)
        setupOldStyleParameters(identifiers);
    else if (ft->args)
        CFunc_SetupArguments(scope, function, ft->args);
    // The hidden argument goes to the front, so it is passed first. Its name cannot be written as
    // an identifier, hence no clash with the source, and hiddenResultArgument finds it by that
    // name.
    if (CMach_PassResultInHiddenArg(ft)) {
        Object *hidden = CParser_NewLocalObject(nullptr, false);
        hidden->name = NameTable_GetName("@temp_ptr@");
        hidden->type = CDecl_NewPointerType(ft->result);
        CFunc_SetupLocalVarInfo(hidden);
        ObjectList *cell = functionRecord<ObjectList>();
        cell->object = hidden;
        cell->next = CFunc_Arguments;
        CFunc_Arguments = cell;
    }
    // A prototype scope already holds the names; without one they are entered here, after the
    // arguments exist, and nameless ones are left out.
    if (!scope)
        for (ObjectList *a = CFunc_Arguments; a; a = a->next)
            if (a->object->name && a->object->name != no_name_node)
                CScope_AddObject(CScope_Current, a->object->name, a->object);
}

// When set, the definition being read is a template's: its statements are checked and packed into
// this body instead of being generated.
InlineBody *CFunc_TemplateBody = nullptr;

// Reads a whole definition from the token after the declarator up to the closing `}`, which stays
// current for the caller. The steps depend on order: scope, fresh function state, arguments, entry
// conversions, constructor initializers, statements, implicit return, and last the hand-over.
void CFunc_ParseFuncDef(Object *function, DeclaratorInfo *info, ScopeRecord *qualified, bool memberScope,
                        uint8_t memberFlags, ScopeRecord *scope)
{
    (void)memberFlags;
    if (!function->type || function->type->kind != TK_FUNC)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    auto *ft = static_cast<FunctionType *>(function->type);
    // A member of a class-template instance keeps the definition its
    // explicit specialisation gives: the template's, read again for the
    // instance, is passed over.
    if (copts.cplusplus && CTemplFunc_PassOverBody(function))
        return;
    // An inline function that is already marked defined may be read again without this error; a
    // compiler-generated one may not.
    if ((ft->flags & FUNC_FLAGS_COMPILER_GENERATED) ||
        ((ft->flags & FUNC_FLAGS_DEFINED) && function->datatype != DATA_KIND_INLINEFUNC))
        CError_Error(234, function);
    ft->flags |= FUNC_FLAGS_DEFINED;
    CParser_UpdateObjectAttributes(function, info);

    if (info->oldStyle && (function->qual & Q_ASM))
        CError_Error(77);
    // A precompiled header holds declarations, not code; a static function's
    // body may be kept packed, to be generated where the header is loaded,
    // and so is a template's, which is code of no function yet.
    if (Compiler_CurrentState && Compiler_CurrentState->precompiling && !(function->qual & Q_INLINE) &&
        function->sclass != SCLASS_STATIC && !CFunc_TemplateBody)
        CError_FatalError(81);

    ScopeState saved;
    CScope_SetFunctionScope(function, &saved);
    // The later assignment wins: an explicit `scope` overrides the qualified one, which in turn is
    // used only outside a member scope.
    if (!memberScope && qualified)
        CScope_Current = qualified;
    if (scope)
        CScope_Current = scope;
    CFunc_LocalCLinkage = info->cLinkage;
    // An exported function needs external linkage. An inline one may be defined in several units,
    // so it is marked for the linker to pick one copy.
    if (ft->attributes & FUNC_ATTR_DLLEXPORT) {
        function->sclass = SCLASS_EXTERN;
        if (function->qual & Q_INLINE)
            function->qual |= Q_SELECTANY;
    }

    Statement *head = functionRecord<Statement>();
    CFunc_SetCurrentStatementPos();
    // A function defined inside another (a local class's member) keeps the
    // outer one's array sizes for when it resumes.
    VLASizeRecord *outerSizes = CDecl_SwapArgumentRecords(nullptr);
    // The prototype scope becomes the function's scope, so the body sees the parameters by name.
    // This must precede the argument set-up, which appends to the lists and statements begun here.
    CFunc_SetupNewFunction(info->prototypeScope, head, false);
    // A definition needs the size of what it returns, where a mere declaration does not; void is
    // the exception.
    if (ft->result && ft->result->kind != TK_VOID)
        CDecl_CheckCompleteType(ft->result);
    CFunc_SetupFunctionParameters(info->prototypeScope, function, info->identifiers, info->oldStyle);
    CFunc_SetCurrentStatementPos();
    gDeclStart = CParser_DeclarationPosition;
    SourceRef raw{};
    CPrep_GetCurrentSourceRef(&raw, &gBodyStart);

    // An old-style definition receives float arguments as double.
    if (info->oldStyle)
        for (ObjectList *a = CFunc_Arguments; a; a = a->next)
            if (a->object->type->kind == TK_FLOAT && a->object->type->size < stdouble.size)
                convertParameter(a->object, &stdouble, a->object->type);

    FunctionNameObjects names;
    declareFunctionNameObjects(&names, function);

    bool functionTry = false;
    // `try` stands before the initializer list, as in `C() try : a(1) { }`, so it has to be taken
    // first.
    if (CurTokenCode == CTOK_TRY) {
        functionTry = true;
        CParser_NextToken();
    }
    // Sizes of variable-length array parameters are computed on entry, before the body can change
    // the values they are made from.
    if (info->parameterVLAs)
        CFunc_EvaluateVLASizes(info->parameterVLAs, nullptr);
    if (ft->flags & FUNC_FLAGS_CONSTRUCTOR)
        CFunc_ParseCtorInitializers();
    StatementContext ctx{};
    ctx.resulttype = ft->result;
    ctx.resultqual = ft->resultQual;
    // The try block reader takes the body of a function-try itself, which is why the statement
    // loop further down is skipped for it.
    if (functionTry)
        CExcept_ParseTryBlock(&ctx, true);
    else if (CurTokenCode == '{')
        CParser_NextToken();
    else
        CError_Error(36);

    // In C the declarations that open the body are read here as a group. In C++ they may stand
    // anywhere and are left to the statement loop.
    if (!copts.cplusplus) {
        while (CurTokenCode != '}' && CurTokenCode != CTOK_EOF &&
               CParser_IsDeclarationAhead(false, false, false, false, 0)) {
            CFunc_ParseLocalDeclaration();
            if (CurTokenCode == ';')
                CParser_NextToken();
            else {
                CError_ErrorSkipConstruct(24);
                if (CurTokenCode == ';')
                    CParser_NextToken();
            }
        }
    }
    while (!functionTry && CurTokenCode != '}' && CurTokenCode != CTOK_EOF)
        CFunc_ParseStatementMovingOn(&ctx);

    addImplicitReturn(function, ft, true);
    // A goto may name a label that follows it, so one left without a statement can be reported
    // only once the whole body is read.
    for (CodeLabel *l = CFunc_UserLabels; l; l = l->next)
        if (!l->stmt)
            CError_Error(60, l->name->text);
    defineUsedFunctionNameObjects(&names);
    CPrep_GetCurrentSourceRef(&raw, &gBodyEnd);
    // A template body is packed even after errors, whereas an ordinary one is handed to code
    // generation only if there were none.
    if (CFunc_TemplateBody) {
        CTemplFunc_CheckTemplateBody(head);
        CInline_PackFunctionBody(CFunc_TemplateBody, head, function, false);
    } else if (!CError_AnyErrors)
        CFunc_FinishFunctionBody(function, head, true, info->oldStyle, functionTry);
    if (CurTokenCode != '}')
        CError_Error(31);
    // Comes after the hand-over, because CFunc_FinishFunctionBody still reads CScope_CurrentClass.
    CScope_RestoreScope(&saved);
    CDecl_SwapArgumentRecords(outerSizes);
    // The body's records live in the per-function pool, which is emptied
    // after the declaration: nothing may point there afterwards.
    CFunc_ClearStatementState();
    CFunc_SetCurrentBlock(nullptr);
}

namespace {

// Null means the function returns its result directly, without the hidden pointer.
Object *hiddenResultArgument()
{
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        if (a->object->name && !std::strcmp(a->object->name->text, "@temp_ptr@"))
            return a->object;
    return nullptr;
}

// An EOBJREF stands for the object's address; its value is an EINDIRECT over that. The matching
// below depends on telling the two apart.
bool isObjectRef(const ENode *e, const Object *o) { return e && e->type == EOBJREF && e->object == o; }
bool isObjectValue(const ENode *e, const Object *o) { return e && e->type == EINDIRECT && isObjectRef(e->left, o); }

// The local whose copy into the hidden result a return value is, or null.
Object *copiedLocal(ENode *e, Object *result)
{
    // Peels a return such as `*(ctor(result, &local), result)` down to the constructor call.
    // Either outer layer may be absent.
    if (e && e->type == EINDIRECT)
        e = e->left;
    if (e && e->type == ECOMMA && (isObjectRef(e->right, result) || isObjectValue(e->right, result)))
        e = e->left;
    if (!e || e->type != EFUNCCALL || !e->left || e->left->type != EOBJREF || !e->left->object->type ||
        e->left->object->type->kind != TK_FUNC ||
        !(static_cast<FunctionType *>(e->left->object->type)->flags & FUNC_FLAGS_CONSTRUCTOR))
        return nullptr;
    // Exactly two arguments are accepted, the value of the result pointer and the address of an
    // object. A constructor called with more, such as a further default argument, does not match.
    ENodeList *a = e->args;
    if (!a || !a->next || a->next->next || !isObjectValue(a->node, result) || a->next->node->type != EOBJREF)
        return nullptr;
    return a->next->node->object;
}

struct NRVContext {
    Object *local, *result;
};

ENode *replaceNRVObject(ENode *e, void *context)
{
    auto *c = static_cast<NRVContext *>(context);
    // The local's address is replaced by the value of the result pointer, which is an address of
    // the same type. The node keeps its type and flags, so the surrounding expression needs no
    // change.
    if (!isObjectRef(e, c->local))
        return e;
    ENode *value = CExpr_NewMonadicNode(CExpr_NewObjRefNode(c->result, true), EINDIRECT);
    value->rtype = e->rtype;
    value->flags = e->flags;
    return value;
}

// A function that returns the same local everywhere builds that local in
// the caller's result storage instead of copying it there.
void rewriteNamedReturnValue(Object *function, Statement *head)
{
    auto *ft = static_cast<FunctionType *>(function->type);
    // Applies only with the option on and a class result that travels through the hidden pointer;
    // otherwise there is no caller's storage to build in.
    if (!copts.opt_classresults || !ft->result || ft->result->kind != TK_CLASS || !CMach_PassResultInHiddenArg(ft))
        return;
    Object *result = hiddenResultArgument();
    if (!result)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    Object *local = nullptr;
    // This first pass changes nothing. A single return of another object, a type other than the
    // result's, or an asm statement leaves the function as it was.
    for (Statement *s = head; s; s = s->next) {
        // The rewrite below does not look into asm statements, so a use of the local there would
        // be missed.
        if (s->type == ST_ASM)
            return;
        if (s->type != ST_RETURN)
            continue;
        Object *l = copiedLocal(s->expr, result);
        if (!l || l->datatype != DATA_KIND_LOCAL || l->type != ft->result || (local && l != local))
            return;
        local = l;
    }
    ObjectList **cell = &CFunc_Locals;
    while (*cell && (*cell)->object != local)
        cell = &(*cell)->next;
    // Covers a function with no return statement and a candidate that is not in CFunc_Locals. Past
    // this point the local is unlinked and gets no storage of its own.
    if (!local || !*cell)
        return;
    *cell = (*cell)->next;
    NRVContext context{local, result};
    for (Statement *s = head; s; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION:
            // The markers for the start and end of the local's lifetime lose their meaning once
            // its storage is the caller's.
            if (s->expr && (s->expr->type == ESCOPEBEGIN || s->expr->type == ESCOPEEND) && s->expr->object == local) {
                s->type = ST_NOP;
                s->expr = nullptr;
                break;
            }
            [[fallthrough]];
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
            if (s->expr)
                s->expr = CExpr_TransformExpr(s->expr, replaceNRVObject, &context);
            break;
        // The copy is dropped because the object was built in place; a zero stands in for the old
        // expression.
        case ST_RETURN: s->expr = CExpr_NewIntZero(); break;
        default: break;
        }
        // The object now belongs to the caller, who destroys it.
        for (EHActionRecord *a = s->actions; a; a = a->next)
            if (a->kind == EAT_DESTROYLOCAL && a->op1 == reinterpret_cast<uintptr_t>(local)) {
                // The operand changes with the kind: it was the object to destroy and is now the
                // argument that holds the object's address.
                a->kind = EAT_DESTROYLOCALPOINTER;
                a->op1 = reinterpret_cast<uintptr_t>(result);
            }
    }
}

}  // namespace

void CFunc_FinishFunctionBody(Object *function, Statement *head, bool check, bool oldStyle, bool functionTry)
{
    auto *ft = static_cast<FunctionType *>(function->type);
    // Constructors and destructors are completed by their own routines, which also take in bases
    // and members, and skip the steps below.
    if (ft->flags & FUNC_FLAGS_CONSTRUCTOR) {
        CABI_FinishConstructor(function, head, false, check, functionTry);
        return;
    }
    if (ft->flags & FUNC_FLAGS_DESTRUCTOR) {
        CABI_FinishDestructor(function, head, CScope_CurrentClass, check, functionTry);
        return;
    }
    // Comes first so that the checks, the post-processing and the exception processing all see the
    // rewritten returns and destruction actions.
    rewriteNamedReturnValue(function, head);
    if (check)
        CFunc_CheckFunctionBody(function, head);
    CFunc_PostProcessStatements(head);
    if (CScope_CurrentClass && CScope_CurrentClass->sominfo)
        CSOM_InitSomSelf(CScope_CurrentClass, head);
    CExcept_ProcessFunctionBody(head);
    CInline_GenFunction(head, function, oldStyle);
}

// Generates a function whose whole body is one expression followed by a plain return. After any
// error it does nothing.
void CFunc_GenerateDeferredBody(Object *function, ENode *body)
{
    if (CError_AnyErrors)
        return;
    ScopeState saved;
    CScope_SetFunctionScope(function, &saved);
    Statement *head = functionRecord<Statement>();
    CFunc_SetupNewFunction(nullptr, head, false);
    auto *ft = static_cast<FunctionType *>(function->type);
    CFunc_SetupArguments(nullptr, function, ft->args);
    // Symbol output is off while this body is generated, and the setting is put back below; an
    // early return added in between would leave it off for what follows.
    uint8_t sym = copts.sym;
    copts.sym = 0;
    CFunc_AppendStatement(ST_EXPRESSION)->expr = body;
    CFunc_AppendStatement(ST_RETURN);
    CExcept_ProcessFunctionBody(head);
    CInline_GenFunction(head, function, false);
    copts.sym = sym;
    CScope_RestoreScope(&saved);
}

// Generates a function that takes an object's address and calls a constructor on it, filling in
// the default arguments: for `L(int n = 3)` it amounts to `return L(this, 3)`.
void CFunc_GenerateDeferredBody2(Object *wrapper, void *wrapped)
{
    if (CError_AnyErrors)
        return;
    auto *ctor = static_cast<Object *>(wrapped);
    if (!ctor || !ctor->type || !CDecl_IsMemberFunctionType(ctor->type))
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    ScopeState saved;
    CScope_SetFunctionScope(wrapper, &saved);
    Statement *head = functionRecord<Statement>();
    CFunc_SetupNewFunction(nullptr, head, false);
    auto *ft = static_cast<FunctionType *>(wrapper->type);
    CFunc_SetupArguments(nullptr, wrapper, ft->args);
    uint8_t sym = copts.sym;
    copts.sym = 0;
    auto *ct = static_cast<MemberFunctionType *>(ctor->type);
    ObjectList *a = CFunc_Arguments;
    // The wrapper's first argument is the address to construct at, so a wrapper without arguments
    // is an internal error.
    if (!a)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    // `tail` stays on the last cell, so the arguments are appended in the order they are passed:
    // address, complete-object flag where needed, then the defaults.
    ENodeList *args = CExpr_NewENodeList(CExpr_NewObjectLValue(a->object)), *tail = args;
    ENode *callee = CExpr_NewObjRefNode(ctor, true);
    // The element the wrapper builds is a complete object.
    if (ct->theclass && !ct->theclass->sominfo && (ct->theclass->flags & CLASS_FLAGS_HAS_VBASES))
        tail = tail->next = CExpr_NewENodeList(CExpr_NewIntConst(&stunsignedint, 1));
    // A lone void parameter stands for an empty list and ends the walk.
    for (FunctionParam *p = CABI_GetFuncArgList(ct); p && !CDecl_IsListMarker(p) && p->type != &stvoid; p = p->next) {
        // The wrapper has no values of its own to pass, so each remaining parameter must have a
        // default.
        if (!p->dexpr)
            CError_Internal("FrontEnd/C/CFunc", __LINE__);
        tail = tail->next = CExpr_NewENodeList(CExpr_GetDefaultArgument(callee, p));
    }
    ENode *call = CExpr_NewENode(EFUNCCALL);
    call->cost = 200;
    call->rtype = &stvoidptr;
    call->left = callee;
    call->functype = ft;
    call->args = args;
    // The call is typed as a void pointer, and its value becomes the wrapper's result.
    CFunc_AppendStatement(ST_RETURN)->expr = call;
    // Default arguments may build temporaries (`L x = L()`), which only the
    // exception processing turns into locals with their destruction.
    CExcept_ProcessFunctionBody(head);
    CInline_GenFunction(head, wrapper, false);
    copts.sym = sym;
    CScope_RestoreScope(&saved);
}

void CFunc_AddStaticInitializer(ENode *expr, Object *object)
{
    // Code that would have to run cannot be kept in a precompiled header, so only static objects
    // and those with one of the tested qualifiers pass.
    if (Compiler_CurrentState && Compiler_CurrentState->precompiling && object->sclass != SCLASS_STATIC &&
        !(object->qual & (Q_SELECTANY | 0x40000))) {
        CError_Error(81);
        return;
    }
    // With initialization code suppressed the request is dropped without a message.
    if (copts.suppress_init_code)
        return;
    if ((object->qual & Q_SELECTANY) && object->datatype == DATA_KIND_DATA && expr->rtype) {
        // Every unit that defines the object initialises it: the first one
        // to run sets the guard all of them share.
        Object *guard = CABI_MakeGuardVariable(object);
        // The guard is set before the initializer runs. The full expression reads `guardTest ||
        // (setGuard, expr, 0)`, so a guard that tests true skips the rest.
        ENode *run = CExpr_NewDiadicNode(CABI_GuardSetExpr(guard, false), expr, ECOMMA);
        run->rtype = expr->rtype;
        // The zero gives the right side of the `||` an int type, whatever type the initializer
        // has.
        run = CExpr_NewDiadicNode(run, CExpr_NewIntConst(&stsignedint, 0), ECOMMA);
        run->rtype = &stsignedint;
        expr = CExpr_NewDiadicNode(CABI_GuardTestExpr(guard, false), run, ELOR);
        expr->rtype = &stsignedint;
    }
    auto *record = static_cast<CFuncStaticInit *>(Mem_GlobalAlloc(sizeof(CFuncStaticInit)));
    Mem_Clear(record, sizeof *record);
    // The declaration's pool is emptied after it; the tree must outlive it.
    record->expr = CInline_CopyExpression(expr, 1);
    record->object = object;
    record->position = CParser_DeclarationPosition;
    // Appending at the end keeps the records in the order of their declarations, the order in
    // which C++ initialises objects within one unit.
    CFuncStaticInit **tail = &CFunc_StaticInitializers;
    while (*tail)
        tail = &(*tail)->next;
    *tail = record;
}

// Resets what spans the functions of one file, so that the next file starts with an empty
// initializer list, no current block and no source positions left over.
void CFunc_Cleanup()
{
    // The bodies' builders and the queue of compiler-made bodies end with the file.
    CABI_ResetLifetimeState();
    CInline_Init();
    CFunc_StaticInitializers = nullptr;
    CFunc_ForgetOuterTemporaries();
    CFunc_ClearStatementState();
    CFunc_ResetLocalDeclarations();
    CFunc_SetCurrentBlock(nullptr);
    CFunc_LocalCLinkage = 0;
    gDeclStart = gBodyStart = gBodyEnd = SourceRef{};
}
