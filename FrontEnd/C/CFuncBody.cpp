// Passes over a finished function body: the warnings that need the whole
// body (unused variables and arguments, a missing return value) and the
// splicing of GCC statement expressions into the statements that use them.
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include <cstdarg>
#include <cstring>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

bool gChanged = false;

bool isNoReturnCall(const ENode *e)
{
    if (!e || (e->type != EFUNCCALL && e->type != EFUNCCALLP) || !e->rtype || e->rtype->kind != TK_VOID)
        return false;
    if (e->flags & ENODE_FLAG_VOLATILE)
        return true;
    return e->functype && (e->functype->declspecFlags & FUNC_DECLSPEC_NORETURN);
}

void warnAt(const SourceRef *pos, int n, ...)
{
    if (pos && pos->source)
        CError_SetErrorToken(pos);
    va_list ap;
    va_start(ap, n);
    // The reporters take their arguments by position; the only arguments
    // used here are one name or none.
    const char *text = va_arg(ap, const char *);
    va_end(ap);
    CError_Warning(n, text);
}

bool isArgumentName(Object *o, const char *name) { return o->name && !std::strcmp(o->name->text, name); }

// The statement that sets the whole body's kinds apart for the splice.
bool holdsExpression(const Statement *s)
{
    switch (s->type) {
    case ST_EXPRESSION:
    case ST_SWITCH:
    case ST_IFGOTO:
    case ST_IFNGOTO:
    case ST_GOTOEXPR:
        return s->expr != nullptr;
    case ST_RETURN:
        return s->expr != nullptr;
    default:
        if (s->type > ST_ASM)
            CError_Internal("FrontEnd/C/CFunc", __LINE__);
        return false;
    }
}

bool isScopeEnd(const Statement *s) { return s->type == ST_EXPRESSION && s->expr && s->expr->type == ESCOPEEND; }

void copyContents(Statement *to, const Statement *from)
{
    to->type = from->type;
    to->flags = from->flags;
    to->loopWeight = from->loopWeight;
    to->expr = from->expr;
    to->label = from->label;
    to->switchInfo = from->switchInfo;
    to->sourcePos = from->sourcePos;
    if (to->type == ST_LABEL && to->label)
        to->label->stmt = to;
}

struct SpliceContext {
    Statement *stmt;  // the statement being rewritten
    bool done;        // one statement expression per walk
};

}  // namespace

void CFunc_MarkReachable(Statement *start)
{
    std::vector<Statement *> work{start};
    while (!work.empty()) {
        Statement *s = work.back();
        work.pop_back();
        while (s && !s->marked) {
            s->marked = 1;
            // stand-in: the exception support's handler labels join here
            // once action chains are built.
            switch (s->type) {
            case ST_NOP:
            case ST_LABEL:
            case ST_BEGINCATCH:
            case ST_ENDCATCH:
            case ST_ENDCATCHDTOR:
            case 11:
                s = s->next;
                break;
            case ST_GOTO:
            case 10:
                s = s->label ? s->label->stmt : nullptr;
                break;
            case ST_EXPRESSION:
                s = isNoReturnCall(s->expr) ? nullptr : s->next;
                break;
            case ST_SWITCH: {
                SwitchInfo *si = s->switchInfo;
                for (SwitchCase *c = si ? si->cases : nullptr; c; c = c->next)
                    work.push_back(c->label->stmt);
                for (auto *d = si ? static_cast<DependentCase *>(si->dependentcases) : nullptr; d; d = d->next)
                    work.push_back(d->label->stmt);
                s = si && si->defaultlabel ? si->defaultlabel->stmt : nullptr;
                break;
            }
            case ST_IFGOTO:
            case ST_IFNGOTO:
            case 9:
                if (s->label)
                    work.push_back(s->label->stmt);
                s = s->next;
                break;
            case ST_RETURN:
            case ST_GOTOEXPR:
                s = nullptr;
                break;
            case ST_ASM:
                if (CodeLabel *target = InlineAsm_GetJumpTarget(s); target && target->stmt)
                    work.push_back(target->stmt);
                s = s->next;
                break;
            default:
                CError_Internal("FrontEnd/C/CFunc", __LINE__);
            }
        }
    }
}

