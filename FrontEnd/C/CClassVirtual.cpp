// Virtual functions: which function overrides which, the final overrider of
// every virtual function in every polymorphic subobject, abstract classes,
// hidden virtual functions, construction displacements and the entry
// functions of covariant results.
#include <cstring>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CClassTree.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CClass", line); }

// search sets kOverrides on a function of the tree's root class that overrides a base's virtual
// function, and adds kCovariant when its result pointer must be converted for that base.
constexpr uint32_t kOverrides = 0x20, kCovariant = 0x400000;
constexpr uint16_t kCallConvBits = 0xBC00;

FunctionType *fnType(Object *o) { return static_cast<FunctionType *>(o->type); }

bool isVirtualFunction(void *entry)
{
    return CScope_EntryKind(entry) == ENTRY_OBJECT && static_cast<Object *>(entry)->datatype == DATA_KIND_VFUNCTION;
}

// The first argument of a method is its this parameter. CClass_SameVirtualSignature needs it to be
// there before reading args->next and args->qual.
bool hasThis(FunctionType *t) { return (t->flags & FUNC_FLAGS_METHOD) && t->args && !CDecl_IsListMarker(t->args); }

// The class a covariant result points (or refers) to.
ClassType *resultClass(Object *f)
{
    Type *r = fnType(f)->result;
    if (!r || r->kind != TK_POINTER || !static_cast<PointerType *>(r)->target ||
        static_cast<PointerType *>(r)->target->kind != TK_CLASS)
        internal(__LINE__);
    return static_cast<ClassType *>(static_cast<PointerType *>(r)->target);
}

void addOnce(std::vector<ClassType *> &list, ClassType *c)
{
    for (ClassType *k : list)
        if (k == c)
            return;
    list.push_back(c);
}

void collectCovariant(ClassType *c, Object *f, std::vector<ClassType *> &results, std::vector<ClassType *> &seen)
{
    // A base can be reached along several paths, and virtual bases come up again in the vbases
    // list, so a class already walked is left alone.
    for (ClassType *k : seen)
        if (k == c)
            return;
    seen.push_back(c);
    // The lookup stays within this class because the loops below visit its bases themselves. A
    // match of 1 is passed over, as the overrider's pointer then serves the base's callers
    // unchanged.
    if (ScopeObjectList *found = CScope_FindLocalName(c->members, f->name))
        for (ScopeObjectList *l = found; l; l = l->next)
            if (isVirtualFunction(l->object) && l->object != f &&
                CClass_SameVirtualSignature(static_cast<Object *>(l->object), f, false) == 2)
                addOnce(results, resultClass(static_cast<Object *>(l->object)));
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        collectCovariant(b->base, f, results, seen);
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
        collectCovariant(v->base, f, results, seen);
}

}  // namespace

std::vector<ClassType *> CClass_CovariantBaseResults(Object *function, bool own)
{
    std::vector<ClassType *> results, seen;
    ClassType *c = static_cast<MemberFunctionType *>(fnType(function))->theclass;
    if (!own)
        seen.push_back(c);
    collectCovariant(c, function, results, seen);
    return results;
}

// Finds the entry function that CClass_PrepareVirtuals put into the class under the name made from
// the function and the result class. That call must therefore come first; a missing entry is an
// internal error.
Object *CClass_CovariantEntry(Object *function, ClassType *result)
{
    ClassType *c = static_cast<MemberFunctionType *>(fnType(function))->theclass;
    NameNode *name = CMangler_PathName(function, result);
    for (ScopeObjectList *l = CScope_FindLocalName(c->members, name); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
            return static_cast<Object *>(l->object);
    internal(__LINE__);
}

void CClass_MakeCovariantBodies(Object *function, InlineBody *body)
{
    for (ClassType *r : CClass_CovariantBaseResults(function, true))
        CInline_QueueCovariantEntry(CClass_CovariantEntry(function, r), body);
}

// ---- the subobject tree -------------------------------------------------------

SubobjectNode *SubobjectTree::make(ClassType *c, int32_t object, int32_t table)
{
    // n is still used after the recursive calls below have added more nodes, so nodeStore must
    // keep its elements at fixed addresses as it grows, and so must recordStore. The node joins
    // nodes before its children do, which makes the root nodes.front().
    nodeStore.push_back(SubobjectNode{c, {}, {}, object, table});
    SubobjectNode *n = &nodeStore.back();
    nodes.push_back(n);
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it))
        if (o->datatype == DATA_KIND_VFUNCTION && o->type && o->type->kind == TK_FUNC) {
            recordStore.push_back(SubobjectFunction{o});
            // Inserting at the front reverses the scope iterator's order, and children are
            // reversed likewise. This decides which function firstPure meets first.
            n->functions.insert(n->functions.begin(), &recordStore.back());
        }
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        if (!b->base->vtable && !b->base->sominfo)
            continue;
        SubobjectNode *child;
        if (b->isVirtual) {
            // A virtual base is placed by the root's record, not relative to the class that names
            // it. An existing node is reused: with A and B both deriving virtually from V, a class
            // D : A, B gets one V node with two parents.
            VirtualBaseRecord *v = CClass_GetVBase(root, b->base);
            child = nullptr;
            for (SubobjectNode *x : nodes)
                if (x->tclass == b->base && x->objectOffset == int32_t(v->offset))
                    child = x;
            if (!child)
                child = make(b->base, int32_t(v->offset), int32_t(v->vtableWord));
        } else {
            // An ordinary base lies at a fixed distance inside its parent, so offsets add up: a
            // base at 8 within a subobject at 16 is placed at 24.
            child = make(b->base, object + int32_t(b->offset), table + int32_t(b->vtableWord));
        }
        n->children.insert(n->children.begin(), SubobjectEdge{child, bool(b->isVirtual)});
    }
    return n;
}

