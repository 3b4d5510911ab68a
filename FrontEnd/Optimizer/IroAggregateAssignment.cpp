#include "FrontEnd/Optimizer/IroAggregateAssignment.h"

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroAccessDataflow.h"
#include "FrontEnd/Optimizer/IroDeadStore.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

struct Member {
    uint32_t offset;
    Type *type;  // a bit-field's own type for a bit-field

    Type *valueType() const
    {
        return type->kind == TK_BITFIELD ? IRO_OptimizerType(static_cast<BitfieldType *>(type)->bitfieldType) : type;
    }
};

bool collectMembers(Type *type, uint32_t base, std::vector<Member> &out);
bool recomposable(const Type *t);

bool isUnion(const Type *t)
{
    return (t->kind == TK_STRUCT && static_cast<const StructType *>(t)->stype != STRUCT_KIND_STRUCT) ||
           (t->kind == TK_CLASS && static_cast<const ClassType *>(t)->mode == CLASS_MODE_UNION);
}

// One member at `offset`; false when the copy must stay whole.
bool collectMember(Type *t, uint32_t qual, uint32_t offset, std::vector<Member> &out)
{
    if ((qual & Q_VOLATILE) || !t->size)
        return false;
    switch (t->kind) {
    case TK_INT:
        if (t->size > 8)
            return false;
        [[fallthrough]];
    case TK_ENUM:
    case TK_POINTER: out.push_back({offset, t}); return true;
    case TK_BITFIELD:
        // A field of no width holds no bits.
        if (static_cast<BitfieldType *>(t)->bitlength)
            out.push_back({offset, t});
        return true;
    case TK_FLOAT:
    case TK_ARRAY:
        // Moved as bytes: the floating unit would quiet a signalling-NaN
        // pattern, and an array has no value of its own to load.
        out.push_back({offset, CDecl_NewStructType(t->size, 1)});
        return true;
    case TK_STRUCT:
    case TK_CLASS:
        if (recomposable(t))
            return collectMembers(t, offset, out);
        // A union's members overlap: its bytes move whole.
        if (!isUnion(t))
            return false;
        out.push_back({offset, t});
        return true;
    default: return false;
    }
}

// The members of a structure, or of a class whose assignment copies member
// by member (its bases first), at their offsets, nested aggregates
// flattened. A class with a table pointer or virtual bases has bytes no
// member names.
bool collectMembers(Type *type, uint32_t base, std::vector<Member> &out)
{
    if (!recomposable(type))
        return false;
    std::size_t before = out.size();
    if (type->kind == TK_STRUCT) {
        for (StructField *f = static_cast<StructType *>(type)->members; f && f->type; f = f->next)
            if (!collectMember(f->type, f->qual, base + f->offset, out))
                return false;
    } else {
        auto *c = static_cast<ClassType *>(type);
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (b->isVirtual || !collectMembers(b->base, base + b->offset, out))
                return false;
        for (ClassMember *m = c->ivars; m && m->type; m = m->next)
            if (m->anonymous || !collectMember(m->type, m->qual, base + uint32_t(m->offset), out))
                return false;
    }
    return out.size() > before;
}

bool isSimpleAddress(const LinearNode *n)
{
    if (!n)
        return false;
    if (n->kind == LK_OPERAND && n->enode)
        return n->enode->type == EOBJREF || (n->enode->type == EINTCONST && IRO_IsIntegralType(n->type));
    return n->kind == LK_DIADIC && n->op == EADD && isSimpleAddress(n->a) && isSimpleAddress(n->b);
}

bool hasObject(const LinearNode *n)
{
    if (n->kind == LK_OPERAND)
        return n->enode->type == EOBJREF;
    return hasObject(n->a) || hasObject(n->b);
}

bool plainLoad(const LinearNode *n)
{
    return n && n->kind == LK_MONADIC && n->op == EINDIRECT && !(n->qualifiers & LQ_VOLATILE) &&
           isSimpleAddress(n->a) && hasObject(n->a);
}

LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, LinearNode *a, LinearNode *b, LinearNode **cursor,
                    Statement *statement)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->a = a;
    n->b = b;
    n->statement = statement;
    IRO_InsertNodeAfter(*cursor, n);
    *cursor = n;
    return n;
}

// *(address + offset) of the member's type, built after the cursor; a
// bit-field through its field.
LinearNode *memberAccess(LinearNode *address, const Member &m, LinearNode **cursor, Statement *statement)
{
    LinearNode *a = IRO_CopyExprTreeAfter(address, cursor);
    if (m.offset) {
        LinearNode *offset = newNode(LK_OPERAND, EINTCONST, &stunsignedlong, nullptr, nullptr, cursor, statement);
        offset->enode = IRO_NewIntConstENode(m.offset, &stunsignedlong);
        a = newNode(LK_DIADIC, EADD, IRO_OptimizerType(address->type), a, offset, cursor, statement);
    }
    if (m.type->kind == TK_BITFIELD) {
        a = newNode(LK_MONADIC, EBITFIELD, m.type, a, nullptr, cursor, statement);
        a->flags |= LN_IND | LN_IMMIND;
    }
    return newNode(LK_MONADIC, EINDIRECT, m.valueType(), a, nullptr, cursor, statement);
}

}  // namespace

bool IRO_IsDecomposableAssignment(LinearNode *node, LinearNode **destination, LinearNode **source, Type **type)
{
    *destination = *source = nullptr;
    *type = nullptr;
    if (node->kind != LK_DIADIC || node->op != EASS || (node->flags & LN_REFFED))
        return false;
    if (!node->type || (node->type->kind != TK_STRUCT && node->type->kind != TK_CLASS) || !plainLoad(node->a) ||
        !plainLoad(node->b))
        return false;
    std::vector<Member> members;
    if (!collectMembers(node->type, 0, members))
        return false;
    *destination = node->a->a;
    *source = node->b->a;
    *type = node->type;
    return true;
}

bool IRO_DecomposeAssignments()
{
    bool changed = false;
    LinearNode *prev = nullptr;
    for (LinearNode *n = IRO_FirstLinear; n; prev = n, n = n->next) {
        LinearNode *destination, *source;
        Type *type;
        if (!prev || !IRO_IsDecomposableAssignment(n, &destination, &source, &type))
            continue;
        std::vector<Member> members;
        collectMembers(type, 0, members);
        IRO_Log("Decomposing assignment %u into %u members\n", unsigned(n->index), unsigned(members.size()));
        LinearNode *cursor = prev;
        for (const Member &m : members) {
            LinearNode *from = memberAccess(source, m, &cursor, n->statement);
            LinearNode *to = memberAccess(destination, m, &cursor, n->statement);
            IRO_MarkAssignedTarget(to, false);
            newNode(LK_DIADIC, EASS, m.valueType(), to, from, &cursor, n->statement);
        }
        IRO_NopExprTree(n);
        changed = true;
    }
    if (changed)
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
    return changed;
}

// ---- recomposition ----
//
// A structure copied member by member from another structure and then used
// whole gets one copy of the whole structure right before the use, and the
// member copies go: that undoes a split whose members the passes between
// could not improve, and moves copies made in a loop out of it. The pass
// takes only what the access records show completely: both structures are
// locals whose address does not escape (so no pointer store or call writes
// them unseen), every member bit the use reads comes from a member copy of
// the one source, no copy is read by anything but that use, and nothing on
// the way from a copy to the use writes the source.

