#include "FrontEnd/Optimizer/IroUseDef.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <cstring>
#include <vector>

DefRecord *IRO_FirstDef = nullptr;
UseRecord *IRO_FirstUse = nullptr;
uint32_t IRO_NumDefs = 0;
uint32_t IRO_NumUses = 0;
BitVector *IRO_UsedDefs = nullptr;
DefRecord **IRO_DefTable = nullptr;

namespace {

uint8_t *reachingPool = nullptr;
DefRecord *lastDef = nullptr;
UseRecord *lastUse = nullptr;

template <typename T> T *allocRecord() {
    auto *r = static_cast<T *>(IroMalloc_Alloc(sizeof(T)));
    std::memset(static_cast<void *>(r), 0, sizeof(T));
    return r;
}

bool isGlobalObject(const Object *o) { return o->datatype == DATA_KIND_DATA || o->datatype == DATA_KIND_ABSOLUTE; }

Object *objRefObject(const LinearNode *n) {
    return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF ? n->enode->object : nullptr;
}

// An object-reference operand that reads its variable.
IroVar *readVar(const LinearNode *n) {
    Object *o = objRefObject(n);
    if (!o || !(n->flags & LN_IND))
        return nullptr;
    if ((n->flags & LN_ASSIGNED) && !(n->flags & LN_USED))
        return nullptr;
    return static_cast<IroVar *>(o->iroVar);
}

DefRecord *newDef(IroVar *var, LinearNode *node, FNode *fnode, bool must) {
    auto *d = allocRecord<DefRecord>();
    d->number = IRO_NumDefs++;
    d->fnode = fnode;
    d->node = node;
    d->var = var;
    d->global = isGlobalObject(var->object);
    d->addressed = var->addressed;
    d->must = must;
    if (lastDef)
        lastDef->next = d;
    else
        IRO_FirstDef = d;
    lastDef = d;
    d->varNext = static_cast<DefRecord *>(var->defs);
    var->defs = d;
    return d;
}

void newUse(IroVar *var, LinearNode *node, FNode *fnode) {
    auto *u = allocRecord<UseRecord>();
    u->number = IRO_NumUses++;
    u->fnode = fnode;
    u->node = node;
    u->var = var;
    if (lastUse)
        lastUse->next = u;
    else
        IRO_FirstUse = u;
    lastUse = u;
    u->varNext = static_cast<UseRecord *>(var->uses);
    var->uses = u;
}

// The definition made by an assigning node, when its target is a variable.
IroVar *definedVar(LinearNode *n, bool *must) {
    if (!IRO_IsAssignmentNode(n))
        return nullptr;
    bool bitfield = false;
    IroVar *v = IRO_FindAssignedVar(n, &bitfield);
    if (!v)
        return nullptr;
    const Type *vt = v->object->type;
    *must = !bitfield && n->type && vt && n->type->size == vt->size;
    return v;
}

template <typename F> void forEachNode(FNode *f, F &&visit) {
    for (LinearNode *n = f->first; n; n = n->next) {
        visit(n);
        if (n == f->last)
            break;
    }
}

bool isDirectRead(const LinearNode *ind) {
    const LinearNode *a = ind->a;
    if (a && a->kind == LK_MONADIC && a->op == EBITFIELD)
        a = a->a;
    return objRefObject(a) != nullptr;
}

void freeSet(BitVector *&v) {
    if (v)
        IroMalloc_Free(v);
    v = nullptr;
}

// One more read reaches the definition.
void markUsed(DefRecord *d) {
    BitVect_SetBit(d->number, IRO_UsedDefs);
    ++d->useCount;
}

// The dataflow over the flow graph carries only the definitions of
// variables that live across blocks: a variable read and written in one
// block only, each read after a store that replaces it, is followed inside
// its block (a function of many short-lived locals keeps small sets).
struct Numbering {
    std::vector<int32_t> global;              // definition -> bit, -1 for a block-local one
    std::vector<uint8_t> local;               // variable -> block-local
    std::vector<std::vector<DefRecord *>> current;  // a block-local variable's reaching definitions
    uint32_t bits = 0;

    bool isLocal(const IroVar *v) const { return local[v->index] != 0; }
};

Numbering numbering;

bool reaches(const DefRecord *d, const BitVector *R) {
    int32_t g = numbering.global[d->number];
    return g >= 0 && BitVect_TestBit(uint32_t(g), R);
}

// Every definition reaching here of a variable in `vars` is read.
void markVarsUsed(const BitVector *vars, const BitVector *R) {
    for (uint32_t i = 1; i <= IRO_NumVars; ++i) {
        if (!BitVect_TestBit(i, vars))
            continue;
        IroVar *v = IRO_VarTable[i];
        if (!v)
            continue;
        if (numbering.isLocal(v)) {
            for (DefRecord *d : numbering.current[i])
                markUsed(d);
            continue;
        }
        for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext)
            if (reaches(d, R))
                markUsed(d);
    }
}