// A node does not contain itself. search uses this to stay on paths that lead to a function's own
// subobject and to stop before reaching it.
bool SubobjectTree::contains(SubobjectNode *n, SubobjectNode *target)
{
    for (SubobjectEdge &e : n->children)
        if (e.child == target || contains(e.child, target))
            return true;
    return false;
}

void SubobjectTree::search(SubobjectNode *n, SubobjectFunction *r, SubobjectNode *rNode, bool &done)
{
    if (done || !contains(n, rNode))
        return;
    for (SubobjectFunction *g : n->functions) {
        if (g->function->name != r->function->name)
            continue;
        int same = CClass_SameVirtualSignature(r->function, g->function, false);
        if (!same)
            continue;
        // An earlier path already found a candidate in another class. If that class dominates, it
        // stays; if this one dominates, it takes over; if neither does, the rival is recorded in
        // r->second and the search ends as ambiguous.
        if (r->overriderNode && r->overriderNode->tclass != n->tclass) {
            if (CClass_BaseDominates(root, r->overriderNode->tclass, n->tclass))
                return;
            if (!CClass_BaseDominates(root, n->tclass, r->overriderNode->tclass)) {
                r->second = g;
                done = true;
                return;
            }
        }
        r->overriderNode = n;
        r->overrider = g;
        // The flags go only on functions of the root class; overriders found in its bases are left
        // as they are.
        if (n == nodes.front())
            fnType(g->function)->flags |= kOverrides | (same == 2 ? kCovariant : 0);
        return;
    }
    for (SubobjectEdge &e : n->children)
        search(e.child, r, rNode, done);
}

void SubobjectTree::computeFinalOverriders()
{
    for (size_t i = 1; i < nodes.size(); ++i)
        for (SubobjectFunction *r : nodes[i]->functions) {
            bool done = false;
            search(nodes.front(), r, nodes[i], done);
        }
}

Object *SubobjectTree::firstPure(SubobjectNode *n, std::vector<SubobjectNode *> &seen)
{
    for (SubobjectNode *s : seen)
        if (s == n)
            return nullptr;
    seen.push_back(n);
    // The final overrider is tested, not the first declaration: a pure function that a derived
    // class implements does not count, while one redeclared pure does.
    for (SubobjectFunction *r : n->functions)
        if (fnType(finalFunction(r))->flags & FUNC_FLAGS_PURE)
            return finalFunction(r);
    for (SubobjectEdge &e : n->children)
        if (Object *o = firstPure(e.child, seen))
            return o;
    return nullptr;
}

void SubobjectTree::warnHidden(SubobjectNode *n)
{
    for (SubobjectFunction *r : n->functions) {
        if (r->overriderNode == nodes.front())
            continue;
        Object *hider = nullptr;
        bool alias = false;
        for (ScopeObjectList *l = CScope_FindName(root->members, r->function->name); l; l = l->next) {
            if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                continue;
            Object *o = static_cast<Object *>(l->object);
            // An alias in the root that stands for this very function keeps it visible, so no
            // warning is due.
            if (o->datatype == DATA_KIND_ALIAS && o->alias == r->function) {
                alias = true;
                break;
            }
            // A function that overrides something is not taken for a hider, so
            // computeFinalOverriders must have set the flags already. If the root's f(int)
            // overrides B::f(int), it causes no warning about B::f(long).
            if (!o->type || o->type->kind != TK_FUNC || (fnType(o)->flags & kOverrides))
                continue;
            hider = o;
        }
        if (hider && !alias)
            CError_Warning(126, hider, r->function);
    }
    for (SubobjectEdge &e : n->children)
        warnHidden(e.child);
}

