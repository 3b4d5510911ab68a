/*
 * Cleans up the jumps in a function body and removes statements that control cannot reach. The
 * main routine repeats three steps until a round changes nothing: tidy the jumps, mark what is
 * reachable, turn the rest into nops. The nops are unlinked only at the end. The mark on a
 * statement serves two purposes in turn, first as label is used and then as statement is reached,
 * so it is cleared before each use. Computed gotos are resolved against gBody, which must point to
 * the body in hand.
 */
#include "FrontEnd/Optimizer/COptimizer.h"

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <vector>

namespace {

constexpr const char *kModule = "FrontEnd/Common/COptimizer";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

bool changedFlag;

Statement *labelStatement(const CodeLabel *label) { return label ? label->stmt : nullptr; }

// The body being cleaned up: a computed goto may reach any of its user
// labels. The parser's label list is not asked, since a body whose
// generation was deferred is cleaned up after other functions were parsed.
const Statement *gBody = nullptr;

// The labels a computed goto may reach.
std::vector<CodeLabel *> computedTargets(const Statement *s)
{
    std::vector<CodeLabel *> targets;
    const ENode *e = s->expr;
    if (e && e->type == EINDIRECT && e->left) {
        const ENode *a = e->left;
        if (a->type == ELABEL) {
            targets.push_back(a->label);
            return targets;
        }
        // An object of this kind stands for the label with the same name; if the body has no such
        // label, the general list below applies.
        if (a->type == EOBJREF && a->object && a->object->datatype == 8) {
            for (const Statement *l = gBody; l; l = l->next)
                if (l->type == ST_LABEL && l->label && l->label->name == a->object->name) {
                    targets.push_back(l->label);
                    return targets;
                }
        }
    }
    // The labels whose address is taken (marked kept before the clean-up).
    for (const Statement *l = gBody; l; l = l->next)
        if (l->type == ST_LABEL && l->label && (l->flags & STMT_FLAG_KEEP))
            targets.push_back(l->label);
    return targets;
}

// The first statement from the label's own on that is neither nop nor label.
Statement *landing(const CodeLabel *label)
{
    Statement *s = labelStatement(label);
    while (s && (s->type == ST_NOP || s->type == ST_LABEL))
        s = s->next;
    return s;
}

// Shortens a jump to a jump: if the target leads to goto B, the jump goes to B directly. It takes
// one step per call; longer chains are followed in later rounds. The tests leave alone a jump that
// would land on itself and a goto that targets its own label, which would otherwise count as a
// change in every round.
void retarget(Statement *s, CodeLabel *&target)
{
    Statement *l = landing(target);
    if (l && l != s && l->type == ST_GOTO && l->label != target) {
        target = l->label;
        changedFlag = true;
    }
}

void markLabel(const CodeLabel *label, bool keep)
{
    if (Statement *t = labelStatement(label)) {
        // The mark lasts for one round of tidying, while the keep flag stays on the statement
        // across rounds.
        t->marked = 1;
        if (keep)
            t->flags |= STMT_FLAG_KEEP;
    }
}

// Scans past nops and labels after `s`: whether `target`'s statement is met,
// where the scan stopped, whether a label was passed.
bool fallsTo(Statement *s, const CodeLabel *target, Statement **stop, bool *passedLabel)
{
    // A true result means the jump to the target is redundant, as control arrives there anyway. In
    // that case neither output is written, so callers must set them beforehand.
    Statement *t = labelStatement(target);
    bool label = false;
    Statement *n = s->next;
    for (; n && (n->type == ST_NOP || n->type == ST_LABEL); n = n->next) {
        if (n == t)
            return true;
        if (n->type == ST_LABEL)
            label = true;
    }
    if (stop)
        *stop = n;
    if (passedLabel)
        *passedLabel = label;
    return false;
}

void tidySwitch(Statement *s)
{
    SwitchInfo *info = s->switchInfo;
    // Every switch must have a default label, since control goes there when no case matches.
    if (!info || !info->defaultlabel)
        internal(__LINE__);
    retarget(s, info->defaultlabel);
    for (SwitchCase *c = info->cases; c; c = c->next)
        retarget(s, c->label);
    if (s->expr && s->expr->type == EINTCONST) {
        // Joins the two halves into 64 bits. Casting each to uint32_t first keeps the sign of a
        // low half such as 0xFFFFFFFF from spreading into the high half.
        auto word = [](CInt64 c) { return uint64_t(uint32_t(c.lo)) | uint64_t(uint32_t(c.hi)) << 32; };
        // The case values compare in the selector's type: unsigned ranges
        // may lie past the signed maximum.
        const bool isUnsigned = info->type && CParser_IsUnsignedType(info->type);
        // A range from 0x7FFFFFFFFFFFFFFF to 0x8000000000000000 holds two values when unsigned,
        // but none when signed, because its upper end is then negative.
        auto within = [&](uint64_t v, uint64_t lo, uint64_t hi) {
            return isUnsigned ? lo <= v && v <= hi : int64_t(lo) <= int64_t(v) && int64_t(v) <= int64_t(hi);
        };
        uint64_t v = word(s->expr->intval);
        // With a constant selector the switch becomes a goto to the first case whose range holds
        // the value, or to the default label.
        CodeLabel *target = info->defaultlabel;
        for (SwitchCase *c = info->cases; c; c = c->next) {
            if (within(v, word(c->low), word(c->high))) {
                target = c->label;
                break;
            }
        }
        s->type = ST_GOTO;
        s->label = target;
    }
}

void tidyConditional(Statement *s)
{
    bool zero = s->expr && CExpr_IsConstZero(s->expr);
    bool nonZero = !zero && s->expr && CExpr_IsNonZeroConstant(s->expr);
    if (zero || nonZero) {
        // The jump is taken for ST_IFGOTO with a nonzero constant and for ST_IFNGOTO with zero,
        // the two cases in which both sides of this comparison agree.
        bool taken = (s->type == ST_IFGOTO) == nonZero;
        if (taken) {
            // The statement itself stays as an expression, so the jump needs a new statement right
            // behind it. Copying the old one carries over its label and flags.
            auto *g = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
            *g = *s;
            g->type = ST_GOTO;
            g->expr = nullptr;
            g->next = s->next;
            s->next = g;
        }
        s->type = ST_EXPRESSION;
        changedFlag = true;
        return;
    }
    Statement *stop = nullptr;
    bool passedLabel = false;
    // Both ways lead to the same place, so only the evaluation of the condition remains, for its
    // effects.
    if (fallsTo(s, s->label, &stop, &passedLabel)) {
        s->type = ST_EXPRESSION;
        changedFlag = true;
        return;
    }
    if (stop && stop->type == ST_GOTO) {
        // Jumping and falling through both end at the same label, so the goto that follows is
        // enough.
        if (stop->label == s->label) {
            s->type = ST_EXPRESSION;
            changedFlag = true;
            return;
        }
        // Turns if (c) goto A; goto B; A: into a jump to B when c is false, followed by A. A label
        // between the two jumps rules this out: another jump could enter there and still needs the
        // goto that is removed.
        if (!passedLabel && fallsTo(stop, s->label, nullptr, nullptr)) {
            stop->type = ST_NOP;
            s->label = stop->label;
            // The conditional jump now is the jump it absorbs: a guarded
            // body's own exit stays one.
            s->flags |= stop->flags & STMT_FLAG_GUARDEDEXIT;
            s->type = s->type == ST_IFGOTO ? ST_IFNGOTO : ST_IFGOTO;
            changedFlag = true;
            retarget(s, s->label);
            return;
        }
    }
    retarget(s, s->label);
}

// The kinds accepted here are those COptimizer_MarkReachable handles; any other would end there in
// an internal error. A new statement kind must be added to both.
bool knownKind(uint8_t kind)
{
    switch (kind) {
    case ST_NOP:
    case ST_LABEL:
    case ST_GOTO:
    case ST_EXPRESSION:
    case ST_SWITCH:
    case ST_IFGOTO:
    case ST_IFNGOTO:
    case ST_RETURN:
    case ST_BEGINCATCH:
    case ST_ENDCATCH:
    case ST_ENDCATCHDTOR:
    case ST_GOTOEXPR:
    case ST_ASM: return true;
    default: return false;
    }
}

}  // namespace

