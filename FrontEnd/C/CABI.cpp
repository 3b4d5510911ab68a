/*
 * Decides how a class lies in memory: the offsets of its bases and data members, its virtual-base
 * pointers, its virtual table slots and its sizes. CABI_LayoutClass drives the work, placing the
 * non-virtual bases, then the data members through CABI_LayoutDataMembers, then the virtual bases,
 * with c->size as the running end of the object. It reads sizes, flags and table sizes from the
 * base classes, so those must have been laid out before. copts.structalignment and the running
 * offset inside the CMach_StructLayout calls are shared state that the steps depend on. The
 * remaining functions answer smaller questions about the same layout for callers and for that
 * driver.
 */
#include "FrontEnd/C/CABI.h"

#include <algorithm>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

// Callers rely on this not returning: CABI_ReverseBitfield, for one, would otherwise go on with no
// width set.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CABI", line); }

constexpr uint32_t kPointerSize = 4;

// Tells whether the virtual table lacks the 8-byte header. The answer moves the address point, the
// first slot and the index stored for each function, so those places must agree on it.
bool headerless(ClassType *c) { return c->flags & (CLASS_FLAGS_HANDLEOBJECT2 | CLASS_FLAGS_INHERITED); }

// One base to place. Exactly one of `base` and `vbase` is set, and `placed` lets the end of the
// layout check that none was missed.
struct OrderedBase {
    BaseClassRecord *base;
    VirtualBaseRecord *vbase;
    bool primary;
    bool placed;
};

struct Placed {
    ClassType *tclass;
    int32_t offset;
};

// Calls f(subclass, offset) for every non-virtual base and class-typed
// member of `c` placed at `at`.
template <typename F> void forEachDirectSubobject(ClassType *c, int32_t at, F f)
{
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        if (!b->isVirtual)
            f(b->base, at + int32_t(b->offset));
    for (ClassMember *m = c->ivars; m; m = m->next)
        if (m->type->kind == TK_CLASS)
            f(static_cast<ClassType *>(m->type), at + m->offset);
}

// Tells whether putting `b` at `candidate` would give two subobjects of one type the same address.
// The first walk looks for `b` inside what is already placed; the second looks for the direct
// subobjects of `b` there.
bool collidesWith(ClassType *b, int32_t candidate, const std::vector<Placed> &placed)
{
    for (const Placed &p : placed) {
        if (p.tclass == b && p.offset == candidate)
            return true;
        bool hit = false;
        forEachDirectSubobject(p.tclass, p.offset, [&](ClassType *x, int32_t x0) {
            hit = hit || CABI_ContainsSubobject(b, candidate, x, x0);
        });
        forEachDirectSubobject(b, candidate, [&](ClassType *x, int32_t x0) {
            hit = hit || CABI_ContainsSubobject(x, x0, p.tclass, p.offset);
        });
        if (hit)
            return true;
    }
    return false;
}

// The deleting destructors (with the deletion flags) and, for a class with
// virtual bases, the destructor of the virtual bases: compiler-made
// variants of the destructor, entered beside it.
void addDestructorVariants(ClassType *c, Object *dtor)
{
    struct Variant {
        NameNode *name;
        const char *text;
        bool flag;
    };
    const Variant variants[] = {{CMangler_ArrayDestructorName, "?_E", true},
                                {CMangler_ScalarDeleteDestructorName, "?_G", true},
                                {CMangler_VBaseDestructorName, "?_D", false}};
    for (const Variant &v : variants) {
        // The variant without deletion flags, "?_D", is made only for a class with virtual bases.
        if (!v.flag && !(c->flags & CLASS_FLAGS_HAS_VBASES))
            continue;
        Object *o = CParser_NewFunctionObject(nullptr);
        o->nspace = dtor->nspace;
        o->name = v.name ? v.name : NameTable_GetName(v.text);
        Type *type = CDecl_MakeSpecialMemberFuncType(c, v.flag);
        if (!type || type->kind != TK_FUNC)
            internal(__LINE__);
        static_cast<FunctionType *>(type)->flags |= FUNC_FLAGS_COMPILER_GENERATED;
        o->type = type;
        o->qual = 0xA0010;
        if (c->eflags & 0x02) {
            o->qual = 0xA0810;
            o->sclass = SCLASS_EXTERN;
        } else if (c->eflags & 0x04) {
            o->qual = 0xA1010;
        }
        // For a virtual destructor the link name is requested while the variant is marked virtual.
        // The kind then goes back to plain function before the variant enters the class scope, so
        // searches that accept only DATA_KIND_VFUNCTION pass it over.
        if (dtor->datatype == DATA_KIND_VFUNCTION) {
            o->datatype = DATA_KIND_VFUNCTION;
            CMangler_GetLinkName(o);
            o->datatype = DATA_KIND_FUNCTION;
        }
        CScope_AddObject(c->members, o->name, o);
    }
}

}  // namespace