// Finds the last virtual edge on the way from the overrider's node down to the slot's node and
// returns the base below it, or null if no edge is virtual. With D deriving virtually from V and V
// ordinarily from W, going from D to W gives V.
SubobjectNode *SubobjectTree::displacedBase(SubobjectNode *from, SubobjectNode *to)
{
    // Below the last virtual edge the way is fixed within that base, so its
    // node is the one every object places the slot's subobject relative to.
    for (SubobjectEdge &e : from->children) {
        if (e.child == to)
            return e.isVirtual ? to : nullptr;
        if (contains(e.child, to)) {
            SubobjectNode *below = displacedBase(e.child, to);
            return below ? below : e.isVirtual ? e.child : nullptr;
        }
    }
    return nullptr;
}

// An overrider reached across a virtual edge has no fixed distance to the slot's subobject, as
// that depends on the complete object. The virtual base in between is marked so that a
// displacement is kept for it.
void SubobjectTree::markDisplacements()
{
    for (SubobjectNode *n : nodes)
        for (SubobjectFunction *r : n->functions) {
            if (!r->overriderNode || r->overriderNode == n)
                continue;
            SubobjectNode *base = displacedBase(r->overriderNode, n);
            if (!base)
                continue;
            VirtualBaseRecord *v = nullptr;
            for (VirtualBaseRecord *x = root->vbases; x; x = x->next)
                if (x->base == base->tclass)
                    v = x;
            if (!v)
                internal(__LINE__);
            v->constructionDisplacement = 1;
        }
}

void SubobjectTree::build(ClassType *c)
{
    // root has to be set first, because make looks up virtual bases through it. The overriders can
    // be worked out only once the tree is complete.
    root = c;
    make(c, 0, 0);
    computeFinalOverriders();
}

// Compares a base's function f with a possible overrider g. 0 means no override, 1 an override
// whose result can be used as it is, and 2 one whose result pointer must be converted for callers
// of f.
int CClass_SameVirtualSignature(Object *f, Object *g, bool report)
{
    if (!f->type || f->type->kind != TK_FUNC || !g->type || g->type->kind != TK_FUNC)
        internal(__LINE__);
    FunctionType *tf = fnType(f), *tg = fnType(g);
    if (!hasThis(tf) || !hasThis(tg))
        return 0;
    const uint32_t flagBits = FUNC_FLAGS_PASCAL | FUNC_FLAGS_CONST | FUNC_FLAGS_VOLATILE;
    if (((tf->flags ^ tg->flags) & flagBits) || ((tf->attributes ^ tg->attributes) & kCallConvBits))
        return 0;
    // The this parameter is left out of the list comparison and only its qualifiers are compared,
    // since its class differs between base and derived. A mismatch up to here is just another
    // overload and is not reported.
    if (CParser_CompareParamLists(tf->args->next, tg->args->next) != 1 || tf->args->qual != tg->args->qual)
        return 0;
    if (tf->resultQual == tg->resultQual) {
        if (CParser_TypesMatch(tf->result, tg->result))
            return 1;
        Type *fr = tf->result, *gr = tg->result;
        if (fr->kind == TK_POINTER && gr->kind == TK_POINTER &&
            static_cast<PointerType *>(fr)->qual == static_cast<PointerType *>(gr)->qual) {
            auto *pf = static_cast<PointerType *>(fr), *pg = static_cast<PointerType *>(gr);
            if (pf->target->kind == TK_CLASS && pg->target->kind == TK_CLASS &&
                !CParser_IsStrictlyMoreCVQualified(tg->resultQual, tf->resultQual)) {
                auto *fc = static_cast<ClassType *>(pf->target), *gc = static_cast<ClassType *>(pg->target);
                if (fc == gc)
                    return 1;
                uint8_t ambiguous = 0;
                int16_t depth = 0;
                if (CClass_FindBaseClassPath(gc, fc, &depth, &ambiguous)) {
                    if (report) {
                        if (ambiguous)
                            CError_Error(322, static_cast<Type *>(gc), 0, static_cast<Type *>(fc), 0);
                        CClass_CheckPathAccess(nullptr, gc, fc, 0, nullptr, nullptr);
                    }
                    // Follows first bases from g's class towards f's. With D : A, B, a result of A
                    // is reached at the first step and gives 1; for B the walk arrives at A, finds
                    // no further base and gives 2. A virtual first base also gives 2.
                    for (ClassType *k = gc; k != fc;) {
                        BaseClassRecord *first = k->bases;
                        if (!first || first->isVirtual)
                            return 2;
                        k = first->base;
                    }
                    return 1;
                }
            }
        }
    }
    if (report)
        CError_Error(128, g, f);
    return 0;
}

