#include "FrontEnd/Optimizer/IroPropagate.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDeadStore.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct Assign {
    LinearNode *assignment;
    uint32_t id;
    IroVar *var;
    LinearNode *source;
    BitVector *depends;  // expression propagation: what the source reads
    IroVar *sourceVar;   // copy propagation: the variable the source reads
    ENode *sourceRef;    // its object reference as the source first named it
    uint32_t uses;
    FNode *node;
};

template <typename F> void forEachSetBit(const BitVector *set, F &&visit)
{
    for (uint32_t w = 0; w < set->size; ++w)
        for (uint32_t bits = set->data[w]; bits; bits &= bits - 1)
            visit((w << 5) | uint32_t(__builtin_ctz(bits)));
}

template <typename F> void forEachNode(FNode *f, F &&visit)
{
    for (LinearNode *n = f->first; n; n = n->next) {
        visit(n);
        if (n == f->last)
            break;
    }
}

bool isRoot(const LinearNode *n) { return n->kind != LK_NOP && !(n->flags & LN_REFFED); }

// The variable a load reads by name, when it is no assignment's target.
IroVar *readVar(LinearNode *n)
{
    if (n->flags & LN_ASSIGNED)
        return nullptr;
    Object *o = IRO_GetDirectLoadVar(n);
    if (!o || (n->a->flags & LN_BITFIELD_INDIRECT))
        return nullptr;
    return static_cast<IroVar *>(o->iroVar);
}

bool excluded(const IroVar *v) { return CParser_IsVolatileObject(v->object); }

bool typesMatch(Type *a, Type *b) { return a == b || IRO_TypesMatch(a, b); }

// The reads a replacement may take: the same width and kind of value.
bool typesEquivalent(Type *read, Type *assigned)
{
    if (!read || !assigned || read->size != assigned->size || read->kind != assigned->kind)
        return false;
    if (read->kind == TK_FLOAT)
        return read->size == assigned->size;
    return typesMatch(read, assigned) || read->kind == TK_INT || read->kind == TK_POINTER;
}

// The variable assigned by name at a plain assignment statement.
IroVar *assignedVar(LinearNode *n)
{
    if (n->kind != LK_DIADIC || n->op != EASS || !isRoot(n) || !n->a || (n->a->flags & LN_BITFIELD_INDIRECT))
        return nullptr;
    Object *o = IRO_GetDirectLoadVar(n->a);
    if (!o || (n->a->a->flags & LN_BITFIELD_INDIRECT))
        return nullptr;
    auto *v = static_cast<IroVar *>(o->iroVar);
    if (!v || excluded(v) || !typesMatch(n->type, o->type))
        return nullptr;
    return v;
}

bool isLocalObject(const Object *o) { return o->datatype == DATA_KIND_LOCAL; }

// What a statement's effects other than its root may change: an operand
// evaluated in any order beside the read must not change what replaces it.
struct StatementKills {
    BitVector *set = nullptr;
    LinearNode *root = nullptr;
    bool any = false;

    void begin(LinearNode *from, LinearNode *last)
    {
        if (!set)
            BitVect_Alloc(&set, IRO_NumVars + 1);
        BitVect_Clear(set);
        any = false;
        root = nullptr;
        for (LinearNode *n = from; n; n = n->next) {
            if (isRoot(n) || n == last) {
                root = n;
                break;
            }
            if (n->kind != LK_NOP && IRO_IsSideEffectNode(n)) {
                BitVect_Clear(IRO_FuncKills);
                IRO_SetFuncKills(n);
                BitVect_Or(IRO_FuncKills, set);
                any = true;
            }
        }
    }
    bool hits(const IroVar *v) const { return any && v && BitVect_TestBit(v->index, set); }
    bool hitsAny(const BitVector *vars) const
    {
        if (!any || !vars)
            return false;
        for (uint32_t w = 0; w < set->size && w < vars->size; ++w)
            if (set->data[w] & vars->data[w])
                return true;
        return false;
    }
};

void freshKills() { BitVect_Alloc(&IRO_FuncKills, IRO_NumVars + 1); }

// What the node may change, into IRO_FuncKills; false when it changes
// nothing. A handler's entry forgets everything.
bool nodeKills(LinearNode *n, bool *all)
{
    *all = n->kind == LK_BEGINCATCH;
    if (*all)
        return true;
    if (n->kind == LK_NOP || !IRO_IsSideEffectNode(n))
        return false;
    BitVect_Clear(IRO_FuncKills);
    IRO_SetFuncKills(n);
    return true;
}

void nopNode(LinearNode *n)
{
    n->kind = LK_NOP;
    n->flags &= LN_BLOCK_START;
}

