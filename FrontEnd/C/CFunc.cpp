// Parameter lists of function declarators.
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CInline.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserAttributes.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Reads what stands between a function declarator's parentheses and turns it into a linked
// parameter list, with side results left in the DeclaratorInfo. A C identifier list takes an early
// path of its own; other lists are read one declarator at a time inside a fresh scope, which is
// made current for the duration. Each type is adjusted or replaced before its parameter is
// appended, and a C++ default argument is parsed once its parameter exists. The code works on the
// shared current token, so each step must leave it where the next expects it.
int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

// Compares name nodes by pointer. The walk also stops at a list marker, because a list may end in
// a shared marker object instead of null.
bool nameInList(FunctionParam *list, NameNode *name)
{
    for (; list && !CDecl_IsListMarker(list); list = list->next)
        if (list->name == name)
            return true;
    return false;
}

}  // namespace

void CFunc_ParseDefaultArgument(FunctionParam *p)
{
    // The default outlives this declaration: it is used by calls in later
    // function bodies.
    const int32_t start = CTemplClass_DefaultArgumentStart();
    // An assignment expression stops at a top-level comma, so in `int a = 1, int b` the second
    // parameter stays unread.
    ENode *value = CExpr_ParseAssignmentExpr();
    // A template's default is converted in each instance.
    if (!CTemplTool_IsDependentType(p->type) && !CTemplTool_IsDependentExpr(value) &&
        !CTemplClass_IsPatternMemberPointer(p->type))
        value = CExpr_ConvertForInit(value, p->type, p->qual, true);
    p->dexpr = CInline_CopyExpression(value, 1);
    // Needs the start position taken before the expression was parsed, and runs once p->dexpr is
    // set.
    CTemplClass_NoteDefaultArgument(start, p);
}