bool CClass_OverridesBaseVirtual(ClassType *c, NameNode *name, Object *function)
{
    bool found = false;
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        if (!b->base->vtable)
            continue;
        for (ScopeObjectList *l = CScope_FindName(b->base->members, name); l; l = l->next)
            if (isVirtualFunction(l->object) &&
                CClass_SameVirtualSignature(static_cast<Object *>(l->object), function, true))
                found = true;
        // The recursive call has to stand before found: the other way round, || would skip it once
        // a match was known, and errors in deeper bases would go unreported.
        found = CClass_OverridesBaseVirtual(b->base, name, function) || found;
    }
    return found;
}

void CClass_PrepareVirtuals(ClassType *c)
{
    // Gives the direct bases and then the virtual bases distinct temporary positions, so the tree
    // can tell subobjects apart: bases A and B with an indirect virtual base V get 0, 1 and 2.
    // This overwrites the records, so it must run before the real layout is stored.
    uint32_t n = 0;
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        b->offset = b->vtableWord = n++;
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
        v->offset = v->vtableWord = n++;
    SubobjectTree t;
    t.build(c);
    std::vector<SubobjectNode *> seen;
    if (t.firstPure(t.nodes.front(), seen))
        c->flags |= CLASS_FLAGS_ABSTRACT;
    if (copts.warn_hidevirtual)
        for (SubobjectEdge &e : t.nodes.front()->children)
            t.warnHidden(e.child);
    if (c->flags & CLASS_FLAGS_VBASE_CTOR_OFFSET)
        t.markDisplacements();
    // A base's constructors store the displacements of its own marked
    // virtual bases wherever the base is built, so the slots after them must
    // exist in this class's layout too.
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        for (VirtualBaseRecord *inner = b->base->vbases; inner; inner = inner->next)
            if (inner->constructionDisplacement)
                if (VirtualBaseRecord *v = CClass_GetVBase(c, inner->base))
                    v->constructionDisplacement = 1;
    // A result that a base's caller must receive converted comes from an
    // entry function of its own: the overrider's body returning the pointer
    // the base's slot promises.
    std::vector<Object *> covariant;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    // The functions are gathered first because the loop after this adds entries to the same member
    // scope that the iterator is walking.
    while (Object *o = CScope_NextObject(&it))
        if (o->datatype == DATA_KIND_VFUNCTION && o->type && (fnType(o)->flags & kCovariant))
            covariant.push_back(o);
    for (Object *o : covariant)
        for (ClassType *r : CClass_CovariantBaseResults(o, true)) {
            if (!CDecl_IsMemberFunctionType(o->type) || !fnType(o)->result || fnType(o)->result->kind != TK_POINTER)
                internal(__LINE__);
            NameNode *name = CMangler_PathName(o, r);
            if (CScope_FindLocalName(c->members, name))
                continue;
            auto *type = static_cast<MemberFunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
            // The type and its result pointer are both copied, because the overrider goes on using
            // the originals with its own result class.
            std::memcpy(type, o->type, sizeof(MemberFunctionType));
            auto *old = static_cast<PointerType *>(fnType(o)->result);
            // The same pointer or reference, to the base.
            auto *result = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
            *result = *old;
            result->target = r;
            type->result = result;
            type->flags &= ~(kOverrides | kCovariant);
            auto *entry = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
            std::memcpy(entry, o, sizeof(Object));
            // As a plain function the entry gets no record in a later SubobjectTree and is passed
            // over by isVirtualFunction.
            entry->datatype = DATA_KIND_FUNCTION;
            entry->qual &= ~Q_INLINE;
            entry->flags = 0;
            entry->name = name;
            entry->linkName = name;
            entry->type = type;
            CScope_AddObject(c->members, name, entry);
        }
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        b->offset = b->vtableWord = 0;
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
        v->offset = v->vtableWord = 0;
}

// Builds a new tree from the offsets the class holds now and returns a final overrider that is
// pure, or null if there is none.
Object *CClass_FindPureVirtual(ClassType *c)
{
    if (!c->vtable)
        return nullptr;
    SubobjectTree t;
    t.build(c);
    std::vector<SubobjectNode *> seen;
    return t.firstPure(t.nodes.front(), seen);
}