// The read X takes the constant or the other variable of the source.
void replaceRead(LinearNode *X, LinearNode *source, ENode *sourceRef = nullptr)
{
    LinearNode *address = X->a;
    if (source->kind == LK_OPERAND) {
        if (IRO_IsIntConstOperand(source) && X->type && X->type->kind == TK_INT) {
            uint64_t v = IRO_IntConstValue(source);
            IRO_MakeIntConstNode(X, v);
        } else {
            X->kind = LK_OPERAND;
            X->enode = CExpr_CopyNode(source->enode);
            X->a = nullptr;
        }
        X->flags &= ~(LN_IND | LN_IMMIND);
        nopNode(address);
        return;
    }
    // A read of the source's variable instead.
    address->enode = CExpr_CopyNode(sourceRef ? sourceRef : source->a->enode);
}

// The back end puts a value that reaches an asm statement's read of a
// whole variable into the instruction's operand.
template <typename FirstReaching>
void intoAsm(LinearNode *X, FNode *f, const BitVector *C, FirstReaching &firstReaching,
             const std::vector<Assign> &records)
{
    using PropagateHook = void (*)(Statement *, Object *, ENode *);
    auto propagate = reinterpret_cast<PropagateHook>(IRO_Hooks[5]);
    AsmEffects e;
    if (!propagate || !IRO_DescribeAsm(X, &e))
        return;
    std::vector<Object *> done;
    for (uint32_t k = 0; k < e.entryCount; ++k) {
        Object *o = e.entries[k].object;
        IroVar *v = IRO_AsmEntryVar(e.entries[k]);
        if (!v || v->index > IRO_NumVars || std::find(done.begin(), done.end(), o) != done.end())
            continue;
        done.push_back(o);
        // Read whole by every operand that names it, written by none.
        bool whole = true;
        for (uint32_t j = 0; j < e.entryCount; ++j)
            if (e.entries[j].object == o)
                whole = whole && e.entries[j].access == 0 && IRO_AsmEntryCoversVar(e.entries[j], v);
        if (!whole)
            continue;
        uint32_t id = firstReaching(v, C);
        if (id == ~uint32_t{0})
            continue;
        const Assign &A = records[id];
        if (!A.assignment->type || A.assignment->type->size != o->type->size ||
            (A.sourceVar && A.node->loopDepth < f->loopDepth))
            continue;
        if (A.sourceVar)
            propagate(X->asmStatement, o, A.sourceRef);
        else if (A.source->enode)
            propagate(X->asmStatement, o, A.source->enode);
    }
}

}  // namespace

