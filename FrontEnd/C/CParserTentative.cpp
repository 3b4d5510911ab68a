/*
 * Finds out by looking ahead and by trial parsing whether the coming tokens form a type, a
 * declaration or a parameter list, and reads the name after `operator`. Quick tests on the next
 * tokens come first; where they leave doubt, the real declaration parsers run inside an Attempt,
 * which turns an error into a plain false. The end of an Attempt puts back the scope and the trap
 * but not the tokens, so rewinding is left to whoever saved the position.
 */
#include "FrontEnd/C/CParserTentative.h"

#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// One attempt: the token position, the scope state and the previous trap,
// restored however the attempt ends.
struct Attempt {
    // Only recorded here; a function that must go back passes it to CPrep_RestoreTokenPosition
    // itself.
    int32_t position;
    ScopeState scope;
    ErrorTrap trap;
    Attempt()
    {
        CPrep_GetTokenPosition(&position);
        CScope_SaveScope(&scope);
        // Traps form a chain, so attempts can nest, provided they end in reverse order.
        trap.previous = CError_Trap;
        CError_Trap = &trap;
    }
    ~Attempt()
    {
        CScope_RestoreScope(&scope);
        CError_Trap = trap.previous;
    }
    // CError_Trap holds the address of `trap` inside this very object, so it must not be copied.
    Attempt(const Attempt &) = delete;
    Attempt &operator=(const Attempt &) = delete;
};

// Runs `f` under a trap; an error raised inside gives false.
template <typename F> bool underTrap(Attempt &a, F f)
{
    try {
        return f();
    } catch (CErrorTrapJump &jump) {
        // A jump meant for an outer attempt passes through, and the destructors on its way restore
        // each level.
        if (jump.trap != &a.trap)
            throw;
        return false;
    }
}

bool namesType(NameNode *name)
{
    LookupResult r{};
    ScopeObjectList *list = CScope_LookupUnqualified(&r, name);
    if (!list)
        return false;
    uint8_t kind = CScope_EntryKind(list->object);
    if (kind == ENTRY_TYPEDEF || kind == ENTRY_TYPENAME)
        return true;
    // In C a struct tag and a typedef may share a name, with the tag first.
    if (!copts.cplusplus)
        for (ScopeObjectList *n = list->next; n; n = n->next)
            if (CScope_EntryKind(n->object) == ENTRY_TYPEDEF)
                return true;
    return false;
}

// From the current token, a nested name followed by `*`: `C::*` and
// `X<T>::*` begin a member-pointer declarator, never a parameter's type,
// though the type specifiers would read the qualifier as a type.
bool memberPointerAhead()
{
    int32_t position;
    CPrep_GetTokenPosition(&position);
    NameNode *name = CurTokenName;
    int16_t t = CurTokenCode;
    bool result = false;
    // For `X<T>::*` the loop reads X, skips to the matching `>`, takes `::` and ends with true at
    // `*`. For `A::b` it ends with false at the token after b.
    for (;;) {
        if (t == CTOK_COLONCOLON) {
            t = CPrep_NextToken();
            if (t == '*') {
                result = true;
                break;
            }
            continue;
        }
        if (t != CTOK_IDENT)
            break;
        t = CPrep_NextToken();
        if (t == '<') {
            int depth = 1;
            while (depth > 0) {
                t = CPrep_NextToken();
                if (t == '<')
                    ++depth;
                else if (t == '>')
                    --depth;
                else if (t == ';' || t == '{' || t == '}' || t == 0)
                    break;
            }
            // The `<` was never closed before a `;` or a brace, so it opened no argument list.
            if (depth > 0)
                break;
            t = CPrep_NextToken();
        }
        if (t != CTOK_COLONCOLON)
            break;
    }
    CPrep_RestoreTokenPosition(position);
    CurTokenName = name;
    return result;
}

}  // namespace

Type *CParser_TryParseTypeId(uint32_t *qual, bool *bareTemplate)
{
    Attempt a;
    DeclaratorInfo info;
    std::memset(static_cast<void *>(&info), 0, sizeof info);
    if (bareTemplate)
        *bareTemplate = false;
    // Template names are accepted only from callers that can be told through `bareTemplate` that
    // one was used.
    info.templateNameAllowed = bareTemplate != nullptr;
    info.functionTest = 1;
    bool ok = underTrap(a, [&] {
        CParser_GetDeclSpecs(&info, false);
        CDecl_ParseDeclarator(&info);
        // A type-id declares nothing: `int *` passes, `int *p` fails because of its name.
        return info.name == nullptr && info.type != nullptr;
    });
    if (!ok) {
        // Only failure rewinds; after success the tokens of the type stay consumed.
        CPrep_RestoreTokenPosition(a.position);
        return nullptr;
    }
    if (qual)
        *qual = info.qual;
    if (bareTemplate)
        *bareTemplate = info.templateNameUsed;
    return info.type;
}

