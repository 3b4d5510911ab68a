// Declaration specifiers: storage classes, qualifiers, function and
// calling-convention specifiers, __declspec and __attribute__ groups and the
// type specifiers, combined into one type in a DeclaratorInfo.
#include "FrontEnd/C/CParser.h"

#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CParser", line); }

// The copy is shallow: it has its own qualifiers and bound, but what it points to, such as the
// target or element type, is shared with the original.
template <typename T> T *copyRecord(const T *record)
{
    T *copy = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    *copy = *record;
    return copy;
}

// Relies on the storage class tokens from `auto` to `typedef` being numbered without a gap. Their
// values also serve as SCLASS_ values, because CParser_GetDeclSpecs casts the token directly, so
// the two numberings must stay in step.
bool isStorageClassToken(int16_t t) { return (t >= CTOK_AUTO && t <= CTOK_TYPEDEF) || t == CTOK_MUTABLE; }

// Zero means that the token is no function specifier, which lets the caller use the result as its
// test and its value at once.
uint32_t functionSpecifierBit(int16_t t)
{
    switch (t) {
    case CTOK_INLINE: return Q_INLINE;
    case CTOK_EXPLICIT: return Q_EXPLICIT;
    case CTOK_VIRTUAL: return Q_VIRTUAL;
    case CTOK_PASCAL: return Q_PASCAL;
    case CTOK_ASM: return Q_ASM;
    default: return 0;
    }
}

// The state of one specifier sequence.
struct Specs {
    int16_t keyword = 0;         // basic type keyword
    int size = 0;                // 1 short, 2 long, 3 long long
    int sign = 0;                // -1 signed, 1 unsigned
    bool typeInstalled = false;  // a complete type came from a name or a tag
    bool cppNameRule = false;

    // A size or sign alone counts, since `unsigned x` already has a complete type.
    bool anyBasic() const { return keyword || size || sign; }
};

void setStorageClass(DeclaratorInfo *info, uint16_t sclass)
{
    // A second storage class is an error, and the later one is kept. The exception is `extern`
    // after `extern`, which `__declspec(dllimport) extern int x;` needs, because the import word
    // has set it already.
    if (info->storageclass && !(sclass == SCLASS_EXTERN && info->storageclass == SCLASS_EXTERN))
        CError_ErrorNoTrap(78);
    info->storageclass = sclass;
}

void setConvention(DeclaratorInfo *info, uint16_t bit)
{
    // Repeating a convention is harmless. Two different ones are reported, and the last one stays.
    if (info->callingConvention && info->callingConvention != bit)
        CError_Error(318);
    info->callingConvention = bit;
}

// A type keyword: false when the combination seen so far refuses it.
bool acceptTypeKeyword(Specs &s, int16_t t)
{
    const int16_t k = s.keyword;
    // `_Complex` and `_Imaginary` are let through in more combinations here, so that the user gets
    // the one error about the unsupported type from CParser_GetBasicType and not a syntax error
    // for each word beside them.
    const bool complexSeen = k == CTOK_COMPLEX || k == CTOK_IMAGINARY;
    if (s.typeInstalled && t != CTOK_COMPLEX && t != CTOK_IMAGINARY)
        return false;
    switch (t) {
    case CTOK_VOID:
    case CTOK_WCHAR_T: return !s.anyBasic();
    // A sign may stand before `char` but a size may not: `unsigned char` passes, `short char` is
    // refused.
    case CTOK_CHAR: return !k && !s.size;
    case CTOK_BOOL:
        // A sign before it is refused as one after it is: `bool` has none.
        return !s.anyBasic();
    case CTOK_SHORT: return !s.size && (!k || k == CTOK_INT);
    case CTOK_INT: return !k;
    case CTOK_LONG:
        if (k && k != CTOK_INT && k != CTOK_DOUBLE && !complexSeen)
            return false;
        if (!s.size)
            return true;
        // A second `long` makes `long long` if the option allows it. A third finds size 3 and is
        // refused, and so is a second one beside `double`.
        return copts.longlong && s.size == 2 && k != CTOK_DOUBLE;
    case CTOK_FLOAT: return complexSeen || !s.anyBasic();
    case CTOK_DOUBLE: return complexSeen || (!k && !s.sign);
    case CTOK_SIGNED:
    case CTOK_UNSIGNED: return !s.sign && (!k || k == CTOK_INT || k == CTOK_CHAR);
    default: return true;  // _Complex and _Imaginary: the basic type refuses them
    }
}

