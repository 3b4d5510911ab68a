#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/IroCounterLoop.h"
#include "FrontEnd/Optimizer/IroDelinearize.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroType.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroDelinearize";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

bool reuseSpent = false;

ENode *newENode(uint8_t kind)
{
    ENode *e = reuseSpent ? IRO_TakeSpentExpr() : nullptr;
    if (!e)
        e = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    e->type = kind;
    return e;
}

uint8_t capped(int need) { return uint8_t(need > 200 ? 200 : need); }

Statement *resultHead, *resultTail;

bool takeOwnStatement(Statement *from);

Statement *newStatement(uint8_t kind, LinearNode *n, uint16_t weight)
{
    Statement *from = n ? n->statement : nullptr;
    Statement *s =
        from && takeOwnStatement(from) ? from : static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    // Read before the record is cleared: it may be `from` itself.
    uint8_t flags = from ? from->flags : 0;
    EHActionRecord *actions = from ? from->actions : nullptr;
    SourceRef sourcePos = from ? from->sourcePos : SourceRef{};
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    s->type = kind;
    if (from) {
        s->flags = flags;
        s->actions = actions;
        s->sourcePos = sourcePos;
    }
    s->loopWeight = weight;
    if (resultTail)
        resultTail->next = s;
    else
        resultHead = s;
    resultTail = s;
    return s;
}

uint16_t weightOf(uint32_t depth)
{
    if (copts.opt_returnloopdepthinstatementvalue)
        return uint16_t(depth > 65535 ? 65535 : depth);
    uint32_t w = 1;
    for (uint32_t i = 0; i < depth; ++i)
        w = w < 4096 ? w * 8 : w + 1;
    return uint16_t(w > 65535 ? 65535 : w);
}

bool argOrderHook() { return copts.opt_defineargorder && IRO_Hooks[kArgOrderSlot]; }

// The operand leaves the function's rebuild has already placed. A leaf's
// first place in the new statements takes the record itself: once the whole
// function is rebuilt nothing reads its old statements, so a copy would only
// keep a second record per operand alive through code generation. A leaf the
// linear form reaches twice (a duplicated operand, a counted loop's bound)
// is copied at its later places, so no two places share a record. The set is
// open addressing over a third more slots than the leaf count (any count:
// the slot comes from the hash's high bits times the size), as it is built
// while the linear form stands at its largest; emptied at the end of the
// rebuild.
template <typename Record> class PlacedRecords {
public:
    void start(std::size_t leaves)
    {
        slots_.assign(leaves + leaves / 3 + 16, nullptr);
        used_ = 0;
        active_ = true;
    }
    void stop()
    {
        active_ = false;
        std::vector<Record *>().swap(slots_);
        used_ = 0;
    }
    // True the first time `leaf` is offered while a rebuild hands leaves
    // over, and only for a leaf of the function's own pool: a leaf of a tree
    // the unit keeps (another pool) stays as it is.
    bool takeFirst(Record *leaf)
    {
        if (!active_ || !Mem_InFunctionPool(leaf))
            return false;
        if (4 * (used_ + 1) > 3 * slots_.size())
            grow();
        std::size_t at = slotOf(leaf);
        if (slots_[at] == leaf)
            return false;
        slots_[at] = leaf;
        ++used_;
        return true;
    }

private:
    std::size_t slotOf(const Record *leaf) const
    {
        const std::size_t size = slots_.size();
        const std::uint64_t hash = (reinterpret_cast<std::uintptr_t>(leaf) >> 3) * 0x9E3779B97F4A7C15ull;
        std::size_t at = std::size_t(((hash >> 32) * std::uint64_t(size)) >> 32);
        while (slots_[at] && slots_[at] != leaf)
            at = at + 1 == size ? 0 : at + 1;
        return at;
    }
    void grow()
    {
        std::vector<Record *> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, nullptr);
        for (Record *leaf : old)
            if (leaf)
                slots_[slotOf(leaf)] = leaf;
    }

    std::vector<Record *> slots_;
    std::size_t used_ = 0;
    bool active_ = false;
};

PlacedRecords<ENode> placedLeaves;
// The old statements whose records the rebuild has made new statements of.
// Only the three fields every new statement copies are read from an old
// statement during the rebuild, and a record taken keeps them as they
// were, so the nodes still naming it read what they read before. An inline
// assembler statement goes to the new list as it is and is never taken.
PlacedRecords<Statement> takenStatements;

// While the function's own rebuild runs, its leaves go to their first
// places and its operator records come from those the linearizer read.
struct LeafHandover {
    LeafHandover(std::size_t leaves, std::size_t statements)
    {
        placedLeaves.start(leaves);
        takenStatements.start(statements);
        for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
            if (n->kind == LK_ASM && n->asmStatement)
                takenStatements.takeFirst(n->asmStatement);
        IRO_SortSpentExprs();
        reuseSpent = true;
    }
    ~LeafHandover()
    {
        placedLeaves.stop();
        takenStatements.stop();
        reuseSpent = false;
    }
};

bool takeOwnStatement(Statement *from) { return takenStatements.takeFirst(from); }

}  // namespace