// True when `a` at aOffset is `s` at sOffset or lies somewhere inside it. Both offsets must count
// from the same origin. Virtual bases are not searched.
bool CABI_ContainsSubobject(ClassType *a, int32_t aOffset, ClassType *s, int32_t sOffset)
{
    if (s == a && sOffset == aOffset)
        return true;
    bool hit = false;
    forEachDirectSubobject(s, sOffset,
                           [&](ClassType *x, int32_t x0) { hit = hit || CABI_ContainsSubobject(a, aOffset, x, x0); });
    return hit;
}

// The table starts zeroed; CABI_LayoutClass fills in its sizes and object later. An existing table
// pointer would be overwritten, so the caller tests for one first.
void CABI_AddVTable(ClassType *tclass)
{
    auto *t = static_cast<ClassVTable *>(Mem_GlobalAlloc(sizeof(ClassVTable)));
    Mem_Clear(t, sizeof(ClassVTable));
    tclass->vtable = t;
}

int32_t CABI_GetVTableAddressPoint(ClassType *tclass) { return headerless(tclass) ? 0 : 8; }

int16_t CABI_AlignPadding(Type *type, uint32_t qual, int32_t offset)
{
    int16_t a = CMach_GetTypeAlign(type, qual);
    if (a < 2)
        return 0;
    // Bytes needed to reach the next multiple of `a`, which must be a power of two for the mask to
    // work. With a = 4, offset 6 gives 2, and offset 8 gives 4 & 3 = 0.
    return int16_t((a - (offset & (a - 1))) & (a - 1));
}

BitfieldType *CABI_ReverseBitfield(BitfieldType *type)
{
    uint32_t w;
    switch (type->bitfieldType->size) {
    case 1: w = 8; break;
    case 2: w = 16; break;
    case 4: w = 32; break;
    case 8: w = 64; break;
    default: internal(__LINE__);
    }
    auto *copy = static_cast<BitfieldType *>(Mem_GlobalAlloc(sizeof(BitfieldType)));
    *copy = *type;
    // Counts the bit position from the other end of the storage unit. In a 32-bit unit, a 5-bit
    // field at bit 3 moves to 32 - 3 - 5 = 24. The change is made in a copy, so the type passed in
    // keeps its position.
    copy->offset = uint8_t(w - type->offset - type->bitlength);
    return copy;
}

int CABI_GetHiddenParamCount() { return 0; }
Type *CABI_GetSizeTType() { return &stunsignedint; }

// Null means the constructor call takes no extra argument. Otherwise the flag is 1 for a complete
// object and 0 for a base part; CABI_GetFuncArgList skips the matching parameter.
ENode *CABI_MakeVBaseFlagArg(ClassType *tclass, ClassType *, bool mostDerived)
{
    if (tclass->sominfo || !tclass->vbases)
        return nullptr;
    return CExpr_NewIntConst(CABI_GetSizeTType(), mostDerived ? 1 : 0);
}
Type *CABI_GetPtrDiffType() { return &stsignedlong; }
int32_t CABI_GetNewArrayHeaderSize() { return 8; }
bool CABI_IsNonSOMClass(ClassType *tclass) { return !tclass || !tclass->sominfo; }

