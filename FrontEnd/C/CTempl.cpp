#include "FrontEnd/C/CTempl.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "FrontEnd/C/CBrowse.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("CTempl.cpp", line); }

int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

template <typename T> T *globalRecord()
{
    T *r = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    Mem_Clear(r, sizeof(T));
    return r;
}

template <typename T> T *functionRecord()
{
    T *r = static_cast<T *>(Mem_FunctionAlloc(sizeof(T)));
    Mem_Clear(r, sizeof(T));
    return r;
}

// Where the declaration after the current template head begins, kept
// with a function template for its instances.
int32_t funcDeclStart = -1;

// The member scopes given the parameters of the declaration being read,
// with the parents they had.
struct Reparented {
    ScopeRecord *scope;
    ScopeRecord *parent;
};
std::vector<Reparented> reparented;
ScopeRecord *declarationParams = nullptr;

// The `template<>` prefixes before the parameter list being read: a member
// template of a specialised instance has its parameters one level down per
// prefix, as the instance's own declaration of it has.
uint8_t specialisedPrefixes = 0;
// The parameter scope of the declaration being read follows such a prefix.
bool declarationPrefixed = false;
// The next declaration is a member template's definition read again by an
// instance of its class; the one being read is such.
bool replayNext = false;
bool declarationReplayed = false;
// For such a definition, the scope binding its names for the class's
// parameters above the instance's members, when they are other names.
ScopeRecord *replayNames = nullptr;
ScopeRecord *declarationNames = nullptr;
// The member templates of instances given a definition of their own.
std::set<FuncTemplateRecord *> specialisedForInstance;
// A friend template's declarator is being read: an instance qualifying its
// name (`template <class U> friend void S<T>::f(U);` in an instance of a
// class template) sees the friend's own parameters after its members.
bool friendDeclarator = false;

// Where the declaration being read began: its `template` token.
SourceFile *browseFile = nullptr;
uint32_t browseStart = 0;

uint8_t classKey(int16_t token)
{
    return token == CTOK_STRUCT ? CLASS_MODE_STRUCT : token == CTOK_UNION ? CLASS_MODE_UNION : CLASS_MODE_CLASS;
}

bool isClassKey(int16_t token) { return token == CTOK_STRUCT || token == CTOK_UNION || token == CTOK_CLASS; }

// The level of the parameters of a list read here: one per enclosing class
// template or instance.
uint8_t nestingLevel()
{
    uint8_t level = 0;
    for (ScopeRecord *s = CScope_Current; s; s = s->parent)
        if (s->ownerClass && (s->ownerClass->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)))
            ++level;
    return level;
}

// The outermost cv-qualifiers of a parameter or argument type.
constexpr uint32_t kArgQualifiers = Q_CONST | Q_VOLATILE | Q_PASCAL | Q_NOTHROW | Q_ALIGNED_MASK;

// A type built on a local class or enumeration cannot be an argument:
// void stands for it.
Type *checkArgType(Type *t) { return CTemplTool_CheckTemplArgType(t) ? t : &stvoid; }

Type *parseTypeArgument(uint32_t *qual)
{
    DeclaratorInfo info{};
    info.functionTest = 1;
    CParser_GetDeclSpecs(&info, false);
    if (info.storageclass)
        CError_Error(78);
    if (info.qual & ~kArgQualifiers)
        CError_QualifierError(info.qual & ~kArgQualifiers);
    CDecl_ParseDeclarator(&info);
    if (info.name)
        CError_Error(22);
    *qual = info.qual & (Q_CONST | Q_VOLATILE);
    return info.type ? checkArgType(info.type) : &stsignedint;
}

// A non-type argument or default, read with `>` ending the expression.
ENode *parseNonTypeArgument()
{
    uint8_t saved = CExpr_InTemplateArgs;
    CExpr_InTemplateArgs = 1;
    ENode *e = CExpr_ParseAssignmentExpr();
    CExpr_InTemplateArgs = saved;
    return e;
}

// The forms a non-type argument may take; anything else is message 272
// and the constant 0.
ENode *checkNonTypeArg(ENode *e, Type *type)
{
    if (CTemplTool_IsDependentExpr(e))
        return e;
    // A parameter whose type came from an earlier argument (`template
    // <class T, T V>` with T double) may have a type no argument can have.
    if (type && !CTemplTool_IsDependentType(type) && type->kind != TK_INT && type->kind != TK_ENUM &&
        type->kind != TK_POINTER && type->kind != TK_MEMBERPOINTER) {
        CError_Error(27, type, 0);
        return CExpr_NewIntZero();
    }
    if (type && !CTemplTool_IsDependentType(type) && (type->kind == TK_INT || type->kind == TK_ENUM)) {
        e = CExpr_ConvertForInit(e, type, 0, false);
        if (e->type != EINTCONST) {
            CError_Error(272);
            return CExpr_NewIntZero();
        }
        return e;
    }
    // Read without the parameter's type, a const object with a known value
    // is that value, as it would be once converted.
    if (!type)
        e = CExpr_DecayAndFoldConstObject(e);
    if (e->type == EINTCONST)
        return e;
    // The object itself (a function, an array) or the one whose address is
    // taken. One without linkage is dropped, since no instance name can
    // carry it.
    Object *named = e->type == EOBJREF                                            ? e->object
                    : e->type == EINDIRECT && e->left && e->left->type == EOBJREF ? e->left->object
                                                                                  : nullptr;
    if (named) {
        if (CParser_HasInternalLinkage(named)) {
            // The argument is wrong, not the construct: a trial reading of a
            // declaration still sees one, and the real reading reports it.
            // The argument put in its place keeps the pointer type, so that the instance
            // raises nothing more.
            CError_ErrorNoTrap(258, named);
            Type *pointer = type ? type : e->rtype;
            return pointer && pointer->kind == TK_POINTER ? CExpr_NewIntConst(pointer, 0) : CExpr_NewIntZero();
        }
        return e;
    }
    if (e->type == EOBJACCESS)
        return e;
    CError_Error(272);
    return CExpr_NewIntZero();
}

// The form by which an instance is known: a constant, the object whose
// address or reference is the argument, or the one member a member
// pointer names, chosen by the parameter's type `type`.
ENode *instanceArgForm(ENode *e, Type *type)
{
    if (CTemplTool_IsDependentExpr(e))
        return e;
    if (type && type->kind == TK_MEMBERPOINTER) {
        if (e->type == EOBJACCESS) {
            ENode *member = CTemplTool_ResolveMemberArg(e, type, true);
            return member ? member : CExpr_NewIntZero();
        }
        // Otherwise only a member pointer constant: a null one cast to the
        // parameter's type.
        if (e->type == EINTCONST && e->rtype && e->rtype->kind == TK_MEMBERPOINTER &&
            CParser_IsSameType(e->rtype, type))
            return e;
        if (ENode *null = CTemplTool_NullMemberFunctionArg(e, type))
            if (CParser_IsSameType(e->rtype, type))
                return null;
        CError_Error(272);
        return CExpr_NewIntZero();
    }
    // A function named for a pointer to function: the one of its set the
    // pointer's type takes.
    if (e->type == EOBJACCESS && type && type->kind == TK_POINTER &&
        static_cast<PointerType *>(type)->target->kind == TK_FUNC) {
        e = CExpr_ConvertForInit(e, type, 0, false);
        while (e->type == ETYPCON && e->left)
            e = e->left;
        if (e->type == EOBJREF)
            return e;
        CError_Error(272);
        return CExpr_NewIntZero();
    }
    // No integer is the address of an object, not even 0. The constant put
    // in its place has the parameter's type, as after any refused address,
    // so that the instance raises nothing more.
    if (e->type == EINTCONST && type && type->kind == TK_POINTER && !(e->rtype && e->rtype->kind == TK_POINTER)) {
        CError_Error(272);
        return CExpr_NewIntConst(type, 0);
    }
    if (e->type == EINDIRECT && e->left && e->left->type == EOBJREF)
        e = e->left;
    // An array given for a pointer is its first element's address.
    if (e->type == EOBJREF && type && type->kind == TK_POINTER &&
        !(static_cast<PointerType *>(type)->qual & Q_REFERENCE) && e->object && e->object->type &&
        e->object->type->kind == TK_ARRAY) {
        e = CExpr_CopyNode(e);
        e->rtype = type;
    }
    if (e->type == EINTCONST || e->type == EOBJREF)
        return e;
    CError_Error(272);
    return CExpr_NewIntZero();
}

