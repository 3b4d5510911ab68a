// Reading initializers from the token stream: the forms after a declarator,
// brace lists parsed ahead into elements, designators and single values.
#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

int16_t next() { return CParser_NextToken(); }

// The memory comes from the function pool and no constructor runs, so T must be a type for which
// all-zero bytes are a valid empty value. The parsers below rely on this: any field they leave
// unset reads as null or zero.
template <class T> T *newZeroed()
{
    void *p = Mem_FunctionAlloc(sizeof(T));
    std::memset(p, 0, sizeof(T));
    return static_cast<T *>(p);
}

SourceRef currentPosition()
{
    Token *t = CPrep_CurrentTokenRecord();
    return t ? t->pos : SourceRef{};
}

bool designatorsOn() { return copts.c9x || copts.gcc_extensions; }

bool isScalarKind(const Type *type)
{
    switch (type->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_MEMBERPOINTER:
    case TK_POINTER: return true;
    default: return false;
    }
}

}  // namespace

// Chooses the form from the current token: '=' for a value or brace list, '(' for constructor
// arguments. With neither, nothing is consumed and the result is null; null also comes back after
// error 75, when the parentheses give no expression list.
Initializer *CInit_ParseInitializer(Type *type, bool parseBracesAhead)
{
    if (CurTokenCode == '=') {
        Initializer *init = newZeroed<Initializer>();
        next();
        if (CurTokenCode == '(' && copts.gcc_extensions && CParser_IsTypeIdAhead()) {
            // "= (T){ ... }" of the object's own type is its brace list.
            std::int32_t at;
            CPrep_GetTokenPosition(&at);
            next();
            DeclaratorInfo info;
            std::memset(static_cast<void *>(&info), 0, sizeof info);
            CParser_GetDeclSpecs(&info, false);
            CDecl_ParseDeclarator(&info);
            // The order of the tests matters: next() runs only once ')' is current, and it moves
            // onto the token after it. Only a '{' there together with the very same Type pointer
            // keeps the new position, so that the code below sees a plain brace list. Anything
            // else rewinds to the '(' and the whole is parsed as an expression.
            if (!(CurTokenCode == ')' && next() == '{' && info.type == type))
                CPrep_RestoreTokenPosition(at);
        }
        if (CurTokenCode != '{') {
            init->kind = INIT_KIND_EXPR;
            init->value = CExpr_ParseAssignmentExpr();
            return init;
        }
        // "{}" is kept out because there is no expression in it to parse; it goes on to the list
        // handling below.
        if (isScalarKind(type) && CParser_PeekToken() != '}') {
            // "x = { 3 }" is the expression 3.
            std::int32_t at;
            CPrep_GetTokenPosition(&at);
            next();
            ENode *value = CExpr_ParseAssignmentExpr();
            if (CurTokenCode == '}') {
                next();
                init->kind = INIT_KIND_EXPR;
                init->value = value;
                return init;
            }
            // The expression did not end at '}', as in "{ 3, }", which stops at the comma. The
            // stream goes back to the '{' and the same tokens are read again as a list.
            CPrep_RestoreTokenPosition(at);
        }
        if (parseBracesAhead) {
            init->kind = INIT_KIND_LIST;
            init->value = CInit_ParseBraceList();
        } else {
            init->kind = INIT_KIND_TOKENS;
        }
        // This skips a different token in each case. After a list parsed ahead it is the closing
        // '}', which CInit_ParseBraceList leaves current; for INIT_KIND_TOKENS it is the opening
        // '{', so the caller finds the first element in the stream.
        next();
        return init;
    }
    if (CurTokenCode == '(') {
        Initializer *init = newZeroed<Initializer>();
        next();
        ENodeList *list = CExpr_ParseExprList(true);
        if (!list) {
            CError_Error(75);
            return nullptr;
        }
        init->kind = INIT_KIND_ARGS;
        init->value = list;
        if (CurTokenCode == ')')
            next();
        return init;
    }
    return nullptr;
}

// Entered with '{' current. On success it returns with the matching '}' still current, and the
// caller has to step over it. An empty list gives null, and after error 17 the unexpected token
// stays current.
InitElement *CInit_ParseBraceList()
{
    next();
    if (CurTokenCode == '}') {
        if (!copts.cplusplus && !copts.gcc_extensions)
            CError_Warning(75);
        return nullptr;
    }
    InitElement *first = nullptr, **tail = &first;
    for (;;) {
        InitElement *element = newZeroed<InitElement>();
        *tail = element;
        tail = &element->next;
        // False means that the element holds only a designator and that its value follows as the
        // next element, with no comma between. So ".a = 1" makes two elements and ".a.b = 3" makes
        // three: a, b and the value 3.
        bool separator = true;
        if (CurTokenCode == '.' || CurTokenCode == '[') {
            Designator d{};
            if (designatorsOn()) {
                element->position = currentPosition();
                if (CInit_ParseDesignator(&d)) {
                    element->designator = newZeroed<Designator>();
                    *element->designator = d;
                    separator = false;
                } else {
                    // The separator is still expected here, so unless the failed designator left
                    // ',' or '}' current, error 17 below ends the list.
                    CError_Error(75);
                }
            } else {
                CError_Error(75);
                // The designator's tokens are passed over up to its value.
                while (CurTokenCode && CurTokenCode != '=' && CurTokenCode != ',' && CurTokenCode != '}')
                    next();
                if (CurTokenCode == '=')
                    next();
                // With the designator dropped, the value is kept as an ordinary positional
                // element.
                element->value = CExpr_DecayAndFoldConstObject(CInit_ParseInitValue(nullptr));
                element->position = currentPosition();
            }
        } else if (CurTokenCode == '{') {
            element->position = currentPosition();
            element->nested = CInit_ParseBraceList();
            // The nested call left its own '}' current; without this step it would be taken for
            // the end of the outer list.
            next();
        } else if (CurTokenCode == CTOK_IDENT && copts.gcc_extensions && CParser_PeekToken() == ':') {
            // The older GNU form "name: value". The peek for ':' keeps an identifier that begins
            // an expression out of this branch, and the two next() calls pass the name and the
            // colon.
            element->position = currentPosition();
            element->designator = newZeroed<Designator>();
            element->designator->member = CurTokenName;
            next();
            next();
            separator = false;
        } else {
            element->value = CExpr_DecayAndFoldConstObject(CInit_ParseInitValue(nullptr));
            element->position = currentPosition();
        }
        if (!separator)
            continue;
        if (CurTokenCode == '}')
            return first;
        if (CurTokenCode == ',') {
            // A comma directly before '}' adds no element: "{ 1, 2, }" yields two.
            next();
            if (CurTokenCode == '}')
                return first;
            continue;
        }
        CError_Error(17);
        return first;
    }
}

