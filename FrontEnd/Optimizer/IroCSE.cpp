#include "FrontEnd/Optimizer/IroCSE.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroExprs.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// In-block status of a node with a record.
enum : uint8_t { kReuseInBlock = 0, kAfterKill = 1, kFirstInBlock = 2 };

struct Pass {
    // Each class's newest record, the one a new record is compared with; the
    // older ones are never looked at again, and pushing each record in front
    // of its class's list cost the square of the class.
    std::vector<ExprRecord *> classes;
    std::unordered_map<LinearNode *, uint8_t> status;
    std::unordered_map<Object *, uint32_t> tempOrder;  // creation number of each temporary
    std::vector<uint32_t> visited;                     // by flow-node number: the search that saw it
    uint32_t search = 0;
    std::vector<uint32_t> stamp;                                       // by record number: the search that listed it
    std::unordered_map<uint64_t, std::vector<ExprRecord *>> reaching;  // by start block and class
    std::unordered_map<LinearNode *, uint64_t> sums;                   // flattened-term hash of a node
    std::unordered_map<LinearNode *, uint64_t> hashes;
    // Computations that stay where they are since their statement changes
    // an operand before them: they end their class's availability.
    std::unordered_map<LinearNode *, uint32_t> staysKills;

    // The class a computation that stays put into a kill set that held
    // nothing else: the set is cleared only after a kill it found itself,
    // so the bit would stay through the nodes that kill nothing and end
    // the class again at the next kill.
    uint32_t staysBit = UINT32_MAX;

    // False when the node kills no class.
    bool kills(LinearNode *n)
    {
        if (staysBit != UINT32_MAX) {
            BitVect_ClearBit(staysBit, IRO_KilledExprClasses);
            staysBit = UINT32_MAX;
        }
        bool any = IRO_FindKilledExprClasses(n);
        if (staysKills.empty())
            return any;
        auto k = staysKills.find(n);
        if (k == staysKills.end())
            return any;
        BitVect_SetBit(k->second, IRO_KilledExprClasses);
        if (!any)
            staysBit = k->second;
        return true;
    }
};

template <typename F> void forEachNode(FNode *f, F &&visit)
{
    for (LinearNode *n = f->first; n; n = n->next) {
        visit(n);
        if (n == f->last)
            break;
    }
}

bool hasPred(const FNode *f) { return f->numPred > 0 && f != IRO_FirstNode; }

void allocClassSet(BitVector **v, uint32_t classes) { BitVect_Alloc(v, classes ? classes : 1); }

ExprRecordList *cell(ExprRecord *r, ExprRecordList *next)
{
    auto *c = static_cast<ExprRecordList *>(Mem_OptimizerAlloc(sizeof(ExprRecordList)));
    c->record = r;
    c->next = next;
    return c;
}

ExprRecordList *concat(ExprRecordList *a, ExprRecordList *b)
{
    if (!a)
        return b;
    ExprRecordList *t = a;
    while (t->next)
        t = t->next;
    t->next = b;
    return a;
}

// The records whose computation of the class is the last one on a path
// into the end of `start`: a block's last computation of the class ends the
// path there, unless it reads a value from its own predecessors (a status-2
// global candidate), and a block without one passes the search on to its
// predecessors, each block at most once per search. The answer does not
// depend on which reuse asks, so each start block's answer is kept.
void FindReachingComputations(Pass &p, FNode *start, uint32_t cls, std::vector<ExprRecord *> &out)
{
    uint64_t key = (uint64_t(start->index) << 32) | cls;
    auto known = p.reaching.find(key);
    if (known != p.reaching.end()) {
        out.insert(out.end(), known->second.begin(), known->second.end());
        return;
    }
    ++p.search;
    size_t begin = out.size();
    auto add = [&](ExprRecord *r) {
        if (p.stamp[r->number] != p.search) {
            p.stamp[r->number] = p.search;
            out.push_back(r);
        }
    };
    // False when the search ends at the block.
    auto visit = [&](FNode *f) {
        if (p.visited[f->index] == p.search)
            return false;
        p.visited[f->index] = p.search;
        auto done = p.reaching.find((uint64_t(f->index) << 32) | cls);
        if (done != p.reaching.end()) {
            for (ExprRecord *r : done->second)
                add(r);
            return false;
        }
        LinearNode *kept = nullptr;
        forEachNode(f, [&](LinearNode *n) {
            if (n->expr && n->expr->classNumber == cls) {
                auto st = p.status.find(n);
                if (st != p.status.end() && st->second != kReuseInBlock)
                    kept = n;
            }
        });
        if (!kept || (p.status[kept] == kFirstInBlock && kept->expr->globalCandidate))
            return true;
        add(kept->expr);
        return false;
    };
    std::vector<std::pair<FNode *, uint16_t>> stack;
    if (visit(start))
        stack.push_back({start, 0});
    while (!stack.empty()) {
        auto &[f, k] = stack.back();
        if (k < f->numPred) {
            FNode *q = IRO_NodeTable[f->pred[k++]];
            if (visit(q))
                stack.push_back({q, 0});
        } else {
            stack.pop_back();
        }
    }
    p.reaching.emplace(key, std::vector<ExprRecord *>(out.begin() + std::ptrdiff_t(begin), out.end()));
}

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