// Called for a refused keyword too, after the error, so that the declaration still gets some type.
// For `int char` the later keyword wins and the type is `char`.
void recordTypeKeyword(Specs &s, int16_t t)
{
    bool complexSeen = s.keyword == CTOK_COMPLEX || s.keyword == CTOK_IMAGINARY;
    switch (t) {
    case CTOK_SHORT: s.size = 1; break;
    case CTOK_LONG:
        if (!s.size)
            s.size = 2;
        else if (s.size == 2 && copts.longlong && s.keyword != CTOK_DOUBLE)
            s.size = 3;
        break;
    case CTOK_SIGNED: s.sign = -1; break;
    case CTOK_UNSIGNED: s.sign = 1; break;
    case CTOK_FLOAT:
    case CTOK_DOUBLE:
        // `_Complex` must stay the keyword in either order: in `_Complex double` the `double` is
        // not recorded, and in `double _Complex` the default case replaces it.
        if (!complexSeen)
            s.keyword = t;
        break;
    default: s.keyword = t; break;
    }
}

bool isTypeKeyword(int16_t t)
{
    switch (t) {
    case CTOK_VOID:
    case CTOK_CHAR:
    case CTOK_SHORT:
    case CTOK_INT:
    case CTOK_LONG:
    case CTOK_FLOAT:
    case CTOK_DOUBLE:
    case CTOK_SIGNED:
    case CTOK_UNSIGNED:
    case CTOK_BOOL:
    case CTOK_WCHAR_T:
    case CTOK_COMPLEX:
    case CTOK_IMAGINARY: return true;
    default: return false;
    }
}

// The operand of typeof with its "(" current: a type-id's type, or an
// expression's type with its qualifiers; its ")" is left current.
Type *typeofOperand(DeclaratorInfo *info)
{
    if (CParser_IsTypeIdAhead()) {
        CParser_NextToken();
        DeclaratorInfo sub;
        // The record starts as all zero bits, which the readers take as nothing seen: no type, no
        // name, no storage class.
        std::memset(static_cast<void *>(&sub), 0, sizeof sub);
        CParser_GetDeclSpecs(&sub, false);
        CDecl_ParseDeclarator(&sub);
        if (sub.name)
            CError_Error(22);
        // Only `const` and `volatile` pass from the type-id to the declaration being read. Its
        // storage class and other bits are dropped with the local record.
        info->qual |= sub.qual & (Q_CONST | Q_VOLATILE);
        return sub.type ? sub.type : &stsignedint;
    }
    CParser_NextToken();
    ENode *e = CExpr_ParseCommaExpr();
    // C has no type for a bit-field; C++ gives it its declared one.
    bool bitfield = e->type == EINDIRECT && e->left && e->left->type == EBITFIELD && !copts.cplusplus;
    if (bitfield || !e->rtype) {
        CError_Error(45);
        return &stvoid;
    }
    info->qual |= e->flags & ENODE_FLAG_QUALS;
    // An expression inside a template may have a type of the template's own pattern, which is
    // preferred; a null answer falls back to the ordinary type of the expression.
    if (copts.cplusplus)
        if (Type *own = CTemplFunc_PatternTypeofType(e))
            return own;
    return CExpr_LanguageType(e);
}

// What typeName tells the specifier loop. End: the name belongs to the declarator, so the loop
// stops. Type: a type is installed and the last token of its name is still current for the loop to
// pass. Return: a bare template name was taken and already passed, so reading stops at once.
enum class NameOutcome { End, Type, Return };

// Whether a member named through its class and declared without
// specifiers starts at the current token: `X::operator`, `X::~X` or
// `X::X(`. The tokens are put back.
// Past a template argument list (`<` current) to the token after its `>`;
// false when the list does not close.
bool skipTemplateArgs()
{
    // Angle brackets count only outside parentheses and square brackets, so a comparison in
    // parentheses closes nothing. For `<A<int>, (x > 0)>` the angle depth runs 1, 2, 1, ignores
    // the `>` in the group and reaches 0 at the last one. The tokens are really consumed, on
    // failure as well, so callers must save the position first.
    int angles = 0, parens = 0;
    for (;;) {
        switch (CurTokenCode) {
        case '<':
            if (!parens)
                ++angles;
            break;
        case '>':
            if (!parens && --angles == 0) {
                CParser_NextToken();
                return true;
            }
            break;
        case '(':
        case '[': ++parens; break;
        case ')':
        case ']':
            if (--parens < 0)
                return false;
            break;
        case ';':
        case '{':
        case '}':
        case CTOK_EOF: return false;
        default: break;
        }
        CParser_NextToken();
    }
}

