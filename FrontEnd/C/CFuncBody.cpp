// Passes over a finished function body: the warnings that need the whole
// body (unused variables and arguments, a missing return value) and the
// splicing of GCC statement expressions into the statements that use them.
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include <cstdarg>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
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
    case ST_GOTOEXPR: return s->expr != nullptr;
    case ST_RETURN: return s->expr != nullptr;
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

// ---- scope exits -----------------------------------------------------------

bool hasLocalAction(const EHActionRecord *chain, const EHActionRecord *until = nullptr)
{
    for (const EHActionRecord *a = chain; a && !CExcept_IsSameAction(a, until); a = a->next)
        if (CExcept_ActionIsLocal(a))
            return true;
    return false;
}

bool occursIn(const EHActionRecord *action, const EHActionRecord *chain)
{
    for (const EHActionRecord *b = chain; b; b = b->next)
        if (CExcept_IsSameAction(action, b))
            return true;
    return false;
}

// Whether control going from chain `from` to chain `to` leaves the range
// of an action that needs code.
bool needsCleanup(EHActionRecord *from, EHActionRecord *to)
{
    if (from == to || !from || occursIn(from, to))
        return false;
    return hasLocalAction(from, to);
}

// The clean-ups for leaving `from` towards `to`, behind `after`; the last
// statement placed (or `after`).
Statement *insertExitCleanups(Statement *after, EHActionRecord *from, EHActionRecord *to)
{
    if (!needsCleanup(from, to))
        return after;
    EHActionRecord *boundary = nullptr;
    for (EHActionRecord *b = to; b && !boundary; b = b->next)
        for (EHActionRecord *a = from; a; a = a->next)
            if (a->next && CExcept_IsSameAction(a->next, b)) {
                boundary = a;
                break;
            }
    for (EHActionRecord *a = from; a; a = a->next) {
        after = CExcept_MakeCleanupStatement(a, after);
        if (a == boundary)
            break;
    }
    return after;
}

// The clean-ups of every action of a chain, behind `after`.
Statement *insertAllCleanups(Statement *after, EHActionRecord *chain)
{
    for (EHActionRecord *a = chain; a; a = a->next)
        after = CExcept_MakeCleanupStatement(a, after);
    return after;
}

EHActionRecord *targetChain(const CodeLabel *label) { return label && label->stmt ? label->stmt->actions : nullptr; }

// A return whose own chain still holds objects: the value is computed
// first, the objects are destroyed, then the value is returned.
void destroyBeforeReturn(Statement *before, Statement *ret)
{
    Statement *computed = CFunc_InsertStatement(ST_EXPRESSION, before);
    computed->sourcePos = ret->sourcePos;
    computed->actions = before->actions;
    Object *function = CScope_CurrentFunction;
    if (function && function->type && function->type->kind == TK_FUNC && CMach_PassResultInHiddenArg(function->type)) {
        computed->expr = ret->expr;
        ret->expr = CExpr_NewIntZero();
    } else {
        Type *type = ret->expr->rtype;
        Object *value = CFunc_NewTemporaryLocal(type);
        ENode *target = CExpr_NewMonadicNode(CExpr_NewObjRefNode(value, true), EINDIRECT);
        target->rtype = type;
        ENode *store = CExpr_NewDiadicNode(target, ret->expr, EASS);
        store->rtype = type;
        computed->expr = store;
        ENode *result = CExpr_NewMonadicNode(CExpr_NewObjRefNode(value, true), EINDIRECT);
        result->rtype = type;
        ret->expr = result;
    }
    insertAllCleanups(computed, ret->actions);
    ret->actions = nullptr;
}

