// C++ class specifiers: the head, the base clause, the member declarations
// of the body, member functions with their deferred inline bodies, and class
// completion (implicit special members, virtual functions, layout).
#include <cstring>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CBrowse.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserAttributes.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/C/CFunc.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CDecl", line); }

int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

template <typename T> T *globalRecord()
{
    T *r = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    Mem_Clear(r, sizeof(T));
    return r;
}

// A queued inline body: parsed when the outermost class being defined is
// complete, so that every member of the class is known.
struct QueuedBody {
    Object *function;
    ClassType *context;
    TokenList tokens;
};
std::vector<QueuedBody> queuedBodies;
// Bodies of local classes' members wait until the enclosing function is
// finished: one function's records are built at a time. The block scopes
// they see stay until the declaration ends.
std::vector<QueuedBody> localBodies;
// While a local class's member body is read, locals numbered below this
// belong to an enclosing function; zero otherwise.
uint32_t localBodyFirstLocal = 0;
int classNesting = 0;
// Bodies being read inside a declaration whose tokens are kept from its
// start (a class wrongly defined in a parameter list, which a template's
// declaration copies): the token buffer keeps what they read.
int heldBodies = 0;

// Drops the tokens read so far, unless a declaration around still needs them.
void resetTokensUnlessHeld()
{
    if (!heldBodies)
        CPrep_ResetTokenBuffer();
}

// A default argument written in a class body, read at the end of its class.
struct DeferredDefaultArg {
    FunctionParam *param;
    ENode *placeholder;  // the parameter's default until it is read
    TokenList tokens;    // the expression and the `,` or `)` after it
    ScopeRecord *scope;  // the parameter list's scope
    ClassType *tclass;
};
std::vector<DeferredDefaultArg> deferredDefaults;
ClassType *lastMemberClass;
ClassMember *lastMember;

NameNode *ctorName() { return NameTable_GetName("?0"); }
NameNode *dtorName() { return NameTable_GetName("?1"); }
NameNode *assignName() { return NameTable_GetName("?4"); }

bool isFunctionEntry(void *entry)
{
    return CScope_EntryKind(entry) == ENTRY_OBJECT && static_cast<Object *>(entry)->type &&
           static_cast<Object *>(entry)->type->kind == TK_FUNC;
}

// Reports a specifier bit a member kind does not take.
void reportBits(uint32_t bits, uint32_t allowed)
{
    static const struct {
        uint32_t bit;
        const char *text;
    } names[] = {{Q_ASM, "asm"}, {Q_INLINE, "inline"}, {Q_EXPLICIT, "explicit"}, {Q_VIRTUAL, "virtual"}};
    for (auto &n : names)
        if ((bits & n.bit) && !(allowed & n.bit))
            CError_Error(214, n.text);
}

Type *stripArrays(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

}  // namespace

// ==== heads, bases and data members ============================================

ClassType *CDecl_DeclareClass(ScopeRecord *scope, NameNode *name, ClassType *record, uint8_t key, bool enterName)
{
    ClassType *c = record ? record : globalRecord<ClassType>();
    c->kind = TK_CLASS;
    c->mode = key;
    c->objectModel = 0;
    c->align = 1;
    c->members = CScope_NewNamespace(name, true);
    if (CScope_CurrentFunction)
        c->flags |= CLASS_FLAGS_LOCAL;
    if (name) {
        c->name = name;
        if (enterName)
            CScope_AddTypeName(scope, name, c);
        CScope_AddTypeName(c->members, name, c);
    } else {
        c->name = CParser_UniqueNameWithPrefix("@class");
        c->members->name = c->name;
    }
    c->members->ownerClass = c;
    c->members->parent = scope;
    // Only a class right in a block is numbered; one nested in a local
    // class is named through it.
    if (CScope_CurrentFunction && scope && !scope->permanent && !scope->ownerClass)
        CMangler_NoteLocalClass(c, CScope_CurrentFunction);
    // The class outlives the block scope it was declared in, which goes
    // with the per-function pool.
    if (scope && !scope->permanent)
        CParser_RecordNewClass(c);
    return c;
}

namespace {

struct HeadSpecs {
    uint8_t eflags = 0;
    void *uuid = nullptr;
    uint8_t novtable = 0;
    uint32_t alignBits = 0;
    uint8_t intrinsic = 0;
};

void applyHead(ClassType *c, const HeadSpecs &h)
{
    c->eflags |= h.eflags;
    if (h.novtable)
        c->flags |= CLASS_FLAGS_NOVTABLE;
    if (h.uuid)
        c->uuid = h.uuid;
}

// Where a class declared here lives: a parameter list's scope goes with
// its function, so a class named or defined there belongs around it.
ScopeRecord *classHome()
{
    return CScope_Current->parameters ? CScope_FindDeclarationScope(CScope_Current) : CScope_Current;
}

ClassType *freshUnnamed(uint8_t key) { return CDecl_DeclareClass(classHome(), nullptr, nullptr, key, false); }

}  // namespace

void CDecl_ParseClassDeclSpec(uint8_t *eflags, void **uuid, uint8_t *novtable, uint32_t *alignBits, uint8_t *intrinsic)
{
    while (CurTokenCode == CTOK_DECLSPEC) {
        if (next() != '(') {
            CError_Error(15);
            return;
        }
        DeclaratorInfo run{};
        CParser_ParseDeclSpec(&run, true);
        if (run.qual & Q_DLLIMPORT)
            *eflags |= 0x02;
        if (run.qual & Q_DLLEXPORT)
            *eflags |= 0x04;
        if (run.uuid) {
            if (*uuid && std::memcmp(*uuid, run.uuid, 16))
                CError_Error(22);
            *uuid = run.uuid;
        }
        *intrinsic |= run.intrinsicType;
        *novtable |= run.novtable;
        if (run.qual & Q_ALIGNED_MASK)
            *alignBits = run.qual & Q_ALIGNED_MASK;
        if (CurTokenCode != ')')
            CError_Error(16);
        else
            next();
    }
}

bool CDecl_CheckBaseClass(ClassType *c, ClassType *b, bool isVirtual)
{
    if (b->mode == CLASS_MODE_UNION)
        CError_Warning(305);
    if (b == c) {
        CError_Error(32);
        return false;
    }
    if (!(b->flags & CLASS_FLAGS_DEFINED)) {
        CError_Error(37, static_cast<Type *>(b), 0);
        return false;
    }
    for (uint16_t flag : {uint16_t(CLASS_FLAGS_HANDLEOBJECT2), uint16_t(CLASS_FLAGS_HANDLEOBJECT)}) {
        if (b->flags & flag) {
            if (isVirtual || c->bases) {
                CError_Error(92);
                return false;
            }
            c->flags |= flag;
        }
    }
    if (b->sominfo) {
        if (!isVirtual)
            CError_Error(169);
        CSOM_MakeClassDataObject(c);
    } else if (c->sominfo) {
        CError_Error(168);
    }
    if (c->bases && (c->flags & CLASS_FLAGS_HANDLEOBJECT2)) {
        CError_Error(32);
        return false;
    }
    if (copts.ecplusplus && (isVirtual || c->bases)) {
        CError_Error(240);
        return false;
    }
    for (BaseClassRecord *r = c->bases; r; r = r->next)
        if (r->base == b) {
            CError_Error(32);
            return false;
        }
    c->flags |= b->flags & (CLASS_FLAGS_INHERITED | CLASS_FLAGS_HAS_CONVERSIONS | CLASS_FLAGS_HAS_VBASES);
    if (isVirtual)
        c->flags |= CLASS_FLAGS_HAS_VBASES;
    return true;
}

void CDecl_CollectVirtualBases(ClassType *c)
{
    // The class's constructors and destructor then keep the displacement of
    // each virtual base whose functions it overrides, for the calls made
    // through that base while a derived object is built.
    if (copts.vbase_ctor_offset)
        c->flags |= CLASS_FLAGS_VBASE_CTOR_OFFSET;
    VirtualBaseRecord **tail = &c->vbases;
    while (*tail)
        tail = &(*tail)->next;
    uint32_t offset = 0;
    auto add = [&](ClassType *v) {
        for (VirtualBaseRecord *r = c->vbases; r; r = r->next)
            if (r->base == v)
                return;
        VirtualBaseRecord *r = globalRecord<VirtualBaseRecord>();
        r->base = v;
        r->offset = offset;
        offset += v->size;
        *tail = r;
        tail = &r->next;
    };
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        for (VirtualBaseRecord *inner = b->base->vbases; inner; inner = inner->next)
            add(inner->base);
        if (b->isVirtual)
            add(b->base);
    }
}

namespace {

// `A<T>::In` (an identifier and `<` current): a template-id that qualifies
// the base's name, read as a qualified name. Nothing is read.
bool templateIdQualifies()
{
    TemplReplayTokenState current;
    int32_t start;
    CPrep_GetTokenPosition(&start);
    next();
    int depth = 0, parens = 0;
    do {
        if (CurTokenCode == '(' || CurTokenCode == '[')
            ++parens;
        else if (CurTokenCode == ')' || CurTokenCode == ']')
            --parens;
        else if (!parens && CurTokenCode == '<')
            ++depth;
        else if (!parens && CurTokenCode == '>')
            --depth;
        else if (!parens && CurTokenCode == CTOK_SHR)
            depth -= 2;
        next();
    } while (depth > 0 && CurTokenCode != CTOK_EOF && CurTokenCode != ';' && CurTokenCode != '{');
    const bool qualifies = depth == 0 && CurTokenCode == CTOK_COLONCOLON;
    CPrep_SetTokenPosition(start);
    return qualifies;
}

// Is `c` declared inside the class `around`?
bool nestedIn(ClassType *c, ClassType *around)
{
    for (ScopeRecord *s = c->members ? c->members->parent : nullptr; s; s = s->parent)
        if (s == around->members)
            return true;
    return false;
}

}  // namespace

