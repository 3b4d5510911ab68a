// Function-body generation and deferral: each finished body is generated at
// once, kept packed until a reference needs it (inline functions), or queued
// until the work it waits for is done (deferred generation).
#include "FrontEnd/C/CInline.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CInline", line); }

// A function whose generation waits: last queued, first generated.
struct DeferredInline {
    DeferredInline *next;
    Object *function;
    InlineBody *body;
    uint8_t flag;
    uint8_t covariant;  // the body is an overrider's, its values converted
};

// Front-end work that must be done before functions can be generated.
enum : uint8_t { PENDING_BODY = 0, PENDING_IMPLICIT_MEMBER = 3 };
struct PendingWork {
    PendingWork *next;
    Object *function;
    ClassType *context;  // kind 0: the class whose definition held the body
    TokenList tokens;    // kind 0: the body's tokens
    uint8_t kind;
};

DeferredInline *gDeferred;
PendingWork *gActive, *gWaiting;
bool gInsidePending;
// A header being precompiled has ended: what still waits to be generated
// waits for the loading compile's first declaration to end.
bool gHeaderEnded;
uint32_t gBodiesAtHeaderEnd, gIdAtHeaderEnd, gDataAtHeaderEnd, gLateFirstId;
// A loaded header's bodies that its text defines at the end of the loading
// unit's first declaration.
std::vector<std::pair<Object *, InlineBody *>> gLateBodies;
std::unordered_map<const Object *, InlineBody *> gBodies;
std::vector<InlineHeaderFunction> gHeaderFunctions;
// The bodies defined so far; while a loaded header's functions are
// generated, only those up to `gVisibleBodies` are there to expand.
uint32_t gBodySequence;
uint32_t gVisibleBodies = UINT32_MAX;

// The unique number the next name would take, without taking it.
uint32_t peekUniqueID()
{
    uint32_t id = CParser_GetUniqueID();
    CParser_SetUniqueID(id);
    return id;
}

constexpr uint32_t FUNC_FLAGS_AUTO_INLINE = 0x800;
constexpr uint32_t FUNC_FLAGS_WAITING = 0x200000;  // its record is on the waiting list
constexpr uint32_t FUNC_FLAGS_HELD_BODY = FUNC_FLAGS_BODY_AS_TOKENS;
constexpr uint32_t FUNC_FLAGS_COVARIANT = 0x400000;
constexpr uint8_t CLASS_EFLAGS_DLLEXPORT = 0x04;
// Locals of an automatic candidate may take no more room than this.
constexpr uint32_t kMaxAutoLocalsSize = 1024;

FunctionType *functionType(Object *o)
{
    return o && o->type && o->type->kind == TK_FUNC ? static_cast<FunctionType *>(o->type) : nullptr;
}

bool isExported(Object *f)
{
    FunctionType *ft = functionType(f);
    if (ft->attributes & FUNC_ATTR_DLLEXPORT)
        return true;
    if ((ft->flags & FUNC_FLAGS_METHOD) && CDecl_IsMemberFunctionType(ft)) {
        ClassType *c = static_cast<MemberFunctionType *>(ft)->theclass;
        return c && (c->eflags & CLASS_EFLAGS_DLLEXPORT);
    }
    return false;
}

// The body's statement count as the automatic-candidate limit counts it.
int32_t countedStatements(Statement *s)
{
    int32_t n = 0;
    for (; s; s = s->next) {
        if (s->type == ST_NOP || s->type == ST_LABEL)
            continue;
        if (s->type == ST_EXPRESSION && s->expr && (s->expr->type == ESCOPEBEGIN || s->expr->type == ESCOPEEND))
            continue;
        ++n;
    }
    return n;
}

bool isAutoCandidate(Statement *statements, Object *function)
{
    if (CInline_InlineClass(statements, function) == INLINE_CLASS_NONE)
        return false;
    if (countedStatements(statements) > int32_t(copts.inline_max_auto_size))
        return false;
    uint64_t size = 0;
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        if (l->object->datatype == DATA_KIND_LOCAL && l->object->type)
            size += l->object->type->size;
    return size <= kMaxAutoLocalsSize;
}