// Block-locality, noted while the records are made in list order.
std::vector<FNode *> localBlock;
std::vector<uint8_t> localReplaced;

void startBlockLocals() {
    numbering.local.assign(IRO_NumVars + 1, 1);
    numbering.current.assign(IRO_NumVars + 1, {});
    localBlock.assign(IRO_NumVars + 1, nullptr);
    localReplaced.assign(IRO_NumVars + 1, 0);
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (v->index <= IRO_NumVars && (v->addressed || isGlobalObject(v->object)))
            numbering.local[v->index] = 0;
}

void noteAccess(const IroVar *v, FNode *f, bool isUse, bool must) {
    const uint32_t i = v->index;
    if (localBlock[i] && localBlock[i] != f)
        numbering.local[i] = 0;
    localBlock[i] = f;
    if (isUse && !localReplaced[i])
        numbering.local[i] = 0;
    if (!isUse && must)
        localReplaced[i] = 1;
}

}  // namespace

void IRO_FreeUseDefRecords() {
    numbering = Numbering();
    localBlock = {};
    localReplaced = {};
    for (DefRecord *d = IRO_FirstDef; d;) {
        DefRecord *next = d->next;
        IroMalloc_Free(d);
        d = next;
    }
    for (UseRecord *u = IRO_FirstUse; u;) {
        UseRecord *next = u->next;
        IroMalloc_Free(u);
        u = next;
    }
    if (reachingPool)
        IroMalloc_Free(reachingPool);
    reachingPool = nullptr;
    freeSet(IRO_UsedDefs);
    if (IRO_DefTable)
        IroMalloc_Free(IRO_DefTable);
    IRO_DefTable = nullptr;
    IRO_FirstDef = lastDef = nullptr;
    IRO_FirstUse = lastUse = nullptr;
    IRO_NumDefs = IRO_NumUses = 0;
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        v->defs = v->uses = nullptr;
        v->handlerRead = 0;
    }
}