bool namesClassTemplate(NameNode *name)
{
    // The lookup starts at the current scope, so the answer depends on where the parser stands,
    // not on the spelling alone.
    Type *t = CScope_FindTypeName(CScope_Current, name);
    // A template template parameter names one too (`TT<int>::type`).
    return CTemplTool_IsClassTemplateName(t) ||
           (t && t->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(t)->dtype == 11);
}

// A class template's id followed by `::` (the name current).
bool templateIdQualifierAhead()
{
    // The cheap tests on the current and the next token come first, so the position is saved and
    // an argument list scanned only for a name that is a template.
    if (CurTokenCode != CTOK_IDENT || CParser_PeekToken() != '<' || !namesClassTemplate(CurTokenName))
        return false;
    int32_t start = 0;
    CPrep_GetTokenPosition(&start);
    CParser_NextToken();
    bool found = skipTemplateArgs() && CurTokenCode == CTOK_COLONCOLON;
    CPrep_RestoreTokenPosition(start);
    CurTokenCode = CPrep_RereadCurrentToken(true);
    return found;
}

bool qualifiedSpecialMemberAhead()
{
    int32_t start = 0;
    // The whole name is read ahead and then put back, whatever the answer, so the declarator can
    // parse it from its start.
    CPrep_GetTokenPosition(&start);
    NameNode *last = nullptr;
    if (CurTokenCode == CTOK_COLONCOLON)
        CParser_NextToken();
    // Each round passes one `name::` or `name<...>::` and remembers the name in `last`. For
    // `A::B::B(` the rounds leave `last` as B with the second B current, which is a constructor.
    // For `A::B::f(` the names differ and the answer is false.
    for (;;) {
        if (CurTokenCode != CTOK_IDENT)
            break;
        NameNode *name = CurTokenName;
        int16_t after = CParser_PeekToken();
        if (after == '<' && namesClassTemplate(name)) {
            CParser_NextToken();
            if (!skipTemplateArgs() || CurTokenCode != CTOK_COLONCOLON)
                break;
        } else if (after == CTOK_COLONCOLON) {
            CParser_NextToken();
        } else {
            break;
        }
        last = name;
        CParser_NextToken();
    }
    // `X::X;` names the constructor too, left without its parameter list.
    bool found = last && (CurTokenCode == CTOK_OPERATOR || CurTokenCode == '~' ||
                          (CurTokenCode == CTOK_IDENT && CurTokenName == last &&
                           (CParser_PeekToken() == '(' || CParser_PeekToken() == ';')));
    CPrep_RestoreTokenPosition(start);
    return found;
}