InlineBody *packBody(Statement *statements, Object *function)
{
    // A body that was taken away (null) is packed again.
    auto it = gBodies.find(function);
    if (it != gBodies.end() && it->second)
        return it->second;
    auto *body = static_cast<InlineBody *>(Mem_GlobalAlloc(sizeof(InlineBody)));
    CInline_PackFunctionBody(body, statements, function, true);
    body->sequence = ++gBodySequence;
    body->definedId = peekUniqueID();
    gBodies[function] = body;
    return body;
}

void pushDeferred(Object *function, InlineBody *body, uint8_t flag)
{
    auto *d = static_cast<DeferredInline *>(Mem_GlobalAlloc(sizeof(DeferredInline)));
    Mem_Clear(d, sizeof *d);
    d->function = function;
    d->body = body;
    d->flag = flag;
    d->next = gDeferred;
    gDeferred = d;
}

bool onList(PendingWork *list, Object *function)
{
    for (PendingWork *p = list; p; p = p->next)
        if (p->function == function)
            return true;
    return false;
}

void addActive(Object *function, uint8_t kind)
{
    if (onList(gActive, function))
        return;
    auto *p = static_cast<PendingWork *>(Mem_GlobalAlloc(sizeof(PendingWork)));
    Mem_Clear(p, sizeof *p);
    p->function = function;
    p->kind = kind;
    p->next = gActive;
    gActive = p;
}

// A waiting record goes to the head of the active list once its function is
// referenced.
void activateWaiting(Object *function)
{
    for (PendingWork **at = &gWaiting; *at; at = &(*at)->next) {
        if ((*at)->function != function)
            continue;
        PendingWork *p = *at;
        *at = p->next;
        p->next = gActive;
        gActive = p;
        functionType(function)->flags &= ~FUNC_FLAGS_WAITING;
        return;
    }
    internal(__LINE__);
}

// Reads a body held as tokens; the stream comes back to the token that was
// current.
void parseHeldBody(PendingWork *p)
{
    Object *f = p->function;
    FunctionType *ft = functionType(f);
    ft->flags &= ~FUNC_FLAGS_HELD_BODY;
    if (f->flags & OBJECT_FLAGS_DEFINED)
        return;
    int16_t code = CurTokenCode;
    int32_t index;
    CPrep_InsertTokens(&p->tokens, &index);
    CurTokenCode = CPrep_GetToken(true);
    if (CurTokenCode != '{' && CurTokenCode != ':' && CurTokenCode != CTOK_TRY)
        internal(__LINE__);
    // Holding it marked it defined; its definition is this parse.
    ft->flags &= ~FUNC_FLAGS_DEFINED;
    DeclaratorInfo info{};
    // A friend defined in its class sees the class's names, as its members do.
    ScopeRecord *scope = p->context && !CDecl_IsMemberFunctionType(f->type) ? p->context->members : nullptr;
    CFunc_ParseFuncDef(f, &info, nullptr, true, 0, scope);
    CPrep_RemoveTokens(&p->tokens, index);
    // At the end of the input nothing is buffered to read again.
    int32_t position;
    CPrep_GetTokenPosition(&position);
    CurTokenCode = position > 0 && code != CTOK_EOF ? CPrep_RereadCurrentToken(true) : code;
}

void generate(Statement *statements, Object *function, uint8_t flag)
{
    CInline_ExpandingFunction = function;
    statements = CInline_ExpandFunction(statements);
    if (CError_AnyErrors || !CParser_InstMgrMustGenerate(function))
        return;
    FunctionBody body{};
    body.statements = statements;
    body.function = function;
    body.flags = flag;
    CodeGen_Generator(&body);
}

bool ready() { return Compiler_CurrentState && !Compiler_CurrentState->syntaxCheckOnly && CodeGen_SetupDone; }