// A parameter of function or array type takes a pointer to the function
// or to the array's first element.
Type *adjustedParamType(Type *t)
{
    if (t && t->kind == TK_FUNC)
        return CDecl_NewPointerType(t);
    if (t && t->kind == TK_ARRAY)
        return CDecl_NewPointerType(static_cast<ArrayType *>(t)->element);
    return t;
}

// The parameters of a template template parameter, `wanted`, take a class
// template whose parameters are `given`: kinds alike one for one, and
// non-type parameters of one type. A type that depends on a parameter
// (`template <class U, U u> class W` for `template <class T, const T t>`,
// or one of an enclosing template's) is known only where the argument is
// used, so it takes any; the const or volatile of the parameter itself is
// no part of its type.
bool templTemplParamsFit(TemplateParam *wanted, TemplateParam *given)
{
    for (; wanted && given; wanted = wanted->next, given = given->next) {
        if (wanted->kind != given->kind)
            return false;
        if (wanted->kind == TEMPL_PARAM_NONTYPE) {
            auto *a = static_cast<Type *>(wanted->first), *b = static_cast<Type *>(given->first);
            if (!CTemplTool_IsDependentType(a) && !CTemplTool_IsDependentType(b) && a != b &&
                !(a && b && CParser_TypesMatch(a, b)))
                return false;
        }
        if (wanted->kind == TEMPL_PARAM_TEMPLATE && !templTemplParamsFit(static_cast<TemplateParam *>(wanted->first),
                                                                         static_cast<TemplateParam *>(given->first)))
            return false;
    }
    return !wanted && !given;
}

// A template template argument: the name of a class template, or of a
// template template parameter.
Type *parseTemplTemplArg(TemplateParam *param)
{
    if (CurTokenCode != CTOK_IDENT && CurTokenCode != CTOK_COLONCOLON) {
        CError_Error(22);
        next();
        return nullptr;
    }
    Type *type = nullptr;
    bool past = false;
    // A name with arguments is no template itself: only the qualifier of
    // one (`D<T>::template B`).
    const int16_t after = CurTokenCode == CTOK_IDENT ? CParser_PeekToken() : 0;
    if (CurTokenCode == CTOK_IDENT && after != CTOK_COLONCOLON && after != '<') {
        type = CScope_FindTypeName(CScope_Current, CurTokenName);
    } else {
        LookupResult result{};
        if (CScope_ParseTypeName(&result) || result.type)
            type = result.type;
        // A qualified name leaves the token after it current, but a member
        // of a dependent type its last name.
        past = !(type && CTemplTool_IsDependentType(type) && CurTokenCode == CTOK_IDENT);
    }
    if (type && type->kind == TK_CLASS && (static_cast<ClassType *>(type)->flags & CLASS_FLAGS_TEMPLATE) &&
        !(static_cast<ClassType *>(type)->flags & CLASS_FLAGS_TEMPL_INST)) {
        ClassTemplateRecord *r = CTemplTool_AsClassTemplate(static_cast<ClassType *>(type));
        // Explicit arguments of a set of function templates are checked
        // against each template's own parameters as it is tried.
        if (param && param->first &&
            !templTemplParamsFit(static_cast<TemplateParam *>(param->first), r->templ.params)) {
            CError_Error(136);
            if (!past)
                next();
            return nullptr;
        }
    } else if (!(type && type->kind == TK_TEMPLDEP &&
                 (static_cast<TemplDepType *>(type)->dtype == 1 || static_cast<TemplDepType *>(type)->dtype == 11))) {
        CError_Error(275);
    }
    if (!past)
        next();
    return type;
}

bool endsTypeArgument(int16_t t) { return t == ',' || t == '>'; }

// One parameter of a template parameter list (the token after `<` or `,`
// current); null after a report that ends the list.
TemplateParam *parseTemplParam(ScopeRecord *scope, uint16_t position, uint8_t level)
{
    TemplateParam *p = globalRecord<TemplateParam>();
    p->position = position;
    p->level = level;
    int32_t start;
    CPrep_GetTokenPosition(&start);
    bool nonType = true;
    if (CurTokenCode == CTOK_CLASS || CurTokenCode == CTOK_TYPENAME) {
        next();
        NameNode *name = nullptr;
        if (CurTokenCode == CTOK_IDENT) {
            name = CurTokenName;
            next();
        }
        if (CurTokenCode == '=' || endsTypeArgument(CurTokenCode)) {
            nonType = false;
            p->kind = TEMPL_PARAM_TYPE;
            p->name = name;
            if (CurTokenCode == '=') {
                next();
                uint32_t qual = 0;
                p->first = parseTypeArgument(&qual);
                p->qual = qual;
            }
        } else {
            // `class X::Y n` or `typename T::U n`: a non-type parameter.
            CPrep_RestoreTokenPosition(start);
            CurTokenCode = CPrep_RereadCurrentToken(true);
        }
    } else if (CurTokenCode == CTOK_TEMPLATE) {
        nonType = false;
        p->kind = TEMPL_PARAM_TEMPLATE;
        if (next() != '<') {
            CError_TemplateArgListError(CurTokenCode, 1);
            return nullptr;
        }
        // The nested names are visible only inside the nested list.
        ScopeRecord *nested = CTemplTool_OpenParamScope();
        TemplateParam *head = nullptr, **tail = &head;
        uint16_t n = 0;
        if (next() != '>') {
            for (;;) {
                TemplateParam *q = parseTemplParam(nested, n++, 0);
                if (!q)
                    break;
                *tail = q;
                tail = &q->next;
                if (CurTokenCode != ',')
                    break;
                next();
            }
        } else {
            CError_Error(130);
        }
        CScope_Current = nested->parent;
        p->first = head;
        if (CurTokenCode != '>')
            CError_Error(132);
        else
            next();
        if (CurTokenCode != CTOK_CLASS)
            CError_Error(22);
        else
            next();
        if (CurTokenCode == CTOK_IDENT) {
            p->name = CurTokenName;
            next();
        }
        if (CurTokenCode == '=') {
            next();
            p->second = parseTemplTemplArg(nullptr);
        }
    }
    if (nonType) {
        p->kind = TEMPL_PARAM_NONTYPE;
        DeclaratorInfo info{};
        CParser_GetDeclSpecs(&info, false);
        if (info.storageclass)
            CError_Error(78);
        CDecl_ParseDeclarator(&info);
        uint32_t allowed = kArgQualifiers | Q_REFERENCE;
        if (info.qual & ~allowed)
            CError_QualifierError(info.qual & ~allowed);
        Type *t = info.type ? info.type : &stsignedint;
        if (t->kind == TK_FUNC)
            t = CDecl_NewPointerType(t);
        else if (t->kind == TK_ARRAY)
            t = CDecl_NewPointerType(static_cast<ArrayType *>(t)->element);
        if (t->kind != TK_INT && t->kind != TK_ENUM && t->kind != TK_TEMPLDEP && t->kind != TK_MEMBERPOINTER &&
            t->kind != TK_POINTER) {
            CError_Error(130);
            t = &stsignedint;
        }
        p->first = t;
        p->qual = info.qual & (Q_CONST | Q_VOLATILE);
        p->name = info.name;
        if (CurTokenCode == '=') {
            next();
            ENode *e = checkNonTypeArg(parseNonTypeArgument(), t);
            p->defaultExpr = CInline_CopyExpression(e, 1);
        }
    }
    if (p->name)
        CTemplTool_DeclareTemplParam(scope, p);
    return p;
}