// Every exit from the range of an action runs the action's code: falling
// out of a block, goto, break, continue and return.
void insertCleanups(Statement *head)
{
    Statement *s = head;
    while (s && s->next) {
        Statement *n = s->next;
        switch (n->type) {
        case ST_GOTO:
            insertExitCleanups(s, s->actions, targetChain(n->label));
            // A structured handler's own end: its clean-ups are part of that
            // end, which code generation must tell from a jump out of the
            // handler once the jump itself has been folded away.
            if (n->flags & STMT_FLAG_GUARDEDEXIT)
                for (Statement *c = s->next; c != n; c = c->next)
                    c->flags |= STMT_FLAG_GUARDEDEXIT;
            break;
        case ST_RETURN:
            if (!n->expr) {
                insertAllCleanups(s, s->actions);
            } else {
                insertExitCleanups(s, s->actions, n->actions);
                if (hasLocalAction(n->actions))
                    destroyBeforeReturn(s, n);
            }
            break;
        case ST_GOTOEXPR:
            // A computed jump has no known target, so the clean-ups it would
            // have to run cannot be placed.
            if (hasLocalAction(s->actions) || hasLocalAction(n->actions))
                CError_Error(91);
            break;
        default:
            if (s->type != ST_GOTO && s->type != ST_SWITCH && s->type != ST_RETURN && s->type != ST_GOTOEXPR)
                insertExitCleanups(s, s->actions, n->actions);
            break;
        }
        if ((n->type == ST_IFGOTO || n->type == ST_IFNGOTO) && needsCleanup(n->actions, targetChain(n->label))) {
            // The jump now goes around its clean-ups.
            CodeLabel *target = n->label;
            CodeLabel *around = CFunc_NewLabel();
            n->type = n->type == ST_IFGOTO ? ST_IFNGOTO : ST_IFGOTO;
            n->label = around;
            Statement *last = insertExitCleanups(n, n->actions, target->stmt->actions);
            Statement *jump = CFunc_InsertStatement(ST_GOTO, last);
            jump->label = target;
            Statement *label = CFunc_InsertStatement(ST_LABEL, jump);
            label->label = around;
            label->actions = n->actions;
            around->stmt = label;
            s = label;
            continue;
        }
        s = n;
    }
    if (s && s->type != ST_RETURN)
        insertAllCleanups(s, s->actions);
}

// A jump into the range of an initialized object would skip its
// construction but not its destruction.
void checkJumpsPastInitializers(Statement *head)
{
    std::vector<const CodeLabel *> reported;
    auto check = [&](const Statement *s, const CodeLabel *label) {
        if (!label || !label->stmt)
            return;
        EHActionRecord *from = s->actions, *to = label->stmt->actions;
        if (from == to || !to)
            return;
        for (EHActionRecord *a = from; a; a = a->next)
            if (a == to)
                return;
        bool local = false;
        for (EHActionRecord *b = to; b && !local; b = b->next) {
            bool shared = false;
            for (EHActionRecord *a = from; a && !shared; a = a->next)
                shared = a == b;
            if (shared)
                break;
            local = CExcept_ActionIsLocal(b) && b->kind != EAT_ACTIVECATCHBLOCK;
        }
        if (!local)
            return;
        for (const CodeLabel *r : reported)
            if (r == label)
                return;
        reported.push_back(label);
        if (s->sourcePos.source)
            CError_SetErrorToken(&s->sourcePos);
        CError_Error(112);
    };
    for (Statement *s = head; s; s = s->next) {
        switch (s->type) {
        case ST_GOTO:
        case ST_IFGOTO:
        case ST_IFNGOTO: check(s, s->label); break;
        case ST_SWITCH: {
            SwitchInfo *si = s->switchInfo;
            if (!si)
                break;
            check(s, si->defaultlabel);
            for (SwitchCase *c = si->cases; c; c = c->next)
                check(s, c->label);
            for (auto *d = static_cast<DependentCase *>(si->dependentcases); d; d = d->next)
                check(s, d->label);
            break;
        }
        default: break;
        }
    }
}

// The chain a statement expression was entered with: its last statement's,
// below the destruction of the class value held there (C++).
EHActionRecord *entryChain(Statement *list)
{
    Statement *last = list;
    while (last->next)
        last = last->next;
    EHActionRecord *chain = last->actions;
    if (chain && chain->kind == EAT_DESTROYLOCAL && last->expr && last->expr->type == EOBJREF &&
        chain->op1 == uintptr_t(last->expr->object))
        chain = chain->next;
    return chain;
}

// The chains of a statement expression's statements extend the one it was
// entered with; placed in front of their user they extend the user's, which
// has since gained the handlers of enclosing try blocks and the objects a
// constructor has built. Each record of theirs is copied once.
struct ChainRebase {
    EHActionRecord *entry, *user;
    std::unordered_map<EHActionRecord *, EHActionRecord *> copies;

