// stand-in for the initializer module: a local's single-expression
// initializer becomes an assignment of the converted value; brace lists,
// constructor-style initializers and static data report that initializers
// are not implemented.
#include "FrontEnd/C/CInitStandIn.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/MemPool.h"

ENode *CConv_ImplicitConvert(ENode *e, Type *type, uint32_t qual, bool report);

namespace {

// The three kinds of bracket share one depth count. The first token is consumed before the depth
// is tested, so starting on "( { 1 } )" the depth goes 1, 2, 1, 0 and the stream ends up after the
// ')'. Token code 0 stops the loop if the brackets never close.
void skipBalanced()
{
    int depth = 0;
    do {
        if (CurTokenCode == '(' || CurTokenCode == '{' || CurTokenCode == '[')
            ++depth;
        else if (CurTokenCode == ')' || CurTokenCode == '}' || CurTokenCode == ']')
            --depth;
        CParser_NextToken();
    } while (depth > 0 && CurTokenCode != 0);
}

bool isScalar(Type *t)
{
    return t->kind == TK_INT || t->kind == TK_FLOAT || t->kind == TK_POINTER || t->kind == TK_ENUM;
}

}  // namespace

// Null means that no initializer follows. A form reported as not implemented returns a record with
// a null expr instead, with its tokens consumed so that parsing can go on behind it.
Initializer *CInit_ParseInitializer(Type *type, bool)
{
    auto *init = static_cast<Initializer *>(Mem_FunctionAlloc(sizeof(Initializer)));
    init->expr = nullptr;
    if (CurTokenCode == '(' && copts.cplusplus) {
        CParser_NotImplemented("initializers");
        skipBalanced();
        return init;
    }
    if (CurTokenCode != '=')
        return nullptr;
    CParser_NextToken();
    // A struct is accepted only with a single expression, such as a copy of another object.
    if (CurTokenCode == '{' || !(isScalar(type) || type->kind == TK_STRUCT)) {
        CParser_NotImplemented("initializers");
        if (CurTokenCode == '{')
            skipBalanced();
        else
            CExpr_ParseAssignmentExpr();
        return init;
    }
    init->expr = CExpr_ParseAssignmentExpr();
    return init;
}

void CInit_InitializeAutoObject(Object *object, Initializer *init, Statement *, bool)
{
    // A null expr marks an initializer that was already reported, so no assignment is made for it.
    if (!init || !init->expr)
        return;
    // The target is the object reached through its reference, and both it and the assignment take
    // the object's type; the value is converted to that type first.
    ENode *target = CExpr_NewMonadicNode(CExpr_NewObjRefNode(object, false), EINDIRECT);
    target->rtype = object->type;
    ENode *e = CExpr_NewDiadicNode(target, CConv_ImplicitConvert(init->expr, object->type, object->qual, true), EASS);
    e->rtype = object->type;
    CFunc_AppendStatement(ST_EXPRESSION)->expr = e;
}

void CInit_InitializeStaticData(Object *, Initializer *init, Statement *, bool)
{
    if (init)
        CParser_NotImplemented("initializers");
}