bool precompiling() { return Compiler_CurrentState && Compiler_CurrentState->precompiling; }

void defineImplicitMember(Object *f)
{
    auto *ft = static_cast<MemberFunctionType *>(f->type);
    if (ft->flags & FUNC_FLAGS_DEFINED)
        return;
    ClassType *c = ft->theclass;
    if (ft->flags & FUNC_FLAGS_CONSTRUCTOR) {
        if (CClass_CopyConstructor(c) == f)
            CABI_GenerateCopyConstructor(c, f);
        else
            CABI_GenerateDefaultConstructor(c, f);
    } else if (ft->flags & FUNC_FLAGS_DESTRUCTOR) {
        CABI_GenerateDestructor(c, f);
    } else if (CClass_CopyAssignment(c) == f) {
        CABI_GenerateCopyAssignment(c, f);
    } else {
        internal(__LINE__);
    }
    ft->flags |= FUNC_FLAGS_DEFINED;
}

// A reference to a member or a set of functions has become what it
// resolved to (0 when it resolved to nothing): the body holds only nodes
// that packing and code generation know.
void prepareBody(Statement *statements)
{
    auto visit = [](ENode *e, void *) {
        while (e->type == EOBJACCESS) {
            if (e->left) {
                *e = *e->left;
            } else {
                *e = *CExpr_NewIntConst(&stsignedlong, 0);
            }
        }
        // A member-function pointer applied to an object and never called
        // has no value of its own.
        if (e->type == EMFPOINTER)
            *e = *CExpr_NewIntConst(&stsignedlong, 0);
    };
    for (Statement *s = statements; s; s = s->next) {
        if (s->type == ST_ASM)
            continue;
        CExpr_WalkExpr(s->expr, visit, nullptr);
    }
}

// `idAfterUnpack`: the unique number generation starts from, as where the
// body was defined; unpacking numbers only what the body holds.
void generateDeferred(DeferredInline *d, const uint32_t *idAfterUnpack = nullptr)
{
    uint8_t saved[CMACH_BACKEND_OPTIONS_SIZE];
    CMach_SaveBackEndOptions(saved);
    CMach_RestoreBackEndOptions(d->body->options);
    uint8_t sym = copts.sym;
    // The statements keep their positions; the function's debugging
    // information may be asked away.
    if (copts.nosyminline)
        copts.sym = 0;
    ScopeState scope;
    CScope_SetFunctionScope(d->function, &scope);
    auto *head = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    Mem_Clear(head, sizeof(Statement));
    CFunc_SetupNewFunction(nullptr, head, false);
    // The records of the function start where its declaration did, not at
    // the declaration being read now.
    SourceRef declaration = CParser_DeclarationPosition;
    if (d->body->declarationPos.source)
        CParser_DeclarationPosition = d->body->declarationPos;
    Statement *statements = CInline_UnpackFunctionBody(d->function, d->body);
    if (idAfterUnpack)
        CParser_SetUniqueID(*idAfterUnpack);
    if (d->covariant) {
        // A reference result is returned as the object's address: the
        // object it names binds the base's reference (no null test).
        FunctionType *ft = functionType(d->function);
        const bool reference = ft->result && ft->result->kind == TK_POINTER &&
                               (static_cast<PointerType *>(ft->result)->qual & Q_REFERENCE);
        for (Statement *s = statements; s; s = s->next) {
            if (s->type != ST_RETURN || !s->expr)
                continue;
            ENode *value = s->expr;
            if (reference && value->rtype && value->rtype->kind == TK_POINTER) {
                value = CExpr_NewMonadicNode(value, EINDIRECT);
                value->rtype = static_cast<PointerType *>(s->expr->rtype)->target;
            }
            s->expr = CConv_ImplicitConvert(value, ft->result, value->flags & ENODE_FLAG_QUALS, false);
        }
    }
    if (!statements) {
        statements = head;
        head->type = ST_NOP;
    }
    generate(statements, d->function, d->flag);
    CParser_DeclarationPosition = declaration;
    CScope_RestoreScope(&scope);
    CFunc_ClearStatementState();
    CFunc_SetCurrentBlock(nullptr);
    copts.sym = sym;
    CMach_RestoreBackEndOptions(saved);
}

}  // namespace