bool IRO_CopyAndConstantPropagation()
{
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    std::vector<Assign> records;
    std::unordered_map<const LinearNode *, uint32_t> byNode;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        forEachNode(f, [&](LinearNode *n) {
            IroVar *v = assignedVar(n);
            if (!v)
                return;
            LinearNode *src = n->b;
            IroVar *w = nullptr;
            if (IRO_IsConstOperand(src)) {
                if (!typesMatch(src->type, n->type))
                    return;
            } else if (Object *o = IRO_GetDirectLoadVar(src)) {
                w = static_cast<IroVar *>(o->iroVar);
                if (!w || w == v || !isLocalObject(o) || excluded(w) || (src->a->flags & LN_BITFIELD_INDIRECT) ||
                    !typesMatch(src->type, n->type))
                    return;
                if (IRO_IsRegisterCandidate(v->object) && !IRO_IsRegisterCandidate(o))
                    return;
            } else {
                return;
            }
            Assign a{};
            a.assignment = n;
            a.id = uint32_t(records.size());
            a.var = v;
            a.source = src;
            a.sourceVar = w;
            // The availability follows this variable: a read takes it even
            // when the source itself is rewritten on the way.
            a.sourceRef = w ? CExpr_CopyNode(src->a->enode) : nullptr;
            a.node = f;
            byNode[n] = a.id;
            records.push_back(a);
        });
    if (records.empty())
        return false;
    const uint32_t count = uint32_t(records.size());
    std::vector<std::vector<uint32_t>> byVar(IRO_NumVars + 1);
    for (const Assign &a : records) {
        byVar[a.var->index].push_back(a.id);
        if (a.sourceVar)
            byVar[a.sourceVar->index].push_back(a.id);
    }
    std::vector<uint32_t> recordVars;
    for (uint32_t i = 1; i <= IRO_NumVars; ++i)
        if (!byVar[i].empty())
            recordVars.push_back(i);
    // A variable of more records than the sets have words gets its records
    // as sets too, all of them and those assigning it, so that a kill or a
    // read of it costs a pass over the words, not over its records: one
    // variable assigned in every part of a long function would otherwise
    // make each of its kills and reads as long as the function.
    const uint32_t words = (count >> 5) + 1;
    std::vector<BitVector *> recordsOf(IRO_NumVars + 1, nullptr), assignsOf(IRO_NumVars + 1, nullptr);
    for (uint32_t i : recordVars) {
        if (byVar[i].size() <= words)
            continue;
        BitVect_Alloc(&recordsOf[i], count);
        BitVect_Alloc(&assignsOf[i], count);
        for (uint32_t id : byVar[i]) {
            BitVect_SetBit(id, recordsOf[i]);
            if (records[id].var->index == i)
                BitVect_SetBit(id, assignsOf[i]);
        }
    }
    freshKills();

    // Leaves `set` (and enters `kill`) every record the node's kills end.
    auto applyKills = [&](LinearNode *n, BitVector *set, BitVector *kill) {
        bool all = false;
        if (!nodeKills(n, &all))
            return;
        if (all) {
            BitVect_Clear(set);
            if (kill)
                BitVect_SetAll(kill);
            return;
        }
        auto end = [&](uint32_t i) {
            if (recordsOf[i]) {
                BitVect_AndNot(recordsOf[i], set);
                if (kill)
                    BitVect_Or(recordsOf[i], kill);
                return;
            }
            for (uint32_t id : byVar[i]) {
                BitVect_ClearBit(id, set);
                if (kill)
                    BitVect_SetBit(id, kill);
            }
        };
        // The shorter of the two walks: a function of many variables and
        // few records asks only about the records' variables.
        if (recordVars.size() < IRO_FuncKills->size) {
            for (uint32_t i : recordVars)
                if (BitVect_TestBit(i, IRO_FuncKills))
                    end(i);
            return;
        }
        forEachSetBit(IRO_FuncKills, [&](uint32_t i) {
            if (i >= 1 && i <= IRO_NumVars)
                end(i);
        });
    };

    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        BitVect_Alloc(&f->in, count);
        BitVect_Alloc(&f->gen, count);
        BitVect_Alloc(&f->kill, count);
        BitVect_Alloc(&f->aa, count);
        if (f != IRO_FirstNode && f->numPred > 0)
            BitVect_SetAll(f->in);
        forEachNode(f, [&](LinearNode *n) {
            applyKills(n, f->gen, f->kill);
            auto it = byNode.find(n);
            if (it != byNode.end())
                BitVect_SetBit(it->second, f->gen);
        });
        BitVect_Copy(f->in, f->aa);
        BitVect_AndNot(f->kill, f->aa);
        BitVect_Or(f->gen, f->aa);
    }
    BitVector *scratch;
    BitVect_Alloc(&scratch, count);
    for (bool changed = true; changed;) {
        changed = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
            if (f == IRO_FirstNode || f->numPred == 0)
                continue;
            BitVect_SetAll(scratch);
            for (uint16_t i = 0; i < f->numPred; ++i)
                BitVect_And(IRO_NodeTable[f->pred[i]]->aa, scratch);
            if (!BitVect_Equal(scratch, f->in)) {
                BitVect_Copy(scratch, f->in);
                changed = true;
            }
            BitVect_Copy(f->in, f->aa);
            BitVect_AndNot(f->kill, f->aa);
            BitVect_Or(f->gen, f->aa);
        }
    }

    // The first of the variable's assignments in `C`, by record number.
    constexpr uint32_t kNone = ~uint32_t{0};
    auto firstReaching = [&](const IroVar *v, const BitVector *C) {
        if (const BitVector *assigns = assignsOf[v->index]) {
            for (uint32_t w = 0; w < words; ++w)
                if (uint32_t both = C->data[w] & assigns->data[w])
                    return (w << 5) | uint32_t(__builtin_ctz(both));
            return kNone;
        }
        for (uint32_t id : byVar[v->index])
            if (records[id].var == v && BitVect_TestBit(id, C))
                return id;
        return kNone;
    };
    StatementKills statement;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        BitVector *C = f->in;
        statement.root = nullptr;
        LinearNode *startNext = f->first;
        forEachNode(f, [&](LinearNode *X) {
            if (X == startNext)
                statement.begin(X, f->last);
            if (X == statement.root)
                startNext = X->next;
            if (IroVar *v = readVar(X); v && !byVar[v->index].empty()) {
                uint32_t id = firstReaching(v, C);
                if (id != kNone) {
                    const Assign &A = records[id];
                    bool refused = (!IRO_IsConstOperand(A.source) && A.node->loopDepth < f->loopDepth) ||
                                   statement.hits(v) || statement.hits(A.sourceVar) ||
                                   !typesEquivalent(X->type, A.assignment->type) ||
                                   (IRO_IsConstOperand(A.source) && A.source->type->kind != X->type->kind);
                    if (!refused && A.sourceVar)
                        replaceRead(X, A.source, A.sourceRef);
                    else if (!refused && IRO_IsConstOperand(A.source))
                        replaceRead(X, A.source);
                }
            }
            if (X->kind == LK_ASM)
                intoAsm(X, f, C, firstReaching, records);
            applyKills(X, C, nullptr);
            auto it = byNode.find(X);
            if (it != byNode.end())
                BitVect_SetBit(it->second, C);
        });
    }
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        for (BitVector **s : {&f->in, &f->gen, &f->kill, &f->aa}) {
            IroMalloc_Free(*s);
            *s = nullptr;
        }
    }
    IroMalloc_Free(scratch);
    for (std::vector<BitVector *> *sets : {&recordsOf, &assignsOf})
        for (BitVector *v : *sets)
            IroMalloc_Free(v);
    return false;
}