// An identifier, "::" or `typename` NAME in the specifiers.
NameOutcome typeName(DeclaratorInfo *info, bool mayNameMembers)
{
    (void)mayNameMembers;  // only qualified names can name members
    if (CurTokenCode == CTOK_COLONCOLON ||
        (copts.cplusplus && CurTokenCode == CTOK_IDENT && CParser_PeekToken() == CTOK_COLONCOLON) ||
        (copts.cplusplus && templateIdQualifierAhead())) {
        // A member named through its class is the declarator's.
        if (!info->type && qualifiedSpecialMemberAhead())
            return NameOutcome::End;
        LookupResult result{};
        // A qualified name that is no type is the declarator's: it reads
        // the name again.
        int32_t start = 0;
        CPrep_GetTokenPosition(&start);
        if (!CScope_ParseTypeNameQualifier(&result, info->qualifyingScope) && !result.type) {
            // Reported: the rest of the name is passed over and the type
            // taken as int.
            while (CurTokenCode == CTOK_IDENT && CParser_PeekToken() == CTOK_COLONCOLON) {
                // Two steps for each pass, one over the name and one over its `::`. The last
                // identifier is left current so that the loop in CParser_GetDeclSpecs passes it
                // like any other type name.
                CParser_NextToken();
                CParser_NextToken();
            }
            CParser_UseTypedefType(info, &stsignedint, 0);
            return CurTokenCode == CTOK_IDENT ? NameOutcome::Type : NameOutcome::End;
        }
        if (!result.type) {
            LookupResult found{};
            // The qualifier gave a scope but no type, so the final name is looked up in that
            // scope. If it is no type there, the position goes back to before the qualifier and
            // the declarator reads the full name.
            if (CurTokenCode != CTOK_IDENT || !result.scope ||
                !CScope_FindQualifiedTypeName(&found, result.scope, CurTokenName) || !found.type) {
                CPrep_RestoreTokenPosition(start);
                return NameOutcome::End;
            }
            result.type = found.type;
            result.typedefQuals = found.typedefQuals;
        }
        // A type that depends on a template parameter, named without `typename`, is warned about
        // if that option is on. The flag in `info` limits this to one warning for each
        // declaration.
        if (result.type->kind == TK_TEMPLDEP && !info->typenameSeen && copts.warn_no_typename &&
            !info->typenameWarningGiven) {
            const uint8_t dtype = static_cast<TemplDepType *>(result.type)->dtype;
            if (dtype == 1 || dtype == 4) {
                info->typenameWarningGiven = 1;
                CError_Warning(256);
            }
        }
        CParser_UseTypedefType(info, result.type, result.typedefQuals);
        return NameOutcome::Type;
    }
    if (CurTokenCode != CTOK_IDENT)
        return NameOutcome::End;
    NameNode *name = CurTokenName;
    LookupResult result{};
    ScopeObjectList *list = nullptr;
    // The qualifying scope, if there is one, is searched before the ordinary scopes, so a member
    // type hides an outer type of the same name.
    if (info->qualifyingScope)
        list = CScope_FindName(info->qualifyingScope, name);
    if (!list)
        list = CScope_LookupUnqualified(&result, name);
    if (!list)
        return NameOutcome::End;
    // The entry found first decides. If a variable or function hides a type, the name ends the
    // specifiers and is left to the declarator, as with the `x` of `static x;`.
    const uint8_t kind = CScope_EntryKind(list->object);
    if (kind != ENTRY_TYPEDEF && kind != ENTRY_TYPENAME)
        return NameOutcome::End;
    result = {};
    if (!CScope_SetLookupResult(&result, list, name, 1) || !result.type)
        return NameOutcome::End;
    Type *type = result.type;
    // A template's name without `<` means the current instance when used inside that instance, so
    // `type` is replaced before the checks below see it. With `<` following, the template itself
    // is needed for the new argument list.
    if (type->kind == TK_CLASS && (static_cast<ClassType *>(type)->flags & CLASS_FLAGS_TEMPLATE) &&
        CParser_PeekToken() != '<')
        if (ClassType *own = CTemplTool_OwnClassNamed(static_cast<ClassType *>(type));
            own && (own->flags & CLASS_FLAGS_TEMPL_INST))
            type = own;
    if (copts.cplusplus && CParser_PeekToken() != '<')
        if (Type *own = CTemplFunc_PatternOwnType(type))
            type = own;
    if (CTemplTool_IsClassTemplateName(type) && CParser_PeekToken() == '<') {
        // A class-template id: `>` is left current for the caller to pass.
        CParser_NextToken();
        CParser_UseTypedefType(info, CTempl_ClassTemplateId(static_cast<ClassType *>(type)), 0);
        return NameOutcome::Type;
    }
    if (type->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(type)->dtype == 11 && CParser_PeekToken() == '<') {
        CParser_NextToken();
        CParser_UseTypedefType(info, CTempl_TemplTemplParamId(static_cast<TemplDepType *>(type)), 0);
        return NameOutcome::Type;
    }
    // A bare template name that is not the class being defined. Where the caller allows it, as for
    // a template passed as an argument, the template itself becomes the type; qualifiers on it are
    // an error, since it is no type yet. Elsewhere the missing argument list is reported and the
    // type taken as int.
    if (type->kind == TK_CLASS && (static_cast<ClassType *>(type)->flags & CLASS_FLAGS_TEMPLATE) &&
        !CParser_CheckTemplateNameUse(static_cast<ClassType *>(type), false)) {
        if (info->templateNameAllowed) {
            info->type = type;
            info->templateNameUsed = 1;
            if (info->qual)
                CError_Error(22);
            CParser_NextToken();
            return NameOutcome::Return;
        }
        CError_TemplateArgListError('<', 0);
        info->type = &stsignedint;
        info->typeFromTypeName = 1;
        return NameOutcome::Type;
    }
    CParser_UseTypedefType(info, type, result.typedefQuals);
    return NameOutcome::Type;
}

}  // namespace

// Zero stands for a token that is no calling convention, which the specifier loop uses as its
// test.
uint16_t CParser_CallConventionBit(int16_t t)
{
    switch (t) {
    case CTOK_STDCALL: return FUNC_CALL_STDCALL;
    case CTOK_CDECL: return FUNC_CALL_CDECL;
    case CTOK_FASTCALL: return FUNC_CALL_FASTCALL;
    case CTOK_3DCALL: return FUNC_CALL_3DCALL;
    case CTOK_SSECALL: return FUNC_CALL_SSECALL;
    case CTOK_SSE2CALL: return FUNC_CALL_SSE2CALL;
    default: return 0;
    }
}