InlineBody *CInline_GetBody(Object *function)
{
    auto it = gBodies.find(function);
    return it == gBodies.end() || !it->second || it->second->sequence > gVisibleBodies ? nullptr : it->second;
}

void CInline_SetBody(Object *function, InlineBody *body)
{
    gBodies[function] = body;
    if (body)
        gBodySequence = std::max(gBodySequence, body->sequence);
}

const InlineHeaderFunction *CInline_HeaderFunctions(size_t *count)
{
    *count = gHeaderFunctions.size();
    return gHeaderFunctions.data();
}

uint32_t CInline_BodiesDefined() { return gBodySequence; }

bool CInline_IsHeaderFunction(const Object *function)
{
    for (const InlineHeaderFunction &f : gHeaderFunctions)
        if (f.function == function)
            return true;
    return false;
}

void CInline_EndPrecompiledHeader()
{
    gHeaderEnded = true;
    gBodiesAtHeaderEnd = gBodySequence;
    gIdAtHeaderEnd = peekUniqueID();
    gDataAtHeaderEnd = 0;
    for (const CInitHeaderData &d : CInit_HeaderData())
        gDataAtHeaderEnd += !d.tentative;
}

uint32_t CInline_DataAtHeaderEnd() { return gHeaderEnded ? gDataAtHeaderEnd : 0; }

uint32_t CInline_IdAtHeaderEnd() { return gHeaderEnded ? gIdAtHeaderEnd : peekUniqueID(); }

uint32_t CInline_BodiesAtHeaderEnd() { return gHeaderEnded ? gBodiesAtHeaderEnd : gBodySequence; }

void CInline_HoldLateBodies(std::vector<std::pair<Object *, InlineBody *>> bodies, uint32_t firstId)
{
    gLateFirstId = firstId;
    for (const auto &[function, body] : bodies)
        if (FunctionType *ft = functionType(function))
            ft->flags &= ~FUNC_FLAGS_DEFINED;
    gLateBodies = std::move(bodies);
}

void CInline_QueueHeaderFunctions(const InlineHeaderFunction *functions, size_t count)
{
    // Pushed last to first, they are generated first to last.
    for (size_t i = count; i-- > 0;) {
        InlineBody *body = CInline_GetBody(functions[i].function);
        if (!body)
            internal(__LINE__);
        pushDeferred(functions[i].function, body, functions[i].flag & 1);
    }
}