    bool reaches(EHActionRecord *chain) const
    {
        for (EHActionRecord *a = chain;; a = a->next) {
            if (a == entry)
                return true;
            if (!a)
                return false;
        }
    }
    EHActionRecord *copy(EHActionRecord *chain)
    {
        if (chain == entry)
            return user;
        auto found = copies.find(chain);
        if (found != copies.end())
            return found->second;
        auto *a = static_cast<EHActionRecord *>(Mem_FunctionAlloc(sizeof(EHActionRecord)));
        *a = *chain;
        a->next = copy(chain->next);
        copies[chain] = a;
        return a;
    }
    EHActionRecord *chain(EHActionRecord *chain) { return entry == user || !reaches(chain) ? chain : copy(chain); }
};

struct SpliceContext {
    Statement *stmt;  // the statement being rewritten
    bool done;        // one statement expression per walk
};

// ---- statement expressions that run on some paths only ---------------------
//
// A statement expression runs where its operand is evaluated: in one arm of
// a conditional, the right side of && and ||, after the left side of a
// comma. Placing its statements in front of the whole statement would run
// them always, and ahead of what comes first; so such an operator is first
// turned into statements of its own, each operand in the branch that
// evaluates it, and the statement uses the value they leave in a temporary.

// Whether `e` holds a statement expression. `target` becomes the outermost
// operator that holds one in an operand evaluated after a choice or after
// another operand; of two such operators in separate operands, either will
// do, since the other is lowered on the next round.
bool findOrderedStatementExpr(ENode *e, ENode *&target)
{
    if (!e)
        return false;
    if (e->type == ESTMT)
        return true;
    bool left = findOrderedStatementExpr(e->left, target);
    bool right = findOrderedStatementExpr(e->right, target);
    bool third = findOrderedStatementExpr(e->third, target);
    bool any = findOrderedStatementExpr(e->fourth, target) || left || right || third;
    for (ENodeList *l = e->args; l; l = l->next)
        any = findOrderedStatementExpr(l->node, target) || any;
    for (ENodeList *l = e->args2; l; l = l->next)
        any = findOrderedStatementExpr(l->node, target) || any;
    switch (e->type) {
    case ECOND:
        if (right || third)
            target = e;
        break;
    case ELAND:
    case ELOR:
    case ECOMMA:
        if (right)
            target = e;
        break;
    default: break;
    }
    return any;
}

// Makes `s` the first of the statements placed in front of its contents,
// which move to a copy behind it; what is inserted after `s` comes before
// that copy.
void openInFront(Statement *s, uint8_t kind, ENode *expr)
{
    CFunc_DuplicateStatement(kind, s);
    s->expr = expr;
    s->label = nullptr;
    s->switchInfo = nullptr;
}

Statement *placeLabel(Statement *after, CodeLabel *label)
{
    Statement *s = CFunc_InsertStatement(ST_LABEL, after);
    s->label = label;
    label->stmt = s;
    return s;
}

Statement *placeJump(Statement *after, CodeLabel *label)
{
    Statement *s = CFunc_InsertStatement(ST_GOTO, after);
    s->label = label;
    return s;
}

// The statement that evaluates one operand; its value goes to `result`
// unless there is none or the operand yields nothing (a throw).
Statement *placeOperand(Statement *after, ENode *operand, Object *result)
{
    Statement *s = CFunc_InsertStatement(ST_EXPRESSION, after);
    if (result && operand->rtype->kind != TK_VOID) {
        ENode *store = CExpr_NewDiadicNode(CExpr_NewObjectLValue(result), operand, EASS);
        store->rtype = result->type;
        s->expr = store;
    } else {
        s->expr = operand;
    }
    return s;
}

// 1 when `e` is not zero, else 0, as `type`.
ENode *truthValue(ENode *e, Type *type)
{
    ENode *inner = CExpr_NewMonadicNode(e, ELOGNOT);
    inner->rtype = type;
    inner->flags = 0;
    ENode *outer = CExpr_NewMonadicNode(inner, ELOGNOT);
    outer->rtype = type;
    outer->flags = 0;
    return outer;
}

ENode *voidValue()
{
    ENode *v = CExpr_NewMonadicNode(CExpr_NewIntZero(), ETYPCON);
    v->rtype = &stvoid;
    return v;
}