// Works down through the non-virtual bases to the data members and is at least 1. Virtual bases do
// not count, as this serves the part of the class that excludes them.
int16_t CABI_GetNaturalAlignment(ClassType *c)
{
    int16_t a = 1;
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        if (!b->isVirtual)
            a = std::max(a, CABI_GetNaturalAlignment(b->base));
    if (c->vtable)
        a = CMach_GetTypeAlign(&stvoidptr, 0);
    for (ClassMember *m = c->ivars; m; m = m->next)
        a = std::max(a, CMach_GetTypeAlign(m->type, m->qual));
    return a;
}

Object *CABI_FindOverriddenInPrimary(ClassType *k, Object *f)
{
    for (ScopeObjectList *l = CScope_FindName(k->members, f->name); l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        Object *g = static_cast<Object *>(l->object);
        if (g->datatype == DATA_KIND_VFUNCTION && CClass_SameVirtualSignature(g, f, false) == 1)
            return g;
    }
    // Only bases at offset 0 whose table begins at word 0 are followed, since they share the start
    // of k's table and a slot index found there is valid for `k` too.
    for (BaseClassRecord *b = k->bases; b; b = b->next)
        if (!b->isVirtual && b->offset == 0 && b->vtableWord == 0 && b->base->vtable)
            if (Object *g = CABI_FindOverriddenInPrimary(b->base, f))
                return g;
    return nullptr;
}

// Places the members from the current c->size onward and leaves the new end there, so bases and
// table pointers must be accounted for before the call. Alignment beyond the last member is left
// to the caller.
void CABI_LayoutDataMembers(ClassType *c)
{
    CMach_StructLayoutInitOffset(int32_t(c->size));
    int32_t start = int32_t(c->size);
    int32_t largest = start;
    ClassMember *holder = nullptr;
    bool unnamed = false;
    bool isUnion = c->mode == CLASS_MODE_UNION;
    for (ClassMember *m = c->ivars; m; m = m->next) {
        // A negative offset marks a member lifted out of the anonymous class just before it, with
        // the inner offset in the low 31 bits. For 0x80000004 and a holder at 8, the member lands
        // at 12.
        if (!m->anonymous && m->offset < 0) {
            if (!holder)
                internal(__LINE__);
            int32_t inner = m->offset & 0x7FFFFFFF;
            m->offset = holder->offset + inner;
            m->anonymous = 1;
            continue;
        }
        if (m->anonymous && m->type->kind != TK_CLASS)
            internal(__LINE__);
        // Union members all begin at `start`, and `largest` remembers the furthest end, because
        // the running size is reset for each one.
        if (isUnion)
            CMach_StructLayoutInitOffset(start);
        if (m->type->kind == TK_BITFIELD)
            m->offset = StructLayoutBitfieldQZCC(static_cast<BitfieldType *>(m->type), m->qual);
        else
            m->offset = CMach_StructLayoutGetOffset(m->type, m->qual);
        // An ordinary member clears the holder, so lifted members have to follow their anonymous
        // class directly in the list.
        holder = m->anonymous ? m : nullptr;
        largest = std::max(largest, CMach_StructLayoutGetCurSize());
        if (!m->name || m->name == no_name_node)
            unnamed = true;
    }
    if (unnamed) {
        for (ClassMember **link = &c->ivars; *link;) {
            ClassMember *m = *link;
            // Nameless members, such as padding bit-fields, leave the list only now, after they
            // have taken their space in the layout. Dropping them earlier would shift the members
            // behind them.
            if (m->name == no_name_node || (!m->name && !m->anonymous)) {
                *link = m->next;
                continue;
            }
            // An anonymous class member gets a unique name and loses its flag, and from here on it
            // is an ordinary named member.
            if (!m->name) {
                m->name = CParser_UniqueNameWithPrefix("<anon>");
                m->anonymous = 0;
            }
            link = &m->next;
        }
    }
    c->size = uint32_t(isUnion ? largest : CMach_StructLayoutGetCurSize());
    // Bit positions are mirrored last, because the layout loop above has to work with the
    // unreversed types.
    if (copts.reverse_bitfields)
        for (ClassMember *m = c->ivars; m; m = m->next)
            if (m->type->kind == TK_BITFIELD)
                m->type = CABI_ReverseBitfield(static_cast<BitfieldType *>(m->type));
}