void CInline_GenerateHeaderFunctions(const InlineHeaderFunction *functions, size_t count, uint32_t next,
                                     const std::function<uint32_t(uint32_t end, uint32_t shift)> &renumber)
{
    if (!ready() || !count)
        return;
    // The header's bodies in the order it defined them. Its text generates
    // each function seeing only the bodies defined before, and an inline
    // function those made needed where it is defined.
    std::vector<std::pair<uint32_t, Object *>> bodies;
    for (const auto &[function, body] : gBodies)
        if (body && body->sequence > functions[0].bodies)
            bodies.push_back({body->sequence, const_cast<Object *>(function)});
    std::sort(bodies.begin(), bodies.end());
    size_t revealed = 0;
    uint32_t shift = 0;
    renumber(0, 0);
    for (size_t i = 0; i < count; ++i) {
        // The header's data defined before this function come first.
        CInit_EmitHeaderData(uint32_t(i));
        uint32_t start = functions[i].idBefore + shift;
        InlineBody *body = CInline_GetBody(functions[i].function);
        if (!body)
            internal(__LINE__);
        gVisibleBodies = functions[i].bodies;
        DeferredInline d{};
        d.function = functions[i].function;
        d.body = body;
        d.flag = functions[i].flag & 1;
        // A deferred body numbers what it holds as it is unpacked, a
        // static function's from its definition on.
        if (functions[i].flag & INLINE_HEADER_DEFERRED) {
            CParser_SetUniqueID(start);
            generateDeferred(&d);
        } else {
            generateDeferred(&d, &start);
        }
        // What its generation queued comes next, as after its definition.
        while (CInline_GeneratePending()) {}
        uint32_t base = functions[i].idBefore;
        uint32_t until = i + 1 < count ? functions[i + 1].bodies : UINT32_MAX;
        for (; revealed < bodies.size() && bodies[revealed].first <= until; ++revealed) {
            Object *function = bodies[revealed].second;
            gVisibleBodies = bodies[revealed].first;
            if (!(function->flags & OBJECT_FLAGS_NEEDED) || (function->flags & OBJECT_FLAGS_DEFINED) ||
                !(function->qual & Q_INLINE))
                continue;
            // The header's names and data before its definition come first.
            InlineBody *later = CInline_GetBody(function);
            shift = peekUniqueID() - base;
            shift -= renumber(later->definedId, shift);
            CInit_EmitHeaderData(uint32_t(i + 1), bodies[revealed].first - 1);
            base = later->definedId;
            uint32_t at = base + shift;
            function->flags |= OBJECT_FLAGS_DEFINED;
            DeferredInline n{};
            n.function = function;
            n.body = later;
            generateDeferred(&n, &at);
            while (CInline_GeneratePending()) {}
        }
        gVisibleBodies = until;
        shift = peekUniqueID() - base;
        shift -= renumber(i + 1 < count ? functions[i + 1].idBefore : UINT32_MAX, shift);
    }
    gVisibleBodies = UINT32_MAX;
    CParser_SetUniqueID(next + shift);
}

void CInline_MarkObjectUsed(Object *object)
{
    for (Object *o = object; o;) {
        o->flags |= OBJECT_FLAGS_NEEDED;
        if (o->datatype != DATA_KIND_ALIAS || !o->alias)
            break;
        o = static_cast<Object *>(o->alias);
    }
    object = CParser_ResolveAlias(object);
    // A constant whose value was kept in its record gets its data once code
    // takes it from memory (its address, or a value that was not folded).
    if (object->datatype == DATA_KIND_DATA) {
        if (object->qual & Q_VALUE_KNOWN)
            CInit_EmitConstObjectData(object);
        return;
    }
    if (object->datatype != DATA_KIND_FUNCTION && object->datatype != DATA_KIND_VFUNCTION)
        return;
    FunctionType *ft = functionType(object);
    if (!ft)
        return;
    if ((object->qual & Q_INLINE) && !(object->flags & OBJECT_FLAGS_DEFINED) && !(ft->flags & FUNC_FLAGS_TEMPLATE) &&
        !(ft->attributes & FUNC_ATTR_DLLIMPORT)) {
        if (InlineBody *body = CInline_GetBody(object)) {
            pushDeferred(object, body, 0);
            object->flags |= OBJECT_FLAGS_DEFINED;
            return;
        }
    }
    if (ft->flags & FUNC_FLAGS_WAITING)
        activateWaiting(object);
    CInline_QueueGeneratedFunction(object);
}