// Starts with the first specifier current and ends with the first token that is not part of the
// specifiers current, a `;` included. Each round handles one specifier. A branch whose last token
// is still current falls through to the shared step at the bottom; a branch whose reader has
// already moved on uses `continue`, as falling through would swallow a token.
void CParser_GetDeclSpecs(DeclaratorInfo *info, bool mayNameMembers)
{
    CPrep_BrowserFilePosition(&info->browseFile, &info->browseOffset);
    Specs s;
    s.cppNameRule = copts.cplusplus;
    // Cleared by anything that counts as a specifier, errors included. If it is still set at the
    // end, info->noSpecifiers tells the declaration parser that the declarator came first.
    bool nothingSeen = true;

    for (;;) {
        const int16_t t = CurTokenCode;
        if (isStorageClassToken(t)) {
            setStorageClass(info, static_cast<uint16_t>(t));
        } else if (t == CTOK_FRIEND) {
            // Where friends are not allowed the declaration goes on without
            // it: no other declaration expects a friend.
            if (info->friendAllowed)
                setStorageClass(info, SCLASS_FRIEND);
            else
                CError_Error(102);
        } else if (uint32_t bit = functionSpecifierBit(t)) {
            // A repeated function specifier is an error, except for `inline` when the C99 option
            // is on.
            if ((info->qual & bit) && !(bit == Q_INLINE && copts.c9x))
                CError_QualifierError(bit);
            info->qual |= bit;
        } else if (t == CTOK_CONST || t == CTOK_VOLATILE) {
            const uint32_t bit = t == CTOK_CONST ? Q_CONST : Q_VOLATILE;
            // Duplicates are looked for in cvSeen, the words written here, and not in info->qual,
            // which may hold qualifiers from a typedef. So `const T` with a T that is const
            // already is accepted, while `const const int` is reported.
            if (info->cvSeen & bit)
                CError_QualifierError(bit);
            info->cvSeen |= bit;
            // A typedef name of a pointer installed its own copy of the
            // pointer record; a reference record is the typedef's own and
            // stays untouched.
            Type *type = info->type;
            // After the name of a pointer type the qualifier belongs to the pointer: with P as
            // `int *`, `P const` is a constant pointer and not a pointer to constant int. For
            // `const P` no type is known yet, so the bit waits in info->qual until
            // CParser_UseTypedefType moves it to the pointer.
            if (type && type->kind == TK_POINTER && !(static_cast<PointerType *>(type)->qual & Q_REFERENCE))
                static_cast<PointerType *>(type)->qual |= bit;
            else if (type && type->kind == TK_MEMBERPOINTER)
                static_cast<MemberPointerType *>(type)->qual |= bit;
            else if (type && type->kind == TK_FUNC)
                CError_QualifierError(bit);
            else
                info->qual |= bit;
        } else if (t == CTOK_DECLSPEC) {
            // On an error the loop goes on with the unexpected token, which may be a valid
            // specifier. After a good word the `)` is left current and the shared step passes it.
            if (CParser_NextToken() != '(') {
                CError_Error(15);
                nothingSeen = false;
                continue;
            }
            CParser_ParseDeclSpec(info, false);
            if (CurTokenCode != ')') {
                CError_Error(16);
                nothingSeen = false;
                continue;
            }
        } else if (t == CTOK_ATTRIBUTE) {
            CParser_ParseAttribute(nullptr, info);
            nothingSeen = false;
            continue;  // the attribute reader leaves the next token current
        } else if (uint16_t bit = CParser_CallConventionBit(t)) {
            // A convention is expected after the return type. The three common ones are still
            // applied with a warning if they come first; the others are refused there and leave
            // the declaration unchanged.
            const bool typeSeen = s.anyBasic() || info->type;
            if (bit == FUNC_CALL_STDCALL || bit == FUNC_CALL_CDECL || bit == FUNC_CALL_FASTCALL) {
                if (!typeSeen)
                    CError_Warning(318);
                setConvention(info, bit);
            } else if (!typeSeen) {
                CError_Error(318);
            } else {
                setConvention(info, bit);
            }
        } else if (isTypeKeyword(t)) {
            // The error does not stop the keyword from being recorded, so the loop goes on and a
            // type can still be built.
            if (!acceptTypeKeyword(s, t))
                CError_Error(22);
            recordTypeKeyword(s, t);
        } else if (t == CTOK_STRUCT || t == CTOK_UNION || t == CTOK_ENUM || t == CTOK_CLASS) {
            if (s.anyBasic() || s.typeInstalled)
                CError_Error(22);
            info->tagDeclared = 1;
            CParser_NextToken();
            if (t == CTOK_ENUM)
                CDecl_ParseEnumSpecifier(info);
            else if (t == CTOK_CLASS)
                CDecl_ParseClassSpecifier(info, 2, 1, 0);
            else
                CDecl_ParseStructSpecifier(info, t == CTOK_UNION ? 1 : 0);
            // An attribute right after the tag specifier belongs to the type, so it is passed as
            // `type` with no declaration. `struct S { ... } __attribute__((aligned(16))) v;`
            // aligns S and not just `v`.
            if (CurTokenCode == CTOK_ATTRIBUTE)
                CParser_ParseAttribute(info->type, nullptr);
            s.typeInstalled = true;
            // A tag after a basic keyword was reported above. Dropping that keyword lets the tag's
            // type stand alone.
            s.keyword = 0;
            nothingSeen = false;
            if (CurTokenCode == ';')
                return;
            continue;  // the specifier leaves the token after it current
        } else if (t == CTOK_TYPEOF) {
            if (s.anyBasic() || s.typeInstalled)
                CError_Error(22);
            if (CParser_NextToken() != '(') {
                CError_Error(15);
                info->type = &stsignedint;
            } else {
                info->type = typeofOperand(info);
            }
            s.typeInstalled = true;
            // Without the closing `)` the current token is looked at as a possible specifier and
            // not skipped; no further error is given here.
            if (CurTokenCode != ')') {
                nothingSeen = false;
                continue;
            }
        } else if (t == CTOK_TYPENAME) {
            if (s.anyBasic() || s.typeInstalled || info->typenameSeen)
                CError_Error(22);
            info->typenameSeen = 1;
            int16_t next = CParser_NextToken();
            nothingSeen = false;
            if (next != CTOK_IDENT && next != CTOK_COLONCOLON)
                CError_Error(22);
            // The name is not checked to be a type here. The next round sends it to typeName,
            // where typenameSeen holds back the missing `typename` warning.
            continue;  // the name is read as a type name next
        } else if (t == CTOK_IDENT || t == CTOK_COLONCOLON) {
            // Once a type is known a further identifier is the declarator's, even if it names a
            // type: after `typedef int T;`, `unsigned T;` declares a T.
            if (s.anyBasic() || s.typeInstalled)
                break;
            NameOutcome outcome = typeName(info, mayNameMembers);
            if (outcome == NameOutcome::End)
                break;
            if (outcome == NameOutcome::Return) {
                info->typeFromTypeName = 1;
                return;
            }
            s.typeInstalled = true;
        } else if (t == ';') {
            // The `;` stays current for the caller. With no type seen, CParser_GetBasicType gets
            // three zeros and yields int.
            if (!s.anyBasic() && copts.warn_emptydecl)
                CError_Warning(117);
            if (!s.typeInstalled)
                info->type = CParser_GetBasicType(s.keyword, s.size, s.sign, false);
            if (nothingSeen)
                info->noSpecifiers = 1;
            return;
        } else {
            break;
        }
        nothingSeen = false;
        CParser_NextToken();
    }

    // No type was written. C takes int without a word here, except after `typedef`, where the
    // identifier was most likely meant as a type and is reported as undeclared.
    if (!s.anyBasic() && !s.typeInstalled && !info->type) {
        info->implicitInt = 1;
        if (!copts.cplusplus || !s.cppNameRule) {
            if (info->storageclass == SCLASS_TYPEDEF) {
                if (CurTokenCode == CTOK_IDENT)
                    CParser_UndeclaredTypeName(CurTokenName, info);
                else
                    CError_Error(22);
            }
        } else if (!info->storageclass && !info->qual && !info->objectFlags) {
            // In C++ a declaration that is only a name must be a constructor, destructor or
            // conversion named through its class. Otherwise an identifier is reported as an
            // undeclared type, and other tokens as a syntax error.
            if ((CurTokenCode == CTOK_IDENT || CurTokenCode == CTOK_COLONCOLON) && qualifiedSpecialMemberAhead())
                ;  // `X::operator T`, `X::X(`, `X::~X`: the declarator names the member
            else if (CurTokenCode == CTOK_IDENT)
                CParser_UndeclaredTypeName(CurTokenName, info);
            else if (CurTokenCode == CTOK_IDENT)
                ;  // `X::operator T`: the declarator names the member
            else
                CError_Error(22);
        } else if (!((CurTokenCode == CTOK_IDENT || CurTokenCode == CTOK_COLONCOLON) &&
                     qualifiedSpecialMemberAhead())) {
            CError_Warning(250);
        }
    }
    // Skipped when a name or tag gave the type, and when CParser_UndeclaredTypeName has put int
    // there already; otherwise the recorded words are combined now.
    if (!s.typeInstalled && !(info->implicitInt && info->type))
        info->type = CParser_GetBasicType(s.keyword, s.size, s.sign, false);
    if (nothingSeen)
        info->noSpecifiers = 1;
    // The loop reads attributes itself. This catches one directly behind an undeclared name, which
    // CParser_UndeclaredTypeName has stepped over after the loop ended.
    if (CurTokenCode == CTOK_ATTRIBUTE)
        CParser_ParseAttribute(nullptr, info);
}