uint64_t shapeHash(Pass &p, LinearNode *n);

// The sum of the hashes of the terms of the chain of `op` at `n`: the same
// however the chain is grouped or ordered.
uint64_t termSum(Pass &p, LinearNode *n, uint8_t op)
{
    if (n->kind != LK_DIADIC || n->op != op)
        return shapeHash(p, n);
    auto known = p.sums.find(n);
    if (known != p.sums.end())
        return known->second;
    uint64_t sum = termSum(p, n->a, op) + termSum(p, n->b, op);
    p.sums[n] = sum;
    return sum;
}

// Equal for any two trees that the semantic comparison may call equal:
// operators and leaves only, sums over commutative operands.
uint64_t shapeOf(Pass &p, LinearNode *n);

uint64_t shapeHash(Pass &p, LinearNode *n)
{
    if (!n)
        return 1;
    auto known = p.hashes.find(n);
    if (known != p.hashes.end())
        return known->second;
    uint64_t h = shapeOf(p, n);
    p.hashes[n] = h;
    return h;
}

uint64_t shapeOf(Pass &p, LinearNode *n)
{
    uint64_t h = mix(n->kind, n->kind == LK_OPERAND ? 0 : n->op);
    switch (n->kind) {
    case LK_OPERAND: {
        ENode *e = n->enode;
        if (!e)
            return h;
        h = mix(h, e->type);
        // Locals are the same object only when they are one record, so
        // the record tells them apart: many blocks' locals of one name
        // would otherwise share a bucket. Data and functions may have more
        // than one record, which agree in the name.
        if (e->type == EOBJREF && e->object)
            return mix(h, e->object->datatype == DATA_KIND_LOCAL ? reinterpret_cast<uintptr_t>(e->object)
                                                                 : reinterpret_cast<uintptr_t>(e->object->name));
        if (e->type == EINTCONST && !(n->type && n->type->size == 1 && n->type->kind == TK_INT))
            return mix(h, e->intval.lo & 0xFF);
        return h;
    }
    case LK_MONADIC: return mix(h, shapeHash(p, n->a));
    case LK_DIADIC:
        if (OpCommutative[n->op] && OpAssociative[n->op])
            return mix(h, termSum(p, n, n->op));
        if (OpCommutative[n->op])
            return mix(h, shapeHash(p, n->a) + shapeHash(p, n->b));
        return mix(mix(h, shapeHash(p, n->a)), shapeHash(p, n->b));
    case LK_TRIADIC: return mix(mix(mix(h, shapeHash(p, n->a)), shapeHash(p, n->b)), shapeHash(p, n->c));
    case LK_FUNCCALL:
        h = mix(h, shapeHash(p, n->callee));
        for (int k = 0; k < n->argCount; ++k)
            h = mix(h, shapeHash(p, n->args[k]));
        return h;
    default: return h;
    }
}

// Each node's user, for the rewrite.
void noteUsers(LinearNode *n, std::unordered_map<LinearNode *, LinearNode *> &users)
{
    auto note = [&](LinearNode *operand) {
        if (operand)
            users[operand] = n;
    };
    IRO_ForEachOperand(n, note);
}

bool replaceOperand(LinearNode *user, LinearNode *from, LinearNode *to)
{
    for (LinearNode **slot : {&user->a, &user->b, &user->c, &user->callee})
        if (*slot == from) {
            *slot = to;
            return true;
        }
    if (user->kind == LK_FUNCCALL)
        for (int k = 0; k < user->argCount; ++k)
            if (user->args[k] == from) {
                user->args[k] = to;
                return true;
            }
    return false;
}

LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, uint32_t flags, LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->flags = flags;
    n->statement = like->statement;
    return n;
}

void insertAfter(FNode *f, LinearNode **after, LinearNode *node)
{
    IRO_InsertNodeAfter(*after, node);
    if (f->last == *after)
        f->last = node;
    *after = node;
}