void CDecl_ParseBaseClause(ClassType *c, uint8_t key, bool)
{
    struct BasesOf {
        TemplBaseClause outer = CTemplTool_BasesOf;
        explicit BasesOf(ClassType *c) { CTemplTool_BasesOf = {c, CTemplTool_InstantiationTop}; }
        ~BasesOf() { CTemplTool_BasesOf = outer; }
    } basesOf(c);
    do {
        uint8_t access = key == CLASS_MODE_CLASS ? 1 : 0;
        bool isVirtual = false;
        next();
        if (CurTokenCode == CTOK_VIRTUAL) {
            isVirtual = true;
            next();
        }
        if (CurTokenCode == CTOK_PUBLIC || CurTokenCode == CTOK_PRIVATE || CurTokenCode == CTOK_PROTECTED) {
            access = CurTokenCode == CTOK_PUBLIC ? 0 : CurTokenCode == CTOK_PRIVATE ? 1 : 2;
            next();
        }
        if (CurTokenCode == CTOK_VIRTUAL) {
            if (isVirtual)
                CError_Error(22);
            isVirtual = true;
            next();
        }
        Type *t = nullptr;
        bool qualified = CurTokenCode == CTOK_COLONCOLON ||
                         (CurTokenCode == CTOK_IDENT && CPrep_LookAheadToken() == CTOK_COLONCOLON) ||
                         (CurTokenCode == CTOK_IDENT && CPrep_LookAheadToken() == '<' && templateIdQualifies());
        if (qualified) {
            // A base named through its scope; the token after it is current.
            LookupResult r{};
            if (CScope_ParseTypeName(&r) && r.type)
                t = r.type;
            else if (r.name)
                CError_Error(41, r.name->text);
            else
                CError_Error(22);
            // A name that ends in a template-id, `N::X<int>`, leaves its
            // closing `>` current, and a member of a dependent type its last
            // name.
            if (CurTokenCode == '>' || (t && CTemplTool_IsDependentType(t) && CurTokenCode == CTOK_IDENT))
                next();
        } else if (CurTokenCode != CTOK_IDENT) {
            CError_Error(22);
            break;
        }
        NameNode *name = qualified ? nullptr : CurTokenName;
        if (!qualified && !std::strcmp(name->text, "__javaobject")) {
            c->objectModel = 2;
            next();
            break;
        }
        if (!qualified && !std::strcmp(name->text, "__somobject")) {
            if (!isVirtual)
                CError_Error(169);
            CSOM_MakeClassDataObject(c);
            next();
            break;
        }
        uint32_t qual = 0;
        if (!qualified)
            t = CScope_FindTypeOrTypedef(CScope_Current, name, &qual);
        if (!qualified && CPrep_LookAheadToken() == '<' && CTemplTool_IsClassTemplateName(t)) {
            next();
            t = CTempl_ClassTemplateId(static_cast<ClassType *>(t));
        } else if (!qualified && CPrep_LookAheadToken() == '<' && t && t->kind == TK_TEMPLDEP &&
                   static_cast<TemplDepType *>(t)->dtype == 11) {
            // `T<0>` of a template template parameter T: the instance the
            // argument for T makes.
            next();
            t = CTempl_TemplTemplParamId(static_cast<TemplDepType *>(t));
        } else if (!qualified && t && t->kind == TK_CLASS && nestedIn(c, static_cast<ClassType *>(t))) {
            // The injected name of a class template around the class
            // (`struct A<T>::B : A`) stands for the template's own id.
            if (TemplDepType *own = CTemplTool_OwnTemplateId(static_cast<ClassType *>(t)))
                t = own;
        }
        if (t && CTemplTool_IsDependentType(t) && (c->flags & CLASS_FLAGS_TEMPLATE) &&
            !(c->flags & CLASS_FLAGS_TEMPL_INST)) {
            // Known only in an instance: replayed there in its place.
            CTemplClass_AddBaseAction(CTemplTool_AsClassTemplate(c), t, access, isVirtual);
        } else if (t && CTemplTool_IsDependentType(t) && !(c->flags & CLASS_FLAGS_TEMPL_INST)) {
            // A class nested in a class template: each instance reads the
            // class again, where the base is known.
        } else if (!t) {
            if (!qualified)
                CError_Error(41, name->text);
        } else {
            if (t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE))
                t = static_cast<PointerType *>(t)->target;
            t = stripArrays(t);
            CDecl_CompleteType(t);
            if (t->kind != TK_CLASS || (static_cast<ClassType *>(t)->flags & CLASS_FLAGS_TEMPLATE)) {
                CError_Error(32);
            } else if (CDecl_CheckBaseClass(c, static_cast<ClassType *>(t), isVirtual)) {
                BaseClassRecord *r = globalRecord<BaseClassRecord>();
                r->base = static_cast<ClassType *>(t);
                r->access = access;
                r->isVirtual = isVirtual;
                BaseClassRecord **tail = &c->bases;
                while (*tail)
                    tail = &(*tail)->next;
                *tail = r;
            }
        }
        if (!qualified)
            next();
    } while (CurTokenCode == ',');
    if (c->flags & CLASS_FLAGS_HAS_VBASES)
        CDecl_CollectVirtualBases(c);
    if (copts.def_inherited && c->bases && !c->bases->next) {
        TypedefEntry *e = globalRecord<TypedefEntry>();
        e->kind = ENTRY_TYPEDEF;
        e->type = c->bases->base;
        e->name = NameTable_GetName("inherited");
        CScope_AddObject(c->members, e->name, e);
    }
}

ClassMember *CDecl_AddDataMember(ClassBodyState *state, ClassType *c, Type *type, uint32_t qual, NameNode *name,
                                 uint8_t access, bool fromAnonUnion)
{
    CMangler_NoteMemberPointerSize(type);
    if (name && name != no_name_node) {
        for (ScopeObjectList *l = CScope_FindName(c->members, name); l; l = l->next) {
            switch (CScope_EntryKind(l->object)) {
            case ENTRY_TYPENAME: continue;
            case ENTRY_NAMESPACE: CError_Error(222); return nullptr;
            case ENTRY_MEMBERVAR: CError_Error(23, name->text); return nullptr;
            default: CError_Error(223); return nullptr;
            }
        }
    }
    if (c->mode == CLASS_MODE_UNION && copts.warn_illunionmembers) {
        if (!copts.cpp_extensions && type->kind == TK_POINTER && (static_cast<PointerType *>(type)->qual & Q_REFERENCE))
            CError_Error(301);
        Type *t = stripArrays(type);
        if (t->kind == TK_CLASS) {
            auto *k = static_cast<ClassType *>(t);
            if (!CClass_HasTrivialCopyConstructor(k) || !CClass_HasTrivialAssignment(k))
                CError_Warning(303);
        }
    }
    ClassMember *m = globalRecord<ClassMember>();
    m->access = access;
    m->name = name;
    m->type = type;
    m->qual = qual;
    if (!c->sominfo && state)
        ++state->memberCount;
    // Members are appended one after another: the last one is remembered.
    ClassMember *last = lastMemberClass == c && lastMember && !lastMember->next ? lastMember : nullptr;
    if (!last)
        for (last = c->ivars; last && last->next;)
            last = last->next;
    ClassMember **tail = last ? &last->next : &c->ivars;
    if (last && last->type->kind == TK_ARRAY && last->type->size == 0 &&
        !(copts.gcc_extensions && (c->mode == CLASS_MODE_UNION || fromAnonUnion)))
        CError_Error(311);
    *tail = m;
    lastMemberClass = c;
    lastMember = m;
    if (name && name != no_name_node) {
        MemberVarEntry *e = globalRecord<MemberVarEntry>();
        e->kind = ENTRY_MEMBERVAR;
        e->access = access;
        e->name = name;
        e->type = type;
        e->qual = qual;
        e->member = m;
        CScope_AddObject(c->members, name, e);
    }
    return m;
}

namespace {
ClassType *anonTarget;
ClassBodyState *anonState;
uint8_t anonAccess;
}  // namespace

void CDecl_AddAnonUnionMember(NameNode *name, Type *type, uint32_t qual, uint32_t offset)
{
    if (copts.reverse_bitfields && type->kind == TK_BITFIELD)
        type = CABI_ReverseBitfield(static_cast<BitfieldType *>(type));
    if (ClassMember *m = CDecl_AddDataMember(anonState, anonTarget, type, qual, name, anonAccess, true))
        m->offset = int32_t(offset | 0x80000000u);
}

// ==== member functions =========================================================

bool CDecl_CheckCopyConstructorParam(FunctionParam *first, ClassType *c)
{
    if (!first || CDecl_IsListMarker(first) || first->type != c)
        return true;
    FunctionParam *second = first->next;
    if (second && !CDecl_IsListMarker(second) && !second->dexpr)
        return true;
    first->type = &stvoid;
    return false;
}