// Combines what Specs recorded: keyword 0, size 2, sign 1 is `unsigned long`. With `quiet` an
// impossible keyword gives null without a report; otherwise the error is reported and a usable
// type returned, so a caller that is not quiet need not test for null.
Type *CParser_GetBasicType(int16_t keyword, int size, int sign, bool quiet)
{
    switch (keyword) {
    case CTOK_VOID: return &stvoid;
    // Plain `char` is a type of its own, apart from both `signed char` and `unsigned char`, so a
    // sign of 0 must not be folded into either.
    case CTOK_CHAR: return sign < 0 ? &stsignedchar : sign > 0 ? &stunsignedchar : &stchar;
    case 0:
    // No keyword at all counts as `int`, so `long` and `long int` share one path. An `int` with
    // sign 0 is the signed type.
    case CTOK_INT:
        if (sign > 0)
            return size == 1   ? &stunsignedshort
                   : size == 2 ? &stunsignedlong
                   : size == 3 ? &stunsignedlonglong
                               : &stunsignedint;
        return size == 1 ? &stsignedshort : size == 2 ? &stsignedlong : size == 3 ? &stsignedlonglong : &stsignedint;
    case CTOK_FLOAT: return &stfloat;
    case CTOK_DOUBLE:
        if (size == 2)
            return &stlongdouble;
        // `short double` is not a type of its own: it gets a warning and is read as `double`.
        if (size == 1 && !quiet)
            CError_Warning(214, "short double");
        return &stdouble;
    case CTOK_BOOL: return &stbool;
    case CTOK_WCHAR_T: return &stwchar;
    case CTOK_COMPLEX:
    case CTOK_IMAGINARY:
        if (quiet)
            return nullptr;
        CError_Error(370);
        return &stsignedint;
    default:
        if (quiet)
            return nullptr;
        CError_Error(22);
        return &stvoid;
    }
}

