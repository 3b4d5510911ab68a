#include "FrontEnd/Optimizer/IroExprs.h"
#include "FrontEnd/Optimizer/IroLoopVectorizer.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroPointerAnalysis.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <cstring>
#include <vector>

ExprRecord *IRO_FirstExpr = nullptr;
ExprRecord *IRO_LastExpr = nullptr;
uint32_t IRO_NumExprs = 0;
BitVector *IRO_KilledExprClasses = nullptr;

namespace {

using CandidateTest = bool (*)(LinearNode *);

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/Optimizer/IroExprs", line); }

// The back end's two candidate tests: the subable test, and a second one
// the loop passes may ask for (x86 leaves it empty).
CandidateTest firstTest() { return reinterpret_cast<CandidateTest>(IRO_Hooks[0]); }
CandidateTest secondTest() { return reinterpret_cast<CandidateTest>(IRO_Hooks[14]); }

void addRecord(LinearNode *node, FNode *fnode, uint8_t flags)
{
    auto *r = static_cast<ExprRecord *>(Mem_OptimizerAlloc(sizeof(ExprRecord)));
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    r->flags = flags;
    r->number = ++IRO_NumExprs;
    r->root = node;
    r->fnode = fnode;
    IRO_CollectDepends(node, true, true, true);
    r->depends = IRO_Depends;
    r->couldError = IRO_CouldError;
    r->sideEffects = IRO_HasSideEffects;
    r->constCall = IRO_CallsConstFunction;
    // The next query must not reuse the set the record now owns.
    IRO_Depends = nullptr;
    if (IRO_LastExpr)
        IRO_LastExpr->next = r;
    else
        IRO_FirstExpr = r;
    IRO_LastExpr = r;
    node->expr = r;
}

// By variable number: the classes whose records depend on it.
std::vector<std::vector<uint32_t>> gClassesOfVar;
bool gIndexed = false;
bool gKilledAny = true;  // the output may hold bits

bool meets(const BitVector *a, const BitVector *b)
{
    uint32_t n = a->size < b->size ? a->size : b->size;
    for (uint32_t i = 0; i < n; ++i)
        if (a->data[i] & b->data[i])
            return true;
    return false;
}

bool mapsUsable(const LinearNode *n)
{
    return copts.opt_pointer_analysis && IRO_CurrentFunction && n && n->paMap && IRO_PointerAnalysisResultsExist();
}

// The objects the pointer at `address` may designate, when the maps name
// every one of them.
bool namedTargets(LinearNode *address, std::vector<Object *> &out)
{
    if (!mapsUsable(address))
        return false;
    PATargetRecord *list = nullptr;
    IRO_ListPointerTargets(IRO_CurrentFunction, address, &list);
    if (!list)
        return false;
    for (PATargetRecord *t = list; t; t = t->next) {
        LinearNode *e = t->expr.first;
        if (!e || e->kind != LK_OPERAND || !e->enode || e->enode->type != EOBJREF)
            return false;
        if (!e->enode->object)
            internal(__LINE__);
        out.push_back(e->enode->object);
    }
    return true;
}

// The locations the call may change, when the maps name its possible
// callees and each callee's locations are named objects.
bool namedCallKills(LinearNode *call, std::vector<Object *> &out)
{
    LinearNode *callee = call->callee;
    if (!callee || !mapsUsable(callee) || IRO_NodeMayThrow(call))
        return false;
    std::vector<Object *> functions;
    if (callee->kind == LK_OPERAND && callee->enode && callee->enode->type == EOBJREF && callee->enode->object)
        functions.push_back(callee->enode->object);
    else if (!namedTargets(callee, functions))
        return false;
    for (Object *fn : functions) {
        PAObjectRecord *list = nullptr;
        IRO_ListCallKilledLocations(fn, nullptr, &list);
        if (!list)
            return false;
        for (PAObjectRecord *r = list; r; r = r->next) {
            if (!r->object)
                return false;  // any memory
            out.push_back(r->object);
        }
    }
    return true;
}

}  // namespace

void IRO_ResetExprs()
{
    gClassesOfVar.clear();
    gIndexed = false;
    gKilledAny = true;
    IRO_FirstExpr = IRO_LastExpr = nullptr;
    IRO_NumExprs = 0;
    IRO_KilledExprClasses = nullptr;
}

void IRO_CollectExpressions(BitVector *flowNodeSet, bool acceptSecondTest)
{
    IRO_FirstExpr = IRO_LastExpr = nullptr;
    IRO_NumExprs = 0;
    gClassesOfVar.clear();
    gIndexed = false;
    gKilledAny = true;
    CandidateTest first = firstTest(), second = acceptSecondTest ? secondTest() : nullptr;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        bool included = !flowNodeSet || BitVect_TestBit(f->index, flowNodeSet);
        for (LinearNode *n = f->first; n; n = n->next) {
            n->expr = nullptr;
            if (included && n->kind >= LK_OPERAND && n->kind <= LK_FUNCCALL && (n->flags & LN_REFFED)) {
                uint8_t flags = 0xFF;
                if (first && first(n))
                    flags = 0;
                else if (second && second(n))
                    flags = 4;
                if (flags != 0xFF && IRO_IsFreeOfVecOpBase(n))
                    addRecord(n, f, flags);
            }
            if (n == f->last)
                break;
        }
    }
    IRO_CheckUserBreak();
}