// Follows straight-line flow in the loop and recurses for the side branches. A marked statement
// ends the walk, which is what stops it in loops, so the marks must be cleared beforehand. A null
// statement, as from a label without one, ends it too.
void COptimizer_MarkReachable(Statement *s)
{
    while (s && !s->marked) {
        s->marked = 1;
        switch (s->type) {
        case ST_BEGINCATCH:
            // The run time enters the handlers of the try block.
            for (EHActionRecord *a = s->actions; a && a->kind == EAT_CATCHBLOCK; a = a->next)
                COptimizer_MarkReachable(labelStatement(reinterpret_cast<CodeLabel *>(a->op3)));
            s = s->next;
            break;
        case ST_NOP:
        case ST_LABEL:
        case ST_EXPRESSION:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR: s = s->next; break;
        case ST_GOTO: s = labelStatement(s->label); break;
        case ST_SWITCH:
            // Each case label is a branch of its own; the walk then goes on at the default label,
            // not at the statement after the switch.
            if (s->switchInfo) {
                for (SwitchCase *c = s->switchInfo->cases; c; c = c->next)
                    COptimizer_MarkReachable(labelStatement(c->label));
                s = labelStatement(s->switchInfo->defaultlabel);
            } else {
                s = nullptr;
            }
            break;
        case ST_IFGOTO:
        case ST_IFNGOTO:
            COptimizer_MarkReachable(labelStatement(s->label));
            s = s->next;
            break;
        case ST_RETURN: s = nullptr; break;
        // Besides the possible targets, the following statement counts as reachable too.
        case ST_GOTOEXPR:
            for (CodeLabel *l : computedTargets(s))
                COptimizer_MarkReachable(labelStatement(l));
            s = s->next;
            break;
        // An assembler statement may jump or fall through, so both ways are followed.
        case ST_ASM:
            COptimizer_MarkReachable(labelStatement(InlineAsm_GetJumpTarget(s)));
            s = s->next;
            break;
        default: internal(__LINE__);
        }
    }
}