// A whole parameter list after `<` (the token after it current), up to and
// past its `>`.
TemplateParam *parseTemplParamList(ScopeRecord *scope, uint8_t level)
{
    TemplateParam *head = nullptr, **tail = &head;
    uint16_t position = 0;
    for (;;) {
        TemplateParam *p = parseTemplParam(scope, position++, level);
        if (!p)
            break;
        *tail = p;
        tail = &p->next;
        if (CurTokenCode != ',')
            break;
        next();
    }
    if (CurTokenCode != '>')
        CError_Error(132);
    next();
    return head;
}

// Skips `<...>` after a class template's name by bracket matching; true
// when the outermost `>` was reached (the token after it current).
bool skipWrittenArgs()
{
    struct Closer {
        char c;
        bool angle;
    };
    Closer stack[255];
    int depth = 0;
    stack[depth++] = {'>', true};
    for (;;) {
        int16_t t = next();
        switch (t) {
        case '}':
        case ';':
        case '=':
        case '{':
        case CTOK_EOF: return false;
        case '(':
        case '[':
            if (depth == 255)
                return false;
            stack[depth++] = {char(t == '(' ? ')' : ']'), false};
            break;
        case '<':
            if (stack[depth - 1].angle) {
                if (depth == 255)
                    return false;
                stack[depth++] = {'>', true};
            }
            break;
        case ')':
        case ']':
        case '>':
            if (t == '>' && !stack[depth - 1].angle)
                break;
            if (stack[depth - 1].c != t)
                return false;
            if (--depth == 0) {
                next();
                return true;
            }
            break;
        default: break;
        }
    }
}

void skipDeclaration()
{
    while (CurTokenCode != ';' && CurTokenCode != CTOK_EOF) {
        if (CurTokenCode == '{') {
            TokenList ignored{};
            CPrep_CollectTokens(&ignored, nullptr);
            CurTokenCode = ';';
            return;
        }
        next();
    }
}

// The body of a function template or of an out-of-class member is kept as
// tokens; `;` is made current after it.
void collectBody(TokenList *tokens)
{
    CPrep_CollectTokens(tokens, nullptr);
    if (CPrep_LookAheadToken() == ';')
        next();
    else
        CurTokenCode = ';';
}

bool bodyFollows() { return CurTokenCode == '{' || CurTokenCode == ':' || CurTokenCode == CTOK_TRY; }

FuncTemplateRecord *recordOf(Object *function) { return CTemplFunc_RecordOf(function); }

// The declaration up to and with the body's first token (or its `;`), read
// again for each instance.
void keepDeclaration(FuncTemplateRecord *r)
{
    if (funcDeclStart < 0)
        return;
    int32_t at;
    CPrep_GetTokenPosition(&at);
    TokenList declaration{};
    CPrep_CopyTokenRange(&declaration, funcDeclStart, at);
    if (declaration.count)
        r->declaration = declaration;
}

void templateBody(FuncTemplateRecord *r)
{
    auto *ft = static_cast<FunctionType *>(r->function->type);
    if (bodyFollows() || CurTokenCode == ';')
        keepDeclaration(r);
    if (bodyFollows()) {
        if (ft->flags & FUNC_FLAGS_DEFINED)
            CError_Error(234, r->function);
        ft->flags |= FUNC_FLAGS_DEFINED;
        collectBody(&r->body);
        // A friend's body names its class's members, which the body read
        // at the definition does not bind: its instances read its tokens.
        if (copts.parse_func_templ && !r->readingScope)
            CTemplFunc_ParseFuncTemplBody(r);
        CBrowse_AddFunctionTemplate(r->function, browseFile, browseStart, CPrep_BrowserFileOffset() + 1);
    } else if (CurTokenCode != ';') {
        CError_Error(22);
        skipDeclaration();
    }
}

FuncTemplateRecord *newFuncTemplate(DeclaratorInfo *info, TemplateParam *params, ScopeRecord *scope, ClassType *tclass,
                                    uint8_t access, bool isStatic)
{
    if (tclass)
        info->type = CTemplFunc_MethodType(static_cast<FunctionType *>(info->type), tclass, isStatic);
    FuncTemplateRecord *r = globalRecord<FuncTemplateRecord>();
    r->tclass = tclass;
    r->isStatic = isStatic;
    r->templ.params = params;
    r->name = info->name;
    if (tclass && (tclass->flags & CLASS_FLAGS_TEMPLATE))
        r->templ.origin = &CTemplTool_AsClassTemplate(tclass)->templ;
    Object *o = CParser_NewFunctionObject(info);
    o->nspace = scope;
    o->access = tclass ? access : 0;
    o->name = info->name;
    o->linkName = CParser_GetUniqueName();
    static_cast<FunctionType *>(o->type)->flags |= FUNC_FLAGS_TEMPLATE;
    r->function = o;
    CTemplFunc_AddTemplate(r);
    CScope_AddObject(scope, info->name, o);
    return r;
}

// An earlier declaration of the same function template in the scope.
FuncTemplateRecord *findFuncTemplate(ScopeRecord *scope, NameNode *name, TemplateParam *params, Type *type)
{
    for (ScopeObjectList *l = CScope_FindName(scope, name); l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        if (!o->type || o->type->kind != TK_FUNC ||
            !(static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE))
            continue;
        FuncTemplateRecord *r = recordOf(o);
        if (r && CTemplTool_EqualParamLists(r->templ.params, params) && CParser_TypesMatch(o->type, type))
            return r;
    }
    return nullptr;
}

bool hasVariableLength(Type *t)
{
    for (; t;) {
        if (t->kind == TK_ARRAY) {
            if (static_cast<ArrayType *>(t)->variable)
                return true;
            t = static_cast<ArrayType *>(t)->element;
        } else if (t->kind == TK_POINTER) {
            t = static_cast<PointerType *>(t)->target;
        } else if (t->kind == TK_FUNC) {
            for (FunctionParam *p = static_cast<FunctionType *>(t)->args; p && !CDecl_IsListMarker(p); p = p->next)
                if (hasVariableLength(p->type))
                    return true;
            t = static_cast<FunctionType *>(t)->result;
        } else {
            return false;
        }
    }
    return false;
}