namespace {

bool isStringLiteral(const LinearNode *n)
{
    return n->kind == LK_OPERAND && n->enode && n->enode->type == ESTRINGCONST;
}

// Floating values are held in the x87's width, exponent and all, and are
// rounded where they are stored. A conversion to the same type would not
// round them (the code generator drops it), so a floating expression stays
// with its assignment.
bool needsRounding(const Type *t) { return t && t->kind == TK_FLOAT; }

// The source's tree in place of the read X; the copy goes right after X.
void replaceByExpression(LinearNode *X, const Assign &A)
{
    LinearNode *user = IRO_FindOperandUser(X);
    if (!user)
        return;
    LinearNode *after = X;
    LinearNode *copy = IRO_CopyExprTreeAfter(A.source, &after);
    copy->flags |= LN_REFFED;
    LinearNode **slot = IRO_FindOperandSlot(user, X);
    if (!slot)
        return;
    *slot = copy;
    IRO_NopExprTree(X);
}

}  // namespace

void IRO_ExpressionPropagation()
{
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    freshKills();
    // Which variables more than one block reads.
    std::vector<FNode *> reader(IRO_NumVars + 1, nullptr);
    std::vector<uint8_t> readElsewhere(IRO_NumVars + 1, 0);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        forEachNode(f, [&](LinearNode *n) {
            if (IroVar *v = readVar(n)) {
                if (reader[v->index] && reader[v->index] != f)
                    readElsewhere[v->index] = 1;
                reader[v->index] = f;
            }
        });

    StatementKills statement;
    std::vector<Assign> records;
    std::unordered_map<const LinearNode *, uint32_t> byNode;
    // A block's records by the variable they assign, and the available ones
    // by each variable their source reads, so that a read or a kill visits
    // only the records it concerns: a block of many assignments stays
    // linear. Only the lists of the variables a block touched are emptied.
    std::vector<std::vector<uint32_t>> ofVar(IRO_NumVars + 1), onVar(IRO_NumVars + 1);
    std::vector<uint8_t> touched(IRO_NumVars + 1, 0);
    std::vector<uint32_t> touchedVars, available;
    auto touch = [&](uint32_t i) {
        if (!touched[i]) {
            touched[i] = 1;
            touchedVars.push_back(i);
        }
    };
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        records.clear();
        byNode.clear();
        for (uint32_t i : touchedVars) {
            ofVar[i].clear();
            onVar[i].clear();
            touched[i] = 0;
        }
        touchedVars.clear();
        available.clear();
        forEachNode(f, [&](LinearNode *n) {
            if (IroVar *v = assignedVar(n); v && IRO_IsRegisterCandidate(v->object) && !isStringLiteral(n->b)) {
                IRO_CollectDepends(n->b, true, false, true);
                if (!IRO_HasSideEffects && !IRO_CouldError && !BitVect_TestBit(0, IRO_Depends)) {
                    Assign a{};
                    a.assignment = n;
                    a.id = uint32_t(records.size());
                    a.var = v;
                    a.source = n->b;
                    a.depends = IRO_Depends;
                    a.node = f;
                    byNode[n] = a.id;
                    touch(v->index);
                    ofVar[v->index].push_back(a.id);
                    records.push_back(a);
                }
            } else if (IroVar *r = readVar(n)) {
                for (uint32_t id : ofVar[r->index])
                    ++records[id].uses;
            }
        });
        if (records.empty())
            continue;
        std::vector<uint8_t> inC(records.size(), 0);
        statement.root = nullptr;
        LinearNode *startNext = f->first;
        forEachNode(f, [&](LinearNode *X) {
            if (X == startNext)
                statement.begin(X, f->last);
            if (X == statement.root)
                startNext = X->next;
            if (IroVar *v = readVar(X)) {
                for (uint32_t id : ofVar[v->index]) {
                    const Assign &A = records[id];
                    if (!inC[A.id])
                        continue;
                    if (statement.hits(v) || statement.hitsAny(A.depends) ||
                        !typesEquivalent(X->type, A.assignment->type))
                        break;
                    LinearNode *src = A.source;
                    if (IRO_IsConstOperand(src)) {
                        if (src->type && X->type && src->type->kind == X->type->kind)
                            replaceRead(X, src);
                    } else if (Object *w = IRO_GetDirectLoadVar(src)) {
                        if (!(src->a->flags & LN_BITFIELD_INDIRECT) && w->iroVar)
                            replaceRead(X, src);
                    } else if (src->kind != LK_OPERAND && A.uses == 1 && !readElsewhere[v->index] &&
                               !needsRounding(A.assignment->type)) {
                        replaceByExpression(X, A);
                    }
                    break;
                }
            }
            bool all = false;
            if (X->kind != LK_NOP && !available.empty() && nodeKills(X, &all)) {
                if (all) {
                    for (uint32_t id : available)
                        inC[id] = 0;
                    available.clear();
                } else {
                    forEachSetBit(IRO_FuncKills, [&](uint32_t i) {
                        if (i >= ofVar.size())
                            return;
                        for (uint32_t id : ofVar[i])
                            inC[id] = 0;
                        for (uint32_t id : onVar[i])
                            inC[id] = 0;
                    });
                }
            }
            auto it = byNode.find(X);
            if (it != byNode.end()) {
                // Reads inside the source may have been replaced on the way
                // here: what it depends on is taken as it now stands.
                Assign &A = records[it->second];
                A.source = X->b;
                IRO_CollectDepends(A.source, true, false, true);
                A.depends = IRO_Depends;
                if (!IRO_HasSideEffects && !IRO_CouldError && !BitVect_TestBit(0, A.depends) &&
                    !isStringLiteral(A.source) && !BitVect_TestBit(A.var->index, A.depends)) {
                    inC[A.id] = 1;
                    available.push_back(A.id);
                    forEachSetBit(A.depends, [&](uint32_t i) {
                        if (i < onVar.size()) {
                            touch(i);
                            onVar[i].push_back(A.id);
                        }
                    });
                }
            }
        });
    }
}