void CDecl_DeferInlineMemberBody(Object *function, ClassType *context)
{
    function->qual |= Q_INLINE;
    static_cast<FunctionType *>(function->type)->flags |= FUNC_FLAGS_DEFINED;
    QueuedBody q{function, context, {}};
    CPrep_CollectTokens(&q.tokens, nullptr);
    ClassType *owner = function->nspace ? function->nspace->ownerClass : nullptr;
    if (owner && (owner->flags & CLASS_FLAGS_TEMPLATE) && !(owner->flags & CLASS_FLAGS_TEMPL_INST)) {
        // A member of a class template: its body waits for the instances.
        ClassTemplateRecord *templ = CTemplTool_AsClassTemplate(owner);
        TemplMemberDef *d = CTemplClass_AddMemberDefinition(templ, function, &q.tokens);
        if (copts.parse_mfunc_templ && d->member == function)
            CTemplClass_NoteInlineBody(templ, d);
    } else if (CTemplClass_QueueMemberBody(function, context, &q.tokens)) {
        // A member of an instance's class: read with the instances' work.
    } else if (CTemplTool_InTemplateContext()) {
        // A member of a class nested in a class template: each instance
        // reads the template's text, its nested classes with it, so the
        // pattern's own body, dependent as it is, is never generated.
    } else if (q.tokens.count) {
        bool queued = false;
        for (auto &b : queuedBodies)
            queued = queued || b.function == function;
        if (!queued)
            queuedBodies.push_back(q);
    }
    if (CPrep_LookAheadToken() == ';')
        next();
    else
        CurTokenCode = ';';
}

Object *CDecl_DeclareMemberFunction(ClassBodyState *state, ClassType *c, DeclaratorInfo *info, uint8_t access,
                                    bool mayBePure, bool conversion, bool bodyAllowed, bool isStatic)
{
    auto *ft = static_cast<FunctionType *>(info->type);
    if (ft->result->kind == TK_ARRAY || ft->result->kind == TK_FUNC) {
        CError_Error(29);
        ft->result = &stsignedint;
    }
    bool declaredVirtual = info->qual & Q_VIRTUAL;
    info->qual &= ~uint32_t(Q_VIRTUAL);
    if (declaredVirtual)
        mayBePure = true;
    ScopeObjectList *list = CScope_FindName(c->members, info->name);
    bool overloadSet = false, conflict = false;
    if (list && CScope_EntryKind(list->object) != ENTRY_TYPENAME) {
        void *first = list->object;
        if (isFunctionEntry(first) ||
            (CScope_EntryKind(first) == ENTRY_OBJECT && static_cast<Object *>(first)->sclass == SCLASS_USING))
            overloadSet = true;
        else {
            CError_Error(34, info->name->text);
            conflict = true;
        }
    }
    MemberFunctionType *mt = CMemPtr_MakeMethodType(ft, c, isStatic);
    info->type = mt;
    if (c->eflags & 0x02)
        info->qual |= Q_DLLIMPORT;
    else if (c->eflags & 0x04)
        info->qual |= Q_DLLEXPORT;
    if ((info->qual & Q_DLLIMPORT) && (info->qual & Q_DLLEXPORT))
        CError_Error(78);
    bool generated = mt->flags & FUNC_FLAGS_COMPILER_GENERATED;
    if ((info->qual & Q_DLLIMPORT) && (!generated || copts.old_class_export))
        mt->attributes |= FUNC_ATTR_DLLIMPORT;
    else if ((info->qual & Q_DLLEXPORT) && (!generated || copts.old_class_export))
        mt->attributes |= FUNC_ATTR_DLLEXPORT;
    if (CScope_Current != c->members)
        internal(__LINE__);
    Object *obj;
    if (!overloadSet) {
        if (!conflict)
            mt->vtblIndex = ++state->memberCount;
        obj = CParser_NewFunctionObject(info);
        obj->nspace = c->members;
        CScope_AddObject(c->members, info->name, obj);
    } else {
        bool isNew = false;
        obj = CDecl_DeclareOverloadedFunction(list, info, &isNew, isStatic ? 1 : 2, false);
        if (!obj)
            return nullptr;
        if (!isNew)
            CError_Error(34, info->name->text);
        else {
            obj->nspace = c->members;
            mt->vtblIndex = ++state->memberCount;
        }
    }
    obj->access = access;
    // `static` on a member says that it has no `this`; its linkage stays
    // the class's, so other units can call it.
    if (isStatic && obj->sclass == SCLASS_STATIC)
        obj->sclass = SCLASS_NONE;
    // Defaults must run to the end of the list.
    bool seen = false, broken = false;
    for (FunctionParam *p = mt->args; p && !CDecl_IsListMarker(p); p = p->next) {
        if (p->dexpr)
            seen = true;
        else if (seen)
            broken = true;
    }
    if (broken) {
        for (FunctionParam *p = mt->args; p && !CDecl_IsListMarker(p); p = p->next) {
            p->dexpr = nullptr;
        }
        CError_Error(106);
    }
    if (conversion) {
        mt->flags |= FUNC_FLAGS_CONVERSION;
        c->flags |= CLASS_FLAGS_HAS_CONVERSIONS;
    }
    if (declaredVirtual) {
        if (mt->flags & FUNC_FLAGS_PASCAL)
            CError_Error(120);
        if (c->mode == CLASS_MODE_UNION)
            CError_Error(253, obj);
        obj->datatype = DATA_KIND_VFUNCTION;
        state->hasVirtuals = 1;
        state->declaresVirtuals = 1;
    }
    if (mayBePure && bodyAllowed && CurTokenCode == '=') {
        if (next() != CTOK_INTEGER) {
            CError_Error(22);
        } else {
            if (CInt64_GetLongLong(CurTokenInt) != 0)
                CError_Error(22);
            mt->flags |= FUNC_FLAGS_PURE;
            c->flags |= CLASS_FLAGS_ABSTRACT;
            next();
        }
    }
    CBrowse_AddMemberFunction(obj, info->browseOffset, CPrep_BrowserFileOffset());
    if (bodyAllowed && (CurTokenCode == '{' || CurTokenCode == CTOK_TRY ||
                        (CurTokenCode == ':' && (mt->flags & FUNC_FLAGS_CONSTRUCTOR)))) {
        // A function type taken whole from a typedef name has no body.
        if (info->typeFromTypeName && !info->functionDeclarator)
            CError_Error(28, info->name->text);
        CDecl_DeferInlineMemberBody(obj, nullptr);
    }
    return obj;
}

// ==== class completion =========================================================

FunctionType *CDecl_MakeSpecialMemberFuncType(ClassType *c, bool hiddenParam)
{
    auto *m = static_cast<MemberFunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
    Mem_Clear(m, sizeof(MemberFunctionType));
    m->kind = TK_FUNC;
    m->size = 4;
    m->result = c->sominfo ? &stvoid : static_cast<Type *>(&stvoidptr);
    m->flags = FUNC_FLAGS_DESTRUCTOR | FUNC_FLAGS_COMPILER_GENERATED | FUNC_FLAGS_METHOD;
    m->theclass = c;
    CDecl_SetDefaultCallConv(m);
    m->args = nullptr;
    if (hiddenParam)
        CDecl_AddHiddenParameter(m, &stunsignedint);
    CDecl_AddThisParameter(m, c);
    return m;
}