// The temporary's address operand, linked after `*after`.
LinearNode *tempAddress(FNode *f, LinearNode **after, Object *temp, bool assigned, LinearNode *like)
{
    ENode *ref = CExpr_NewObjRefNode(temp, false);
    LinearNode *a = newNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype),
                            LN_REFFED | LN_IND | LN_IMMIND | (assigned ? uint32_t(LN_ASSIGNED) : 0u), like);
    a->enode = ref;
    insertAfter(f, after, a);
    return a;
}

LinearNode *tempRead(FNode *f, LinearNode **after, Object *temp, Type *type, LinearNode *like)
{
    LinearNode *address = tempAddress(f, after, temp, false, like);
    LinearNode *load = newNode(LK_MONADIC, EINDIRECT, type, LN_REFFED, like);
    load->a = address;
    insertAfter(f, after, load);
    return load;
}

// A copy of the tree linked after `*after` in operand order, without the
// originals' expression links.
LinearNode *copyTreeAfter(FNode *f, LinearNode *root, LinearNode **after)
{
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *root;
    copy->flags &= ~LN_BLOCK_START;
    copy->expr = nullptr;
    switch (root->kind) {
    case LK_MONADIC: copy->a = copyTreeAfter(f, root->a, after); break;
    case LK_DIADIC:
        copy->a = copyTreeAfter(f, root->a, after);
        copy->b = copyTreeAfter(f, root->b, after);
        break;
    case LK_TRIADIC:
        copy->a = copyTreeAfter(f, root->a, after);
        copy->b = copyTreeAfter(f, root->b, after);
        copy->c = copyTreeAfter(f, root->c, after);
        break;
    case LK_FUNCCALL:
        copy->callee = copyTreeAfter(f, root->callee, after);
        copy->args = nullptr;
        if (root->argCount > 0) {
            copy->args = static_cast<LinearNode **>(
                IroMalloc_ArenaAlloc(uint32_t(sizeof(LinearNode *)) * uint32_t(root->argCount)));
            for (int k = 0; k < root->argCount; ++k)
                copy->args[k] = copyTreeAfter(f, root->args[k], after);
        }
        break;
    default: break;
    }
    insertAfter(f, after, copy);
    return copy;
}

// Starts a statement: the node after an unused root that is not a Nop.
bool endsStatement(const LinearNode *n) { return !(n->flags & LN_REFFED) && n->kind != LK_NOP; }

}  // namespace

void IRO_HoistVarAddresses()
{
    // The hoisting hook has no slot on any target the optimizer serves; the
    // expression links are left clear as the hoisting would leave them.
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        n->expr = nullptr;
}