namespace {

using Combine = bool (*)(uint64_t k, uint64_t c, const Type *type, uint64_t *out);

Combine combineTable[112];

uint32_t widthOf(const Type *t) { return t->size * 8; }

uint64_t typeMask(const Type *t) { return widthOf(t) >= 64 ? ~uint64_t(0) : (uint64_t(1) << widthOf(t)) - 1; }

bool combineMul(uint64_t k, uint64_t c, const Type *t, uint64_t *out)
{
    *out = (k * c) & typeMask(t);
    return true;
}

// Two divisions are one only while the product of the divisors is exact in
// the type: past it the divisor would wrap (to 0, say).
bool combineDiv(uint64_t k, uint64_t c, const Type *t, uint64_t *out)
{
    uint64_t sk = k, sc = c;
    IRO_NormalizeConstForType(&sk, t);
    IRO_NormalizeConstForType(&sc, t);
    if (!IRO_IsUnsigned(t) && (int64_t(sk) <= 0 || int64_t(sc) <= 0))
        return false;
    if (sk == 0 || sc == 0)
        return false;
    unsigned __int128 p = (unsigned __int128)(sk & typeMask(t)) * (sc & typeMask(t));
    uint64_t max = IRO_IsUnsigned(t) ? typeMask(t) : typeMask(t) >> 1;
    if (p > max)
        return false;
    *out = uint64_t(p);
    return true;
}

// Shift counts add while the sum stays below the width.
bool combineShift(uint64_t k, uint64_t c, const Type *t, uint64_t *out)
{
    const uint64_t w = widthOf(t);
    if (k >= w || c >= w || k + c >= w)
        return false;
    *out = k + c;
    return true;
}

bool combineAnd(uint64_t k, uint64_t c, const Type *, uint64_t *out) { return *out = k & c, true; }
bool combineOr(uint64_t k, uint64_t c, const Type *, uint64_t *out) { return *out = k | c, true; }
bool combineXor(uint64_t k, uint64_t c, const Type *, uint64_t *out) { return *out = k ^ c, true; }

uint8_t baseOf(uint8_t op) { return op == EMODASS ? 0 : CExpr_CompoundAssignOperator(op); }

bool isIncDec(uint8_t op) { return op == EPOSTINC || op == EPOSTDEC || op == EPREINC || op == EPREDEC; }

// The type a variable's steps are made in: whole-register integers and
// pointers (narrower ones would need conversions around every step).
bool steppable(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_POINTER) && t->size >= 4; }

LinearNode *constAfter(LinearNode *after, uint64_t value, Type *type)
{
    LinearNode *k = IRO_AllocLinearNode(LK_OPERAND);
    k->type = type;
    k->statement = after->statement;
    IRO_MakeIntConstNode(k, value);
    k->flags = LN_REFFED;
    IRO_InsertNodeAfter(after, k);
    return k;
}

struct Use {
    LinearNode *read;  // the load of the variable
    LinearNode *user;  // what takes its value (null for none)
};

// Definition number -> the reads that it alone reaches, in each variable's
// use order: made once per run, so a variable of many definitions is not
// walked over all its reads for each of them. A read that more than one
// definition reaches disqualifies them all; it is left out, and the count
// of reads each definition has tells that one is missing. Listing it under
// each of them made memory grow with the square of a function whose stores
// to one array all reach its later reads.
std::vector<std::vector<UseRecord *>> readsOf;

void collectReads()
{
    readsOf.assign(IRO_NumDefs + 1, {});
    for (IroVar *v = IRO_FirstVar; v; v = v->next)
        for (UseRecord *u = IRO_VarUses(v); u; u = u->varNext)
            if (u->reachingCount == 1)
                IRO_ForEachReachingDef(u, [&](DefRecord *d) { readsOf[d->number].push_back(u); });
}