// The out-of-class definition of a member of a class template.
void memberDefinition(DeclaratorInfo *info, ClassType *owner)
{
    // A conversion function, constructor or destructor without its
    // parameter list was reported by the declarator.
    const bool special =
        info->conversion || info->name == CMangler_ConstructorName || info->name == CMangler_DestructorName;
    if (special && info->type->kind != TK_FUNC) {
        skipDeclaration();
        return;
    }
    // The definition is read again by each instance of the template its
    // first list belongs to: a member of a class (or class template) nested
    // in a class template is defined in each instance's own copy.
    ClassTemplateRecord *templ = CTemplClass_OutermostTemplate(owner);
    if (!templ) {
        CError_Error(91);
        skipDeclaration();
        return;
    }
    Object *member = nullptr;
    ScopeObjectList *found = CScope_FindName(owner->members, info->name);
    for (ScopeObjectList *l = found; l && !member; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        if (info->type->kind != TK_FUNC || (o->type && o->type->kind == TK_FUNC))
            member = o;
    }
    // Of overloaded member functions, the one the definition's parameters
    // name.
    if (member && info->type->kind == TK_FUNC)
        for (ScopeObjectList *l = found; l; l = l->next) {
            auto *o = static_cast<Object *>(l->object);
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT && o->type && o->type->kind == TK_FUNC &&
                CTemplFunc_SameMemberSignature(static_cast<FunctionType *>(o->type),
                                               static_cast<FunctionType *>(info->type))) {
                member = o;
                break;
            }
        }
    if (!member) {
        if (found && info->type->kind != TK_FUNC)
            CError_Error(23, info->name->text);
        else if (info->conversion)
            CError_Error(51, "conversion function");
        else
            CError_Error(41, info->name->text);
        skipDeclaration();
        return;
    }
    if (info->type->kind != TK_FUNC) {
        const uint32_t compared = Q_CONST | Q_VOLATILE | Q_PASCAL;
        const bool same =
            CParser_TypesMatch(member->type, info->type) && (member->qual & compared) == (info->qual & compared);
        if (!same)
            CError_Error(150, info->name->text, member->type, member->qual, info->type, info->qual);
        // Only a static data member is defined without a parameter list.
        if (member->datatype != DATA_KIND_DATA) {
            if (same)
                CError_Error(23, info->name->text);
            skipDeclaration();
            return;
        }
    }
    TokenList tokens{};
    if (info->type->kind == TK_FUNC) {
        if (!bodyFollows()) {
            if (CurTokenCode != ';')
                CError_ErrorSkipConstruct(24);
            return;
        }
        auto *ft = static_cast<FunctionType *>(member->type);
        bool defined = ft->flags & FUNC_FLAGS_DEFINED;
        CPrep_CollectTokens(&tokens, nullptr);
        TemplMemberDef whole{};
        CTemplClass_KeepDeclaration(&whole);
        if (CPrep_LookAheadToken() == ';')
            next();
        else
            CurTokenCode = ';';
        if (defined) {
            CError_Error(234, member);
            return;
        }
        ft->flags |= FUNC_FLAGS_DEFINED;
        TemplMemberDef *d = CTemplClass_AddMemberDefinition(templ, member, &tokens);
        d->declaration = whole.declaration;
        d->params = whole.params;
        d->outerNames = declarationNames;
        CTemplClass_ReadMemberDefinition(templ, d, static_cast<FunctionType *>(info->type));
        CTemplClass_DefineInInstances(templ, d);
        return;
    }
    if (CurTokenCode == '=' || CurTokenCode == '(')
        CPrep_CollectDeclarationTokens(&tokens, nullptr);
    TemplMemberDef whole{};
    CTemplClass_KeepDeclaration(&whole);
    TemplMemberDef *d = CTemplClass_AddMemberDefinition(templ, member, &tokens);
    if (d->member == member && !d->declaration.count) {
        d->declaration = whole.declaration;
        d->params = whole.params;
        CTemplClass_DefineInInstances(templ, d);
    }
}

// A constructor template in its class (the class's name current).
void constructorTemplate(DeclaratorInfo *info, TemplateParam *params, ClassType *tclass, uint8_t access,
                         bool friendDecl)
{
    if (friendDecl)
        CError_Error(102);
    if (info->qual & ~(Q_INLINE | Q_EXPLICIT))
        CError_QualifierError(info->qual & ~(Q_INLINE | Q_EXPLICIT));
    info->type = &stvoidptr;
    info->member = 1;
    CDecl_ParseDeclarator(info);
    if (info->type->kind != TK_FUNC) {
        CError_Error(142);
        skipDeclaration();
        return;
    }
    auto *ft = static_cast<FunctionType *>(info->type);
    if (!CDecl_CheckCopyConstructorParam(ft->args, tclass)) {
        CError_Error(140);
        ft->args = nullptr;
    }
    ft->flags |= FUNC_FLAGS_CONSTRUCTOR;
    info->name = CMangler_ConstructorName;
    templateBody(newFuncTemplate(info, params, tclass->members, tclass, access, false));
}

// `operator T()` as a member template (`operator` current).
void conversionTemplate(DeclaratorInfo *info, TemplateParam *params, ClassType *tclass, uint8_t access, bool friendDecl)
{
    next();
    if (!tclass) {
        CError_Error(22);
        skipDeclaration();
        return;
    }
    if (friendDecl)
        CError_Error(102);
    if (info->qual & ~Q_INLINE)
        CError_QualifierError(info->qual & ~Q_INLINE);
    tclass->flags |= CLASS_FLAGS_HAS_CONVERSIONS;
    info->member = 1;
    info->type = CDecl_ParseConversionType(&info->qual);
    info->name = CMangler_ConversionFuncName(info->type, info->qual);
    info->conversion = 1;
    CDecl_MakeConversionFuncType(info);
    templateBody(newFuncTemplate(info, params, tclass->members, tclass, access, false));
}

// `A<T>::B` whose arguments are parameters, each a type: the class B that
// the class template A declares, or null.
ClassType *memberClassNamed(TemplDepType *t)
{
    if (t->dtype != 1 || !t->first || static_cast<Type *>(t->first)->kind != TK_TEMPLDEP)
        return nullptr;
    auto *id = static_cast<TemplDepType *>(t->first);
    if (id->dtype != 2)
        return nullptr;
    for (TemplArg *a = static_cast<TemplArg *>(id->second); a; a = a->next)
        if (a->kind != TEMPL_PARAM_TYPE || !a->type || a->type->kind != TK_TEMPLDEP ||
            static_cast<TemplDepType *>(a->type)->dtype != 0)
            return nullptr;
    auto *templ = static_cast<ClassType *>(id->first);
    Type *member = templ && templ->members
                       ? CScope_FindLocalTypeName(templ->members, static_cast<NameNode *>(t->second))
                       : nullptr;
    return member && member->kind == TK_CLASS ? static_cast<ClassType *>(member) : nullptr;
}

// Befriends by `tclass` the functions and function templates named `name`
// in `qualifier`'s class; false when it has none.
bool befriendMembers(ClassType *tclass, ScopeRecord *qualifier, NameNode *name)
{
    bool found = false;
    for (ScopeObjectList *l = CScope_FindName(qualifier, name); l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        if (o->type && o->type->kind == TK_FUNC) {
            CClass_AddFriend(tclass, o, nullptr);
            found = true;
        }
    }
    return found;
}

// The level the parameters of a member template that `owner` declares in
// its body have: one per enclosing class template or instance, `owner`
// among them.
uint8_t memberLevelOf(ClassType *owner)
{
    uint8_t level = 0;
    for (ClassType *c = owner; c; c = c->members && c->members->parent ? c->members->parent->ownerClass : nullptr)
        if (c->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST))
            ++level;
    return level;
}