void IRO_CommonSubs()
{
    if (!IRO_Hooks[0] || !IRO_FirstNode)
        return;
    // The records; an expression with an effect stays where it is, a
    // call of a const function excepted.
    IRO_CollectExpressions(nullptr, false);
    for (ExprRecord *r = IRO_FirstExpr, *next; r; r = next) {
        next = r->next;
        if (r->sideEffects && !r->constCall)
            r->root->expr = nullptr;
    }
    IRO_RemoveUnlinkedExprRecords();
    IRO_DumpExprs();
    if (!IRO_FirstExpr)
        return;

    Pass p;
    // Classes of equal expressions, each compared with its newest member;
    // only classes of the same shape can be equal.
    std::unordered_map<uint64_t, std::vector<uint32_t>> byShape;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        forEachNode(f, [&](LinearNode *n) {
            ExprRecord *r = n->expr;
            if (!r)
                return;
            std::vector<uint32_t> &same = byShape[shapeHash(p, n)];
            for (uint32_t c : same)
                if (IRO_ExprsSameSemantically(p.classes[c]->root, n)) {
                    p.classes[c] = r;
                    r->classNumber = c;
                    return;
                }
            r->classNumber = uint32_t(p.classes.size());
            same.push_back(r->classNumber);
            p.classes.push_back(r);
        });
    uint32_t numClasses = uint32_t(p.classes.size());
    allocClassSet(&IRO_KilledExprClasses, numClasses);
    IRO_IndexExprClasses();

    // A kept value is stored ahead of its statement; one whose operands the
    // statement changes before it is left alone.
    {
        BitVector *statementKills = nullptr;
        allocClassSet(&statementKills, numClasses);
        bool killedInStatement = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
            if (killedInStatement)
                BitVect_Clear(statementKills);
            killedInStatement = false;
            forEachNode(f, [&](LinearNode *n) {
                if (ExprRecord *r = n->expr; r && BitVect_TestBit(r->classNumber, statementKills)) {
                    p.staysKills[n] = r->classNumber;
                    n->expr = nullptr;
                }
                if (IRO_FindKilledExprClasses(n)) {
                    BitVect_Or(IRO_KilledExprClasses, statementKills);
                    killedInStatement = true;
                }
                if (endsStatement(n) && killedInStatement) {
                    BitVect_Clear(statementKills);
                    killedInStatement = false;
                }
            });
        }
        IRO_RemoveUnlinkedExprRecords();
    }

    // Gen and Kill of each block.
    uint32_t polled = 0;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        allocClassSet(&f->in, numClasses);
        allocClassSet(&f->out, numClasses);
        allocClassSet(&f->gen, numClasses);
        allocClassSet(&f->kill, numClasses);
        if (hasPred(f))
            BitVect_SetAll(f->in);
        forEachNode(f, [&](LinearNode *n) {
            if (++polled == 252) {
                polled = 0;
                IRO_CheckUserBreak();
            }
            if (n->expr)
                BitVect_SetBit(n->expr->classNumber, f->gen);
            if (p.kills(n)) {
                BitVect_Or(IRO_KilledExprClasses, f->kill);
                BitVect_AndNot(IRO_KilledExprClasses, f->gen);
            }
        });
        BitVect_Copy(f->in, f->out);
        BitVect_AndNot(f->kill, f->out);
        BitVect_Or(f->gen, f->out);
    }

    // Classes available on entry: on every path in.
    BitVector *scratch = nullptr;
    allocClassSet(&scratch, numClasses);
    for (bool changed = true; changed;) {
        changed = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
            if (hasPred(f)) {
                BitVect_SetAll(scratch);
                for (uint16_t k = 0; k < f->numPred; ++k)
                    BitVect_And(IRO_NodeTable[f->pred[k]]->out, scratch);
            } else {
                BitVect_Clear(scratch);
            }
            if (!BitVect_Equal(scratch, f->in)) {
                BitVect_Copy(scratch, f->in);
                changed = true;
            }
            BitVect_Copy(f->in, f->out);
            BitVect_AndNot(f->kill, f->out);
            BitVect_Or(f->gen, f->out);
        }
        IRO_CheckUserBreak();
    }

    // In-block statuses and reuses inside a block.
    BitVector *a = nullptr, *b = nullptr, *s = nullptr;
    allocClassSet(&a, numClasses);
    allocClassSet(&b, numClasses);
    allocClassSet(&s, numClasses);
    for (ExprRecord *r = IRO_FirstExpr; r; r = r->next)
        r->reachingComputations = nullptr;
    // The last node of each class in the current block without a list of
    // its own, valid where its block mark is the block's.
    std::vector<LinearNode *> latest(numClasses, nullptr);
    std::vector<uint32_t> latestBlock(numClasses, 0);
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        BitVect_Clear(a);
        BitVect_Copy(f->in, b);
        BitVect_Clear(s);
        forEachNode(f, [&](LinearNode *n) {
            if (ExprRecord *r = n->expr) {
                uint32_t c = r->classNumber;
                uint8_t status = kReuseInBlock;
                r->globalCandidate = 0;
                r->temp = nullptr;
                if (BitVect_TestBit(c, a)) {
                    if (latestBlock[c] == uint32_t(f->index) + 1u)
                        r->reachingComputations = cell(latest[c]->expr, nullptr);
                } else if (!BitVect_TestBit(c, s)) {
                    status = kFirstInBlock;
                    BitVect_SetBit(c, s);
                    if (BitVect_TestBit(c, b))
                        r->globalCandidate = 1;
                } else {
                    status = kAfterKill;
                }
                p.status[n] = status;
                if (!r->reachingComputations) {
                    latest[c] = n;
                    latestBlock[c] = uint32_t(f->index) + 1u;
                }
                BitVect_SetBit(c, a);
                BitVect_SetBit(c, b);
            }
            if (p.kills(n)) {
                BitVect_AndNot(IRO_KilledExprClasses, a);
                BitVect_AndNot(IRO_KilledExprClasses, b);
            }
        });
    }

    // Reuses of values computed in other blocks.
    p.visited.assign(size_t(IRO_NumNodes) + 1, 0);
    p.stamp.assign(size_t(IRO_NumExprs) + 1, 0);
    p.search = 0;
    std::vector<ExprRecord *> found;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        forEachNode(f, [&](LinearNode *n) {
            ExprRecord *r = n->expr;
            if (!r || !r->globalCandidate || p.status[n] != kFirstInBlock || !BitVect_TestBit(r->classNumber, f->in))
                return;
            found.clear();
            for (uint16_t k = 0; k < f->numPred; ++k)
                FindReachingComputations(p, IRO_NodeTable[f->pred[k]], r->classNumber, found);
            ExprRecordList *list = nullptr;
            for (size_t k = found.size(); k-- > 0;)
                list = cell(found[k], list);
            r->reachingComputations = concat(r->reachingComputations, list);
        });

    // Temporaries: the sources of one reuse share one, and so do the
    // sources of reuses that share a source. Of two, the one made first
    // stays, so the choice does not depend on where memory lies.
    uint32_t made = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (ExprRecord *r = IRO_FirstExpr; r; r = r->next) {
            if (!r->reachingComputations)
                continue;
            Object *temp = nullptr;
            for (ExprRecordList *l = r->reachingComputations; l; l = l->next) {
                Object *t = l->record->temp;
                if (!t || t == temp)
                    continue;
                if (temp && p.tempOrder[t] > p.tempOrder[temp])
                    continue;
                if (temp)
                    changed = true;
                temp = t;
            }
            if (!temp) {
                temp = CFunc_NewTemporaryLocal(r->reachingComputations->record->root->type);
                IRO_GetVarRecord(temp, true, true);
                p.tempOrder[temp] = made++;
            }
            for (ExprRecordList *l = r->reachingComputations; l; l = l->next)
                if (l->record->temp != temp) {
                    if (l->record->temp)
                        changed = true;
                    l->record->temp = temp;
                }
        }
    }
    if (!made)
        return;

    // The rewrite. A source's value is stored in its temporary by a
    // statement of its own ahead of the statement that computes it, and
    // both the source and the reuses read the temporary: whatever order
    // the statement's operands are evaluated in, the store comes first.
    std::unordered_map<LinearNode *, LinearNode *> users;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        noteUsers(n, users);
    LinearNode *previous = nullptr;  // the node before the current block
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        if (previous && previous->next != f->first) {
            previous = IRO_FirstLinear;
            while (previous && previous->next != f->first)
                previous = previous->next;
        }
        LinearNode *statement = f->first;  // the current statement's first node
        LinearNode *beforeStatement = previous;
        for (LinearNode *n = f->first; n; n = n->next) {
            bool last = n == f->last;
            ExprRecord *r = n->expr;
            Object *readFrom = nullptr;
            if (r && r->temp) {
                // The store ahead of the statement.
                LinearNode *at = beforeStatement;
                if (!at) {
                    LinearNode *head = IRO_AllocLinearNode(LK_NOP);
                    head->statement = statement->statement;
                    head->next = IRO_FirstLinear;
                    head->index = IRO_NumLinear++;
                    IRO_FirstLinear = head;
                    at = head;
                }
                LinearNode *value = copyTreeAfter(f, n, &at);
                LinearNode *target = tempAddress(f, &at, r->temp, true, n);
                LinearNode *store = newNode(LK_MONADIC, EINDIRECT, n->type, LN_REFFED | LN_ASSIGNED, n);
                store->a = target;
                insertAfter(f, &at, store);
                LinearNode *assign = newNode(LK_DIADIC, EASS, n->type, 0, n);
                assign->a = store;
                assign->b = value;
                insertAfter(f, &at, assign);
                if (f->first == statement) {
                    f->first = beforeStatement ? beforeStatement->next : IRO_FirstLinear;
                    if (statement->flags & LN_BLOCK_START) {
                        statement->flags &= ~LN_BLOCK_START;
                        f->first->flags |= LN_BLOCK_START;
                    }
                }
                beforeStatement = at;
                readFrom = r->temp;
            } else if (r && r->reachingComputations) {
                readFrom = r->reachingComputations->record->temp;
            }
            if (readFrom) {
                auto user = users.find(n);
                if (user == users.end()) {
                    IRO_Log("Oh, oh, did not find reference to replace\n");
                } else {
                    LinearNode *at = n;
                    LinearNode *read = tempRead(f, &at, readFrom, n->type, n);
                    replaceOperand(user->second, n, read);
                    users[read] = user->second;
                    IRO_Log("Replacing common sub at %d\n", int(n->index));
                    IRO_NopExprTree(n);
                    if (!r->temp)
                        n->expr = nullptr;
                    last = at == f->last;
                    n = at;
                }
            }
            if (endsStatement(n) || (n == statement && n->kind == LK_NOP)) {
                beforeStatement = n;
                statement = n->next;
            }
            if (last) {
                previous = n;
                break;
            }
        }
    }
    IRO_RemoveUnlinkedExprRecords();
    // The sources' and reuses' trees are gone: their operands are used no more.
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    // The temporaries are variables the memory sets do not hold yet.
    IRO_ResetDependsKills();
}