FunctionParam *CFunc_ParseParameterList(DeclaratorInfo *info)
{
    // Cleared before either path is chosen, so the caller finds defined values whichever way the
    // function returns.
    info->identifierList = info->oldStyle = 0;
    info->prototypeScope = nullptr;
    info->parameterVLAs = nullptr;
    if (!copts.cplusplus && CurTokenCode != CTOK_ELLIPSIS &&
        !CParser_IsDeclarationAhead(false, false, false, true, 0)) {
        info->oldStyle = 1;
        FunctionParam **tail = &info->identifiers;
        *tail = nullptr;
        for (;;) {
            if (CurTokenCode == CTOK_IDENT) {
                // A repeated name is reported but still appended: `f(a, a)` gives two entries.
                if (nameInList(info->identifiers, CurTokenName))
                    CError_Error(23, CurTokenName->text);
                FunctionParam *p = CDecl_NewFuncParam();
                p->name = CurTokenName;
                *tail = p;
                tail = &p->next;
                info->identifierList = 1;
            } else {
                CError_Error(22);
            }
            // Also steps over a token that was not an identifier, so the loop moves on after the
            // error.
            next();
            if (CurTokenCode != ',')
                break;
            next();
        }
        // The marker only tells the caller which form was read; the names are in
        // info->identifiers, in source order, which this path alone sets.
        return &CDecl_OldStyleParam;
    }

    ScopeRecord *scope = CScope_NewNamespace(nullptr, false);
    scope->parent = CScope_Current;
    // A C++ class first named in a parameter belongs to the scope around the
    // declaration: the parameters' scope goes with the function.
    scope->parameters = copts.cplusplus;
    ScopeRecord *previous = CScope_Current;
    // Made current before the first declarator is read, so a later parameter can refer to an
    // earlier one, as in `int n, int a[n]`. Every exit from the loop below must reach the line
    // that restores the previous scope.
    CScope_Current = scope;
    FunctionParam *list = nullptr;
    FunctionParam **tail = &list;
    bool ellipsis = CurTokenCode == CTOK_ELLIPSIS;
    bool first = true;
    VLASizeRecord *parameterVLAs = nullptr, **vlaTail = &parameterVLAs;
    while (!ellipsis) {
        DeclaratorInfo d{};
        d.parameter = 1;
        d.incompleteElement = 1;
        d.variableLength = copts.c9x;
        CParser_GetDeclSpecs(&d, false);
        if (d.noSpecifiers)
            CError_Error(28);
        if (d.storageclass && (d.storageclass != CTOK_REGISTER || (copts.cplusplus && d.storageclass == CTOK_AUTO))) {
            CError_Error(28);
            d.storageclass = 0;
        }
        CDecl_ParseDeclarator(&d);
        if (d.vlaList && CTemplTool_InTemplateContext()) {
            CError_Error(371);
            d.type = &stsignedint;
        } else if (d.vlaList) {
            *vlaTail = d.vlaList;
            // One declarator may bring several size records; the tail moves to the end of them so
            // the next parameter's records follow in order.
            while (*vlaTail)
                vlaTail = &(*vlaTail)->next;
        }
        uint8_t declaredArray = 0;
        if (d.type->kind == TK_VOID) {
            // Only a first `void` with no comma after it means an empty list, and null is returned
            // for it. In `(int, void)` or `(void, int)` it is an error, and the parameter becomes
            // an int so that parsing can go on.
            if (first && CurTokenCode != ',') {
                if (d.storageclass || d.qual || d.name)
                    CError_Error(28);
                list = nullptr;
                break;
            }
            CError_Error(27, d.type, 0);
            d.type = &stsignedint;
        } else if (d.type->kind == TK_FUNC) {
            d.type = CDecl_NewPointerType(d.type);
        } else if (d.type->kind == TK_CLASS && static_cast<ClassType *>(d.type)->sominfo) {
            CError_Error(185);
            d.type = &stsignedint;
        } else if (d.type->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(d.type)->dtype == 3) {
            d.type = CDecl_NewPointerType(static_cast<Type *>(static_cast<TemplDepType *>(d.type)->first));
        } else if (d.type->kind == TK_ARRAY) {
            d.type = CDecl_NewPointerType(static_cast<ArrayType *>(d.type)->element);
            // Keeps what the pointer type no longer shows: `int a[10]` is stored as a pointer to
            // int with this set to 1.
            declaredArray = 1;
        } else if (!CDecl_CheckVarType(d.type)) {
            d.type = &stsignedint;
        }
        if (d.name && nameInList(list, d.name))
            CError_Error(23, d.name->text);
        FunctionParam *p = CDecl_NewFuncParam();
        // Unnamed parameters share one placeholder name. They are neither checked for duplicates
        // nor entered in the scope, so several can stand in one list.
        p->name = d.name ? d.name : no_name_node;
        p->type = d.type;
        p->qual = d.qual;
        p->declaredArray = declaredArray;
        p->registerNumber = d.registerNumber;
        *tail = p;
        tail = &p->next;
        if (d.name) {
            Object *o = CParser_NewLocalObject(&d, false);
            o->registerNumber = d.registerNumber;
            CScope_AddObject(scope, d.name, o);
        }
        // The comma operator moves past `=` before the two calls are asked. The default is parsed
        // here only if both decline it; p must already be filled in, as all three work on it. In C
        // the `=` is left current and the loop ends.
        if (copts.cplusplus && CurTokenCode == '=' && (next(), !CTemplClass_InstanceDefaultArgument(p)) &&
            !CDecl_DeferDefaultArgument(p))
            CFunc_ParseDefaultArgument(p);
        first = false;
        if (CurTokenCode == ',') {
            if (next() == CTOK_ELLIPSIS)
                ellipsis = true;
            continue;
        }
        // C++ accepts an ellipsis without a comma before it, as in `(int a ...)`.
        if (copts.cplusplus && CurTokenCode == CTOK_ELLIPSIS)
            ellipsis = true;
        break;
    }
    if (ellipsis) {
        // Under these conventions the callee removes its arguments from the stack, which needs a
        // size fixed at compile time; a variable argument list has none.
        info->callingConvention &= uint16_t(~(FUNC_CALL_STDCALL | FUNC_CALL_FASTCALL));
        *tail = &CDecl_EllipsisParam;
        // The marker at the head of the list means that no parameter was named before the
        // ellipsis.
        if (list == &CDecl_EllipsisParam && !copts.cplusplus && copts.ANSI_strict)
            CError_Warning(28);
        next();
    }
    CScope_Current = previous;
    // The flag holds only while parameters are being read; the scope is handed on without it.
    scope->parameters = 0;
    if (!copts.cplusplus) {
        // The prototype scope keeps its names in one list.
        for (ScopeNameEntry *e = static_cast<ScopeNameEntry *>(scope->names); e; e = e->next)
            for (ScopeObjectList *n = &e->first; n; n = n->next) {
                // A type first declared inside a C prototype is visible only there, so later code
                // could not name the same type; hence the warning.
                uint8_t kind = CScope_EntryKind(n->object);
                if (kind == ENTRY_TYPENAME || kind == ENTRY_TYPEDEF)
                    CError_Warning(324, e->name ? e->name->text : "<unnamed-type>");
            }
    }
    info->prototypeScope = scope;
    info->parameterVLAs = parameterVLAs;
    return list;
}