// A member template of an explicit specialisation, defined outside it at
// namespace scope, has read its list at level 0, where its class declared
// the same list one level deeper for each class around it and itself. The
// definition's parameters and the type it declares take the class's level,
// so that it names the template its class declared.
void takeMemberLevel(DeclaratorInfo *info, TemplateParam *params, uint8_t level)
{
    TemplArg *args = nullptr, **tail = &args;
    for (TemplateParam *p = params; p; p = p->next)
        if (p->level == level)
            return;
    for (TemplateParam *p = params; p; p = p->next) {
        TemplArg *a = globalRecord<TemplArg>();
        a->kind = p->kind;
        a->position = p->position;
        a->level = p->level;
        p->level = level;
        if (p->kind == TEMPL_PARAM_NONTYPE)
            a->expr = CTemplTool_ParamExpr(p);
        else
            a->type = CTemplTool_ParamType(p);
        *tail = a;
        tail = &a->next;
    }
    TemplSubstContext ctx;
    ctx.bindings.args = args;
    ctx.tentative = true;
    Type *t = CTemplTool_SubstType(info->type, nullptr, &ctx);
    if (!ctx.failed && t)
        info->type = t;
}

// Everything of a template declaration after its parameter lists that is
// no class template.
void parseFuncTemplateDecl(TemplateParam *params, ClassType *tclass, uint8_t access, bool friendDecl)
{
    bool reported = false;
    for (TemplateParam *p = params; p; p = p->next) {
        if (p->kind == TEMPL_PARAM_TYPE      ? p->first != nullptr
            : p->kind == TEMPL_PARAM_NONTYPE ? p->defaultExpr != nullptr
                                             : p->second != nullptr) {
            if (!reported)
                CError_Error(279);
            reported = true;
            if (p->kind == TEMPL_PARAM_TYPE)
                p->first = nullptr;
            else if (p->kind == TEMPL_PARAM_NONTYPE)
                p->defaultExpr = nullptr;
            else
                p->second = nullptr;
        }
    }
    DeclaratorInfo info{};
    info.friendAllowed = tclass != nullptr;
    if (friendDecl)
        info.storageclass = SCLASS_FRIEND;
    info.templateDeclaration = 1;
    if (CurTokenCode == CTOK_OPERATOR && !CMangler_OperatorCode(CPrep_LookAheadToken()) &&
        CPrep_LookAheadToken() != '(' && CPrep_LookAheadToken() != '[') {
        conversionTemplate(&info, params, tclass, access, friendDecl);
        return;
    }
    if (tclass && (CurTokenCode == CTOK_INLINE || CurTokenCode == CTOK_EXPLICIT)) {
        // `template <class U> inline A(const A<U> &);`: specifiers before
        // a constructor template's name.
        int32_t start;
        CPrep_GetTokenPosition(&start);
        uint32_t qual = 0;
        for (; CurTokenCode == CTOK_INLINE || CurTokenCode == CTOK_EXPLICIT; next())
            qual |= CurTokenCode == CTOK_INLINE ? Q_INLINE : Q_EXPLICIT;
        if (CurTokenCode == CTOK_IDENT && CurTokenName == CTemplTool_WrittenClassName(tclass) &&
            CParser_PeekToken() == '(') {
            info.qual |= qual;
        } else {
            CPrep_RestoreTokenPosition(start);
            CurTokenCode = CPrep_RereadCurrentToken(true);
        }
    }
    // The look past the class's name keeps it current: before a declarator
    // (`N f(P)`) it is the result's type.
    if (tclass && CurTokenCode == CTOK_IDENT && CurTokenName == CTemplTool_WrittenClassName(tclass) &&
        CParser_PeekToken() == '(') {
        constructorTemplate(&info, params, tclass, access, friendDecl);
        return;
    }
    CParser_GetDeclSpecs(&info, true);
    if (CurTokenCode == ';') {
        // A friend class or an elaborated class template name.
        if (friendDecl && tclass) {
            Type *t = info.type;
            // A dependent class is befriended by each instance; the member
            // class of a class template named with the friend's parameters
            // (`template <class T> friend struct A<T>::B;`) is that member
            // of each of its instances.
            if (t && t->kind == TK_TEMPLDEP) {
                if (ClassType *member = memberClassNamed(static_cast<TemplDepType *>(t)))
                    CClass_AddFriend(tclass, nullptr, member);
                return;
            }
            if (!t || t->kind != TK_CLASS)
                CError_Error(102);
            else
                CClass_AddFriend(tclass, nullptr, static_cast<ClassType *>(t));
        } else if (!(info.type && info.type->kind == TK_CLASS)) {
            CError_Error(130);
        }
        return;
    }
    bool isStatic = false;
    if (tclass) {
        if (info.storageclass == SCLASS_STATIC) {
            isStatic = true;
            info.storageclass = SCLASS_NONE;
        } else if (info.storageclass && info.storageclass != SCLASS_FRIEND) {
            CError_Error(78);
            info.storageclass = SCLASS_NONE;
        }
    } else if (info.storageclass && info.storageclass != SCLASS_STATIC && info.storageclass != SCLASS_EXTERN &&
               info.storageclass != SCLASS_FRIEND) {
        CError_Error(78);
        info.storageclass = SCLASS_NONE;
    }
    const uint32_t allowedQuals = Q_CONST | Q_VOLATILE | Q_ASM | Q_PASCAL | Q_INLINE | Q_EXPLICIT | Q_DLLIMPORT |
                                  Q_DLLEXPORT | Q_NOTHROW | Q_ALIGNED_MASK | Q_CPP_LINKAGE;
    if (info.qual & ~allowedQuals) {
        CError_QualifierError(info.qual & ~allowedQuals);
        info.qual &= allowedQuals;
    }
    {
        const bool outer = std::exchange(friendDeclarator, friendDecl);
        struct Restore {
            bool saved;
            ~Restore() { friendDeclarator = saved; }
        } restore{outer};
        CDecl_ParseDeclarator(&info);
    }
    if (hasVariableLength(info.type)) {
        CError_Error(371);
        skipDeclaration();
        return;
    }
    if (!info.name || !info.type) {
        CError_Error(130);
        skipDeclaration();
        return;
    }
    ScopeRecord *qualifier = info.qualifyingScope;
    if (qualifier && qualifier->ownerClass && qualifier->ownerClass != tclass && !friendDecl) {
        // The definition of a member template of a class that is no
        // template completes the template its class declared.
        ClassType *owner = qualifier->ownerClass;
        // A member template of an instance (after `template<>`) is defined
        // for that instance alone, as one of a plain class is.
        const bool ofInstance = (owner->flags & CLASS_FLAGS_TEMPL_INST) && declarationPrefixed;
        // An explicit specialisation is a class of its own, whose member
        // templates are defined as a plain class's are.
        const bool plainClass =
            !(owner->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)) ||
            ((owner->flags & CLASS_FLAGS_TEMPL_INST) && CTemplTool_AsTemplClassInst(owner)->explicitlySpecialised);
        if (!tclass && info.type->kind == TK_FUNC && plainClass && !ofInstance && !declarationPrefixed &&
            (owner->flags & CLASS_FLAGS_TEMPL_INST))
            takeMemberLevel(&info, params, memberLevelOf(owner));
        if (!tclass && info.type->kind == TK_FUNC &&
            (ofInstance || (plainClass && !CTemplClass_OutermostTemplate(owner)))) {
            for (bool isStatic : {false, true}) {
                auto *ft = static_cast<FunctionType *>(info.type);
                if (FuncTemplateRecord *r = findFuncTemplate(owner->members, info.name, params,
                                                             CMemPtr_MakeMethodType(ft, owner, isStatic))) {
                    // The instance's own definition replaces the one its
                    // template gave it; a second one is a redefinition.
                    if (ofInstance && declarationReplayed && specialisedForInstance.count(r)) {
                        skipDeclaration();
                        return;
                    }
                    r->templ.params = params;
                    if (bodyFollows()) {
                        r->definitionScope = declarationNames;
                        CTemplFunc_TakeParamNames(r, ft);
                    }
                    if (ofInstance && !declarationReplayed && bodyFollows() && specialisedForInstance.insert(r).second)
                        static_cast<FunctionType *>(r->function->type)->flags &= ~FUNC_FLAGS_DEFINED;
                    // Declared for the instance alone, its body comes later:
                    // the one its template gave it no use may read.
                    if (ofInstance && !declarationReplayed && CurTokenCode == ';' &&
                        specialisedForInstance.insert(r).second) {
                        static_cast<FunctionType *>(r->function->type)->flags &= ~FUNC_FLAGS_DEFINED;
                        r->body = {};
                        r->packed = nullptr;
                    }
                    templateBody(r);
                    // The instance's class is read again after the
                    // declaration that used it: the instances its member
                    // template has by now get their bodies.
                    if (declarationReplayed) {
                        for (FuncTemplInstance *i = r->instances; i; i = i->next)
                            if (i->object)
                                CTemplFunc_UseInstance(i->object);
                    } else {
                        CTemplFunc_UseReferencedInstances(r);
                    }
                    return;
                }
            }
        }
        if (tclass)
            CError_Error(130);
        memberDefinition(&info, qualifier->ownerClass);
        return;
    }
    if (info.type->kind != TK_FUNC) {
        CError_Error(130);
        skipDeclaration();
        return;
    }
    if (friendDecl) {
        if (!tclass)
            internal(__LINE__);
        // `template <class T> friend void A<T>::f();`: the member of the
        // class the qualifier names, which the check finds again in each
        // instance of a class template.
        if (qualifier && qualifier->ownerClass && qualifier->ownerClass != tclass) {
            if (!befriendMembers(tclass, qualifier, info.name))
                CError_Error(102);
            if (bodyFollows())
                skipDeclaration();
            return;
        }
        // A class template's friend defined in it (or in a class nested in
        // it) is declared by each instance, whose arguments its declaration
        // and body may name.
        if (bodyFollows() && CTemplClass_OutermostTemplate(tclass)) {
            TokenList ignored{};
            collectBody(&ignored);
            return;
        }
        ScopeRecord *home = CScope_FindNonClassNamespace(tclass->members);
        FuncTemplateRecord *r = findFuncTemplate(home, info.name, params, info.type);
        if (!r) {
            info.storageclass = SCLASS_NONE;
            r = newFuncTemplate(&info, params, home, nullptr, 0, false);
        }
        CClass_AddFriend(tclass, r->function, nullptr);
        if (bodyFollows()) {
            // Its instances are read where the class's names are in sight,
            // as a member's body is.
            r->readingScope = tclass->members;
            templateBody(r);
        }
        return;
    }
    ScopeRecord *scope = tclass ? tclass->members : CScope_FindDeclarationScope(CScope_Current);
    if (qualifier && !tclass)
        scope = qualifier;
    Type *compared =
        tclass ? CMemPtr_MakeMethodType(static_cast<FunctionType *>(info.type), tclass, isStatic) : info.type;
    FuncTemplateRecord *r = findFuncTemplate(scope, info.name, params, compared);
    if (r) {
        if ((info.qual & Q_INLINE))
            r->function->qual |= Q_INLINE;
        CDecl_MergeDefaultArguments(static_cast<FunctionType *>(r->function->type)->args,
                                    static_cast<FunctionType *>(info.type)->args);
        if (bodyFollows() && (static_cast<FunctionType *>(r->function->type)->flags & FUNC_FLAGS_DEFINED))
            CError_Error(135);
        r->templ.params = params;
        if (bodyFollows())
            CTemplFunc_TakeParamNames(r, static_cast<FunctionType *>(info.type));
    } else {
        if (qualifier && !tclass) {
            CError_Error(130);
            skipDeclaration();
            return;
        }
        r = newFuncTemplate(&info, params, scope, tclass, access, isStatic);
    }
    templateBody(r);
    CTemplFunc_UseReferencedInstances(r);
}