namespace {

MemberFunctionType *specialType(ClassType *c, Type *result, uint32_t flags)
{
    auto *m = static_cast<MemberFunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
    Mem_Clear(m, sizeof(MemberFunctionType));
    m->kind = TK_FUNC;
    m->size = 4;
    m->result = result;
    m->flags = flags;
    m->theclass = c;
    CDecl_SetDefaultCallConv(m);
    return m;
}

FunctionParam *refParam(ClassType *c, bool isConst)
{
    FunctionParam *p = CDecl_NewFuncParam();
    PointerType *r = CDecl_NewReferenceType(c);
    p->type = r;
    p->qual = isConst ? uint32_t(Q_CONST) : 0u;
    return p;
}

// Every base and every class-typed data member (arrays looked through).
template <typename F> void forEachSubClass(ClassType *c, F f)
{
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        f(b->base);
    for (ClassMember *m = c->ivars; m; m = m->next) {
        Type *t = stripArrays(m->type);
        if (t->kind == TK_CLASS)
            f(static_cast<ClassType *>(t));
    }
}

bool firstParamIsConst(Object *f)
{
    FunctionParam *p = CABI_GetFuncArgList(f->type);
    if (!p || CDecl_IsListMarker(p))
        internal(__LINE__);
    if (p->type->kind == TK_POINTER)
        return (p->qual & Q_CONST) || (static_cast<PointerType *>(p->type)->qual & Q_CONST);
    return true;
}

// Whether some copy assignment (or, `assignment` false, copy constructor)
// of `k` takes a const source. A class declaring both `(K &)` and
// `(const K &)` still copies from a const object, so the implicit function
// of a class made of `k` takes a const reference unless none of them does.
bool copiesFromConst(ClassType *k, bool assignment)
{
    return CClass_CopySource(k, assignment ? CCLASS_COPY_ASSIGNMENT : CCLASS_COPY_CONSTRUCTOR, Q_CONST, 0).first;
}

Object *declareCompilerFunction(ClassType *c, NameNode *name, FunctionType *type)
{
    Object *o = CParser_NewCompilerFunctionObject();
    o->name = name;
    o->type = type;
    o->access = 0;
    o->nspace = c->members;
    o->qual = 0xA0010;
    if (c->eflags & 0x04) {
        if (c->objectModel != 1)
            o->sclass = SCLASS_STATIC;
        type->attributes |= FUNC_ATTR_DLLEXPORT;
    }
    CScope_AddObject(c->members, name, o);
    return o;
}

void declareImplicitMembers(ClassBodyState *s, ClassType *c)
{
    bool anyDtor = false, virtualDtor = false, nonConstAssign = false, anyCtor = false, anyCopy = false,
         nonConstCopy = false;
    forEachSubClass(c, [&](ClassType *k) {
        if (Object *d = CClass_Destructor(k)) {
            anyDtor = true;
            virtualDtor = virtualDtor || d->datatype == DATA_KIND_VFUNCTION;
        }
        if (Object *a = CClass_CopyAssignment(k))
            nonConstAssign = nonConstAssign || (!firstParamIsConst(a) && !copiesFromConst(k, true));
        if (CClass_Constructor(k))
            anyCtor = true;
        if (Object *cc = CClass_CopyConstructor(k)) {
            anyCopy = true;
            nonConstCopy = nonConstCopy || (!firstParamIsConst(cc) && !copiesFromConst(k, false));
        }
    });
    if (!CClass_Destructor(c) && anyDtor) {
        DeclaratorInfo info{};
        info.type = specialType(c, &stvoidptr, FUNC_FLAGS_DESTRUCTOR | FUNC_FLAGS_COMPILER_GENERATED);
        info.qual = Q_INLINE | Q_SELECTANY | (virtualDtor ? uint32_t(Q_VIRTUAL) : 0u);
        info.name = dtorName();
        CDecl_DeclareMemberFunction(s, c, &info, 0, true, false, false, false);
    }
    if (!CClass_CopyAssignment(c)) {
        DeclaratorInfo info{};
        FunctionType *t = specialType(c, CDecl_NewReferenceType(c), FUNC_FLAGS_COMPILER_GENERATED);
        t->args = refParam(c, !nonConstAssign);
        info.type = t;
        info.qual = Q_INLINE | Q_SELECTANY;
        info.name = assignName();
        CDecl_DeclareMemberFunction(s, c, &info, 0, true, false, false, false);
    }
    bool hasVBases = c->flags & CLASS_FLAGS_HAS_VBASES;
    auto ctorType = [&](FunctionParam *args) {
        MemberFunctionType *t =
            specialType(c, &stvoidptr, FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_COMPILER_GENERATED | FUNC_FLAGS_METHOD);
        t->args = args;
        if (hasVBases)
            CDecl_AddHiddenParameter(t, &stunsignedint);
        CDecl_AddThisParameter(t, c);
        return t;
    };
    if (!CClass_Constructor(c) && (s->hasVirtuals || hasVBases || anyCtor))
        declareCompilerFunction(c, ctorName(), ctorType(nullptr));
    if (!CClass_CopyConstructor(c) && (CClass_Constructor(c) || hasVBases || s->hasVirtuals || anyCopy))
        declareCompilerFunction(c, ctorName(), ctorType(refParam(c, !nonConstCopy)));
}

}  // namespace

void CDecl_CompleteClass(ClassBodyState *s, ClassType *c)
{
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        if (b->base->vtable)
            s->hasVirtuals = 1;
    if (!c->sominfo)
        declareImplicitMembers(s, c);

    std::vector<void *> table(s->memberCount, nullptr);
    uint32_t filled = 0;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *f = CScope_NextObject(&it)) {
        // Every function of the member scope is of the member form, static
        // ones included; aliases and using-declarations took no slot.
        if (!f->type || f->type->kind != TK_FUNC || f->datatype == DATA_KIND_ALIAS || f->sclass == SCLASS_USING)
            continue;
        auto *mt = static_cast<MemberFunctionType *>(f->type);
        if (mt->vtblIndex == 0)
            continue;
        if (mt->vtblIndex < 0 || uint32_t(mt->vtblIndex) > s->memberCount || table[mt->vtblIndex - 1])
            internal(__LINE__);
        table[mt->vtblIndex - 1] = f;
        CMangler_NoteMemberSlot(f, mt->vtblIndex);
        ++filled;
        if (f->datatype == DATA_KIND_VFUNCTION) {
            CClass_OverridesBaseVirtual(c, f->name, f);
        } else if (!mt->isStatic && (mt->flags & FUNC_FLAGS_METHOD) && CClass_OverridesBaseVirtual(c, f->name, f)) {
            if (copts.warn_no_explicit_virtual)
                CError_Warning(317, f);
            if (mt->flags & FUNC_FLAGS_PASCAL)
                CError_Error(120);
            if (c->mode == CLASS_MODE_UNION)
                CError_Error(253, f);
            f->datatype = DATA_KIND_VFUNCTION;
        }
        if (f->datatype != DATA_KIND_VFUNCTION && (mt->flags & FUNC_FLAGS_PURE)) {
            CError_Error(252, f);
            mt->flags &= ~uint32_t(FUNC_FLAGS_PURE);
        }
        if (f->datatype == DATA_KIND_VFUNCTION) {
            s->hasVirtuals = 1;
            s->declaresVirtuals = 1;
            uint16_t index = uint16_t(mt->vtblIndex - 1);
            if (!c->vtable) {
                CABI_AddVTable(c);
                s->firstVirtualSlot = index;
            } else if (index < s->firstVirtualSlot) {
                s->firstVirtualSlot = index;
            }
        }
        if (!c->sominfo)
            mt->vtblIndex = 0;
    }
    if (!c->sominfo) {
        ClassMember *m = c->ivars;
        for (auto &slot : table) {
            if (slot)
                continue;
            if (!m)
                internal(__LINE__);
            slot = m;
            m = m->next;
            ++filled;
        }
        if (m)
            internal(__LINE__);
    }
    if (filled != s->memberCount)
        internal(__LINE__);
    if (s->hasVirtuals)
        CClass_PrepareVirtuals(c);

    VTableBuildInfo build{};
    build.entries = table.data();
    build.count = uint16_t(table.size());
    build.needsTablePointer = s->hasVirtuals;
    CABI_LayoutClass(&build, c);

    if (copts.warn_padding && c->mode != CLASS_MODE_UNION && !c->bases && !c->vtable) {
        for (ClassMember *m = c->ivars; m; m = m->next) {
            uint32_t end = uint32_t(m->offset) + m->type->size;
            uint32_t nextStart = m->next ? uint32_t(m->next->offset) : c->size;
            if (m->type->kind != TK_BITFIELD && end < nextStart && m->name)
                CError_Warning(251, long(nextStart - end), m->name->text);
        }
    }
    if (c->sominfo)
        CSOM_NumberMethods(c);
    CClass_NoteCompletedClass(c);
}

// ==== the class specifier ======================================================

namespace {

void parseBodies(std::vector<QueuedBody> &bodies)
{
    for (auto &b : bodies) {
        int32_t index;
        CPrep_InsertTokens(&b.tokens, &index);
        next();
        DeclaratorInfo info{};
        // Deferring marked it defined; its definition is this parse.
        static_cast<FunctionType *>(b.function->type)->flags &= ~FUNC_FLAGS_DEFINED;
        ScopeRecord *scope = b.context && !CDecl_IsMemberFunctionType(b.function->type) ? b.context->members : nullptr;
        CFunc_ParseFuncDef(b.function, &info, nullptr, true, 0, scope);
        CPrep_RemoveTokens(&b.tokens, index);
    }
}

// Once the outermost class is complete its queued bodies become the
// inliner's pending work, read when the declaration ends.
// Whether `name` is a class or function template seen from here, so that a
// `<` after it opens an argument list whose commas do not end a default.
bool namesTemplate(NameNode *name)
{
    LookupResult r{};
    for (ScopeObjectList *l = CScope_LookupUnqualified(&r, name); l; l = l->next) {
        uint8_t kind = CScope_EntryKind(l->object);
        if (kind == ENTRY_TYPENAME && CTemplTool_IsClassTemplateName(static_cast<TypeNameEntry *>(l->object)->type))
            return true;
        if (kind == ENTRY_OBJECT) {
            Type *t = static_cast<Object *>(l->object)->type;
            if (t && t->kind == TK_FUNC && (static_cast<FunctionType *>(t)->flags & FUNC_FLAGS_TEMPLATE))
                return true;
        }
    }
    return false;
}

// From the first token of a default argument to the `,` or `)` that ends
// it, brackets balanced and the argument lists of known templates skipped
// (`X<1, 2>::v`); that token is left current and kept with the rest.
void collectDefaultTokens(TokenList *tokens)
{
    int32_t start = 0;
    CPrep_GetTokenPosition(&start);
    --start;
    std::vector<int16_t> open;
    NameNode *named = nullptr;
    for (;; next()) {
        int16_t c = CurTokenCode;
        if (c == CTOK_EOF || c == ';' || (open.empty() && (c == ',' || c == ')')))
            break;
        if (c == '(' || c == '[' || c == '{') {
            open.push_back(c);
        } else if (c == ')' || c == ']' || c == '}') {
            // An unclosed `<` was a comparison after all.
            while (!open.empty() && open.back() == '<')
                open.pop_back();
            if (open.empty())
                break;
            open.pop_back();
        } else if (c == '<' && named && namesTemplate(named)) {
            open.push_back('<');
        } else if ((c == '>' || c == CTOK_SHR) && !open.empty() && open.back() == '<') {
            open.pop_back();
            if (c == CTOK_SHR && !open.empty() && open.back() == '<')
                open.pop_back();
        }
        named = c == CTOK_IDENT ? CurTokenName : nullptr;
    }
    int32_t end = 0;
    CPrep_GetTokenPosition(&end);
    CPrep_CopyTokenRange(tokens, start, end);
}

// The defaults recorded since `mark`, the latest first; earlier ones
// belong to an enclosing class.
void parseDeferredDefaults(size_t mark)
{
    if (deferredDefaults.size() <= mark)
        return;
    std::vector<DeferredDefaultArg> own(deferredDefaults.begin() + std::ptrdiff_t(mark), deferredDefaults.end());
    deferredDefaults.resize(mark);
    for (auto d = own.rbegin(); d != own.rend(); ++d) {
        FunctionParam *p = d->param;
        // The declaration's own check may have dropped it already.
        if (p->dexpr != d->placeholder)
            continue;
        p->dexpr = nullptr;
        FunctionParam *following = p->next;
        if (following && !CDecl_IsListMarker(following) && !following->dexpr) {
            CError_Error(106);
            continue;
        }
        ScopeState saved;
        CScope_SetClassScope(d->tclass, &saved);
        CScope_Current = d->scope;
        int32_t index;
        CPrep_InsertTokens(&d->tokens, &index);
        next();
        CFunc_ParseDefaultArgument(p);
        CPrep_RemoveTokens(&d->tokens, index);
        CScope_RestoreScope(&saved);
    }
    // The token the class body left current is read again.
    int32_t position;
    CPrep_GetTokenPosition(&position);
    if (position > 0)
        CurTokenCode = CPrep_RereadCurrentToken(true);
}

void parseQueuedBodies()
{
    std::vector<QueuedBody> bodies;
    bodies.swap(queuedBodies);
    // A body read inside another function's body would take over the
    // records of that function, which is still being read.
    if (CScope_CurrentFunction) {
        localBodies.insert(localBodies.end(), bodies.begin(), bodies.end());
        return;
    }
    for (QueuedBody &b : bodies)
        CInline_AddDeferredBody(b.function, b.context, b.tokens, false);
}

// A member's declarators after its specifiers.
struct BodyReader {
    ClassBodyState *state;
    ClassType *c;
    uint8_t access;
    bool localTemplateReported = false;