namespace {

// Uses division, so `a` need not be a power of two; 0 and 1 leave `x` unchanged. 5 rounded to 4
// gives 8.
uint32_t roundUpTo(uint32_t x, uint32_t a) { return a > 1 ? (x + a - 1) / a * a : x; }

// The alignment of the class without its virtual bases: its table pointer,
// non-virtual bases and data members, as the pack setting limits them.
int16_t ownPartAlignment(ClassType *c)
{
    // Starting from pointer alignment makes that the minimum, even for a class with no table
    // pointer.
    int16_t a = CMach_GetTypeAlign(&stvoidptr, 0);
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        if (!b->isVirtual)
            a = std::max(a, CMach_GetTypeAlign(b->base, 0));
    for (ClassMember *m = c->ivars; m; m = m->next)
        a = std::max(a, CMach_GetTypeAlign(m->type, m->qual));
    return a;
}

}  // namespace

// Computes the full layout of `c` and marks it defined. A class with sominfo takes a short path
// with data members alone; the others go through base ordering, placement, table slots and a final
// check.
void CABI_LayoutClass(VTableBuildInfo *info, ClassType *c)
{
    c->size = 0;
    // The alignment option is global and is changed for classes with sominfo. It is restored at
    // the very end, because the class alignment and final size below are still computed under it.
    uint8_t savedAlignment = copts.structalignment;
    if (c->sominfo) {
        copts.structalignment = 2;
        CABI_LayoutDataMembers(c);
    } else {
        if (Object *dtor = CClass_Destructor(c))
            addDestructorVariants(c, dtor);
        // Ordered bases: polymorphic non-virtual bases first (the first is
        // primary), then the other non-virtual bases, then virtual bases.
        std::vector<OrderedBase> order;
        // `order.empty()` is true for the first entry pushed, which makes that base the primary
        // one. With bases A (no table), B and C (both with tables), the order is B, C, A and B is
        // primary.
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (!b->isVirtual && b->base->vtable)
                order.push_back({b, nullptr, order.empty(), false});
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (!b->isVirtual && !b->base->vtable)
                order.push_back({b, nullptr, false, false});
        for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
            order.push_back({nullptr, v, false, false});

        bool hasPrimary = !order.empty() && order.front().primary;
        // A table pointer the class brings itself, and the virtual-base
        // pointers, are each followed by padding to the alignment of the
        // class's own part, as the platform's compilers lay them out: with
        // a double member the data starts 8 bytes in, not 4.
        const uint32_t ownAlign = uint32_t(ownPartAlignment(c));
        if (info->needsTablePointer && !hasPrimary)
            c->size += roundUpTo(kPointerSize, ownAlign);

        std::vector<Placed> placed;
        for (OrderedBase &n : order) {
            // Virtual bases were pushed last, so the first entry without `base` ends the
            // non-virtual part.
            if (!n.base)
                break;
            ClassType *b = n.base->base;
            int32_t offset;
            // The primary base sits at offset 0 so that the class can share its table pointer. No
            // pointer was added to the size in that case, hence the check for 0.
            if (n.primary) {
                if (c->size != 0)
                    internal(__LINE__);
                offset = 0;
                // Bases add their size without virtual bases, because the most derived class
                // places those itself.
                c->size = b->sizeWithoutVBases;
            } else if (!(b->flags & CLASS_FLAGS_EMPTY)) {
                offset = int32_t(c->size) + CMach_GetMemberPadding(b, int32_t(c->size));
                c->size = uint32_t(offset) + b->sizeWithoutVBases;
            } else {
                // An empty base takes no byte of its own, yet two subobjects of one type must not
                // share an address. If E is empty and A is an empty class derived from E, bases E
                // and A get offsets 0 and 1, since A at 0 would put a second E on the first.
                offset = int32_t(c->size);
                while (collidesWith(b, offset, placed))
                    ++offset;
                c->size = std::max<uint32_t>(c->size, uint32_t(offset));
            }
            n.base->offset = uint32_t(offset);
            placed.push_back({b, offset});
            n.placed = true;
        }
        if (c->flags & CLASS_FLAGS_HAS_VBASES) {
            const uint32_t site = c->size;
            for (BaseClassRecord *b = c->bases; b; b = b->next) {
                if (!b->isVirtual)
                    continue;
                int32_t offset = int32_t(c->size) + CABI_AlignPadding(&stvoidptr, 0, int32_t(c->size));
                // For a virtual base, b->offset is the place of the 4-byte pointer to it, not of
                // the base. The base's own offset goes into its VirtualBaseRecord further down.
                b->offset = uint32_t(offset);
                c->size = uint32_t(offset) + kPointerSize;
            }
            // The group of pointers is padded as a block, measured from where it began. One
            // pointer under alignment 8 takes 8 bytes, and two take 8 as well.
            if (c->size != site)
                c->size = site + roundUpTo(c->size - site, ownAlign);
        }
        if (info->needsTablePointer) {
            if (!c->vtable) {
                CABI_AddVTable(c);
                info->lowestNewSlot = int16_t(info->count - 1);
            }
            info->word = 0;
            if (hasPrimary && !order.front().base)
                internal(__LINE__);
        }
        // Runs after the bases and pointers, as the members start where c->size now stands.
        CABI_LayoutDataMembers(c);
        // Data members may share the space an empty base left.
        c->sizeWithoutVBases = c->size;
        int16_t a = 1;
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (!b->isVirtual)
                a = std::max(a, CABI_GetNaturalAlignment(b->base));
        if (c->vtable)
            a = CMach_GetTypeAlign(&stvoidptr, 0);
        for (ClassMember *m = c->ivars; m; m = m->next)
            a = std::max(a, CMach_GetTypeAlign(m->type, m->qual));
        // The rounded value is what a derived class will reserve for this one: a size of 10 under
        // alignment 4 becomes 12. c->size stays unrounded for the steps below.
        if (a > 1)
            c->sizeWithoutVBases = (c->sizeWithoutVBases + uint32_t(a) - 1) / uint32_t(a) * uint32_t(a);

        if (c->flags & CLASS_FLAGS_HAS_VBASES) {
            // The virtual bases follow the class's own part rounded to its
            // alignment, and the whole is not rounded again after them.
            uint32_t size = roundUpTo(c->size, ownAlign);
            for (OrderedBase &n : order) {
                if (!n.vbase || n.primary)
                    continue;
                ClassType *v = n.vbase->base;
                int32_t offset = int32_t(size) + CMach_GetMemberPadding(v, int32_t(size));
                n.vbase->offset = uint32_t(offset);
                size = uint32_t(offset) + v->sizeWithoutVBases;
                // The slot lies where the constructors that store it and the
                // thunks that read it find it from the virtual base alone,
                // whatever this class's packing placed the base at.
                if (n.vbase->constructionDisplacement)
                    size = uint32_t(offset + CABI_GetCtorDispOffset(v, nullptr)) + 4;
                n.placed = true;
            }
            c->size = size;
        }

        if (info->needsTablePointer) {
            ClassType *primary = hasPrimary ? order.front().base->base : nullptr;
            // `r` is the running byte offset in the table. With a primary base it starts at 0,
            // since that base's table, header included, opens this one.
            int32_t r = primary ? 0 : headerless(c) ? 4 : 8;
            // The tables of the non-virtual bases come first, back to back, and new functions
            // follow. A primary table of 16 bytes and a second of 12 get words 0 and 16, and the
            // first new slot is at 28.
            for (OrderedBase &n : order)
                if (n.base && n.base->base->vtable) {
                    n.base->vtableWord = uint32_t(r);
                    r += n.base->base->vtable->nonVirtualSize;
                }
            for (uint16_t i = 0; i < info->count; ++i) {
                void *entry = info->entries[i];
                if (!entry)
                    internal(__LINE__);
                if (CScope_EntryKind(entry) != ENTRY_OBJECT)
                    continue;
                Object *f = static_cast<Object *>(entry);
                if (f->datatype != DATA_KIND_VFUNCTION)
                    continue;
                auto *ft = static_cast<MemberFunctionType *>(f->type);
                Object *g = nullptr;
                // Looks for the function that `f` overrides, first in the primary base and then in
                // the bases that share its table start. A function overridden only in another base
                // is not found here and gets a new slot.
                if (primary) {
                    for (ScopeObjectList *l = CScope_FindName(primary->members, f->name); l && !g; l = l->next)
                        if (CScope_EntryKind(l->object) == ENTRY_OBJECT &&
                            static_cast<Object *>(l->object)->datatype == DATA_KIND_VFUNCTION &&
                            CClass_SameVirtualSignature(static_cast<Object *>(l->object), f, false) == 1)
                            g = static_cast<Object *>(l->object);
                    for (BaseClassRecord *b = primary->bases; b && !g; b = b->next)
                        if (!b->isVirtual && b->offset == 0 && b->vtableWord == 0 && b->base->vtable)
                            g = CABI_FindOverriddenInPrimary(b->base, f);
                }
                if (g) {
                    ft->vtblIndex = static_cast<MemberFunctionType *>(g->type)->vtblIndex;
                } else {
                    // The index counts from the address point, so the 8 header bytes come off:
                    // offset 28 is stored as 20. A headerless table stores the offset as it is.
                    ft->vtblIndex = headerless(c) ? r : r - 8;
                    r += 4;
                }
            }
            // Recorded before the virtual bases' tables are added, because a derived class embeds
            // just this part and places the tables of virtual bases itself.
            c->vtable->nonVirtualSize = r;
            for (OrderedBase &n : order)
                if (n.vbase && n.vbase->base->vtable) {
                    n.vbase->vtableWord = uint32_t(r);
                    r += n.vbase->base->vtable->nonVirtualSize;
                }
            c->vtable->object = CClass_MakeVTableObject(c, r);
            c->vtable->size = r;
        }
        // Catches a base that got no offset, for example a class that lists virtual bases without
        // having CLASS_FLAGS_HAS_VBASES set.
        for (OrderedBase &n : order)
            if (!n.placed)
                internal(__LINE__);
    }
    c->align = uint16_t(CMach_GetClassAlign(c));
    // A complete object needs a distinct address, so the size becomes 1. The flag lets a derived
    // class still place this one as a base without spending a byte.
    if (c->size == 0) {
        c->size = 1;
        c->flags |= CLASS_FLAGS_EMPTY;
    } else if (!(c->flags & CLASS_FLAGS_HAS_VBASES) || c->sominfo) {
        int16_t a = CMach_GetTypeAlign(c, 0);
        if (a > 1)
            c->size = (c->size + uint32_t(a) - 1) / uint32_t(a) * uint32_t(a);
    }
    c->flags |= CLASS_FLAGS_DEFINED;
    // A POD class keeps its tail padding when used as a base, so members of a derived class are
    // not placed inside it.
    if (CClass_IsPODClass(c))
        c->sizeWithoutVBases = c->size;
    copts.structalignment = savedAlignment;
}