// `template<>`: an explicit specialisation (the token after `>` current).
void explicitSpecialization(ClassType *tclass)
{
    if (tclass)
        CError_Error(236);
    DeclaratorInfo info{};
    CParser_GetDeclSpecs(&info, true);
    if (CurTokenCode == ';') {
        auto *c = info.type && info.type->kind == TK_CLASS ? static_cast<ClassType *>(info.type) : nullptr;
        if (c && (c->flags & CLASS_FLAGS_TEMPL_INST))
            static_cast<TemplClassInst *>(c)->explicitlySpecialised = 1;
        // A member class of an instance (`template<> struct A<int>::In
        // { ... };`) is that instance's class, which the declaration read.
        else if (!c || !CTemplTool_InsideInstance(c))
            CError_Error(236);
        return;
    }
    // A function specialisation is matched to its template, a member's to
    // the member of the instance.
    CDecl_ParseDeclarator(&info);
    // Only functions and members of instances can be specialised: a data
    // object or a typedef of its own cannot.
    ScopeRecord *q = info.qualifyingScope;
    const bool member = q && q->ownerClass && (q->ownerClass->flags & CLASS_FLAGS_TEMPL_INST);
    if (!info.name || !info.type || (info.type->kind != TK_FUNC && !member) || info.storageclass == SCLASS_TYPEDEF) {
        CError_Error(236);
        skipDeclaration();
        return;
    }
    if (info.type->kind != TK_FUNC) {
        CTemplFunc_DataMemberSpecialization(&info);
        if (CurTokenCode != ';' && CurTokenCode != ',') {
            CError_Error(236);
            skipDeclaration();
        }
        return;
    }
    auto *args = static_cast<TemplArg *>(info.templateArgs);
    Object *special =
        member ? CTemplFunc_MemberSpecialization(&info, args) : CTemplFunc_ExplicitSpecialization(&info, args);
    if (!special) {
        skipDeclaration();
        return;
    }
    if (bodyFollows()) {
        // The parameters are the instance's, named as the specialisation
        // names them.
        DeclaratorInfo definition{};
        definition.qual = info.qual;
        CFunc_ParseFuncDef(special, &definition, nullptr, false, 0, nullptr);
        if (CPrep_LookAheadToken() == ';')
            next();
        else
            CurTokenCode = ';';
    } else if (CurTokenCode != ';') {
        CError_Error(236);
        skipDeclaration();
    }
}