// Turns `op`, an operator of `s`'s expression found above, into statements
// in front of `s`; `s` itself becomes the first of them.
void lowerOrderedOperator(Statement *s, ENode *op)
{
    if (op->type == ECOMMA) {
        openInFront(s, ST_EXPRESSION, op->left);
        *op = *op->right;
        return;
    }
    Object *result = op->rtype->kind == TK_VOID ? nullptr : CFunc_NewTemporaryLocal(op->rtype);
    CodeLabel *other = CFunc_NewLabel(), *end = CFunc_NewLabel();
    // The operand evaluated when the condition jumps past the first branch.
    ENode *first, *second;
    uint8_t test = ST_IFNGOTO;
    switch (op->type) {
    case ECOND:
        first = op->right;
        second = op->third;
        break;
    case ELAND:
        first = truthValue(op->right, op->rtype);
        second = CExpr_NewIntConst(op->rtype, 0);
        break;
    default:  // ELOR
        test = ST_IFGOTO;
        first = truthValue(op->right, op->rtype);
        second = CExpr_NewIntConst(op->rtype, 1);
        break;
    }
    openInFront(s, test, op->left);
    s->label = other;
    Statement *at = placeOperand(s, first, result);
    at = placeJump(at, end);
    at = placeLabel(at, other);
    at = placeOperand(at, second, result);
    placeLabel(at, end);
    *op = result ? *CExpr_NewObjectLValue(result) : *voidValue();
}

}  // namespace

void CFunc_MarkReachable(Statement *start)
{
    std::vector<Statement *> work{start};
    while (!work.empty()) {
        Statement *s = work.back();
        work.pop_back();
        while (s && !s->marked) {
            s->marked = 1;
            switch (s->type) {
            case ST_BEGINCATCH:
                // The run time enters the handlers of the try block, and
                // calls a structured handler's filter.
                for (EHActionRecord *a = s->actions; a && a->kind == EAT_CATCHBLOCK; a = a->next) {
                    work.push_back(reinterpret_cast<CodeLabel *>(a->op3)->stmt);
                    if (a->op7)
                        work.push_back(reinterpret_cast<CodeLabel *>(a->op7)->stmt);
                }
                s = s->next;
                break;
            case ST_NOP:
            case ST_LABEL:
            case ST_ENDCATCH:
            case ST_ENDCATCHDTOR:
            case 11: s = s->next; break;
            case ST_GOTO:
            case 10: s = s->label ? s->label->stmt : nullptr; break;
            case ST_EXPRESSION: s = isNoReturnCall(s->expr) ? nullptr : s->next; break;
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
            case ST_GOTOEXPR: s = nullptr; break;
            case ST_ASM:
                if (CodeLabel *target = InlineAsm_GetJumpTarget(s); target && target->stmt)
                    work.push_back(target->stmt);
                s = s->next;
                break;
            default: CError_Internal("FrontEnd/C/CFunc", __LINE__);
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
    if ((copts.warn_missingreturn || copts.cplusplus) && function && !(function->bodyFlags & 0x01) && function->type &&
        function->type->kind == TK_FUNC) {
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
    if (copts.cplusplus && !(function && (function->bodyFlags & 0x02)))
        checkJumpsPastInitializers(head);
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
        *node = *voidValue();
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
    ChainRebase rebased{entryChain(list), stmt->actions, {}};
    if (!moved.empty()) {
        Statement *copy = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
        *copy = *stmt;
        copy->next = stmt->next;
        stmt->next = copy;
        if (copy->type == ST_LABEL && copy->label)
            copy->label->stmt = copy;
        copyContents(stmt, moved[0]);
        stmt->actions = rebased.chain(moved[0]->actions);
        Statement *prev = stmt;
        for (size_t i = 1; i < moved.size(); ++i) {
            Statement *n = CFunc_InsertStatement(moved[i]->type, prev);
            copyContents(n, moved[i]);
            n->actions = rebased.chain(moved[i]->actions);
            prev = n;
        }
        original = copy;
    }
    if (value->type == ST_EXPRESSION) {
        *node = *value->expr;
        // The user runs under the value's chain: a C++ class value held in
        // a local is destroyed after it.
        original->actions = rebased.chain(value->actions);
    } else {
        *node = *CExpr_NewIntZero();
    }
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
                if (ENode *op = nullptr; findOrderedStatementExpr(s->expr, op) && op) {
                    lowerOrderedOperator(s, op);
                    gChanged = true;
                    continue;
                }
                SpliceContext ctx{s, false};
                CExpr_WalkExpr(s->expr, CFunc_SpliceStatementExpr, &ctx);
            } while (gChanged);
        }
    }
    if (CExcept_HasActions)
        insertCleanups(head);
}