    // A class inside a function body: some scope out from the class is a
    // block, unnamed, not a class's and not a template's parameters. A
    // template's instance, or a class in one, is read where it is needed,
    // wherever that is, so its scopes say nothing.
    bool isLocalClass() const
    {
        for (ScopeRecord *s = CScope_Current; s; s = s->parent) {
            if (s->ownerClass && (s->ownerClass->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)))
                return false;
            if (!s->name && !s->ownerClass && s->parent && !s->templateParams)
                return true;
        }
        return false;
    }

    // Passes over a member template: up to its `;`, or its body's closing
    // brace and a `;` after it.
    static void skipMemberTemplate()
    {
        int depth = 0;
        while (CurTokenCode != CTOK_EOF) {
            if (CurTokenCode == '{' || CurTokenCode == '(' || CurTokenCode == '[') {
                ++depth;
            } else if (CurTokenCode == '}' || CurTokenCode == ')' || CurTokenCode == ']') {
                if (depth == 0)
                    return;  // the class's own closing brace
                if (--depth == 0 && CurTokenCode == '}') {
                    next();
                    if (CurTokenCode == ';')
                        next();
                    return;
                }
            } else if (CurTokenCode == ';' && depth == 0) {
                next();
                return;
            }
            next();
        }
    }

    bool expectSemicolon()
    {
        if (CurTokenCode == ';') {
            next();
            return true;
        }
        CError_ErrorSkipConstruct(24);
        if (CurTokenCode == ';')
            next();
        return false;
    }

    void constructor(uint32_t bits, DeclaratorInfo &spec)
    {
        reportBits(bits, Q_ASM | Q_INLINE | Q_EXPLICIT);
        DeclaratorInfo d{};
        d.qual = bits & ~uint32_t(Q_VIRTUAL);
        d.qual |= spec.qual;
        d.type = c->sominfo ? &stvoid : static_cast<Type *>(&stvoidptr);
        d.member = 1;
        CDecl_ParseDeclarator(&d);
        if (d.type->kind != TK_FUNC) {
            CError_Error(142);
            return;
        }
        auto *ft = static_cast<FunctionType *>(d.type);
        if (!c->sominfo && !CDecl_CheckCopyConstructorParam(ft->args, c))
            CError_Error(140);
        ft->flags |= FUNC_FLAGS_CONSTRUCTOR;
        MemberFunctionType *mt = CMemPtr_MakeMethodType(ft, c, false);
        // A SOM object is built by the run-time, which needs no flag.
        if ((c->flags & CLASS_FLAGS_HAS_VBASES) && !c->sominfo) {
            // the hidden most-derived flag goes after `this`
            FunctionParam *self = mt->args;
            FunctionType tmp = *mt;
            tmp.args = self->next;
            CDecl_AddHiddenParameter(&tmp, &stunsignedint);
            self->next = tmp.args;
        }
        d.type = mt;
        d.name = ctorName();
        CDecl_DeclareMemberFunction(state, c, &d, access, false, false, true, false);
    }

    // A non-static data member may share the class's name (struct A { char A; }):
    // only functions, static members and member types named so clash with the
    // constructor or the class itself.
    static bool namesPlainDataMember(const DeclaratorInfo &m)
    {
        return m.type->kind != TK_FUNC && (m.storageclass == SCLASS_NONE || m.storageclass == SCLASS_MUTABLE);
    }

    void destructor(uint32_t bits)
    {
        next();
        if (CurTokenCode != CTOK_IDENT || CurTokenName != CTemplTool_WrittenClassName(c)) {
            CError_Error(142);
            return;
        }
        reportBits(bits, Q_ASM | Q_INLINE | Q_VIRTUAL);
        DeclaratorInfo d{};
        d.qual = bits;
        d.type = c->sominfo ? &stvoid : static_cast<Type *>(&stvoidptr);
        d.member = 1;
        CDecl_ParseDeclarator(&d);
        if (d.type->kind != TK_FUNC) {
            CError_Error(142);
            return;
        }
        auto *ft = static_cast<FunctionType *>(d.type);
        if (ft->args && ft->args != &CDecl_OldStyleParam && !(ft->args->type == &stvoid && !ft->args->next)) {
            CError_Error(47);
            ft->args = nullptr;
        }
        if (CClass_Destructor(c)) {
            CError_Error(34, "~");
            return;
        }
        if (c->sominfo)
            d.qual |= Q_VIRTUAL;
        ft->flags |= FUNC_FLAGS_DESTRUCTOR;
        ft->args = nullptr;
        d.name = dtorName();
        CDecl_DeclareMemberFunction(state, c, &d, access, true, false, true, false);
    }

    void friendDecl(MemberDeclRecord &member, bool usedClassKey)
    {
        if (CurTokenCode == ';') {
            Type *t = member.spec.type;
            if (t && t->kind == TK_CLASS) {
                if (!usedClassKey)
                    CError_Warning(102);
                CClass_AddFriend(c, nullptr, static_cast<ClassType *>(t));
            } else if (!(t && t->kind == TK_TEMPLDEP && (c->flags & CLASS_FLAGS_TEMPLATE))) {
                // A dependent class is befriended by each instance.
                CError_Error(102);
            }
            return;
        }
        ScopeState saved;
        CScope_SetNamespaceScope(CScope_FindNonClassNamespace(CScope_Current), &saved);
        // The friend's declarator names what its class declares (member
        // types, statics in default arguments), and a class template's
        // parameters or an instance's arguments.
        CScope_Current = saved.scope;
        for (;;) {
            DeclaratorInfo d = member.spec;
            d.storageclass = SCLASS_NONE;
            d.name = nullptr;
            ClassType *outerFriendClass = CClass_FriendDeclaratorClass;
            CClass_FriendDeclaratorClass = c;
            try {
                CDecl_ParseDeclarator(&d);
            } catch (...) {
                CClass_FriendDeclaratorClass = outerFriendClass;
                throw;
            }
            CClass_FriendDeclaratorClass = outerFriendClass;
            CScope_Current = CScope_CurrentNamespace;
            if (!d.name || d.type->kind != TK_FUNC) {
                CError_Error(102);
            } else if ((c->flags & CLASS_FLAGS_TEMPLATE) && !(c->flags & CLASS_FLAGS_TEMPL_INST)) {
                // Each instance declares its friends.
                if (CurTokenCode == '{' || CurTokenCode == CTOK_TRY) {
                    TokenList ignored{};
                    CPrep_CollectTokens(&ignored, nullptr);
                    if (CPrep_LookAheadToken() == ';')
                        next();
                    else
                        CurTokenCode = ';';
                    break;
                }
            } else {
                bool isNew = false;
                if (d.storageclass == SCLASS_NONE)
                    d.storageclass = SCLASS_EXTERN;
                Object *f = friendInstance(d, c);
                if (!f)
                    f = CDecl_DeclareFunction(&d, nullptr, &isNew, false);
                if (f) {
                    CClass_AddFriend(c, f, nullptr);
                    if (CurTokenCode == '{' && !d.qualifyingScope) {
                        CDecl_DeferInlineMemberBody(f, c);
                        break;
                    }
                }
            }
            if (CurTokenCode != ',')
                break;
            next();
        }
        CScope_RestoreScope(&saved);
    }