// Reads one link of a designator and, if an '=' follows, steps over it. False means that no
// designator was obtained; errors 26 and 42 are reported but still return true with what was read,
// so the caller goes on to the value.
bool CInit_ParseDesignator(Designator *out)
{
    std::memset(out, 0, sizeof *out);
    if (CurTokenCode == '.') {
        if (next() != CTOK_IDENT) {
            CError_Error(8);
            return false;
        }
        out->member = CurTokenName;
        next();
    } else if (CurTokenCode == '[') {
        next();
        out->firstIndex = CExpr_ParseIntegralConstExpr();
        if (CurTokenCode == CTOK_ELLIPSIS) {
            // For "[2 ... 5]" firstIndex is 2 and lastIndex 5; for "[2]" lastIndex stays as the
            // memset above left it.
            next();
            out->lastIndex = CExpr_ParseIntegralConstExpr();
        }
        if (CurTokenCode != ']')
            CError_Error(26);
        else
            next();
    } else if (CurTokenCode == CTOK_IDENT && copts.gcc_extensions) {
        if (CParser_PeekToken() != ':')
            return false;
        out->member = CurTokenName;
        next();
        next();
        return true;
    } else {
        return false;
    }
    // A chained designator (.a.b, [1][2]) makes the next element.
    if (CurTokenCode == '.' || CurTokenCode == '[')
        return true;
    if (CurTokenCode != '=') {
        // The current token is not consumed, so the value can still be read from it.
        CError_Error(42);
        return true;
    }
    next();
    if (CurTokenCode == '.' || CurTokenCode == '[')
        CError_Error(42);
    return true;
}

// The given node is filled in only on the short path for plain numbers; otherwise the expression
// parser supplies its own. Callers must therefore use the returned pointer, not the node they
// passed.
ENode *CInit_ParseInitValue(ENode *node)
{
    ENode *result = nullptr;
    if (CurTokenCode == CTOK_INTEGER || CurTokenCode == CTOK_FLOATING) {
        // A plain number needs no expression parser: long constant tables
        // stay cheap.
        int16_t code = CurTokenCode, sub = CurTokenSubCode;
        CInt64 integer = CurTokenInt;
        double floating = CurTokenFloat;
        int16_t after = CParser_PeekToken();
        // The number is the whole value only when one of these tokens follows. "3," is finished
        // here, while for "3 + 4" the 3 is still current and the expression parser starts from it.
        if (after == ',' || after == ';' || after == '}') {
            result = node ? node : newZeroed<ENode>();
            // A node passed in may hold an earlier value, so it is wiped before the constant is
            // stored.
            std::memset(static_cast<void *>(result), 0, sizeof *result);
            result->rtype = CParser_GetBuiltinType(sub);
            if (code == CTOK_INTEGER) {
                result->type = EINTCONST;
                result->intval = integer;
            } else {
                result->type = EFLOATCONST;
                result->floatval = floating;
            }
            next();
        }
    }
    if (!result)
        result = CExpr_ParseAssignmentExpr();
    CPrep_ResetTokenBuffer();
    return result;
}

// Starts on '{' and ends after the matching '}'. The elements are laid out into an image, which
// becomes the payload of the result unless it was abandoned or has parts that need code.
ENode *CInit_ParseCompoundLiteral(Type *type, uint32_t qual)
{
    InitCursor cursor{};
    cursor.listMode = 1;
    cursor.element = CInit_ParseBraceList();
    auto *image = newZeroed<InitImage>();
    CInit_BuildImage(image, &cursor, type, qual, true);
    // An element left under the cursor is a value the image had no use for. Error 48 is reported
    // at the position of the first such element, since the whole list has been read by now.
    if (cursor.element) {
        SourceRef saved;
        CError_SetPosOverride(&cursor.element->position, &saved);
        CError_Error(48);
        CError_RestorePosOverride(&saved);
    }
    next();
    if (image->abandoned)
        return CExpr_NewIntZero();
    // Dynamic parts cannot be held as constant bytes, so the image is turned into code and the
    // result refers to the object as an lvalue.
    if (image->dynamics)
        return CInit_LiteralLValue(CInit_ImageToCode(image, nullptr, type, qual, true));
    ENode *e = CExpr_NewENode(ECOMPOUNDLITERAL);
    e->rtype = type;
    e->flags = uint16_t(qual & ENODE_FLAG_QUALS);
    e->payload = image;
    return e;
}