// `template` not followed by `<`: an explicit instantiation (the token
// after `template` current).
void explicitInstantiation(ClassType *tclass)
{
    if (tclass)
        CError_Error(139);
    const bool elsewhere = CurTokenCode == CTOK_IDENT && !std::strcmp(CurTokenName->text, "__dont_instantiate");
    if (elsewhere)
        next();
    DeclaratorInfo info{};
    CParser_GetDeclSpecs(&info, true);
    if (CurTokenCode == ';') {
        Type *t = info.type;
        if (!t || t->kind != TK_CLASS || !CTemplTool_InsideInstance(static_cast<ClassType *>(t))) {
            CError_Error(139);
            return;
        }
        if (!CTemplClass_ExplicitInstantiation(static_cast<ClassType *>(t), elsewhere))
            CError_Error(37, t, 0);
        return;
    }
    CDecl_ParseDeclarator(&info);
    // The members named singly are instantiated with the instances.
    ScopeRecord *q = info.qualifyingScope;
    const bool ofInstance = q && q->ownerClass && CTemplTool_InsideInstance(q->ownerClass);
    const bool function = info.type && info.type->kind == TK_FUNC;
    if (!info.name || !info.type || (!function && !ofInstance))
        CError_Error(139);
    else if (function && !ofInstance)
        CTemplFunc_ExplicitInstantiation(&info, static_cast<TemplArg *>(info.templateArgs), elsewhere);
    else if (function)
        CTemplFunc_InstantiateMember(&info, static_cast<TemplArg *>(info.templateArgs), elsewhere);
    if (CurTokenCode != ';')
        CError_ErrorSkipConstruct(24);
}

}  // namespace

void CTempl_Init()
{
    funcDeclStart = -1;
    CTemplFunc_Reset();
    reparented.clear();
    declarationParams = nullptr;
    specialisedPrefixes = 0;
    declarationPrefixed = false;
    replayNext = declarationReplayed = false;
    replayNames = declarationNames = nullptr;
    specialisedForInstance.clear();
    friendDeclarator = false;
    browseFile = nullptr;
    browseStart = 0;
    CTemplTool_Reset();
    CTemplClass_Reset();
}

void CTempl_ParseTemplateDecl(ClassType *tclass, uint8_t access)
{
    ScopeState saved;
    CScope_SaveScope(&saved);
    SourceFile *outerFile = browseFile;
    uint32_t outerStart = browseStart;
    CPrep_BrowserFilePosition(&browseFile, &browseStart);
    struct Restore {
        SourceFile *&file;
        uint32_t &start;
        SourceFile *savedFile;
        uint32_t savedStart;
        ~Restore() { file = savedFile, start = savedStart; }
    } restore{browseFile, browseStart, outerFile, outerStart};
    // A declaration read inside this one (the body of an instance its
    // declarator makes) keeps its own start; this one's is put back after.
    struct RestoreStart {
        int32_t funcStart;
        int32_t memberStart;
        TemplateParam *memberParams;
        RestoreStart() : funcStart(funcDeclStart) { CTemplClass_GetDeclarationStart(&memberStart, &memberParams); }
        ~RestoreStart()
        {
            funcDeclStart = funcStart;
            CTemplClass_SetDeclarationStart(memberStart, memberParams);
        }
    };
    RestoreStart restoreStart;
    if (next() != '<') {
        explicitInstantiation(tclass);
        CScope_RestoreScope(&saved);
        return;
    }
    if (next() == '>') {
        next();
        if (CurTokenCode == CTOK_TEMPLATE) {
            // The member template of an explicitly specialised class: read as
            // a template of its own.
            if (tclass)
                CError_Error(236);
            ++specialisedPrefixes;
            struct Prefix {
                ~Prefix() { specialisedPrefixes = 0; }
            } prefix;
            CTempl_ParseTemplateDecl(nullptr, access);
        } else {
            explicitSpecialization(tclass);
        }
        CScope_RestoreScope(&saved);
        return;
    }
    // Taken once: instances made while the declaration is read count
    // their own levels.
    uint8_t level = uint8_t(nestingLevel() + std::exchange(specialisedPrefixes, 0));
    ScopeRecord *scope = CTemplTool_OpenParamScope();
    struct Params {
        ScopeRecord *saved;
        size_t mark;
        bool prefixed;
        bool replayed;
        ScopeRecord *names;
        ~Params()
        {
            declarationParams = saved;
            declarationPrefixed = prefixed;
            declarationReplayed = replayed;
            declarationNames = names;
            while (reparented.size() > mark) {
                reparented.back().scope->parent = reparented.back().parent;
                reparented.pop_back();
            }
        }
    } params_{declarationParams, reparented.size(), declarationPrefixed, declarationReplayed, declarationNames};
    declarationParams = scope;
    declarationPrefixed = level > nestingLevel();
    declarationReplayed = std::exchange(replayNext, false);
    declarationNames = std::exchange(replayNames, nullptr);
    TemplateParam *params = parseTemplParamList(scope, level);
    if (!params)
        CError_Error(130);
    bool memberTemplate = false, friendHeads = false;
    TemplateParam *classParams = params;
    int32_t secondHead = -1;
    while (CurTokenCode == CTOK_TEMPLATE) {
        // A member template of a class template, defined outside it, or
        // in a class befriended (`template <class T> template <class U>
        // friend void A<T>::f();`), which only a friend may be.
        if (tclass) {
            friendHeads = true;
        } else {
            memberTemplate = true;
            if (secondHead < 0) {
                CPrep_GetTokenPosition(&secondHead);
                --secondHead;
            }
        }
        if (next() != '<') {
            CError_TemplateArgListError(CurTokenCode, 1);
            break;
        }
        next();
        params = parseTemplParamList(scope, ++level);
    }
    {
        int32_t position;
        CPrep_GetTokenPosition(&position);
        // A definition with more than one list is read again, from its
        // second template head, by each instance of the class template the
        // first list belongs to; each level of lists is taken off so by the
        // instances of the next.
        const int32_t kept = !memberTemplate ? position - 1 : secondHead;
        CTemplClass_SetDeclarationStart(kept, memberTemplate ? classParams : params);
        funcDeclStart = memberTemplate ? -1 : position - 1;
    }
    bool friendDecl = false;
    if (friendHeads && CurTokenCode != CTOK_FRIEND)
        CError_Error(22);
    if (CurTokenCode == CTOK_FRIEND) {
        if (tclass)
            friendDecl = true;
        else
            CError_Error(102);
        next();
    }
    if (isClassKey(CurTokenCode)) {
        uint8_t key = classKey(CurTokenCode);
        int32_t start;
        CPrep_GetTokenPosition(&start);
        next();
        uint8_t eflags = 0, novtable = 0, intrinsic = 0;
        void *uuid = nullptr;
        uint32_t alignBits = 0;
        CDecl_ParseClassDeclSpec(&eflags, &uuid, &novtable, &alignBits, &intrinsic);
        bool named = CurTokenCode == CTOK_IDENT;
        bool written = false;
        if (named && next() == '<')
            written = skipWrittenArgs();
        int16_t decider = CurTokenCode;
        CPrep_RestoreTokenPosition(start);
        CurTokenCode = CPrep_RereadCurrentToken(true);
        // Without a name it is still a class template, reported as one
        // without its name.
        if (decider == ':' || decider == ';' || decider == '{') {
            if (written && !friendDecl)
                CTemplClass_DeclarePartialSpec(params, tclass, key);
            else
                CTemplClass_DeclareClassTemplate(params, tclass, key, friendDecl);
            CScope_RestoreScope(&saved);
            return;
        }
        if (decider == CTOK_COLONCOLON && !tclass && !friendDecl &&
            CTemplClass_DefineMemberClass(params, declarationPrefixed)) {
            CScope_RestoreScope(&saved);
            return;
        }
    }
    parseFuncTemplateDecl(params, tclass, access, friendDecl);
    CScope_RestoreScope(&saved);
}