    // `friend int show<T>(const X<T> &);`, `friend void N::f<int>();`: the
    // instance of the function template of that name (in the qualifying
    // namespace, else around the class) the arguments and the type make;
    // `friend A::operator X();`: the instance of A's conversion template
    // that gives X, where A declares no conversion to X. Else null.
    static Object *friendInstance(DeclaratorInfo &d, ClassType *c)
    {
        if (ClassType *owner = d.qualifyingScope ? d.qualifyingScope->ownerClass : nullptr) {
            if (!d.conversion || d.templateArgs)
                return nullptr;
            CDecl_CompleteType(owner);
            if (CScope_FindObjectList(owner->members, d.name))
                return nullptr;
            auto *ft = static_cast<FunctionType *>(d.type);
            return CTemplFunc_ConversionInstance(owner, ft->result, ft->resultQual);
        }
        if (!d.templateArgs)
            return nullptr;
        ScopeRecord *ns = d.qualifyingScope ? d.qualifyingScope : CScope_FindNonClassNamespace(c->members);
        return ns ? CDecl_FunctionTemplateInstance(CScope_FindName(ns, d.name), static_cast<FunctionType *>(d.type),
                                                   nullptr, d.templateArgs)
                  : nullptr;
    }

    // Returns false when the member loop ends.
    // An operator-function member: the allocation functions are static,
    // every other operator needs `this`.
    void operatorMember(DeclaratorInfo &m)
    {
        if (m.storageclass == SCLASS_MUTABLE)
            CError_Error(214, "mutable");
        int16_t op = m.operatorCode;
        bool allocation = op == CTOK_NEW || op == CTOK_DELETE || op == CTOK_NEWARRAY || op == CTOK_DELETEARRAY;
        if (allocation) {
            if (m.qual & Q_VIRTUAL) {
                CError_Error(214, "virtual");
                m.qual &= ~uint32_t(Q_VIRTUAL);
            }
        } else if (m.storageclass == SCLASS_STATIC || c->sominfo) {
            CError_Error(94);
        }
        if (m.type->kind != TK_FUNC) {
            CError_Error(22);
            return;
        }
        if (allocation && c->sominfo)
            CSOM_DeclareTheClass(&m);
        if (!CDecl_DeclareMemberFunction(state, c, &m, access, true, false, true, allocation) || allocation)
            return;
        CDecl_CheckOperatorDecl(&m, true);
    }

    // A conversion function: `operator` and a type that is not an operator.
    void conversionFunction(uint32_t bits, DeclaratorInfo &declspec)
    {
        reportBits(bits, Q_ASM | Q_INLINE | Q_VIRTUAL);
        next();
        DeclaratorInfo d{};
        d.qual = (bits & (Q_ASM | Q_INLINE | Q_VIRTUAL)) | declspec.qual;
        d.member = 1;
        d.type = CDecl_ParseConversionType(&d.qual);
        d.name = CMangler_ConversionFuncName(d.type, d.qual);
        d.conversion = 1;
        CDecl_MakeConversionFuncType(&d);
        CDecl_DeclareMemberFunction(state, c, &d, access, true, true, true, false);
    }

    // An operator function without specifiers (`operator=(...)`) is read
    // with the single type `int`.
    bool ordinary(uint32_t bits, DeclaratorInfo *declspec, bool implicitInt = false)
    {
        if (bits & Q_EXPLICIT)
            CError_Error(214, "explicit");
        MemberDeclRecord member{};
        member.spec.qual = (bits & ~uint32_t(Q_EXPLICIT)) | declspec->qual;
        member.spec.friendAllowed = 1;
        bool usedClassKey = CurTokenCode == CTOK_CLASS || CurTokenCode == CTOK_STRUCT || CurTokenCode == CTOK_UNION;
        if (CurTokenCode == CTOK_FRIEND)
            usedClassKey = CPrep_LookAheadToken() == CTOK_CLASS || CPrep_LookAheadToken() == CTOK_STRUCT ||
                           CPrep_LookAheadToken() == CTOK_UNION;
        if (implicitInt)
            member.spec.type = &stsignedint;
        else
            CParser_GetDeclSpecs(&member.spec, false);
        member.spec.friendAllowed = 0;
        if (member.spec.storageclass == SCLASS_FRIEND) {
            friendDecl(member, usedClassKey);
            return expectSemicolon() || true;
        }
        uint16_t sc = member.spec.storageclass;
        if (sc != SCLASS_NONE && sc != SCLASS_STATIC && sc != SCLASS_TYPEDEF && sc != SCLASS_MUTABLE) {
            CError_Error(78);
            member.spec.storageclass = SCLASS_NONE;
        }
        // A static member is only declared here: `static P unit[2];` may
        // name the class being defined.
        member.spec.incompleteElement = member.spec.storageclass == SCLASS_STATIC;
        if (CurTokenCode == ';') {
            Type *t = member.spec.type;
            // In C++ a class named after its key is a nested class declared
            // or defined here, not a member.
            bool nestedClass = copts.cplusplus && member.spec.tagDeclared && t && t->kind == TK_CLASS &&
                               !CParser_IsInternalName(static_cast<ClassType *>(t)->name);
            if (nestedClass) {
            } else if (t &&
                       CParser_IsAnonymousMemberType(
                           t, !copts.ANSI_strict || copts.cpp_extensions || copts.gcc_extensions, false) &&
                       t->kind == TK_CLASS && CDecl_CheckCompleteType(t)) {
                // An incomplete class, the one being read among them, has no
                // members to lend yet.
                ClassMember *holder = CDecl_AddDataMember(state, c, t, member.spec.qual, nullptr, access, false);
                if (holder)
                    holder->anonymous = 1;
                anonTarget = c;
                anonState = state;
                anonAccess = access;
                for (ClassMember *m = static_cast<ClassType *>(t)->ivars; m; m = m->next)
                    CDecl_AddAnonUnionMember(m->name, m->type, m->qual, uint32_t(m->offset));
            } else if (!member.spec.definesType && !copts.cpp_extensions) {
                CError_Error(117);
            }
            resetTokensUnlessHeld();
            next();
            return true;
        }
        for (;;) {
            CDecl_ParseMemberDeclarator(&member);
            DeclaratorInfo &m = member.decl;
            if (m.qualifyingScope) {
                if (!((copts.cpp_extensions || copts.gcc_extensions) && m.qualifyingScope == c->members))
                    CError_Error(101);
                m.qualifyingScope = nullptr;
            }
            if (!member.accepted) {
            } else if (m.operatorCode) {
                operatorMember(m);
            } else if (m.conversion && m.type->kind == TK_FUNC) {
                CDecl_DeclareMemberFunction(state, c, &m, access, true, true, true, false);
            } else if (m.name == ctorName() || (m.name == CTemplTool_WrittenClassName(c) && !namesPlainDataMember(m))) {
                CError_Error(142);
            } else if (m.storageclass == SCLASS_STATIC) {
                if (m.qual & Q_VIRTUAL)
                    CError_Error(214, "virtual");
                if (c->sominfo)
                    CError_Error(172);
                if (m.type->kind == TK_FUNC) {
                    CDecl_DeclareMemberFunction(state, c, &m, access, false, false, true, true);
                } else {
                    if (c->mode == CLASS_MODE_UNION)
                        CError_Warning(302);
                    if (c->eflags & 0x02)
                        m.qual |= Q_DLLIMPORT;
                    else if (c->eflags & 0x04)
                        m.qual |= Q_DLLEXPORT;
                    CDecl_DeclareVariable(&m, access, true);
                }
            } else if (m.storageclass == SCLASS_TYPEDEF) {
                if (m.qual & Q_VIRTUAL)
                    CError_Error(214, "virtual");
                CDecl_DeclareTypedef(&m, access);
            } else if (m.type->kind == TK_FUNC) {
                if (m.storageclass == SCLASS_MUTABLE)
                    CError_Error(78);
                CDecl_DeclareMemberFunction(state, c, &m, access, true, false, true, false);
            } else {
                if (CurTokenCode != ',' && CurTokenCode != ';') {
                    CError_ErrorSkipConstruct(24);
                    return false;
                }
                Type *t = m.type;
                if (t->kind == TK_CLASS && (static_cast<ClassType *>(t)->flags & CLASS_FLAGS_ABSTRACT))
                    CError_AbstractClassError(static_cast<ClassType *>(t));
                else if (t->kind == TK_VOID || t->kind == TK_FUNC)
                    CError_Error(27, t, 0);
                else if (t->kind == TK_CLASS && (static_cast<ClassType *>(t)->flags & CLASS_FLAGS_HANDLEOBJECT))
                    CError_Error(92);
                reportBits(m.qual & (Q_INLINE | Q_VIRTUAL), 0);
                uint32_t q = m.qual & ~uint32_t(Q_INLINE | Q_VIRTUAL);
                if (m.storageclass == SCLASS_MUTABLE)
                    q |= Q_MUTABLE;
                CDecl_AddDataMember(state, c, t, q, m.name, access, false);
                CBrowse_AddDataMember(m.name, access, m.browseOffset, CPrep_BrowserFileOffset());
            }
            if (CurTokenCode == ',') {
                next();
                continue;
            }
            if (CurTokenCode != ';') {
                CError_ErrorSkipConstruct(24);
                return false;
            }
            resetTokensUnlessHeld();
            next();
            return true;
        }
    }