// The loads the definition alone reaches, when they are all its reads.
bool onlyReads(DefRecord *d, std::vector<Use> &uses)
{
    uint32_t count = 0;
    for (UseRecord *u : readsOf[d->number]) {
        if (u->node->kind != LK_OPERAND)
            return false;
        LinearNode *R = IRO_FindOperandUser(u->node);
        if (!R || R->kind != LK_MONADIC || R->op != EINDIRECT || R->a != u->node ||
            IRO_GetDirectLoadVar(R) != d->var->object || !R->type || R->type->size != d->var->object->type->size)
            return false;
        uses.push_back({R, IRO_FindOperandUser(R)});
        ++count;
    }
    return count == d->useCount && count > 0;
}

// The step an increment or an add/subtract by a constant makes.
bool stepOf(LinearNode *n, int64_t *step)
{
    const Type *t = n->type;
    int64_t unit = 1;
    if (t->kind == TK_POINTER) {
        const Type *target = static_cast<const PointerType *>(t)->target;
        if (!target || target->size == 0)
            return false;
        unit = target->size;
    }
    switch (n->op) {
    case EPOSTINC:
    case EPREINC: *step = unit; return true;
    case EPOSTDEC:
    case EPREDEC: *step = -unit; return true;
    case EADDASS:
    case ESUBASS: {
        if (n->kind != LK_DIADIC || !IRO_IsIntConstOperand(n->b))
            return false;
        int64_t k = int64_t(IRO_IntConstValue(n->b));
        *step = n->op == EADDASS ? k : -k;
        return true;
    }
    default: return false;
    }
}

bool isStepNode(LinearNode *W, LinearNode *R)
{
    if (!W || (W->flags & LN_REFFED) || W->a != R)
        return false;
    if (W->kind == LK_MONADIC && isIncDec(W->op))
        return true;
    return W->kind == LK_DIADIC && (W->op == EADDASS || W->op == ESUBASS) && IRO_IsIntConstOperand(W->b);
}

// The read R gives its value plus `step` to its user.
// The read `u` becomes `read op c`, in the use's place.
void applyToRead(const Use &u, uint8_t op, uint64_t c, Type *constType)
{
    LinearNode *R = u.read;
    LinearNode **slot = u.user ? IRO_FindOperandSlot(u.user, R) : nullptr;
    if (!slot)
        return;
    LinearNode *k = constAfter(R, c, constType);
    LinearNode *applied = IRO_AllocLinearNode(LK_DIADIC);
    applied->op = op;
    applied->type = R->type;
    applied->statement = R->statement;
    applied->a = R;
    applied->b = k;
    applied->flags = LN_REFFED;
    IRO_InsertNodeAfter(k, applied);
    *slot = applied;
}

void addToRead(const Use &u, int64_t step)
{
    applyToRead(u, EADD, uint64_t(step), u.read->type->kind == TK_POINTER ? &stunsignedlong : u.read->type);
}

bool phaseA(DefRecord *d)
{
    LinearNode *n = d->node;
    if (!n || n->kind == LK_NOP || (n->flags & LN_REFFED) || !steppable(n->type) || d->addressed || d->global)
        return false;
    if (!(n->kind == LK_MONADIC && isIncDec(n->op)) &&
        !(n->kind == LK_DIADIC && (n->op == EADDASS || n->op == ESUBASS)))
        return false;
    Object *o = d->var->object;
    if (IRO_GetDirectLoadVar(n->a) != o || (n->a->a->flags & LN_BITFIELD_INDIRECT) || CParser_IsVolatileObject(o) ||
        !typesMatch(n->type, o->type))
        return false;
    int64_t step;
    if (!stepOf(n, &step))
        return false;
    std::vector<Use> uses;
    if (!onlyReads(d, uses))
        return false;
    for (const Use &u : uses) {
        if (!(u.read->flags & LN_ASSIGNED))
            continue;
        if (!isStepNode(u.user, u.read))
            return false;
    }
    for (const Use &u : uses) {
        LinearNode *W = u.user;
        if (u.read->flags & LN_ASSIGNED) {
            int64_t other;
            stepOf(W, &other);
            if (W->kind == LK_MONADIC) {
                W->kind = LK_DIADIC;
                W->b =
                    constAfter(u.read, uint64_t(step + other), W->type->kind == TK_POINTER ? &stunsignedlong : W->type);
            } else {
                IRO_SetIntConstValue(W->b, uint64_t(W->op == EADDASS ? step + other : -(step + other)));
            }
            W->op = W->kind == LK_DIADIC && W->op == ESUBASS ? ESUBASS : EADDASS;
            continue;
        }
        if (W && W->kind == LK_DIADIC && u.read->type->kind == TK_INT && W->type == u.read->type &&
            (W->op == EADD || W->op == ESUB)) {
            LinearNode *k = W->a == u.read ? W->b : W->b == u.read ? W->a : nullptr;
            if (k && IRO_IsIntConstOperand(k) && (W->op == EADD || W->a == u.read)) {
                uint64_t v = IRO_IntConstValue(k);
                IRO_SetIntConstValue(k, W->op == EADD ? v + uint64_t(step) : v - uint64_t(step));
                continue;
            }
        }
        addToRead(u, step);
    }
    IRO_NopExprTree(n);
    return true;
}

