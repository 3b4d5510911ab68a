#include "FrontEnd/Optimizer/IroLoop.h"

#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstring>
#include <vector>

LoopRecord *IRO_LoopList = nullptr;

void IRO_FreeLoops() {
    // The records live in the optimizer heap, which the driver empties after
    // each function; here the list is only forgotten.
    IRO_LoopList = nullptr;
}

void IRO_FindLoops() {
    IRO_FreeLoops();
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        f->loopDepth = 0;
    LoopRecord **tail = &IRO_LoopList;
    std::vector<uint32_t> mark(IRO_NumNodes + 1u, 0);
    uint32_t stamp = 0;
    std::vector<FNode *> work, members;
    for (FNode *h = IRO_FirstNode; h; h = h->nextNode) {
        if (!h->first || !h->idom)
            continue;
        LoopRecord *loop = nullptr;
        ++stamp;
        work.clear();
        members.clear();
        for (uint16_t i = 0; i < h->numPred; ++i) {
            FNode *t = IRO_NodeTable[h->pred[i]];
            if (!t || !t->idom || !IRO_Dominates(h, t))
                continue;
            if (!loop) {
                loop = static_cast<LoopRecord *>(IroMalloc_Alloc(sizeof(LoopRecord)));
                std::memset(static_cast<void *>(loop), 0, sizeof *loop);
                loop->header = loop->testNode = h;
                loop->iterCount = CInt64{0xFFFFFFFFu, -1};
                BitVect_Alloc(&loop->members, IRO_NumNodes + 1u);
                mark[h->index] = stamp;
                BitVect_SetBit(h->index, loop->members);
                members.push_back(h);
            }
            ++loop->numTails;
            loop->tailNode = t;
            if (mark[t->index] != stamp) {
                mark[t->index] = stamp;
                BitVect_SetBit(t->index, loop->members);
                work.push_back(t);
                members.push_back(t);
            }
        }
        if (!loop)
            continue;
        // The members: everything that reaches a tail without passing the
        // header.
        while (!work.empty()) {
            FNode *n = work.back();
            work.pop_back();
            for (uint16_t i = 0; i < n->numPred; ++i) {
                FNode *p = IRO_NodeTable[n->pred[i]];
                if (p && p->idom && mark[p->index] != stamp) {
                    mark[p->index] = stamp;
                    BitVect_SetBit(p->index, loop->members);
                    work.push_back(p);
                    members.push_back(p);
                }
            }
        }
        for (FNode *f : members)
            if (f->loopDepth < 65535)
                ++f->loopDepth;
        *tail = loop;
        tail = &loop->next;
    }
}

namespace {

bool shareBit(const BitVector *a, const BitVector *b) {
    uint32_t words = a->size < b->size ? a->size : b->size;
    for (uint32_t w = 0; w < words; ++w)
        if (a->data[w] & b->data[w])
            return true;
    return false;
}

template <typename Visit>
void forEachLoopNode(LoopRecord *loop, Visit visit) {
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        if (!f->first || !BitVect_TestBit(f->index, loop->members))
            continue;
        for (LinearNode *n = f->first; n; n = n->next) {
            visit(n);
            if (n == f->last)
                break;
        }
    }
}

}  // namespace

void IRO_ComputeLoopKills(LoopRecord *loop) {
    if (!loop->killedVars)
        BitVect_Alloc(&loop->killedVars, IRO_NumVars + 1u);
    else
        BitVect_Clear(loop->killedVars);
    BitVector *saved = IRO_FuncKills;
    IRO_FuncKills = loop->killedVars;
    forEachLoopNode(loop, [](LinearNode *n) {
        if (n->kind != LK_NOP)
            IRO_SetFuncKills(n);
    });
    IRO_FuncKills = saved;
}

void IRO_MarkLoopInvariants(LoopRecord *loop) {
    IRO_ComputeLoopKills(loop);
    forEachLoopNode(loop, [](LinearNode *n) { n->flags &= ~LN_LOOP_INVARIANT; });
    forEachLoopNode(loop, [loop](LinearNode *n) {
        if (!(n->flags & LN_REFFED) || n->kind == LK_NOP)
            return;
        IRO_CollectDepends(n, false, false, true);
        if (!IRO_TouchesVolatile && !shareBit(IRO_Depends, loop->killedVars))
            n->flags |= LN_LOOP_INVARIANT;
        if (IRO_CouldError)
            n->flags |= LN_COULD_ERROR;
        else
            n->flags &= ~LN_COULD_ERROR;
    });
}