namespace {

struct MemberCopy {
    IroVar *source;
    FNode *block;
};

struct Recomposition {
    std::unordered_map<LinearNode *, MemberCopy> copies;
    std::vector<FNode *> blocks;  // by flow-node index
    // A variable a candidate changed, and the use it was made for: the
    // records describe none of the code around it any more.
    std::unordered_map<const IroVar *, const AccessUseRecord *> touched;
};

AccessDefRecord *nextOfVar(const AccessDefRecord *d) { return reinterpret_cast<AccessDefRecord *>(d->def.varNext); }

// A structure, or a class copied member by member, whose bytes are all
// members' or padding: no table pointer, no virtual base, not a union.
bool recomposable(const Type *t)
{
    if (t && t->kind == TK_STRUCT) {
        auto *s = static_cast<const StructType *>(t);
        return s->stype == STRUCT_KIND_STRUCT && s->members && s->members->type;
    }
    if (!t || t->kind != TK_CLASS)
        return false;
    auto *c = const_cast<ClassType *>(static_cast<const ClassType *>(t));
    return c->mode != CLASS_MODE_UNION && !c->vtable && !c->vbases && !(c->flags & CLASS_FLAGS_HAS_VBASES) &&
           !c->sominfo && CClass_HasTrivialAssignment(c) &&
           (c->bases ? c->bases->base != nullptr : c->ivars && c->ivars->type);
}

bool plainLocal(const IroVar *v)
{
    const Object *o = v ? v->object : nullptr;
    return o && o->datatype == DATA_KIND_LOCAL && !v->addressed && !v->mark && !v->handlerRead &&
           !CParser_IsVolatileObject(o) && !CParser_IsVolatileType(o->type, o->qual) && IRO_VarAccessDefs(v);
}

// The variable and bits of an indirection at exactly known bits, not
// volatile.
IroVar *exactAccess(const LinearNode *ind, uint32_t *first, uint32_t *bits)
{
    IroVar *v;
    bool known, bitfield;
    if (!ind || (ind->qualifiers & LQ_VOLATILE) || !IRO_AccessRange(ind, &v, first, bits, &known, &bitfield) || !known)
        return nullptr;
    return v;
}

// `d.m = s.m` between two locals of one structure type, its value unused.
IroVar *memberCopySource(LinearNode *n)
{
    if (n->kind != LK_DIADIC || n->op != EASS || (n->flags & LN_REFFED) || recomposable(n->type) || !n->b ||
        n->b->kind != LK_MONADIC || n->b->op != EINDIRECT)
        return nullptr;
    uint32_t df, dl, sf, sl;
    IroVar *d = exactAccess(n->a, &df, &dl), *s = exactAccess(n->b, &sf, &sl);
    if (!d || !s || d == s || df != sf || dl != sl || !plainLocal(d) || !plainLocal(s) ||
        !recomposable(d->object->type) || !IRO_TypesMatch(d->object->type, s->object->type))
        return nullptr;
    for (AccessDefRecord *r = IRO_AccessDefsOfNode(n); r; r = r->nodeNext)
        if (!r->def.must)
            return nullptr;
    return IRO_AccessDefsOfNode(n) ? s : nullptr;
}

// Whether some node of [from, to) (both in one block, `to` null for the
// block's end) satisfies `test`.
template <typename F> bool anyBetween(LinearNode *from, LinearNode *to, const FNode *f, F &&test)
{
    for (LinearNode *n = from; n && n != to; n = n->next) {
        if (test(n))
            return true;
        if (n == f->last)
            break;
    }
    return false;
}

void markReachable(const std::vector<FNode *> &blocks, const FNode *from, bool forward, std::vector<uint8_t> &seen)
{
    std::vector<const FNode *> work;
    auto push = [&](uint16_t i) {
        if (i < seen.size() && !seen[i] && blocks[i]) {
            seen[i] = 1;
            work.push_back(blocks[i]);
        }
    };
    for (uint16_t k = 0; k < (forward ? from->numSucc : from->numPred); ++k)
        push(forward ? from->succ[k] : from->pred[k]);
    while (!work.empty()) {
        const FNode *f = work.back();
        work.pop_back();
        for (uint16_t k = 0; k < (forward ? f->numSucc : f->numPred); ++k)
            push(forward ? f->succ[k] : f->pred[k]);
    }
}

// The node of `f` after `node` that takes it as an operand, or null.
LinearNode *userInBlock(LinearNode *node, const FNode *f)
{
    for (LinearNode *n = node == f->last ? nullptr : node->next; n; n = n->next) {
        if (n->kind != LK_NOP && IRO_FindOperandSlot(n, node))
            return n;
        if (n == f->last)
            break;
    }
    return nullptr;
}

// The statement-level node holding `node`.
LinearNode *statementRoot(LinearNode *node, const FNode *f)
{
    while (LinearNode *user = userInBlock(node, f))
        node = user;
    return node;
}

// The first node of the tree rooted at `root`, in list order.
LinearNode *treeStart(LinearNode *root, FNode *f)
{
    std::unordered_set<const LinearNode *> tree;
    std::vector<LinearNode *> work{root};
    while (!work.empty()) {
        LinearNode *n = work.back();
        work.pop_back();
        if (!n || !tree.insert(n).second)
            continue;
        for (LinearNode *o : {n->a, n->b, n->c, n->callee})
            work.push_back(o);
        if (n->kind == LK_FUNCCALL)
            for (int i = 0; i < n->argCount; ++i)
                work.push_back(n->args[i]);
    }
    for (LinearNode *n = f->first; n; n = n->next) {
        if (tree.count(n))
            return n;
        if (n == f->last)
            break;
    }
    return nullptr;
}

void markMembers(const Type *type, uint32_t bit, std::vector<uint8_t> &covered);

void markMember(const Type *t, uint32_t bit, std::vector<uint8_t> &covered)
{
    if (!t)
        return;
    if (recomposable(t))
        return markMembers(t, bit, covered);
    uint64_t first = bit, length = uint64_t(t->size) * 8;
    if (t->kind == TK_BITFIELD) {
        first += static_cast<const BitfieldType *>(t)->offset;
        length = static_cast<const BitfieldType *>(t)->bitlength;
    }
    for (uint64_t b = first; b < first + length && b < covered.size(); ++b)
        covered[b] = 1;
}

// The bits some member occupies, nested aggregates by their own members.
void markMembers(const Type *type, uint32_t bit, std::vector<uint8_t> &covered)
{
    if (type->kind == TK_STRUCT) {
        for (StructField *f = static_cast<const StructType *>(type)->members; f && f->type; f = f->next)
            markMember(f->type, bit + f->offset * 8, covered);
        return;
    }
    auto *c = static_cast<const ClassType *>(type);
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        markMember(b->base, bit + b->offset * 8, covered);
    for (ClassMember *m = c->ivars; m && m->type; m = m->next)
        markMember(m->type, bit + uint32_t(m->offset) * 8, covered);
}

LinearNode *appendNode(LinearList &list, uint8_t kind, uint8_t op, Type *type, uint32_t flags, LinearNode *like,
                       LinearNode *a = nullptr, LinearNode *b = nullptr)
{
    LinearNode *n = IRO_NewLinearNodeLike(kind, op, type, flags, like);
    n->index = IRO_NumLinear++;
    n->a = a;
    n->b = b;
    return IRO_ListAppend(list, n);
}

// The bytes of `v` from `byte` on as `type`, or the field of them `field`
// names; `assigned` for the target.
LinearNode *appendRange(LinearList &list, IroVar *v, uint32_t byte, Type *type, BitfieldType *field, uint32_t assigned,
                        LinearNode *like)
{
    LinearNode *offset = nullptr;
    if (byte) {
        offset = appendNode(list, LK_OPERAND, EINTCONST, &stunsignedlong, LN_REFFED, like);
        offset->enode = IRO_NewIntConstENode(byte, &stunsignedlong);
    }
    const uint32_t direct = offset || field ? 0u : uint32_t(LN_IMMIND);
    ENode *ref = CExpr_NewObjRefNode(v->object, false);
    LinearNode *address = appendNode(list, LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype),
                                     LN_REFFED | LN_IND | direct | assigned, like);
    address->enode = ref;
    if (offset)
        address = appendNode(list, LK_DIADIC, EADD, address->type,
                             LN_REFFED | LN_IND | (field ? 0u : uint32_t(LN_IMMIND)), like, address, offset);
    if (field)
        address = appendNode(list, LK_MONADIC, EBITFIELD, field, LN_REFFED | LN_IND | LN_IMMIND, like, address);
    return appendNode(list, LK_MONADIC, EINDIRECT, type, LN_REFFED | assigned, like, address);
}