// The power of two a value is, as its exponent; -1 for none.
int log2Of(uint64_t v) { return v && !(v & (v - 1)) ? __builtin_ctzll(v) : -1; }

// A read of x after `x op= c` whose user W combines with it through another
// operator: W's operator and constant after the rewrite. Divisors and sums
// of counts are taken only while exact in the type and below its width.
bool crossRule(uint8_t op, uint64_t c, const LinearNode *W, const Type *t, uint8_t *newOp, uint64_t *newK)
{
    const uint8_t wb = W->op < 112 && OpCompoundOfBase[W->op] ? W->op : baseOf(W->op);
    const bool compound = wb != W->op;
    const uint64_t k = IRO_IntConstValue(W->b) & typeMask(t);
    const uint64_t w = widthOf(t), mask = typeMask(t);
    const bool isUnsigned = IRO_IsUnsigned(t);
    auto as = [&](uint8_t base) { return compound ? OpCompoundOfBase[base] : base; };
    auto fits = [&](unsigned __int128 v) { return v <= (isUnsigned ? mask : mask >> 1); };
    c &= mask;
    if (c >= (op == ESHLASS || op == ESHRASS ? w : uint64_t(~0ull)) || (wb == ESHL || wb == ESHR ? k >= w : false))
        return false;
    const int jc = log2Of(c), jk = log2Of(k);
    if (op == EDIVASS && isUnsigned && wb == ESHR) {
        if (jc > 0) {
            if (k + uint64_t(jc) >= w)
                return false;
            *newOp = as(ESHR), *newK = k + uint64_t(jc);
            return true;
        }
        if (jc < 0 && c && fits((unsigned __int128)c << k)) {
            *newOp = as(EDIV), *newK = c << k;
            return true;
        }
        return false;
    }
    if (op == EMULASS && wb == ESHL) {
        if (jc > 0) {
            if (k + uint64_t(jc) >= w)
                return false;
            *newOp = as(ESHL), *newK = k + uint64_t(jc);
            return true;
        }
        *newOp = as(EMUL), *newK = (c << k) & mask;
        return true;
    }
    if (op == ESHLASS && wb == EMUL) {
        if (jk > 0) {
            if (uint64_t(jk) + c >= w)
                return false;
            *newOp = as(ESHL), *newK = uint64_t(jk) + c;
            return true;
        }
        *newOp = as(EMUL), *newK = (k << c) & mask;
        return true;
    }
    if (op == ESHLASS && isUnsigned && wb == ESHR && k == c && w <= 64) {
        *newOp = as(EAND), *newK = ~uint64_t(0) >> (64 - w + c);
        return true;
    }
    if (op == ESHRASS && isUnsigned && wb == EDIV) {
        if (jk > 0) {
            if (uint64_t(jk) + c >= w)
                return false;
            *newOp = as(ESHR), *newK = uint64_t(jk) + c;
            return true;
        }
        if (k && fits((unsigned __int128)k << c)) {
            *newOp = as(EDIV), *newK = k << c;
            return true;
        }
        return false;
    }
    if (op == ESHRASS && wb == ESHL && k == c) {
        *newOp = as(EAND), *newK = (~uint64_t(0) << c) & mask;
        return true;
    }
    return false;
}

// True when an operation of a value of type t with a constant of type k
// works in t: the usual arithmetic conversions of the two give t.
bool operatesIn(const Type *k, const Type *t)
{
    if (!k || k->kind != TK_INT || !t || t->kind != TK_INT || t->size < 4)
        return false;
    if (typesMatch(const_cast<Type *>(k), const_cast<Type *>(t)) || k->size < t->size)
        return true;
    return k->size == t->size && (IRO_IsUnsigned(t) || !IRO_IsUnsigned(k));
}

// A constant's value converted to the type t.
uint64_t constIn(LinearNode *k, const Type *t)
{
    uint64_t v = IRO_IntConstValue(k);
    IRO_NormalizeConstForType(&v, k->type);
    IRO_NormalizeConstForType(&v, t);
    return v;
}