ENode *BuildExpr(LinearNode *n)
{
    switch (n->kind) {
    case LK_OPERAND:
    case LK_SCOPEMARKER: {
        ENode *e = placedLeaves.takeFirst(n->enode) ? n->enode : CExpr_CopyNode(n->enode);
        e->reserved = uint32_t(reinterpret_cast<uintptr_t>(n->paMap));
        return e;
    }
    case LK_MONADIC: {
        ENode *e = newENode(n->op);
        e->flags = n->qualifiers;
        e->left = BuildExpr(n->a);
        e->rtype = IRO_OptimizerType(n->type);
        e->cost = e->left->cost ? e->left->cost : 1;
        e->reserved = uint32_t(reinterpret_cast<uintptr_t>(n->paMap));
        return e;
    }
    case LK_DIADIC: {
        ENode *e = newENode(n->op);
        e->flags = n->qualifiers;
        e->left = BuildExpr(n->a);
        e->right = BuildExpr(n->b);
        if (argOrderHook() && n->a->index > n->b->index)
            e->flags |= 0x20;
        int l = e->left->cost, r = e->right->cost;
        int need = l > r ? l : r;
        if (l == r)
            ++need;
        if (n->op == ESHL || n->op == ESHR || n->op == EDIV || n->op == EMODULO)
            need += 2;
        e->cost = capped(need);
        e->rtype = IRO_OptimizerType(n->type);
        e->reserved = uint32_t(reinterpret_cast<uintptr_t>(n->paMap));
        return e;
    }
    case LK_TRIADIC: {
        ENode *e = newENode(n->op);
        e->flags = n->qualifiers;
        e->left = BuildExpr(n->a);
        e->right = BuildExpr(n->b);
        e->third = BuildExpr(n->c);
        int need = e->left->cost;
        if (e->right->cost > need)
            need = e->right->cost;
        if (e->third->cost > need)
            need = e->third->cost;
        e->cost = capped(need + 1);
        e->rtype = IRO_OptimizerType(n->type);
        return e;
    }
    case LK_FUNCCALL: {
        ENode *e = newENode(n->pascalCall ? EFUNCCALLP : EFUNCCALL);
        e->flags = n->qualifiers;
        e->left = BuildExpr(n->callee);
        e->functype = reinterpret_cast<FunctionType *>(n->callType);
        ENodeList *list = nullptr;
        for (int i = n->argCount - 1; i >= 0; --i) {
            auto *cell = static_cast<ENodeList *>(Mem_FunctionAlloc(sizeof(ENodeList)));
            cell->node = BuildExpr(n->args[i]);
            cell->next = list;
            list = cell;
        }
        e->args = list;
        e->cost = 200;
        e->rtype = IRO_OptimizerType(n->type);
        e->reserved = uint32_t(reinterpret_cast<uintptr_t>(n->paMap));
        return e;
    }
    default: IRO_Log("Oh, oh, bad expression type in BuildExpr at: %d\n", int(n->index)); internal(__LINE__);
    }
}

namespace {

Statement *newTest(LinearNode *n, uint16_t weight)
{
    Statement *s = newStatement(n->kind == LK_IF ? ST_IFGOTO : ST_IFNGOTO, n, weight);
    s->label = n->label;
    s->expr = BuildExpr(n->b);
    return s;
}

ENode *buildOrNull(LinearNode *n) { return n ? BuildExpr(n) : nullptr; }

// The top test of a counted loop: a statement of its own holding the test
// and what the code generator needs to run the loop on a counter.
void newCountedLoop(LinearNode *n, uint16_t weight)
{
    const CountedLoopInfo *info = n->countedLoop;
    Statement *s = newStatement(ST_BEGINLOOP, n, weight);
    auto *loop = static_cast<CountedLoopStatement *>(Mem_FunctionAlloc(sizeof(CountedLoopStatement)));
    std::memset(static_cast<void *>(loop), 0, sizeof *loop);
    s->countedLoop = loop;
    if (info->count)
        loop->flags |= 1;
    loop->init = buildOrNull(info->init);
    loop->update = buildOrNull(info->removedUpdate);
    // The test sits in the loop statement, not in the list.
    Statement *test = newTest(n, weight);
    resultTail = s;
    s->next = nullptr;
    loop->test = test;
    loop->lower = n->b && n->b->kind == LK_DIADIC ? BuildExpr(n->b->a) : nullptr;
    if (info->count && info->count->kind == LK_OPERAND && info->count->enode && info->count->enode->type == EINTCONST)
        loop->count = info->count->enode->intval;
    else
        loop->countExpr = buildOrNull(info->count);
    loop->kind = info->kind;
    loop->finalValue = info->finalValue;
    loop->finalValueExpr = buildOrNull(info->finalValueCode);
    loop->countCond = buildOrNull(info->countCond);
}

}  // namespace