const std::initializer_list<Type *> kUnsignedUnits{&stunsignedchar, &stunsignedshort, &stunsignedint,
                                                   &stunsignedlonglong};

// The type a run of `length` bits at a byte boundary is copied as.
Type *rangeType(uint32_t length)
{
    for (Type *t : kUnsignedUnits)
        if (uint32_t(t->size) * 8 == length)
            return t;
    return CDecl_NewStructType(length / 8, 1);
}

// A field of `length` bits at bit `position` of the smallest unsigned unit
// that holds them, or null when none does.
BitfieldType *runField(uint32_t position, uint32_t length)
{
    for (Type *t : kUnsignedUnits)
        if (position + length <= uint32_t(t->size) * 8) {
            auto *field = static_cast<BitfieldType *>(Mem_GlobalAlloc(sizeof(BitfieldType)));
            Mem_Clear(field, sizeof(BitfieldType));
            field->kind = TK_BITFIELD;
            field->size = t->size;
            field->bitfieldType = t;
            field->offset = uint8_t(position);
            field->bitlength = uint8_t(length);
            return field;
        }
    return nullptr;
}

// A copy that may go: its node, source and the destination bits it writes.
struct Copy {
    LinearNode *node;
    IroVar *source;
    FNode *block;
    uint32_t first, end;
    bool usable;
};