bool CParser_IsTypeIdAhead()
{
    int32_t position;
    CPrep_GetTokenPosition(&position);
    // Starts with the token after the current one, whereas CParser_IsDeclarationAhead starts with
    // the current one.
    int16_t t = CPrep_NextToken();
    CurTokenCode = t;
    bool candidate = false;
    if ((t >= CTOK_AUTO && t <= 307) || t == CTOK_COLONCOLON || t == CTOK_ATTRIBUTE)
        candidate = true;
    else if (t == CTOK_IDENT) {
        NameNode *name = CurTokenName;
        candidate = namesType(name);
        if (!candidate) {
            // A name qualified by a namespace or class may name a type: the
            // attempt below decides.
            int16_t next = CPrep_LookAheadToken();
            CurTokenName = name;
            candidate = next == CTOK_IDENT || (copts.cplusplus && next == CTOK_COLONCOLON);
        }
    }
    bool result = candidate;
    // In C the quick test is final. In C++ the trial must reach `)` without a declared name, so
    // for a type T, `T *)` passes and `T *p)` does not.
    if (candidate && copts.cplusplus)
        result = CParser_TryParseDeclaration(true, true, false, ')');
    CPrep_RestoreTokenPosition(position);
    return result;
}

bool CParser_IsDeclarationAhead(bool parseDeclarator, bool noNameAllowed, bool abstract, bool identIsType,
                                int16_t endToken)
{
    int32_t position;
    CPrep_GetTokenPosition(&position);
    int16_t t = CurTokenCode;
    bool candidate = false;
    if ((t >= CTOK_AUTO && t <= 307) || t == CTOK_COLONCOLON || t == CTOK_ATTRIBUTE)
        candidate = true;
    else if (t == CTOK_IDENT) {
        NameNode *name = CurTokenName;
        candidate = namesType(name);
        // With `identIsType` set, an identifier that names no known type is turned down without a
        // look at the next token.
        if (!candidate && !identIsType) {
            int16_t next = CPrep_LookAheadToken();
            CurTokenName = name;
            // A qualified name (`N::C x;`) is a declaration when the trial
            // parse says so.
            candidate = next == CTOK_IDENT || (copts.cplusplus && next == CTOK_COLONCOLON);
        }
    }
    bool result = candidate;
    if (candidate && copts.cplusplus)
        result = CParser_TryParseDeclaration(parseDeclarator, noNameAllowed, abstract, endToken);
    CPrep_RestoreTokenPosition(position);
    return result;
}

bool CParser_TryParseDeclaration(bool parseDeclarator, bool noNameAllowed, bool abstract, int16_t endToken)
{
    (void)abstract;
    int16_t t = CurTokenCode;
    if (t == CTOK_TYPEOF)
        return true;
    if ((t >= CTOK_BOOL && t <= CTOK_IMAGINARY) || (t >= CTOK_VOID && t <= CTOK_UNSIGNED) || (t >= 275 && t <= 282)) {
        // `int x` is a declaration at once, but `int(` may also begin an expression, so it goes on
        // to the trial.
        if (CPrep_LookAheadToken() != '(')
            return true;
    } else if (t >= CTOK_CONST && t != CTOK_COLONCOLON) {
        return true;
    } else if (t >= CTOK_AUTO && t <= CTOK_CLASS) {
        return true;
    } else if (t != CTOK_IDENT && t != CTOK_COLONCOLON && t != CTOK_TYPENAME) {
        return false;
    }
    Attempt a;
    return underTrap(a, [&] {
        DeclaratorInfo info;
        std::memset(static_cast<void *>(&info), 0, sizeof info);
        // A bound the declaration's own parse would take (`T t[n]` under C99
        // rules) must not make the statement look like an expression.
        info.variableLength = copts.c9x;
        info.incompleteElement = 1;
        info.trial = 1;
        CParser_GetDeclSpecs(&info, false);
        if (!parseDeclarator)
            return true;
        CDecl_ParseDeclarator(&info);
        // With this flag set, a declarator that has a name fails the trial.
        if (noNameAllowed && info.name)
            return false;
        // A statement declares no member or namespace member: with a
        // qualified name it is an expression (`A::operator delete(p, B());`).
        if (info.name && info.qualifyingScope)
            return false;
        // Without a given end token, the declarator must stop at one of these: `int(a);` is a
        // declaration, while `int(a) + 1` stops at `+` and is not.
        if (endToken == 0) {
            int16_t c = CurTokenCode;
            return c == ';' || c == ',' || c == '=' || c == '(' || c == ')' || c == '>';
        }
        return CurTokenCode == endToken;
    });
}