void CFunc_CheckFunctionBody(Object *function, Statement *head)
{
    if (copts.warn_unusedvar) {
        for (ObjectList *l = CFunc_Locals; l; l = l->next) {
            Object *o = l->object;
            if (!(o->flags & 0x01) && !CParser_IsInternalName(o->name) && !(o->qual & Q_VALUE_KNOWN))
                warnAt(CFunc_DeclaringPosition(o), 83, o->name->text);
        }
    }
    if (copts.warn_unusedarg) {
        for (ObjectList *l = CFunc_Arguments; l; l = l->next) {
            Object *o = l->object;
            if (!(o->flags & 0x01) && !CParser_IsInternalName(o->name) && !isArgumentName(o, "this") &&
                !isArgumentName(o, "self"))
                warnAt(&CParser_DeclarationPosition, 83, o->name->text);
        }
    }
    if ((copts.warn_missingreturn || copts.cplusplus) && function && !(function->bodyFlags & 0x01) &&
        function->type && function->type->kind == TK_FUNC) {
        auto *ft = static_cast<FunctionType *>(function->type);
        if (ft->result && ft->result->kind != TK_VOID &&
            !(ft->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR))) {
            Statement *last = head;
            for (Statement *s = head; s; s = s->next) {
                s->marked = 0;
                last = s;
            }
            bool warned = false;
            for (Statement *s = head; s && !warned; s = s->next)
                if (s->type == ST_RETURN && !s->expr && !(s->flags & STMT_FLAG_AFTERNORET) && s->next) {
                    warnAt(&s->sourcePos, 85, nullptr);
                    warned = true;
                }
            if (!warned && last->type != ST_GOTO &&
                !(last->type == ST_RETURN && (last->expr || (last->flags & STMT_FLAG_AFTERNORET)))) {
                CFunc_MarkReachable(head);
                if (last->marked)
                    warnAt(&last->sourcePos, 85, nullptr);
            }
        }
    }
    // stand-in: jumps past initializations are found through the action
    // chains of local objects, which the exception support does not build
    // yet; no chain is ever non-empty, so there is nothing to report.
}

void CFunc_SpliceStatementExpr(ENode *node, void *context)
{
    auto *ctx = static_cast<SpliceContext *>(context);
    if (node->type != ESTMT || ctx->done)
        return;
    ctx->done = true;
    gChanged = true;
    Statement *list = node->statements;
    Statement *value = nullptr;
    for (Statement *s = list; s; s = s->next)
        if (!isScopeEnd(s))
            value = s;
    if (!value) {
        // An empty statement expression has no value: a void expression.
        ENode *v = CExpr_NewMonadicNode(CExpr_NewIntZero(), ETYPCON);
        v->rtype = &stvoid;
        *node = *v;
        return;
    }
    // The statements that run before the user: those in front of the value
    // statement, and the value statement itself when it yields nothing.
    bool valueRuns = value->type != ST_EXPRESSION;
    std::vector<Statement *> moved, scopeEnds;
    bool pastValue = false;
    for (Statement *s = list; s; s = s->next) {
        if (s == value) {
            pastValue = true;
            if (valueRuns)
                moved.push_back(s);
        } else {
            (pastValue ? scopeEnds : moved).push_back(s);
        }
    }
    Statement *stmt = ctx->stmt;
    Statement *original = stmt;  // where the user's own contents end up
    if (!moved.empty()) {
        Statement *copy = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
        *copy = *stmt;
        copy->next = stmt->next;
        stmt->next = copy;
        if (copy->type == ST_LABEL && copy->label)
            copy->label->stmt = copy;
        copyContents(stmt, moved[0]);
        Statement *prev = stmt;
        for (size_t i = 1; i < moved.size(); ++i) {
            Statement *n = CFunc_InsertStatement(moved[i]->type, prev);
            copyContents(n, moved[i]);
            prev = n;
        }
        original = copy;
    }
    if (value->type == ST_EXPRESSION)
        *node = *value->expr;
    else
        *node = *CExpr_NewIntZero();
    // The locals of the statement expression live until its user is done
    // with the value; a user that jumps has no place after it.
    if (original->type == ST_EXPRESSION) {
        Statement *prev = original;
        for (Statement *end : scopeEnds) {
            Statement *n = CFunc_InsertStatement(ST_EXPRESSION, prev);
            n->expr = end->expr;
            prev = n;
        }
    }
}

void CFunc_PostProcessStatements(Statement *head)
{
    if (CFunc_HasStatementExprs) {
        for (Statement *s = head; s; s = s->next) {
            do {
                gChanged = false;
                if (!holdsExpression(s))
                    break;
                SpliceContext ctx{s, false};
                CExpr_WalkExpr(s->expr, CFunc_SpliceStatementExpr, &ctx);
            } while (gChanged);
        }
    }
    // stand-in: clean-up statements are inserted where exception actions
    // end; the exception support builds no action chains yet, so no
    // statement carries one and there is nothing to insert. A computed
    // jump while clean-ups are live has no rule and is refused.
    for (Statement *s = head; s; s = s->next)
        if (s->type == ST_GOTOEXPR && s->actions)
            CError_Error(91);
}