namespace {

// The functions the body calls or names that pending work is still to
// define get that work on the active list. True when there is any: the
// body is then generated after it, when their bodies can be expanded in.
bool queueUsedFunctions(Statement *statements)
{
    std::vector<Object *> used;
    auto visit = [](ENode *e, void *arg) {
        if (e->type != EOBJREF || !e->object)
            return;
        Object *o = e->object;
        if (o->datatype != DATA_KIND_FUNCTION && o->datatype != DATA_KIND_VFUNCTION)
            return;
        FunctionType *ft = functionType(o);
        if (!ft || (o->flags & OBJECT_FLAGS_DEFINED) || (ft->flags & FUNC_FLAGS_TEMPLATE))
            return;
        auto *list = static_cast<std::vector<Object *> *>(arg);
        if (std::find(list->begin(), list->end(), o) == list->end())
            list->push_back(o);
    };
    for (Statement *s = statements; s; s = s->next)
        if (s->type != ST_ASM && s->expr)
            CExpr_WalkExpr(s->expr, visit, &used);
    bool queued = false;
    for (Object *f : used) {
        FunctionType *ft = functionType(f);
        if ((ft->flags & FUNC_FLAGS_COMPILER_GENERATED) && !(ft->flags & FUNC_FLAGS_DEFINED) &&
            CDecl_IsMemberFunctionType(ft)) {
            if (!onList(gActive, f))
                addActive(f, PENDING_IMPLICIT_MEMBER);
            queued = true;
        } else if (onList(gActive, f)) {
            queued = true;
        } else if (ft->flags & FUNC_FLAGS_WAITING) {
            activateWaiting(f);
            queued = true;
        }
    }
    return queued;
}

}  // namespace

void CInline_GenFunction(Statement *statements, Object *function, bool flag)
{
    FunctionType *ft = functionType(function);
    if (!ft)
        internal(__LINE__);
    prepareBody(statements);
    if (!ready()) {
        // A precompiled header keeps an inline function's packed body, to
        // be generated once the compile that loads it refers to it.
        if (precompiling() && (function->qual & Q_INLINE) && !(function->qual & Q_ASM) &&
            !(function->bodyFlags & 0x02) && !(ft->flags & FUNC_FLAGS_COVARIANT) && !isExported(function) &&
            !(function->flags & OBJECT_FLAGS_NEEDED) && CInline_CanPackBody(statements)) {
            ft->flags |= FUNC_FLAGS_DEFINED;
            packBody(statements, function);
        } else if (precompiling() && !(function->qual & Q_INLINE)) {
            // A static function: generated where the header is loaded, as
            // the header's text generates it at its definition.
            if ((function->qual & Q_ASM) || (function->bodyFlags & 0x02) || (ft->flags & FUNC_FLAGS_COVARIANT) ||
                isExported(function) || copts.defer_codegen || !CInline_CanPackBody(statements))
                CError_FatalError(81);
            ft->flags |= FUNC_FLAGS_DEFINED;
            // One using members the compiler declared for a class waits, as
            // in the header's text, for their definitions, and is generated
            // after them where the header is loaded, expanding them.
            if (queueUsedFunctions(statements)) {
                function->flags |= OBJECT_FLAGS_DEFINED;
                pushDeferred(function, packBody(statements, function), uint8_t(flag));
                return;
            }
            // The header's text packs the body only for an automatic
            // candidate; the unique numbers used here are those it uses.
            bool candidate = copts.auto_inline && !copts.dont_inline && isAutoCandidate(statements, function);
            if (candidate)
                ft->flags |= FUNC_FLAGS_AUTO_INLINE;
            uint32_t id = peekUniqueID();
            packBody(statements, function);
            if (candidate)
                id = peekUniqueID();
            else
                CParser_SetUniqueID(id);
            function->flags |= OBJECT_FLAGS_DEFINED;
            gHeaderFunctions.push_back({function, uint8_t(flag), id, gBodySequence});
        }
        return;
    }
    ft->flags |= FUNC_FLAGS_DEFINED;
    // A naked function or one with structured exception handling keeps its
    // body exactly as written: never packed, never deferred.
    bool inlinable = !(function->qual & Q_ASM) && !(function->bodyFlags & 0x02) && CInline_CanPackBody(statements);
    bool exported = isExported(function);
    if (ft->flags & FUNC_FLAGS_COVARIANT) {
        // Its entry functions repeat the body, whatever becomes of it.
        if (!inlinable)
            CParser_NotImplemented("covariant results of a function whose body cannot be copied");
        else
            CClass_MakeCovariantBodies(function, packBody(statements, function));
    }
    if (!precompiling() && !(ft->flags & FUNC_FLAGS_COMPILER_GENERATED) && exported)
        function->flags |= OBJECT_FLAGS_NEEDED;
    InlineBody *body = nullptr;
    if (function->qual & Q_INLINE) {
        if (inlinable) {
            body = packBody(statements, function);
            // Generated once something refers to it.
            if (!(function->flags & OBJECT_FLAGS_NEEDED))
                return;
        }
    } else if (copts.auto_inline && !copts.dont_inline && inlinable && !exported &&
               isAutoCandidate(statements, function)) {
        ft->flags |= FUNC_FLAGS_AUTO_INLINE;
        body = packBody(statements, function);
    }
    function->flags |= OBJECT_FLAGS_DEFINED;
    if (precompiling()) {
        CError_Error(81);
        return;
    }
    if (inlinable && (queueUsedFunctions(statements) || copts.defer_codegen)) {
        pushDeferred(function, body ? body : packBody(statements, function), uint8_t(flag));
        return;
    }
    generate(statements, function, uint8_t(flag));
}