// Returns the parameters as the source declares them, without the implicit ones. A constructor
// taking (this, flag, int) in a class with virtual bases yields the list starting at int, and a
// destructor yields null.
FunctionParam *CABI_GetFuncArgList(Type *type)
{
    if (!type || type->kind != TK_FUNC)
        internal(__LINE__);
    auto *function = static_cast<FunctionType *>(type);
    FunctionParam *args = function->args;
    // A static member function carries no `this`, nor the method flag.
    if (!(function->flags & FUNC_FLAGS_METHOD))
        return args;
    // A method must begin with a real `this` parameter. A list marker in that place is an internal
    // error, because stepping past it would not give a parameter list.
    if (!args || CDecl_IsListMarker(args))
        internal(__LINE__);
    if (function->flags & FUNC_FLAGS_DESTRUCTOR)
        return nullptr;
    args = args->next;
    // Constructors are always of the longer form, which names the class.
    ClassType *c =
        function->flags & FUNC_FLAGS_CONSTRUCTOR ? static_cast<MemberFunctionType *>(function)->theclass : nullptr;
    if (c && !c->sominfo && (c->flags & CLASS_FLAGS_HAS_VBASES)) {
        if (!args || CDecl_IsListMarker(args))
            internal(__LINE__);
        args = args->next;
    }
    return args;
}