bool COptimizer_TidyJumps(Statement *first)
{
    gBody = first;
    changedFlag = false;
    for (Statement *s = first; s; s = s->next)
        s->marked = 0;
    // Notes which labels are referred to. Labels named by exception actions also get the keep
    // flag, since no jump statement leads to them.
    for (Statement *s = first; s; s = s->next) {
        switch (s->type) {
        case ST_GOTO:
        case ST_IFGOTO:
        case ST_IFNGOTO: markLabel(s->label, false); break;
        case ST_SWITCH:
            if (s->switchInfo) {
                markLabel(s->switchInfo->defaultlabel, false);
                for (SwitchCase *c = s->switchInfo->cases; c; c = c->next)
                    markLabel(c->label, false);
            }
            break;
        case ST_GOTOEXPR:
            for (CodeLabel *l : computedTargets(s))
                markLabel(l, false);
            break;
        case ST_ASM: markLabel(InlineAsm_GetJumpTarget(s), false); break;
        default:
            for (EHActionRecord *a = s->actions; a; a = a->next) {
                if (a->kind == EAT_CATCHBLOCK) {
                    markLabel(reinterpret_cast<CodeLabel *>(a->op3), true);
                    if (a->op7)
                        markLabel(reinterpret_cast<CodeLabel *>(a->op7), true);
                } else if (a->kind == EAT_SPECIFICATION) {
                    markLabel(reinterpret_cast<CodeLabel *>(a->op3), true);
                }
            }
            break;
        }
    }
    // Unused labels go before the jumps are tidied, because any label left between a conditional
    // jump and a goto prevents tidyConditional from merging the two.
    for (Statement *s = first; s; s = s->next)
        if (s->type == ST_LABEL && !s->marked && !(s->flags & STMT_FLAG_KEEP)) {
            s->type = ST_NOP;
            changedFlag = true;
        }
    for (Statement *s = first; s; s = s->next) {
        switch (s->type) {
        case ST_SWITCH: tidySwitch(s); break;
        case ST_GOTO:
            // A goto that only skips nops and labels to reach its target does nothing.
            if (fallsTo(s, s->label, nullptr, nullptr)) {
                s->type = ST_NOP;
                changedFlag = true;
            } else {
                retarget(s, s->label);
            }
            break;
        case ST_IFGOTO:
        case ST_IFNGOTO: tidyConditional(s); break;
        default: break;
        }
    }
    return changedFlag;
}

void COptimizer_RemoveUnreachableStatements(Object *, Statement **head)
{
    Statement *first = *head;
    gBody = first;
    // A body with a statement kind outside the table goes to the code
    // generator untouched, which reports what it cannot generate.
    for (Statement *s = first; s; s = s->next)
        if (!knownKind(s->type))
            return;
    // Each label's defining statement is the one in this body.
    for (Statement *s = first; s; s = s->next)
        if (s->type == ST_LABEL && s->label)
            s->label->stmt = s;
    // Labels whose address is taken must be flagged before the first round, as computedTargets
    // falls back on this flag to list where a computed goto may lead. Such an address without a
    // label statement in place is an internal error.
    CExpr_WalkStatementExprs(
        first,
        [](ENode *e, void *) {
            if (e->type != ELABEL)
                return;
            Statement *s = labelStatement(e->label);
            if (!s || s->type != ST_LABEL)
                internal(__LINE__);
            s->flags |= STMT_FLAG_KEEP;
        },
        nullptr);
    // One round can enable the next: dropping a dead goto may leave its label unused, and without
    // that label two jumps may merge.
    for (;;) {
        bool changed = COptimizer_TidyJumps(first);
        // The marks still show which labels are in use, and the reachability walk would stop at
        // them.
        for (Statement *s = first; s; s = s->next)
            s->marked = 0;
        COptimizer_MarkReachable(first);
        // Kept statements start walks of their own, because they may be entered by ways the walk
        // from the first statement does not see, such as an exception handler.
        for (Statement *s = first; s; s = s->next)
            if (!s->marked && (s->flags & STMT_FLAG_KEEP))
                COptimizer_MarkReachable(s);
        for (Statement *s = first; s; s = s->next)
            if (!s->marked && s->type != ST_NOP) {
                s->type = ST_NOP;
                changed = true;
            }
        if (!changed)
            break;
    }
    // Holds the address of the link rather than the statement, so a nop at the head is removed
    // like any other and *head is updated. After a removal the link stays put, since the next
    // statement may be a nop as well.
    Statement **link = head;
    while (*link) {
        if ((*link)->type == ST_NOP)
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
}