void CInline_QueueCovariantEntry(Object *entry, InlineBody *body)
{
    if (entry->flags & OBJECT_FLAGS_DEFINED)
        return;
    entry->flags |= OBJECT_FLAGS_DEFINED | OBJECT_FLAGS_NEEDED;
    functionType(entry)->flags |= FUNC_FLAGS_DEFINED;
    pushDeferred(entry, body, 0);
    gDeferred->covariant = 1;
}

void CInline_AddDeferredBody(Object *function, ClassType *context, const TokenList &tokens, bool wait)
{
    FunctionType *ft = functionType(function);
    if (!ft || onList(gActive, function) || onList(gWaiting, function))
        return;
    auto *p = static_cast<PendingWork *>(Mem_GlobalAlloc(sizeof(PendingWork)));
    Mem_Clear(p, sizeof *p);
    p->function = function;
    p->context = context;
    p->tokens = tokens;
    p->kind = PENDING_BODY;
    ft->flags |= FUNC_FLAGS_HELD_BODY;
    if (wait) {
        p->next = gWaiting;
        gWaiting = p;
        ft->flags |= FUNC_FLAGS_WAITING;
        return;
    }
    // The active list is worked from its head: bodies are read in the
    // order they were added.
    PendingWork **tail = &gActive;
    while (*tail && (*tail)->kind == PENDING_BODY)
        tail = &(*tail)->next;
    p->next = *tail;
    *tail = p;
}

void CInline_QueueGeneratedFunction(Object *function)
{
    FunctionType *ft = functionType(function);
    if (!ft || !(ft->flags & FUNC_FLAGS_COMPILER_GENERATED) || (ft->flags & FUNC_FLAGS_DEFINED) ||
        !CDecl_IsMemberFunctionType(ft))
        return;
    addActive(function, PENDING_IMPLICIT_MEMBER);
}