// Padding is kept only between copied bits: a padding bit that continues
// no copied run from below, or then from above, leaves the run.
void trimPadding(std::vector<uint8_t> &set, const std::vector<uint8_t> &padding)
{
    const std::size_t bits = set.size();
    for (std::size_t b = 0; b < bits; ++b)
        if (padding[b] && set[b] && (b == 0 || !set[b - 1]))
            set[b] = 0;
    for (std::size_t b = bits; b-- > 0;)
        if (padding[b] && set[b] && (b + 1 == bits || !set[b + 1]))
            set[b] = 0;
}

// One use's member copies, shared by the candidates made for it.
struct UseCopies {
    AccessUseRecord *use;
    IroVar *destination;
    LinearNode *at, *read;
    std::vector<Copy> copies;
};

// A run of bits one copy from `source` may take over, and how much that is
// worth: the loop weight of the use less the copies' average (above 0 the
// copy would move into a deeper loop).
struct Candidate {
    UseCopies *use;
    IroVar *source;
    uint32_t first, length;
    bool whole;
    BitfieldType *field;
    std::vector<LinearNode *> gone;
    double score;
};

class Recomposer {
public:
    explicit Recomposer(Recomposition &r) : r_(r) {}

    // The candidates of one whole read of a variable.
    void collect(AccessUseRecord *use);
    // Applies the candidates best first: true when some copy was replaced.
    bool apply();

private:
    bool sourceKeptFrom(LinearNode *copy, FNode *bc, LinearNode *at, FNode *bu, const std::vector<uint8_t> &onPath);
    void loadWrites(IroVar *s);
    bool usableCopy(const Copy &c, AccessUseRecord *use, LinearNode *read, const std::vector<uint8_t> &before);
    void addCandidate(UseCopies &u, IroVar *s, uint32_t first, uint32_t length, bool whole);
    bool replaceRun(const Candidate &c);
    Recomposition &r_;
    std::deque<UseCopies> uses_;
    std::vector<Candidate> candidates_;
    // The source's stores, and the blocks that hold one.
    IroVar *writesOf_ = nullptr;
    std::unordered_set<const LinearNode *> writes_;
    std::vector<uint8_t> writtenIn_;
};