bool phaseB(DefRecord *d)
{
    LinearNode *n = d->node;
    if (!n || n->kind != LK_DIADIC || (n->flags & LN_REFFED) || d->addressed || d->global)
        return false;
    const uint8_t op = n->op;
    if (op != EORASS && op != EANDASS && op != EXORASS && op != ESHRASS && op != ESHLASS &&
        !((op == EMULASS || op == EDIVASS) && copts.opt_propagatemultiplydivideassignments))
        return false;
    Object *o = d->var->object;
    if (!IRO_IsIntConstOperand(n->b) || !n->type || n->type->kind != TK_INT || n->type->size < 4 ||
        IRO_GetDirectLoadVar(n->a) != o || (n->a->a->flags & LN_BITFIELD_INDIRECT) || CParser_IsVolatileObject(o) ||
        !typesMatch(n->type, o->type))
        return false;
    // x op= c works in the common type of x and c (x /= 4ull on a signed
    // x is an unsigned division): only a c that leaves x's type as that
    // type is taken, as its value in x's type. Shifts count in their own.
    const bool shift = op == ESHLASS || op == ESHRASS;
    if (!shift && !operatesIn(n->b->type, n->type))
        return false;
    const uint64_t c = shift ? IRO_IntConstValue(n->b) : constIn(n->b, n->type);
    const uint8_t base = baseOf(op);
    std::vector<Use> uses;
    if (!onlyReads(d, uses))
        return false;
    // What each use becomes: a combined constant, or the read with the
    // operation applied.
    std::vector<uint64_t> combined(uses.size());
    std::vector<uint8_t> combines(uses.size(), 0), crossOp(uses.size(), 0);
    for (size_t i = 0; i < uses.size(); ++i) {
        const Use &u = uses[i];
        LinearNode *W = u.user;
        bool asTarget = (u.read->flags & LN_ASSIGNED) != 0;
        bool sameOp = W && W->kind == LK_DIADIC && W->a == u.read && IRO_IsIntConstOperand(W->b) &&
                      (W->op == op || (!asTarget && W->op == base)) && !(W->op == op && (W->flags & LN_REFFED));
        if (sameOp && typesMatch(W->type, n->type) && (shift || operatesIn(W->b->type, W->type))) {
            uint64_t k = shift ? IRO_IntConstValue(W->b) : constIn(W->b, W->type);
            if (op == ESHRASS && !IRO_IsUnsigned(n->type)) {
                // An arithmetic shift past the width keeps the sign: the
                // count stops at width - 1.
                const uint64_t w = widthOf(n->type);
                if (k < w && c < w) {
                    combined[i] = std::min<uint64_t>(k + c, w - 1);
                    combines[i] = 1;
                    continue;
                }
            } else if ((op == ESHLASS || op == ESHRASS) && k < widthOf(n->type) && c < widthOf(n->type) &&
                       k + c >= widthOf(n->type)) {
                // Past the width a left or an unsigned right shift leaves 0.
                combined[i] = ~uint64_t(0);
                combines[i] = 2;
                continue;
            } else if (combineTable[op] && combineTable[op](k, c, n->type, &combined[i])) {
                combines[i] = 1;
                continue;
            }
        }
        bool crossing = W && W->kind == LK_DIADIC && W->a == u.read && IRO_IsIntConstOperand(W->b) &&
                        typesMatch(W->type, n->type) && !(asTarget && (W->flags & LN_REFFED));
        if (crossing && crossRule(op, c, W, n->type, &crossOp[i], &combined[i])) {
            combines[i] = 3;
            continue;
        }
        if (asTarget)
            return false;
    }
    for (size_t i = 0; i < uses.size(); ++i) {
        const Use &u = uses[i];
        LinearNode *W = u.user;
        if (combines[i] == 1) {
            if (!shift)
                W->b->type = W->type;
            IRO_SetIntConstValue(W->b, combined[i]);
        } else if (combines[i] == 3) {
            // A count keeps its own type; a multiplier, divisor or mask
            // takes the operation's.
            W->op = crossOp[i];
            if (baseOf(W->op) != ESHL && baseOf(W->op) != ESHR && W->op != ESHL && W->op != ESHR)
                W->b->type = W->type;
            IRO_SetIntConstValue(W->b, combined[i]);
        } else if (combines[i] == 2) {
            if (W->op == op) {
                // x <<= k after x <<= c, the sum past the width: x = 0.
                W->op = EASS;
                IRO_SetIntConstValue(W->b, 0);
                W->a->flags &= ~LN_USED;
                W->a->a->flags &= ~LN_USED;
            } else {
                W->op = EAND;
                IRO_SetIntConstValue(W->b, 0);
            }
        } else {
            applyToRead(u, base, c, shift ? n->b->type : n->type);
        }
    }
    IRO_NopExprTree(n);
    return true;
}

}  // namespace

bool IRO_PropagateSelfAssignments()
{
    collectReads();
    std::vector<uint8_t> touched(IRO_NumVars + 1, 0);
    bool changed = false;
    for (int phase = 0; phase < 2; ++phase) {
        for (DefRecord *d = IRO_FirstDef; d; d = d->next) {
            if (!d->node || touched[d->var->index])
                continue;
            if (phase == 0 ? phaseA(d) : phaseB(d)) {
                touched[d->var->index] = 1;
                changed = true;
            }
        }
        if (changed)
            break;
    }
    readsOf = {};
    return changed;
}

void IRO_InitPropagationTables()
{
    for (Combine &c : combineTable)
        c = nullptr;
    combineTable[EMULASS] = combineMul;
    combineTable[EDIVASS] = combineDiv;
    combineTable[ESHLASS] = combineShift;
    combineTable[ESHRASS] = combineShift;
    combineTable[EANDASS] = combineAnd;
    combineTable[EORASS] = combineOr;
    combineTable[EXORASS] = combineXor;
}
