// stand-in for the inliner until it is built: every finished body is
// generated at once. A syntax check generates nothing.
#include "FrontEnd/C/CInline.h"

#include <cstring>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

// Compiler-made member functions waiting for their bodies.
std::vector<Object *> gGenerated;

// What a generated body refers to is needed in memory.
void markReferenced(ENode *node, void *)
{
    // A compound literal still used as a value gets its object now.
    if (node->type == ECOMPOUNDLITERAL)
        CInit_CompoundLiteral(node);
    // This is a separate test, not an else, so a node that the call above changed to EOBJREF is
    // marked in the same visit.
    if (node->type == EOBJREF && node->object)
        CInline_MarkObjectUsed(node->object);
}

}  // namespace

// The flag goes on the object and on each object down its alias chain, but the constant and queue
// steps look only at the object passed in, which must not be null.
void CInline_MarkObjectUsed(Object *object)
{
    for (Object *o = object; o;) {
        o->flags |= OBJECT_FLAGS_NEEDED;
        if (o->datatype != DATA_KIND_ALIAS || !o->alias)
            break;
        o = static_cast<Object *>(o->alias);
    }
    // A constant whose value was kept in its record gets its data once code
    // takes it from memory (its address, or a value that was not folded).
    if ((object->qual & Q_VALUE_KNOWN) && object->datatype == DATA_KIND_DATA)
        CInit_EmitConstObjectData(object);
    // Bodies written in the source are generated as they are read; only
    // compiler-made members wait for a use.
    CInline_QueueGeneratedFunction(object);
}

// Marking comes before code generation and can queue compiler-made members, so generating one body
// may leave new work for CInline_GeneratePending.
void CInline_GenFunction(Statement *statements, Object *function, bool)
{
    if (!Compiler_CurrentState || Compiler_CurrentState->syntaxCheckOnly || !CodeGen_SetupDone)
        return;
    if (!CParser_InstMgrMustGenerate(function))
        return;
    CExpr_WalkStatementExprs(statements, markReferenced, nullptr);
    FunctionBody body{};
    body.statements = statements;
    body.function = function;
    CodeGen_Generator(&body);
}

// Copies recursively, so nodes, argument cells and string bytes of the copy can be altered without
// touching the source; other pointers in a node, such as its object, stay shared. Mode 1 allocates
// from the global pool, any other mode from the function pool.
ENode *CInline_CopyExpression(ENode *expr, int mode)
{
    if (!expr)
        return nullptr;
    auto alloc = [mode](uint32_t size) { return mode == 1 ? Mem_GlobalAlloc(size) : Mem_FunctionAlloc(size); };
    auto *copy = static_cast<ENode *>(alloc(sizeof(ENode)));
    *copy = *expr;
    copy->left = CInline_CopyExpression(expr->left, mode);
    copy->right = CInline_CopyExpression(expr->right, mode);
    copy->third = CInline_CopyExpression(expr->third, mode);
    copy->fourth = CInline_CopyExpression(expr->fourth, mode);
    // The struct copy left args pointing at the source's cells; appending through tail replaces
    // that link and keeps the argument order.
    ENodeList **tail = &copy->args;
    for (ENodeList *a = expr->args; a; a = a->next) {
        auto *cell = static_cast<ENodeList *>(alloc(sizeof(ENodeList)));
        *cell = *a;
        cell->node = CInline_CopyExpression(a->node, mode);
        cell->next = nullptr;
        *tail = cell;
        tail = &cell->next;
    }
    // The bytes are copied by length, so zero bytes inside the string survive.
    if (expr->type == ESTRINGCONST && expr->string) {
        char *bytes = static_cast<char *>(alloc(expr->length));
        std::memcpy(bytes, expr->string, expr->length);
        copy->string = bytes;
    }
    return copy;
}

void CInline_QueueGeneratedFunction(Object *function)
{
    auto *ft = function && function->type && function->type->kind == TK_FUNC
                   ? static_cast<FunctionType *>(function->type) : nullptr;
    if (!ft || !(ft->flags & FUNC_FLAGS_COMPILER_GENERATED) || (ft->flags & FUNC_FLAGS_DEFINED) ||
        !CDecl_IsMemberFunctionType(ft))
        return;
    for (Object *o : gGenerated)
        if (o == function)
            return;
    gGenerated.push_back(function);
}

// True means a batch was taken, not that the queue is now empty: a body built here can queue
// further members, which need another call.
bool CInline_GeneratePending()
{
    if (gGenerated.empty())
        return false;
    // Taking the batch out first keeps the loop valid, since a push to gGenerated while iterating
    // over it could move its storage.
    std::vector<Object *> now;
    now.swap(gGenerated);
    for (Object *f : now) {
        auto *ft = static_cast<MemberFunctionType *>(f->type);
        // A member can be queued again while its own body is being built, because it has left
        // gGenerated and its flag is set below only afterwards. The second entry is dropped here.
        if (ft->flags & FUNC_FLAGS_DEFINED)
            continue;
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
        }
        ft->flags |= FUNC_FLAGS_DEFINED;
    }
    return true;
}

void CInline_Init()
{
    gGenerated.clear();
    gGenerated.shrink_to_fit();
}

// Gathers the recorded static initializers into one static function that evaluates them in list
// order.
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
    static_cast<FunctionType *>(function->type)->flags |= FUNC_FLAGS_DEFINED;
    // The option stays cleared while this function is built and is put back after generation.
    uint8_t sym = copts.sym;
    copts.sym = 0;
    for (CFuncStaticInit *r = CFunc_StaticInitializers; r; r = r->next)
        CFunc_AppendStatement(ST_EXPRESSION)->expr = CInline_CopyExpression(r->expr, 0);
    // With the list emptied, a second call returns at once unless new initializers were recorded.
    CFunc_StaticInitializers = nullptr;
    CFunc_AppendStatement(ST_RETURN);
    CFunc_PostProcessStatements(head);
    CExcept_ProcessFunctionBody(head);
    CInline_GenFunction(head, function, false);
    copts.sym = sym;
    CScope_RestoreScope(&saved);
    CFunc_ClearStatementState();
    CFunc_SetCurrentBlock(nullptr);
}