    // Whether the member is a qualified name alone (an access declaration):
    // names, `::` and template argument lists up to `;` or `operator`. The
    // tokens are put back either way.
    bool accessDeclarationAhead()
    {
        int32_t start;
        CPrep_GetTokenPosition(&start);
        bool qualified = false, found = false, afterName = false;
        for (;;) {
            if (CurTokenCode == CTOK_IDENT) {
                // A name after a name declares a member of that type.
                if (afterName)
                    break;
                afterName = true;
                next();
            } else if (CurTokenCode == CTOK_COLONCOLON) {
                qualified = true;
                afterName = false;
                next();
            } else if (CurTokenCode == '<') {
                int depth = 0;
                for (;; next()) {
                    if (CurTokenCode == CTOK_EOF || CurTokenCode == ';' || CurTokenCode == '{' || CurTokenCode == '}') {
                        depth = -1;
                        break;
                    }
                    if (CurTokenCode == '<')
                        ++depth;
                    else if (CurTokenCode == '>' && --depth == 0)
                        break;
                }
                if (depth < 0)
                    break;
                next();
            } else {
                found = qualified && (CurTokenCode == ';' || CurTokenCode == CTOK_OPERATOR);
                break;
            }
        }
        CPrep_RestoreTokenPosition(start);
        return found;
    }

    void run()
    {
        uint8_t local = access;
        while (CurTokenCode != '}') {
            if (CurTokenCode == CTOK_EOF) {
                CError_Error(31);
                return;
            }
            CScope_CurrentAccess = access = local;
            uint32_t bits = 0;
            DeclaratorInfo declspec{};
            for (;;) {
                uint32_t bit = CurTokenCode == CTOK_ASM        ? Q_ASM
                               : CurTokenCode == CTOK_INLINE   ? Q_INLINE
                               : CurTokenCode == CTOK_EXPLICIT ? Q_EXPLICIT
                               : CurTokenCode == CTOK_VIRTUAL  ? uint32_t(Q_VIRTUAL)
                                                               : 0;
                if (bit) {
                    if (bits & bit)
                        CError_Error(214, CurTokenCode == CTOK_ASM        ? "asm"
                                          : CurTokenCode == CTOK_INLINE   ? "inline"
                                          : CurTokenCode == CTOK_EXPLICIT ? "explicit"
                                                                          : "virtual");
                    bits |= bit;
                    next();
                } else if (CurTokenCode == CTOK_DECLSPEC) {
                    if (next() != '(') {
                        CError_Error(15);
                        continue;
                    }
                    CParser_ParseDeclSpec(&declspec, false);
                    if (CurTokenCode != ')')
                        CError_Error(16);
                    next();
                } else if (CurTokenCode == CTOK_ATTRIBUTE) {
                    // Before a constructor's name as before a member's
                    // specifiers; the reader leaves the next token current.
                    CParser_ParseAttribute(nullptr, &declspec);
                } else {
                    break;
                }
            }
            switch (CurTokenCode) {
            case ';':
                if (copts.warn_emptydecl)
                    CError_Warning(117);
                next();
                continue;
            case CTOK_PUBLIC:
            case CTOK_PRIVATE:
            case CTOK_PROTECTED:
                if (bits || declspec.qual)
                    CError_Error(22);
                local = CurTokenCode == CTOK_PUBLIC ? 0 : CurTokenCode == CTOK_PRIVATE ? 1 : 2;
                if (next() != ':') {
                    CError_Error(71);
                    continue;
                }
                next();
                continue;
            case CTOK_TEMPLATE:
                reportBits(bits, 0);
                if (isLocalClass()) {
                    // Its bodies would be read inside the function's own
                    // body, whose records they would take over: the
                    // template is passed over.
                    if (!localTemplateReported)
                        CError_Error(248);
                    localTemplateReported = true;
                    skipMemberTemplate();
                    continue;
                }
                CTempl_ParseTemplateDecl(c, access);
                if (CurTokenCode == ';')
                    next();
                continue;
            case CTOK_USING:
                reportBits(bits, 0);
                next();
                CScope_ParseUsingDeclaration(c->members, access);
                if (CurTokenCode == ';')
                    next();
                continue;
            case '~':
                destructor(bits);
                expectSemicolon();
                continue;
            default: break;
            }
            // The look past the class's name keeps it current: after a
            // specifier (`virtual C clone()`) it is the result's type.
            if (CurTokenCode == CTOK_IDENT && CurTokenName == CTemplTool_WrittenClassName(c) &&
                CParser_PeekToken() == '(') {
                DeclaratorInfo spec{};
                spec.qual = declspec.qual;
                constructor(bits, spec);
                expectSemicolon();
                continue;
            }
            if (CurTokenCode == CTOK_OPERATOR) {
                int16_t after = CPrep_LookAheadToken();
                if (after == '(' || after == '[' || CMangler_OperatorCode(after)) {
                    if (!ordinary(bits, &declspec, true))
                        break;
                } else {
                    conversionFunction(bits, declspec);
                    expectSemicolon();
                }
                continue;
            }
            if (CurTokenCode == CTOK_IDENT && !bits && accessDeclarationAhead()) {
                CScope_ParseUsingDeclaration(c->members, access);
                if (CurTokenCode == ';')
                    next();
                continue;
            }
            if (!ordinary(bits, &declspec))
                break;
        }
    }
};

}  // namespace

namespace {
struct NestingLevel {
    NestingLevel() { CDecl_EnterNesting(); }
    ~NestingLevel() { CDecl_LeaveNesting(); }
};
// `friend struct F;`: the class the name finds. Read again in an instance,
// a base that depended on the template's parameters is not searched: the
// template declared the friend without it (`friend struct F;` in B<T> :
// A<T> is ::F, also where A<int> declares an F).
Type *friendClassNamed(NameNode *name)
{
    Type *found = CScope_FindTypeName(CScope_Current, name);
    ClassType *inst = CScope_Current->ownerClass;
    if (!found || found->kind != TK_CLASS || !inst || !(inst->flags & CLASS_FLAGS_TEMPL_INST))
        return found;
    ClassType *templ = CTemplTool_AsTemplClassInst(inst)->templ;
    ScopeRecord *home =
        static_cast<ClassType *>(found)->members ? static_cast<ClassType *>(found)->members->parent : nullptr;
    ClassType *declaring = home ? home->ownerClass : nullptr;
    if (!templ || !declaring || declaring == inst || !CClass_IsBaseOf(declaring, inst) ||
        CClass_IsBaseOf(declaring, templ))
        return found;
    if (Type *own = CScope_FindLocalTypeName(inst->members, name))
        return own;
    return inst->members->parent ? CScope_FindTypeName(inst->members->parent, name) : nullptr;
}

}  // namespace