bool CParser_IsParamListAhead(ScopeRecord *scope)
{
    int32_t position;
    CPrep_GetTokenPosition(&position);
    CurTokenCode = CPrep_NextToken();
    bool result = true;
    // An empty list skips the loop and counts as parameters. In `(T, 5)` the type T gives 2, the
    // comma moves on, and the 5 gives 1, so the answer is false.
    while (CurTokenCode != ')') {
        int r = CParser_ClassifyParamDecl(scope);
        if (r == 1) {
            result = false;
            break;
        }
        // One certain parameter settles the whole list, and the rest is not read.
        if (r == 0)
            break;
        if (CurTokenCode == ',') {
            CurTokenCode = CPrep_NextToken();
            continue;
        }
        if (CurTokenCode != ')')
            result = false;
        break;
    }
    CPrep_RestoreTokenPosition(position);
    return result;
}

// Returns 0 for a certain parameter, 1 for something else, and 2 for what parses as a parameter
// but may be an expression. After 2 the current token is the one behind the declarator, where
// CParser_IsParamListAhead goes on.
int CParser_ClassifyParamDecl(ScopeRecord *scope)
{
    (void)scope;
    int16_t t = CurTokenCode;
    if ((t >= CTOK_STRUCT && t <= CTOK_CLASS) || (t >= CTOK_AUTO && t <= CTOK_INLINE) ||
        (t >= CTOK_CONST && t <= CTOK_SSE2CALL) || t == CTOK_EXPLICIT || t == CTOK_MUTABLE || t == CTOK_ASM ||
        t == CTOK_FRIEND || t == CTOK_VIRTUAL || t == CTOK_ELLIPSIS)
        return 0;
    if (t == CTOK_IDENT) {
        NameNode *name = CurTokenName;
        int16_t next = CPrep_LookAheadToken();
        CurTokenName = name;
        // Two identifiers in a row, as in `T x`, cannot begin an expression.
        if (next == CTOK_IDENT)
            return 0;
    }
    if ((t >= CTOK_VOID && t <= CTOK_UNSIGNED) || (t >= 275 && t <= CTOK_TYPENAME)) {
        if (!copts.cplusplus || CPrep_LookAheadToken() != '(')
            return 0;
    } else if (t != CTOK_IDENT && t != CTOK_COLONCOLON) {
        return 1;
    } else if (copts.cplusplus && memberPointerAhead()) {
        return 1;
    }
    Attempt a;
    // Stays 1 when the trial raises an error or finds no type.
    int result = 1;
    underTrap(a, [&] {
        DeclaratorInfo info;
        std::memset(static_cast<void *>(&info), 0, sizeof info);
        info.functionTest = 1;
        CParser_GetDeclSpecs(&info, false);
        if (!info.type)
            return false;
        CDecl_ParseDeclarator(&info);
        // An `=` here introduces a default argument and removes the doubt; a plain `int(x)`
        // remains unsure.
        result = CurTokenCode == '=' || CurTokenCode == CTOK_ASM ? 0 : 2;
        return true;
    });
    return result;
}

// Expects `operator` to be the current token, since it begins by reading the next. For `()` and
// `[]` the opening token alone stays in `t` as the key for the lookup, while `new` with `[]`
// becomes CTOK_NEWARRAY.
bool CParser_ParseOperatorName(int16_t *token, bool allowConversion, bool parseConversionType, Type **type,
                               uint32_t *qual)
{
    int16_t t = CurTokenCode = CPrep_NextToken();
    if (t == '(') {
        if ((CurTokenCode = CPrep_NextToken()) != ')') {
            CError_Error(105);
            return false;
        }
    } else if (t == '[') {
        if ((CurTokenCode = CPrep_NextToken()) != ']') {
            CError_Error(105);
            return false;
        }
    } else if (t == CTOK_NEW || t == CTOK_DELETE) {
        if (CPrep_LookAheadToken() == '[') {
            CurTokenCode = CPrep_NextToken();
            if ((CurTokenCode = CPrep_NextToken()) != ']') {
                CError_Error(26);
                return false;
            }
            t = t == CTOK_NEW ? CTOK_NEWARRAY : CTOK_DELETEARRAY;
        }
    }
    if (NameNode *name = CMangler_OperatorCode(t)) {
        if (token)
            *token = t;
        CurTokenCode = CPrep_NextToken();
        // Set after the next token is read, as reading could replace it. On return the code
        // belongs to the following token but the name to the operator.
        CurTokenName = name;
        return true;
    }
    if (!allowConversion) {
        CError_Error(105);
        return false;
    }
    // Zero tells the caller that this is a conversion function. Without `parseConversionType` the
    // target type is left unread.
    if (token)
        *token = 0;
    if (parseConversionType) {
        uint32_t q = 0;
        Type *target = CDecl_ParseConversionType(&q);
        if (type)
            *type = target;
        if (qual)
            *qual = q;
        CurTokenName = CMangler_ConversionFuncName(target, q);
    }
    return true;
}