bool CTempl_TemplTemplParamsFit(TemplateParam *wanted, TemplateParam *given)
{
    return templTemplParamsFit(wanted, given);
}

TemplArg *CTempl_ParseTemplArgList(TemplateParam *params, bool global)
{
    if (CurTokenCode != '<') {
        CError_TemplateArgListError(CurTokenCode, 1);
        return nullptr;
    }
    if (next() == '>')
        return nullptr;
    TemplArg *head = nullptr, **tail = &head;
    uint16_t index = 0;
    TemplateParam *p = params;
    for (;;) {
        TemplArg *a = global ? globalRecord<TemplArg>() : functionRecord<TemplArg>();
        a->position = p ? p->position : index;
        a->level = p ? p->level : 0;
        uint8_t kind = p ? p->kind : 0xFF;
        if (kind == 0xFF) {
            uint32_t qual = 0;
            bool bare = false;
            if (Type *t = CParser_TryParseTypeId(&qual, &bare)) {
                a->kind = bare ? TEMPL_PARAM_TEMPLATE : TEMPL_PARAM_TYPE;
                a->type = bare ? t : checkArgType(t);
                a->qual = qual & (Q_CONST | Q_VOLATILE);
            } else {
                kind = TEMPL_PARAM_NONTYPE;
            }
        } else if (kind == TEMPL_PARAM_TYPE) {
            a->kind = TEMPL_PARAM_TYPE;
            a->type = parseTypeArgument(&a->qual);
        } else if (kind == TEMPL_PARAM_TEMPLATE) {
            a->kind = TEMPL_PARAM_TEMPLATE;
            a->type = parseTemplTemplArg(p);
            if (!a->type)
                return nullptr;
        }
        if (kind == TEMPL_PARAM_NONTYPE) {
            a->kind = TEMPL_PARAM_NONTYPE;
            a->expr = CInline_CopyExpression(checkNonTypeArg(parseNonTypeArgument(), nullptr), 1);
        }
        *tail = a;
        tail = &a->next;
        ++index;
        if (p)
            p = p->next;
        if (CurTokenCode == '>')
            return head;
        if (CurTokenCode != ',') {
            CError_Error(17);
            return nullptr;
        }
        next();
    }
}

Type *CTempl_ClassTemplateId(ClassType *classTemplate)
{
    // Named from an instance's own body.
    if (classTemplate->flags & CLASS_FLAGS_TEMPL_INST)
        classTemplate = CTemplTool_AsTemplClassInst(classTemplate)->templ;
    ClassTemplateRecord *r = CTemplTool_AsClassTemplate(classTemplate);
    if (r->primary)
        r = r->primary;
    if (CurTokenCode != '<') {
        CError_Error(131);
        return &stsignedint;
    }
    TemplArg *head = nullptr, **tail = &head;
    next();
    for (TemplateParam *p = r->templ.params; p; p = p->next) {
        TemplArg *a = globalRecord<TemplArg>();
        a->position = p->position;
        a->level = p->level;
        a->kind = p->kind;
        if (CurTokenCode == '>') {
            // The defaults, with the arguments so far for the parameters
            // they name.
            bool missing = p->kind == TEMPL_PARAM_TYPE      ? !p->first
                           : p->kind == TEMPL_PARAM_NONTYPE ? !p->defaultExpr
                                                            : !p->second;
            if (missing) {
                CError_Error(133);
                return &stsignedint;
            }
            if (p->kind != TEMPL_PARAM_NONTYPE)
                a->type = static_cast<Type *>(p->kind == TEMPL_PARAM_TYPE ? p->first : p->second);
            a->qual = p->kind == TEMPL_PARAM_TYPE ? p->qual : 0;
            if (p->kind != TEMPL_PARAM_NONTYPE && CTemplTool_IsDependentType(a->type))
                a->type = CTemplTool_SubstDefaultType(a->type, head, p->kind == TEMPL_PARAM_TYPE ? &a->qual : nullptr);
            a->expr = p->defaultExpr ? CTemplTool_SubstDefaultExpr(p->defaultExpr, head) : nullptr;
            if (a->expr && !CTemplTool_IsDependentExpr(a->expr)) {
                Type *t = static_cast<Type *>(p->first);
                if (CTemplTool_IsDependentType(t))
                    t = adjustedParamType(CTemplTool_SubstDefaultType(t, head, nullptr));
                ENode *checked = checkNonTypeArg(a->expr, t);
                a->expr = CInline_CopyExpression(instanceArgForm(checked, t), 1);
            } else if (a->expr) {
                // A default that stays dependent lives as long as the
                // template-id that carries it, past this declaration.
                a->expr = CInline_CopyExpression(a->expr, 1);
            }
        } else {
            if (p->kind == TEMPL_PARAM_TYPE) {
                a->type = parseTypeArgument(&a->qual);
            } else if (p->kind == TEMPL_PARAM_NONTYPE) {
                Type *t = static_cast<Type *>(p->first);
                if (CTemplTool_IsDependentType(t))
                    t = adjustedParamType(CTemplTool_SubstDefaultType(t, head, nullptr));
                a->expr = CInline_CopyExpression(instanceArgForm(checkNonTypeArg(parseNonTypeArgument(), t), t), 1);
                if (t && t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE))
                    a->qual = 1;
            } else {
                a->type = parseTemplTemplArg(p);
                if (!a->type)
                    return &stsignedint;
            }
            if (CurTokenCode == ',') {
                if (next() == '>') {
                    CError_Error(133);
                    return &stsignedint;
                }
            } else if (CurTokenCode != '>') {
                CError_Error(133);
                return &stsignedint;
            }
        }
        *tail = a;
        tail = &a->next;
    }
    if (CurTokenCode != '>') {
        CError_Error(132);
        return &stsignedint;
    }
    if (CTemplTool_ArgsAreDependent(head))
        return CTemplTool_DependentClassTemplId(r, head);
    return CTemplClass_GetInstance(r, head, nullptr);
}

Type *CTempl_TemplTemplParamId(TemplDepType *param)
{
    if (param->dtype != 11)
        internal(__LINE__);
    TemplArg *args = CTempl_ParseTemplArgList(static_cast<TemplateParam *>(param->second), true);
    if (CurTokenCode != '>') {
        CError_Error(22);
        return &stsignedint;
    }
    TemplDepType *t = CDecl_NewTemplDepType(4);
    t->first = param;
    t->second = args;
    return t;
}

void CTempl_DeclarationStart(SourceFile **file, uint32_t *start)
{
    *file = browseFile;
    *start = browseStart;
}

void CTempl_ReplayMemberTemplate(uint8_t classLevels, ScopeRecord *names)
{
    specialisedPrefixes = classLevels;
    replayNext = true;
    replayNames = names;
}

void CTempl_EnterInstanceMembers(ClassType *instance)
{
    // An explicit specialisation's member template defined outside it
    // names its own parameters after the class's name, as a plain class's
    // does.
    if (declarationPrefixed || friendDeclarator || CTemplTool_AsTemplClassInst(instance)->explicitlySpecialised)
        CTempl_EnterOwnMembers(instance);
}

void CTempl_EnterOwnMembers(ClassType *classTemplate)
{
    ScopeRecord *members = classTemplate->members;
    if (!declarationParams || !members || members->parent == declarationParams)
        return;
    for (ScopeRecord *s = declarationParams; s; s = s->parent)
        if (s == members)
            return;
    reparented.push_back({members, members->parent});
    members->parent = declarationParams;
}