void Recomposer::loadWrites(IroVar *s)
{
    if (writesOf_ == s)
        return;
    writesOf_ = s;
    writes_.clear();
    writtenIn_.assign(r_.blocks.size(), 0);
    for (AccessDefRecord *w = IRO_VarAccessDefs(s); w; w = nextOfVar(w))
        if (w->def.node) {
            writes_.insert(w->def.node);
            if (w->def.fnode)
                writtenIn_[w->def.fnode->index] = 1;
        }
}

bool Recomposer::sourceKeptFrom(LinearNode *copy, FNode *bc, LinearNode *at, FNode *bu,
                                const std::vector<uint8_t> &onPath)
{
    auto writesSource = [&](LinearNode *n) { return writes_.count(n) != 0; };
    std::vector<uint8_t> after(r_.blocks.size(), 0);
    markReachable(r_.blocks, bc, true, after);
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] && onPath[i] && writtenIn_[i])
            return false;
    if (bc != bu)
        return !anyBetween(copy, nullptr, bc, writesSource) && !anyBetween(bu->first, at, bu, writesSource);
    // In one block: the copy before the use, or else the block is on a cycle
    // and was looked at whole above.
    return !anyBetween(copy, at, bu, writesSource);
}

// A copy read by this use alone, whose source nothing writes on the way.
bool Recomposer::usableCopy(const Copy &c, AccessUseRecord *use, LinearNode *read, const std::vector<uint8_t> &before)
{
    for (AccessDefRecord *def = IRO_AccessDefsOfNode(c.node); def; def = def->nodeNext)
        if (def->def.useCount > 1 || (def->def.useCount == 1 && !BitVect_TestBit(def->def.number, use->reachingBits)))
            return false;
    loadWrites(c.source);
    return sourceKeptFrom(c.node, c.block, read, use->use.fnode, before);
}

void Recomposer::collect(AccessUseRecord *use)
{
    IroVar *d = use->use.var;
    FNode *bu = use->use.fnode;
    if (!d || !bu || !use->complete || use->first != 0 || !plainLocal(d) || !recomposable(d->object->type) ||
        use->length != uint32_t(d->object->type->size) * 8)
        return;
    const uint32_t bits = use->length;
    std::vector<uint8_t> padding(bits, 0);
    markMembers(d->object->type, 0, padding);
    for (uint8_t &b : padding)
        b = !b;
    // The copies that reach the member bits; a bit that something else may
    // set, or two sources, takes no part.
    std::vector<uint8_t> nonCopy(bits, 0);
    std::vector<IroVar *> from(bits, nullptr);
    std::vector<Copy> copies;
    for (AccessDefRecord *def = IRO_VarAccessDefs(d); def; def = nextOfVar(def)) {
        if (!BitVect_TestBit(def->def.number, use->reachingBits) || def->bit >= bits || padding[def->bit])
            continue;
        auto found = def->def.node ? r_.copies.find(def->def.node) : r_.copies.end();
        if (found == r_.copies.end() || (from[def->bit] && from[def->bit] != found->second.source)) {
            nonCopy[def->bit] = 1;
            continue;
        }
        from[def->bit] = found->second.source;
        if (std::none_of(copies.begin(), copies.end(), [&](const Copy &c) { return c.node == def->def.node; }))
            copies.push_back({def->def.node, found->second.source, found->second.block, def->first,
                              std::min(def->first + def->length, bits), true});
    }
    if (copies.empty())
        return;
    LinearNode *read = userInBlock(use->use.node, bu);
    LinearNode *at = read ? treeStart(statementRoot(read, bu), bu) : nullptr;
    if (!at)
        return;
    std::vector<uint8_t> before(r_.blocks.size(), 0);
    markReachable(r_.blocks, bu, false, before);
    for (Copy &c : copies)
        c.usable = usableCopy(c, use, read, before);
    // A copy any of whose bits is not a usable copy's stays, and so its bits.
    for (bool again = true; again;) {
        again = false;
        for (Copy &c : copies) {
            bool spoilt = !c.usable;
            for (uint32_t b = c.first; b < c.end && !spoilt; ++b)
                spoilt = nonCopy[b];
            if (!spoilt)
                continue;
            for (uint32_t b = c.first; b < c.end; ++b)
                again |= !std::exchange(nonCopy[b], uint8_t(1));
            c.usable = false;
        }
    }
    UseCopies &u = uses_.emplace_back(UseCopies{use, d, at, read, std::move(copies)});
    std::vector<IroVar *> sources;
    for (const Copy &c : u.copies)
        if (c.usable && std::find(sources.begin(), sources.end(), c.source) == sources.end())
            sources.push_back(c.source);
    for (IroVar *s : sources) {
        std::vector<uint8_t> set(bits);
        for (uint32_t b = 0; b < bits; ++b)
            set[b] = padding[b] || (from[b] == s && !nonCopy[b]);
        const bool whole = std::all_of(set.begin(), set.end(), [](uint8_t b) { return b != 0; });
        if (!whole)
            trimPadding(set, padding);
        for (uint32_t b = 0; b < bits;) {
            if (!set[b]) {
                ++b;
                continue;
            }
            uint32_t end = b;
            while (end < bits && set[end])
                ++end;
            addCandidate(u, s, b, end - b, whole);
            b = end;
        }
    }
}