bool CInline_GeneratePending()
{
    // The first declaration after a loaded header has ended: its text reads
    // the held bodies here, generating at once those already referred to.
    if (!gLateBodies.empty()) {
        // Each reading takes the numbers it took in the header, from where
        // this unit stands; one referred to is generated as it is read.
        std::vector<std::pair<Object *, InlineBody *>> late;
        late.swap(gLateBodies);
        uint32_t at = peekUniqueID(), previous = gLateFirstId;
        for (const auto &[function, body] : late) {
            at += body->definedId - previous;
            previous = body->definedId;
            CParser_SetUniqueID(at);
            CInit_EmitHeaderData(UINT32_MAX, body->sequence);
            functionType(function)->flags |= FUNC_FLAGS_DEFINED;
            CInline_SetBody(function, body);
            if ((function->flags & OBJECT_FLAGS_NEEDED) && !(function->flags & OBJECT_FLAGS_DEFINED)) {
                function->flags |= OBJECT_FLAGS_DEFINED;
                DeferredInline d{};
                d.function = function;
                d.body = body;
                generateDeferred(&d, &at);
                at = peekUniqueID();
            }
        }
        CInit_EmitHeaderData(UINT32_MAX);
        return true;
    }
    if (CError_AnyErrors) {
        // Nothing is generated any more, but held bodies are still read so
        // that their errors are reported too.
        for (PendingWork **at = &gActive; *at; at = &(*at)->next) {
            if ((*at)->kind != PENDING_BODY)
                continue;
            PendingWork *p = *at;
            *at = p->next;
            gInsidePending = true;
            parseHeldBody(p);
            gInsidePending = false;
            return true;
        }
        return false;
    }
    if (gActive) {
        PendingWork *p = gActive;
        gActive = p->next;
        gInsidePending = true;
        switch (p->kind) {
        case PENDING_BODY: parseHeldBody(p); break;
        case PENDING_IMPLICIT_MEMBER: defineImplicitMember(p->function); break;
        default: internal(__LINE__);
        }
        gInsidePending = false;
        return true;
    }
    if (!gDeferred || copts.defer_codegen)
        return false;
    DeferredInline *d = gDeferred;
    gDeferred = d->next;
    if (!precompiling() && d->body && ready())
        generateDeferred(d);
    // A function the header asks to be generated (an explicitly
    // instantiated member) is generated where the header is loaded, at
    // this place among its static functions.
    else if (precompiling() && d->body && !d->covariant) {
        uint8_t flag = INLINE_HEADER_DEFERRED | (gHeaderEnded ? INLINE_HEADER_WAITING : 0) | d->flag;
        gHeaderFunctions.push_back({d->function, flag, peekUniqueID(), gBodySequence});
    }
    copts.defer_codegen = 0;
    return true;
}

bool CInline_NoPendingFunctions()
{
    if (CError_AnyErrors)
        return true;
    for (PendingWork *p = gActive; p; p = p->next)
        if (p->kind == PENDING_BODY)
            return false;
    return true;
}

void CInline_Init()
{
    gDeferred = nullptr;
    gActive = gWaiting = nullptr;
    gInsidePending = false;
    gHeaderEnded = false;
    gBodiesAtHeaderEnd = gIdAtHeaderEnd = gDataAtHeaderEnd = gLateFirstId = 0;
    gLateBodies.clear();
    gBodies.clear();
    gHeaderFunctions.clear();
    gBodySequence = 0;
    gVisibleBodies = UINT32_MAX;
    CInline_ResetExpansion();
}

void CInline_GenerateDeferredFunctions()
{
    if (!CFunc_StaticInitializers || CError_AnyErrors)
        return;
    Object *function = CParser_NewRuntimeFunction(&stvoid, CParser_UniqueNameWithPrefix("$static_initializer$"), 0, 0);
    function->sclass = SCLASS_STATIC;
    ScopeState saved;
    CScope_SetFunctionScope(function, &saved);
    auto *head = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    Mem_Clear(head, sizeof(Statement));
    CFunc_SetupNewFunction(nullptr, head, false);
    functionType(function)->flags |= FUNC_FLAGS_DEFINED;
    uint8_t sym = copts.sym;
    copts.sym = 0;
    for (CFuncStaticInit *r = CFunc_StaticInitializers; r; r = r->next) {
        ENode *e = CInline_CopyExpression(r->expr, 0);
        CFunc_AdoptOuterTemporaries(e);
        CFunc_AppendStatement(ST_EXPRESSION)->expr = e;
    }
    CFunc_StaticInitializers = nullptr;
    CFunc_AppendStatement(ST_RETURN);
    CFunc_PostProcessStatements(head);
    CExcept_ProcessFunctionBody(head);
    // The start-up function runs once: it is generated now, never packed.
    function->flags |= OBJECT_FLAGS_DEFINED;
    if (ready())
        generate(head, function, 0);
    copts.sym = sym;
    CScope_RestoreScope(&saved);
    CFunc_ClearStatementState();
    CFunc_SetCurrentBlock(nullptr);
}