void CDecl_ParseClassSpecifier(DeclaratorInfo *info, int key, bool consumeBrace, uint16_t classFlags)
{
    NestingLevel level;
    ClassBodyState state{};
    ClassType *c = nullptr;
    HeadSpecs head;
    uint8_t keyByte = uint8_t(key);
    // Class-template instantiation hands the record in: the head is skipped.
    if (info->type && info->type->kind == TK_CLASS) {
        c = static_cast<ClassType *>(info->type);
    } else {
        // A local class of a template body read at its definition: the body
        // is left to its tokens.
        CTemplFunc_RefuseBody();
        CDecl_ParseClassDeclSpec(&head.eflags, &head.uuid, &head.novtable, &head.alignBits, &head.intrinsic);
        if (CurTokenCode == ':' || CurTokenCode == '{') {
            c = CDecl_DeclareClass(classHome(), nullptr, nullptr, keyByte, true);
            applyHead(c, head);
            info->qual |= head.alignBits;
        } else if (CurTokenCode == CTOK_IDENT || CurTokenCode == CTOK_COLONCOLON) {
            NameNode *name = CurTokenName;
            int16_t after = CurTokenCode == CTOK_IDENT ? CPrep_LookAheadToken() : int16_t(CTOK_COLONCOLON);
            bool friendDecl = info->storageclass == SCLASS_FRIEND;
            Type *found = nullptr;
            Type *named = after == '<' ? CScope_FindTypeName(CScope_Current, name) : nullptr;
            // An instance's own name before `<` names its template
            // (`friend class A<int>;` read again in A<char>).
            if (named && named->kind == TK_CLASS && (static_cast<ClassType *>(named)->flags & CLASS_FLAGS_TEMPL_INST)) {
                ClassType *templ = static_cast<TemplClassInst *>(named)->templ;
                ClassTemplateRecord *r = templ ? CTemplTool_AsClassTemplate(templ) : nullptr;
                if (templ && templ->name == name)
                    named = r && r->primary ? r->primary : templ;
            }
            const bool templateNamed = named && named->kind == TK_CLASS &&
                                       (static_cast<ClassType *>(named)->flags & CLASS_FLAGS_TEMPLATE) &&
                                       !(static_cast<ClassType *>(named)->flags & CLASS_FLAGS_TEMPL_INST);
            // `struct X<args>::In`: the id qualifies the name, which is read
            // as any qualified one.
            if (templateNamed && templateIdQualifies())
                after = CTOK_COLONCOLON;
            if (after == '<' && named && named->kind == TK_TEMPLDEP &&
                static_cast<TemplDepType *>(named)->dtype == 11 && !templateIdQualifies()) {
                // `friend class TT<int>;`: a template template parameter's
                // id, a dependent type.
                next();
                info->type = CTempl_TemplTemplParamId(static_cast<TemplDepType *>(named));
                next();
                if (CurTokenCode == '{' || CurTokenCode == ':')
                    CError_Error(22);
                return;
            }
            if (templateNamed && after == '<') {
                // `struct X<args>`: an instance, or a dependent id.
                next();
                Type *id = CTempl_ClassTemplateId(static_cast<ClassType *>(named));
                next();
                if (id->kind != TK_CLASS) {
                    if (CurTokenCode == '{' || CurTokenCode == ':')
                        CError_Error(22);
                    info->type = id;
                    return;
                }
                c = static_cast<ClassType *>(id);
                c->eflags |= head.eflags;
            } else if (after == CTOK_COLONCOLON) {
                // A class named through its scope: `struct N::X { ... }`.
                LookupResult r{};
                // A member class defined outside its class (class A::B {})
                // may be private there: a definition names it in its own
                // context. In a function the name would be checked at once,
                // so the check waits for the token after it.
                const bool local = CScope_CurrentFunction != nullptr;
                const size_t accessMark = CClass_DeferredAccessMark();
                const bool wasDeferring = local && CScope_DeferTypeAccess(true);
                bool named = CScope_ParseTagName(&r);
                if (local) {
                    CScope_DeferTypeAccess(wasDeferring);
                    const bool defines =
                        named && r.type && r.type->kind == TK_CLASS && (CurTokenCode == '{' || CurTokenCode == ':');
                    if (defines)
                        CClass_CheckDeferredAccessSince(accessMark, static_cast<ClassType *>(r.type), nullptr);
                    else
                        CClass_CheckDeferredAccessSince(accessMark, CScope_CurrentClass, CScope_CurrentFunction);
                }
                if (named && !r.name && r.type && r.type->kind == TK_TEMPLDEP && CurTokenCode == CTOK_IDENT) {
                    // `struct A<T>::B`: a member of the instance the
                    // arguments make, its name left current.
                    next();
                    if (CurTokenCode == '{' || CurTokenCode == ':')
                        CError_Error(22);
                    info->type = r.type;
                    return;
                }
                if (named && !r.name && r.type && CurTokenCode == '>') {
                    // `struct N::X<args>`: the qualifier read the template-id
                    // and left its `>` current.
                    next();
                    if (r.type->kind == TK_TEMPLDEP) {
                        if (CurTokenCode == '{' || CurTokenCode == ':')
                            CError_Error(22);
                        info->type = r.type;
                        return;
                    }
                    if (r.type->kind == TK_CLASS)
                        r.name = static_cast<ClassType *>(r.type)->name;
                }
                if (!named || !r.name) {
                    CError_Error(22);
                    info->type = &stsignedint;
                    return;
                }
                name = r.name;
                found = r.type;
                if (!found) {
                    c = CDecl_DeclareClass(CScope_FindDeclarationScope(CScope_Current), name, nullptr, keyByte, true);
                    applyHead(c, head);
                }
            } else if (!friendDecl && (after == ':' || after == ';' || after == '{')) {
                info->tagDeclared = 1;
                next();
                // `struct b;` in b names the class itself, which is not a
                // member of itself (a body is refused below).
                if (after == ';' && CScope_Current->ownerClass && CScope_Current->ownerClass->name == name)
                    CError_Error(142);
                found = CScope_FindLocalTypeName(classHome(), name);
                if (!found) {
                    c = CDecl_DeclareClass(classHome(), name, nullptr, keyByte, true);
                    applyHead(c, head);
                }
            } else {
                next();
                found = friendDecl && CurTokenCode == ';' ? friendClassNamed(name)
                                                          : CScope_FindTypeName(CScope_Current, name);
                if (!found) {
                    c = CDecl_DeclareClass(CScope_FindDeclarationScope(CScope_Current), name, nullptr, keyByte, true);
                    applyHead(c, head);
                }
            }
            if (found) {
                bool defining = CurTokenCode == '{' || CurTokenCode == ':';
                if (found->kind == TK_CLASS) {
                    c = static_cast<ClassType *>(found);
                    if (c->mode != keyByte) {
                        if (c->mode != CLASS_MODE_UNION && keyByte != CLASS_MODE_UNION) {
                            if (copts.warn_structclass)
                                CError_Warning(244);
                        } else {
                            CError_Error(33, name->text);
                        }
                    }
                    c->eflags |= head.eflags;
                    if (head.novtable)
                        c->flags |= CLASS_FLAGS_NOVTABLE;
                    if (head.uuid) {
                        if (c->uuid && std::memcmp(c->uuid, head.uuid, 16))
                            CError_Error(320, static_cast<Type *>(c), 0);
                        c->uuid = head.uuid;
                    }
                } else if ((found->kind == TK_STRUCT || found->kind == TK_TEMPLDEP) && !defining) {
                    info->type = found;
                    return;
                } else {
                    CError_Error(33, name->text);
                    c = freshUnnamed(keyByte);
                }
            }
        } else {
            CError_Error(22);
            info->type = &stsignedint;
            return;
        }
        info->type = c;
        if (CurTokenCode != ':' && CurTokenCode != '{')
            return;
    }
    (void)classFlags;

    // A definition.
    info->definesType = 1;
    const bool inParameters = info->storageclass != SCLASS_FRIEND && CScope_Current->parameters;
    if (info->storageclass == SCLASS_FRIEND)
        CError_Error(102);
    else if (inParameters)
        CError_Error(32);
    for (ScopeRecord *s = CScope_Current; s; s = s->parent)
        if (s == c->members) {
            CError_Error(33, c->name->text);
            c = freshUnnamed(keyByte);
            break;
        }
    if (c->flags & CLASS_FLAGS_DEFINED) {
        // Objects declared with the first body keep their class: the second
        // body is read into a class of its own.
        CError_Error(197, static_cast<Type *>(c), 0);
        c = freshUnnamed(keyByte);
    }
    if (consumeBrace && info->storageclass != SCLASS_FRIEND && CTemplClass_DeferMemberClass(c, keyByte)) {
        info->type = c;
        return;
    }
    // An instance given a body of its own is a specialisation from here on:
    // a name its body looks up in it must not fill it from the template.
    if ((c->flags & CLASS_FLAGS_TEMPL_INST) && !CTemplTool_AsTemplClassInst(c)->instantiated)
        CTemplTool_AsTemplClassInst(c)->explicitlySpecialised = 1;
    if (copts.structalignment > 14)
        internal(__LINE__);
    c->eflags = uint8_t((c->eflags & 0x0F) | ((copts.structalignment + 1) << 4));
    if (CurTokenCode == ':') {
        if (keyByte == CLASS_MODE_UNION)
            CError_Error(304);
        CDecl_ParseBaseClause(c, keyByte, false);
    }
    info->type = c;

    ++classNesting;
    const size_t defaultsMark = deferredDefaults.size();
    ScopeState saved;
    CScope_EnterClassScope(c, &saved);
    uint8_t savedAccess = CScope_CurrentAccess;
    CBrowseSaveArea browseSave;
    if (CurTokenCode != '{') {
        CError_Error(36);
    } else {
        CBrowse_BeginClass(info, c, &browseSave);
        next();
        struct Hold {
            bool on;
            explicit Hold(bool h) : on(h) { heldBodies += on; }
            ~Hold() { heldBodies -= on; }
        } hold(inParameters);
        BodyReader reader{&state, c, uint8_t(keyByte == CLASS_MODE_CLASS ? 1 : 0)};
        reader.run();
        CBrowse_EndClass(CPrep_BrowserFileOffset(), &browseSave);
        if (CurTokenCode == '}' && consumeBrace)
            next();
    }
    CScope_CurrentAccess = savedAccess;
    CDecl_CompleteClass(&state, c);
    parseDeferredDefaults(defaultsMark);
    if (head.intrinsic)
        CDecl_SetVectorType(info);
    CScope_RestoreScope(&saved);
    info->type = c;
    if (--classNesting == 0 && !queuedBodies.empty())
        parseQueuedBodies();
}

bool CDecl_ParseLocalClassBodies()
{
    if (localBodies.empty())
        return false;
    int16_t code = CurTokenCode;
    // A body may hold local classes of its own; they queue behind.
    while (!localBodies.empty()) {
        std::vector<QueuedBody> bodies;
        bodies.swap(localBodies);
        for (auto &b : bodies) {
            std::vector<QueuedBody> one{b};
            localBodyFirstLocal = CParser_GetUniqueID();
            parseBodies(one);
            localBodyFirstLocal = 0;
        }
    }
    int32_t position;
    CPrep_GetTokenPosition(&position);
    CurTokenCode = position > 0 && code != CTOK_EOF ? CPrep_RereadCurrentToken(true) : code;
    return true;
}

bool CDecl_IsEnclosingFunctionLocal(const Object *object)
{
    return localBodyFirstLocal && object->datatype == DATA_KIND_LOCAL && object->localNumber < localBodyFirstLocal;
}

bool CDecl_DeferDefaultArgument(FunctionParam *param)
{
    // A friend's declarator is read with the namespace around its class
    // current, in the class's scopes: its default is the class's too.
    ClassType *tclass = CScope_CurrentClass ? CScope_CurrentClass : CClass_FriendDeclaratorClass;
    if (!classNesting || !copts.defer_defarg_parsing || !tclass)
        return false;
    DeferredDefaultArg d{param, CInline_CopyExpression(CExpr_NewIntZero(), 1), {}, CScope_Current, tclass};
    collectDefaultTokens(&d.tokens);
    param->dexpr = d.placeholder;
    deferredDefaults.push_back(d);
    return true;
}

void CDecl_ResetClassState()
{
    deferredDefaults.clear();
    queuedBodies.clear();
    queuedBodies.shrink_to_fit();
    localBodies.clear();
    localBodies.shrink_to_fit();
    localBodyFirstLocal = 0;
    classNesting = 0;
    heldBodies = 0;
    lastMemberClass = nullptr;
    lastMember = nullptr;
}