// The bits [first, first + length) of `s` as one copy into the use's
// variable, for the member copies inside them.
void Recomposer::addCandidate(UseCopies &u, IroVar *s, uint32_t first, uint32_t length, bool whole)
{
    BitfieldType *field = nullptr;
    if (!whole && (first % 8 || length % 8)) {
        if (length > 32) {
            // Only the whole bytes inside a long run.
            const uint32_t end = (first + length) / 8 * 8;
            first = (first + 7) / 8 * 8;
            if (end <= first)
                return;
            length = end - first;
        } else if (!(field = runField(first % 8, length)) ||
                   first / 8 + field->size > uint32_t(u.destination->object->type->size)) {
            return;
        }
    }
    Candidate c{&u, s, first, length, whole, field, {}, 0};
    double depth = 0;
    for (const Copy &m : u.copies)
        if (m.usable && m.source == s && m.first >= first && m.end <= first + length) {
            c.gone.push_back(m.node);
            depth += m.block->loopDepth;
        }
    if (c.gone.empty())
        return;
    c.score = double(u.use->use.fnode->loopDepth) - depth / double(c.gone.size());
    candidates_.push_back(std::move(c));
}

}  // namespace

// Below 0 when `a` goes first: what leaves the deeper loops, then what
// replaces more copies, then byte-aligned runs, then longer ones, then the
// smaller misalignment.
int IRO_CompareRecomposeCandidates(double scoreA, uint32_t countA, uint32_t firstA, uint32_t lengthA, double scoreB,
                                   uint32_t countB, uint32_t firstB, uint32_t lengthB)
{
    if (std::abs(scoreA - scoreB) > 0.1)
        return int((scoreA - scoreB) * 10);
    if (countA != countB)
        return int(countB) - int(countA);
    auto misalignment = [](uint32_t first, uint32_t length) { return (8 - first % 8) % 8 + (first + length) % 8; };
    const uint32_t offA = misalignment(firstA, lengthA), offB = misalignment(firstB, lengthB);
    if ((offA == 0) != (offB == 0))
        return offA == 0 ? -1 : 1;
    if (lengthA != lengthB)
        return lengthA > lengthB ? -1 : 1;
    return int(offA) - int(offB);
}