void IRO_UseDef() {
    IRO_FreeUseDefRecords();
    IRO_ComputeMemoryVarSets();
    startBlockLocals();

    // The records, in flow-node and list order; the final walk meets them
    // again in the same order.
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        forEachNode(f, [&](LinearNode *n) {
            if (IroVar *v = readVar(n)) {
                newUse(v, n, f);
                noteAccess(v, f, true, false);
            }
            bool must = false;
            if (IroVar *v = definedVar(n, &must)) {
                newDef(v, n, f, must);
                noteAccess(v, f, false, must);
            }
        });
    DefRecord *firstEntry = nullptr;
    for (IroVar *v = IRO_FirstVar; v; v = v->next) {
        DefRecord *d = newDef(v, nullptr, nullptr, true);
        if (!firstEntry)
            firstEntry = d;
    }
    IRO_DefTable = static_cast<DefRecord **>(IroMalloc_Alloc(sizeof(DefRecord *) * (IRO_NumDefs + 1)));
    for (DefRecord *d = IRO_FirstDef; d; d = d->next)
        IRO_DefTable[d->number] = d;

    // The uses' sets in one piece: one allocation, freed at once.
    {
        const uint32_t words = ((IRO_NumDefs + 1) >> 5) + 1;
        const uint64_t each = 4 + uint64_t(words) * 4;
        if (IRO_NumUses) {
            reachingPool = static_cast<uint8_t *>(IroMalloc_Alloc(uint32_t(each * IRO_NumUses)));
            std::memset(reachingPool, 0, size_t(each * IRO_NumUses));
        }
        uint8_t *at = reachingPool;
        for (UseRecord *u = IRO_FirstUse; u; u = u->next, at += each) {
            u->reaching = reinterpret_cast<BitVector *>(at);
            u->reaching->size = words;
        }
    }
    BitVect_Alloc(&IRO_UsedDefs, IRO_NumDefs + 1);
    numbering.global.assign(IRO_NumDefs + 1, -1);
    numbering.bits = 0;
    for (DefRecord *d = IRO_FirstDef; d; d = d->next)
        if (!numbering.isLocal(d->var))
            numbering.global[d->number] = int32_t(numbering.bits++);
    const uint32_t bits = numbering.bits + 1;
    auto bitOf = [](const DefRecord *d) { return uint32_t(numbering.global[d->number]); };
    BitVector *entry;
    BitVect_Alloc(&entry, bits);
    for (DefRecord *d = firstEntry; d; d = d->next)
        if (!numbering.isLocal(d->var))
            BitVect_SetBit(bitOf(d), entry);

    // Gen and Kill of each flow node.
    DefRecord *cursor = IRO_FirstDef;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        BitVect_Alloc(&f->in, bits);
        BitVect_Alloc(&f->out, bits);
        BitVect_Alloc(&f->gen, bits);
        BitVect_Alloc(&f->kill, bits);
        for (; cursor && cursor != firstEntry && cursor->fnode == f; cursor = cursor->next) {
            if (numbering.isLocal(cursor->var))
                continue;
            if (cursor->must)
                for (DefRecord *o = IRO_VarDefs(cursor->var); o; o = o->varNext)
                    if (o != cursor) {
                        BitVect_SetBit(bitOf(o), f->kill);
                        BitVect_ClearBit(bitOf(o), f->gen);
                    }
            BitVect_SetBit(bitOf(cursor), f->gen);
        }
        BitVect_Copy(f->gen, f->out);
    }

    BitVector *scratch;
    BitVect_Alloc(&scratch, bits);
    for (bool changed = true; changed;) {
        changed = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
            if (f == IRO_FirstNode && f->numPred == 0) {
                BitVect_Copy(entry, f->in);
            } else {
                BitVect_Clear(f->in);
                if (f == IRO_FirstNode)
                    BitVect_Or(entry, f->in);
                for (uint16_t i = 0; i < f->numPred; ++i)
                    BitVect_Or(IRO_NodeTable[f->pred[i]]->out, f->in);
            }
            BitVect_Copy(f->in, scratch);
            BitVect_AndNot(f->kill, scratch);
            BitVect_Or(f->gen, scratch);
            if (!BitVect_Equal(scratch, f->out)) {
                BitVect_Copy(scratch, f->out);
                changed = true;
            }
        }
    }

    std::vector<IroVar *> globals;
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        if (isGlobalObject(v->object))
            globals.push_back(v);

    // The final walk: what reaches each point, read off at each use.
    BitVector *R = scratch;
    UseRecord *use = IRO_FirstUse;
    DefRecord *def = IRO_FirstDef;
    BitVect_Alloc(&IRO_Depends, IRO_NumVars + 1);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        BitVect_Copy(f->in, R);
        forEachNode(f, [&](LinearNode *n) {
            for (; use && use->node == n; use = use->next) {
                auto reach = [&](DefRecord *d) {
                    BitVect_SetBit(d->number, use->reaching);
                    ++use->reachingCount;
                    markUsed(d);
                };
                if (numbering.isLocal(use->var)) {
                    for (DefRecord *d : numbering.current[use->var->index])
                        reach(d);
                    continue;
                }
                for (DefRecord *d = IRO_VarDefs(use->var); d; d = d->varNext)
                    if (reaches(d, R))
                        reach(d);
            }
            if (n->kind == LK_FUNCCALL || (n->kind == LK_MONADIC && n->op == EINDIRECT && !isDirectRead(n))) {
                IRO_CollectDepends(n, false, false, false);
                markVarsUsed(IRO_Depends, R);
            } else if (n->kind == LK_RETURN || n->kind == LK_END) {
                for (IroVar *v : globals)
                    for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext)
                        if (reaches(d, R))
                            markUsed(d);
            } else if (n->kind == LK_ASM) {
                // Without the back end's account of the statement it may
                // read every variable.
                BitVector *all;
                BitVect_Alloc(&all, IRO_NumVars + 1);
                BitVect_SetAll(all);
                markVarsUsed(all, R);
                IroMalloc_Free(all);
            }
            for (; def && def != firstEntry && def->node == n; def = def->next) {
                if (numbering.isLocal(def->var)) {
                    auto &current = numbering.current[def->var->index];
                    if (def->must)
                        current.clear();
                    current.push_back(def);
                    continue;
                }
                if (def->must)
                    for (DefRecord *o = IRO_VarDefs(def->var); o; o = o->varNext)
                        BitVect_ClearBit(bitOf(o), R);
                BitVect_SetBit(bitOf(def), R);
            }
        });
    }
    if (use || (def && def != firstEntry))
        CError_Internal("FrontEnd/Optimizer/IroUseDef", __LINE__);

    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        freeSet(f->in);
        freeSet(f->out);
        freeSet(f->gen);
        freeSet(f->kill);
    }
    IroMalloc_Free(scratch);
    IroMalloc_Free(entry);
}