void CParser_UseTypedefType(DeclaratorInfo *info, Type *type, uint32_t qual)
{
    // Only these bits of a typedef reach the declaration; any others in its qualifiers are
    // dropped.
    qual &= Q_CONST | Q_VOLATILE | Q_PASCAL | Q_REFERENCE | Q_NOTHROW | Q_ALIGNED_MASK;
    switch (type->kind) {
    case TK_POINTER: {
        auto *pointer = static_cast<PointerType *>(type);
        // A reference cannot itself be const, so pointer-level qualifiers written before the name
        // are removed and the shared record stays as it is. With R as `int &`, `const R` is the
        // same as R.
        if (pointer->qual & Q_REFERENCE) {
            info->type = type;
            info->qual = (info->qual & ~Q_POINTER_MASK) | qual;
            break;
        }
        // The qualifiers go into a copy, since writing to the typedef's own record would change
        // each use of that name. With P as `int *`, `const P p` gets a new record for a constant
        // pointer, and info->qual is left with the typedef's own qualifiers, which describe the
        // target.
        PointerType *copy = copyRecord(pointer);
        copy->qual |= info->qual & Q_POINTER_MASK;
        info->qual = (info->qual & ~Q_POINTER_MASK) | qual;
        if (info->qual & Q_PASCAL) {
            CError_Warning(318);
            info->qual &= ~Q_PASCAL;
        }
        info->type = copy;
        break;
    }
    case TK_MEMBERPOINTER: {
        // Treated like a pointer: own copy, qualifiers moved to it.
        MemberPointerType *copy = copyRecord(static_cast<MemberPointerType *>(type));
        copy->qual |= info->qual & Q_POINTER_MASK;
        info->qual = (info->qual & ~Q_POINTER_MASK) | qual;
        info->type = copy;
        break;
    }
    case TK_FUNC:
        // C++ ignores the cv-qualifiers a function type gets through a
        // typedef or a template argument (`const P &` with P = bool(int)).
        if (copts.cplusplus)
            info->qual &= ~uint32_t(Q_CONST | Q_VOLATILE);
        else if (info->qual & (Q_CONST | Q_VOLATILE))
            CError_QualifierError(info->qual & (Q_CONST | Q_VOLATILE));
        info->type = type;
        info->qual |= qual;
        break;
    case TK_ARRAY: {
        auto *array = static_cast<ArrayType *>(type);
        // An array of unknown bound gets its own record: an initializer
        // completes the record in place.
        info->type = array->size == 0 && !array->variable ? copyRecord(array) : type;
        info->qual |= qual;
        break;
    }
    default:
        info->type = type;
        info->qual |= qual;
        break;
    }
    info->typeFromTypeName = 1;
}