namespace {

bool Recomposer::apply()
{
    std::stable_sort(candidates_.begin(), candidates_.end(), [](const Candidate &a, const Candidate &b) {
        return IRO_CompareRecomposeCandidates(a.score, uint32_t(a.gone.size()), a.first, a.length, b.score,
                                              uint32_t(b.gone.size()), b.first, b.length) < 0;
    });
    std::unordered_set<const LinearNode *> removed;
    bool changed = false;
    for (const Candidate &c : candidates_) {
        // Never into a deeper loop than the copies it replaces; and the
        // records say nothing of code another use's copy changed.
        auto touchedElsewhere = [&](const IroVar *v) {
            auto it = r_.touched.find(v);
            return it != r_.touched.end() && it->second != c.use->use;
        };
        if (c.score > 0 || touchedElsewhere(c.use->destination) || touchedElsewhere(c.source) ||
            std::any_of(c.gone.begin(), c.gone.end(), [&](const LinearNode *n) { return removed.count(n) != 0; }) ||
            !replaceRun(c))
            continue;
        removed.insert(c.gone.begin(), c.gone.end());
        r_.touched.emplace(c.use->destination, c.use->use);
        r_.touched.emplace(c.source, c.use->use);
        changed = true;
    }
    return changed;
}

bool Recomposer::replaceRun(const Candidate &c)
{
    IroVar *d = c.use->destination, *s = c.source;
    LinearNode *at = c.use->at;
    FNode *bu = c.use->use->use.fnode;
    // Nothing in the statement before the read may touch `d` or write `s`.
    std::unordered_set<const LinearNode *> removedTargets;
    for (LinearNode *n : c.gone)
        removedTargets.insert(n->a);
    bool clash = anyBetween(at, c.use->read, bu, [&](LinearNode *n) {
        uint32_t f, b;
        bool known, bitfield;
        IroVar *v;
        if (n->kind != LK_MONADIC || n->op != EINDIRECT || !IRO_AccessRange(n, &v, &f, &b, &known, &bitfield))
            return false;
        return (v == d && !removedTargets.count(n)) || (v == s && (n->flags & LN_ASSIGNED));
    });
    if (clash)
        return false;

    Statement *statement = c.gone.front()->statement;
    for (LinearNode *n : c.gone)
        if (n->statement != statement)
            statement = at->statement;
    Type *unit = c.field ? c.field->bitfieldType : c.whole ? d->object->type : rangeType(c.length);
    LinearList list{nullptr, nullptr};
    LinearNode *value = appendRange(list, s, c.first / 8, unit, c.field, 0, at);
    LinearNode *target = appendRange(list, d, c.first / 8, unit, c.field, LN_ASSIGNED, at);
    LinearNode *copy = appendNode(list, LK_DIADIC, EASS, unit, 0, at, target, value);
    for (LinearNode *n = list.first; n; n = n->next)
        n->statement = statement;
    IRO_InsertNodesBefore(bu, at, list);
    for (LinearNode *n : c.gone)
        IRO_NopExprTree(n);
    if (c.whole)
        IRO_Log("Recomposing %u member copies into assignment %u\n", unsigned(c.gone.size()), unsigned(copy->index));
    else
        IRO_Log("Recomposing %u member copies into assignment %u of bits %u to %u\n", unsigned(c.gone.size()),
                unsigned(copy->index), unsigned(c.first), unsigned(c.first + c.length - 1));
    return true;
}

}  // namespace

bool IRO_RecomposeAssignments()
{
    // Code the records do not describe whole: assembler, and exception
    // actions, whose handlers may read a local between a copy and its use.
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        if (n->kind == LK_ASM || (n->kind != LK_NOP && n->statement && n->statement->actions))
            return false;
    IRO_FindLoops();
    IRO_CheckUserBreak();
    if (!IRO_ComputeAccessDataflow())
        return false;
    Recomposition r;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        if (f->index >= r.blocks.size())
            r.blocks.resize(f->index + 1, nullptr);
        r.blocks[f->index] = f;
        for (LinearNode *n = f->first; n; n = n->next) {
            if (IroVar *s = memberCopySource(n))
                r.copies[n] = {s, f};
            if (n == f->last)
                break;
        }
    }
    bool changed = false;
    if (!r.copies.empty()) {
        Recomposer recomposer(r);
        for (AccessUseRecord *u = IRO_FirstAccessUse; u; u = reinterpret_cast<AccessUseRecord *>(u->use.next))
            recomposer.collect(u);
        changed = recomposer.apply();
    }
    // The records describe the code as it was.
    IRO_FreeUseDefRecords();
    if (changed)
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
    return changed;
}