Statement *IRO_Delinearize(FNode *firstNode, LinearNode *firstLinear)
{
    IRO_RenumberNodes();
    resultHead = resultTail = nullptr;
    LinearNode *listStart = firstNode ? IRO_FirstLinear : firstLinear;
    IRO_SetReffedFlags(listStart);
    bool hasReturn = false;
    for (LinearNode *n = listStart; n; n = n->next)
        hasReturn |= n->kind == LK_RETURN;
    CodeLabel *endLabel = nullptr;
    LinearNode *endNode = nullptr;
    const bool counted = copts.opt_markcounterloops != 0;
    // Only the whole function's rebuild is the last reader of its old
    // statements; a side list rebuilt on its own shares its leaves with the
    // function's list, which lives on.
    std::size_t leaves = 0, statements = 0;
    if (firstNode)
        for (LinearNode *n = listStart; n; n = n->next) {
            leaves += n->kind == LK_OPERAND || n->kind == LK_SCOPEMARKER;
            statements += !(n->flags & LN_REFFED);
        }
    std::optional<LeafHandover> handover;
    if (firstNode)
        handover.emplace(leaves, statements);
    auto convert = [&](LinearNode *first, LinearNode *last, uint16_t weight, bool firstBlock) {
        for (LinearNode *n = first; n; n = n->next) {
            if (!(n->flags & LN_REFFED)) {
                switch (n->kind) {
                case LK_NOP:
                    if (firstBlock)
                        newStatement(ST_NOP, n, weight);
                    break;
                case LK_OPERAND:
                case LK_MONADIC:
                case LK_DIADIC:
                case LK_TRIADIC:
                case LK_SCOPEMARKER:
                case LK_FUNCCALL:
                    // The code generator makes a counted loop's update itself.
                    if (!(counted && n->dropAtDelinearize))
                        newStatement(ST_EXPRESSION, n, weight)->expr = BuildExpr(n);
                    break;
                case LK_GOTO:
                    if (counted && (n->flags & LN_END_LOOP))
                        newStatement(ST_ENDLOOP, n, weight);
                    newStatement(ST_GOTO, n, weight)->label = n->label;
                    break;
                case LK_GOTOEXPR:
                    if (counted && (n->flags & LN_END_LOOP))
                        newStatement(ST_ENDLOOP, n, weight);
                    newStatement(ST_GOTOEXPR, n, weight)->expr = BuildExpr(n->a);
                    break;
                case LK_IF:
                case LK_IFNOT:
                    if (counted && (n->flags & LN_BEGIN_LOOP) && n->countedLoop)
                        newCountedLoop(n, weight);
                    else
                        newTest(n, weight);
                    break;
                case LK_RETURN: {
                    Statement *s = newStatement(ST_RETURN, n, weight);
                    s->expr = n->a ? BuildExpr(n->a) : nullptr;
                    break;
                }
                case LK_LABEL: {
                    Statement *s = newStatement(ST_LABEL, n, weight);
                    s->label = n->label;
                    n->label->stmt = s;
                    break;
                }
                case LK_SWITCH: {
                    Statement *s = newStatement(ST_SWITCH, n, weight);
                    s->expr = BuildExpr(n->b);
                    s->switchInfo = static_cast<SwitchInfo *>(n->switchTable);
                    break;
                }
                case LK_BEGINCATCH:
                case LK_ENDCATCH:
                case LK_ENDCATCHDTOR: {
                    uint8_t kind = n->kind == LK_BEGINCATCH ? ST_BEGINCATCH
                                   : n->kind == LK_ENDCATCH ? ST_ENDCATCH
                                                            : ST_ENDCATCHDTOR;
                    newStatement(kind, n, weight)->expr = BuildExpr(n->a);
                    break;
                }
                case LK_ASM:
                    if (n->asmStatement) {
                        Statement *s = n->asmStatement;
                        s->next = nullptr;
                        if (resultTail)
                            resultTail->next = s;
                        else
                            resultHead = s;
                        resultTail = s;
                        s->loopWeight = weight;
                    } else if (n->asmExpr) {
                        ENode *e = CExpr_CopyNode(n->asmExpr);
                        e->reserved = uint32_t(reinterpret_cast<uintptr_t>(n->paMap));
                        newStatement(ST_EXPRESSION, n, weight)->expr = e;
                    }
                    break;
                case LK_END:
                    if (!hasReturn && n->next) {
                        endLabel = CFunc_NewLabel();
                        endNode = n;
                        newStatement(ST_GOTO, n, weight)->label = endLabel;
                    }
                    break;
                default: internal(__LINE__);
                }
            }
            if (n == last)
                break;
        }
    };
    if (firstNode) {
        for (FNode *f = firstNode; f; f = f->nextNode)
            if (f->first)
                convert(f->first, f->last, weightOf(f->loopDepth), f == firstNode);
    } else {
        convert(firstLinear, nullptr, weightOf(0), true);
    }
    if (endLabel) {
        Statement *s = newStatement(ST_LABEL, nullptr, copts.opt_returnloopdepthinstatementvalue ? 0 : 1);
        s->label = endLabel;
        endLabel->stmt = s;
        if (endNode->statement)
            s->sourcePos = endNode->statement->sourcePos;
    }
    return resultHead;
}