// Expects the undeclared name to be the current token. It reports the name, gives the declaration
// the type int and passes the name, so the caller continues with what follows it.
void CParser_UndeclaredTypeName(NameNode *name, DeclaratorInfo *info)
{
    info->type = &stsignedint;
    // An existing global entry of that name is left alone, and nothing is entered while
    // CError_Trap is set. The new entry goes to the global namespace, whatever scope the error was
    // in, so that later lookups from other scopes can find it.
    if (!CScope_FindName(CScope_GlobalNamespace, name) && !CError_Trap) {
        // Later uses of the name read it as int without further reports.
        auto *entry = static_cast<TypedefEntry *>(Mem_GlobalAlloc(sizeof(TypedefEntry)));
        // Cleared first, so that the fields not set below, the typedef's qualifiers among them,
        // read as zero.
        Mem_Clear(entry, sizeof(TypedefEntry));
        entry->kind = ENTRY_TYPEDEF;
        entry->type = &stsignedint;
        entry->name = name;
        CScope_AddObject(CScope_GlobalNamespace, name, entry);
    }
    CError_Error(41, name->text);
    CParser_NextToken();
}

// True when the bare name may be used without arguments. With `report` false the caller gives its
// own error or accepts the template itself, as typeName does.
bool CParser_CheckTemplateNameUse(ClassType *classTemplate, bool report)
{
    // Inside its own definition a class template's name stands for the
    // current instance.
    if (CTemplTool_OwnClassNamed(classTemplate))
        return true;
    if (report)
        CError_TemplateArgListError('<', 0);
    return false;
}

bool CParser_IsAnonymousMemberType(Type *type, bool allowAnonymousStructs, bool named)
{
    // Strict only if neither the C++ nor the GCC extensions are on; either of them brings
    // anonymous structs back.
    const bool strict = copts.ANSI_strict && !copts.cpp_extensions && !copts.gcc_extensions;
    if (type->kind == TK_CLASS) {
        auto *tclass = static_cast<ClassType *>(type);
        const bool unnamed = CParser_IsInternalName(tclass->name);
        // An unnamed union class is anonymous even in strict mode, so it is tested before the
        // options. Other classes need the caller's permission and a mode that is not strict, and
        // must lack a name of their own or a declarator.
        if (tclass->mode == CLASS_MODE_UNION && unnamed)
            return true;
        return allowAnonymousStructs && !strict && (unnamed || !named);
    }
    if (type->kind == TK_STRUCT) {
        // For C records strict mode refuses unions as well. An untagged union needs no permission;
        // structs and tagged unions depend only on the caller's flag, and `named` is not looked
        // at.
        if (strict)
            return false;
        auto *tstruct = static_cast<StructType *>(type);
        if (tstruct->stype == STRUCT_KIND_UNION && !tstruct->tag)
            return true;
        return allowAnonymousStructs;
    }
    return false;
}

// Calls back in list order with each member's name, type, qualifiers and offset. Only the type's
// own list is walked: base classes and the insides of anonymous members are left to the callback.
// The link is read after the callback returns, so the callback must not unlink the member it is
// given.
void CParser_ForEachDataMember(Type *type, CParserDataMemberCallback callback)
{
    if (type->kind == TK_CLASS) {
        for (ClassMember *m = static_cast<ClassType *>(type)->ivars; m; m = m->next)
            callback(m->name, m->type, m->qual, static_cast<uint32_t>(m->offset));
    } else if (type->kind == TK_STRUCT) {
        for (StructField *f = static_cast<StructType *>(type)->members; f; f = f->next)
            callback(f->name, f->type, f->qual, f->offset);
    } else {
        // Only classes and structs have member lists, so another kind is a mistake in the calling
        // code and not in the user's program, and is raised as an internal error.
        internal(__LINE__);
    }
}