void IRO_RemoveExprRecord(ExprRecord *record)
{
    ExprRecord *prev = nullptr;
    ExprRecord *r = IRO_FirstExpr;
    while (r && r != record) {
        prev = r;
        r = r->next;
    }
    if (!r)
        internal(__LINE__);
    (prev ? prev->next : IRO_FirstExpr) = r->next;
    if (IRO_LastExpr == r)
        IRO_LastExpr = prev;
    if (r->root && r->root->expr == r)
        r->root->expr = nullptr;
    r->next = nullptr;
}

void IRO_RemoveUnlinkedExprRecords()
{
    ExprRecord **at = &IRO_FirstExpr;
    IRO_LastExpr = nullptr;
    while (ExprRecord *r = *at) {
        if (r->root && r->root->expr == r) {
            IRO_LastExpr = r;
            at = &r->next;
        } else {
            *at = r->next;
            r->next = nullptr;
        }
    }
}

void IRO_DumpExprs()
{
    if (!IRO_IsLogging())
        return;
    IRO_Log("Expressions\n\n");
    for (ExprRecord *r = IRO_FirstExpr; r; r = r->next) {
        IRO_Log("%4d: %d FN:%d CE:%d NS:%d ", int(r->number), int(r->root->index), r->fnode ? int(r->fnode->index) : -1,
                int(r->couldError), int(r->sideEffects));
        // The set's print ends the line.
        BitVect_Print("Depends: ", r->depends);
    }
    IRO_Log("\n");
}

bool IRO_FindKilledExprClasses(LinearNode *node)
{
    // Most nodes kill nothing: the set is cleared only after a kill.
    if (gKilledAny)
        BitVect_Clear(IRO_KilledExprClasses);
    gKilledAny = false;
    bool assigns =
        (node->kind == LK_MONADIC || node->kind == LK_DIADIC) && node->op < 112 && IRO_IsAssignmentNode(node);
    if (!assigns && node->kind != LK_FUNCCALL && node->kind != LK_ASM)
        return false;
    // What the node may change, by the same rules as every other pass: a
    // named variable, the memory a pointer store may reach, what a call
    // may change given its function's effects, anything for asm. Where
    // the pointer analysis' maps name the places a store through a
    // pointer or a call reaches, only those count.
    std::vector<Object *> named;
    bool byMaps = false;
    if (assigns && node->a && node->a->kind == LK_MONADIC && node->a->op == EINDIRECT && node->a->a &&
        !(node->a->a->kind == LK_OPERAND && node->a->a->enode && node->a->a->enode->type == EOBJREF))
        byMaps = namedTargets(node->a->a, named);
    else if (node->kind == LK_FUNCCALL)
        byMaps = namedCallKills(node, named);
    if (byMaps) {
        std::vector<uint32_t> vars;
        for (Object *o : named) {
            IroVar *v = IRO_GetVarRecord(o, true, false);
            if (!v)
                internal(__LINE__);
            vars.push_back(v->index);
        }
        // New records may have outgrown the set.
        if (!IRO_FuncKills || uint64_t(IRO_FuncKills->size) * 32 <= IRO_NumVars)
            BitVect_Alloc(&IRO_FuncKills, IRO_NumVars + 1);
        else
            BitVect_Clear(IRO_FuncKills);
        for (uint32_t v : vars)
            BitVect_SetBit(v, IRO_FuncKills);
    } else {
        if (IRO_FuncKills)
            BitVect_Clear(IRO_FuncKills);
        IRO_SetFuncKills(node);
    }
    if (gIndexed) {
        const BitVector *k = IRO_FuncKills;
        for (uint32_t w = 0; w < k->size; ++w)
            for (uint32_t word = k->data[w]; word; word &= word - 1) {
                uint32_t bit = 32 * w + uint32_t(__builtin_ctz(word));
                if (bit < gClassesOfVar.size())
                    for (uint32_t c : gClassesOfVar[bit]) {
                        BitVect_SetBit(c, IRO_KilledExprClasses);
                        gKilledAny = true;
                    }
            }
        return gKilledAny;
    }
    for (ExprRecord *r = IRO_FirstExpr; r; r = r->next)
        if (!BitVect_TestBit(r->classNumber, IRO_KilledExprClasses) && meets(r->depends, IRO_FuncKills)) {
            BitVect_SetBit(r->classNumber, IRO_KilledExprClasses);
            gKilledAny = true;
        }
    return gKilledAny;
}

void IRO_IndexExprClasses()
{
    gKilledAny = true;
    gClassesOfVar.clear();
    // Each class once per variable: the records of one class lie apart
    // (one per copy of the expression), and a kill of the variable would
    // otherwise visit every record, not every class.
    for (ExprRecord *r = IRO_FirstExpr; r; r = r->next) {
        const BitVector *d = r->depends;
        for (uint32_t w = 0; w < d->size; ++w)
            for (uint32_t word = d->data[w]; word; word &= word - 1) {
                uint32_t bit = 32 * w + uint32_t(__builtin_ctz(word));
                if (bit >= gClassesOfVar.size())
                    gClassesOfVar.resize(bit + 1);
                std::vector<uint32_t> &classes = gClassesOfVar[bit];
                if (classes.empty() || classes.back() != r->classNumber)
                    classes.push_back(r->classNumber);
            }
    }
    for (std::vector<uint32_t> &classes : gClassesOfVar) {
        std::sort(classes.begin(), classes.end());
        classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    }
    gIndexed = true;
}
