// Type descriptors of classes: {name string, base table}. The base table
// lists every base reached only through public derivation and unambiguous
// (descriptor, offset), then for every private or ambiguous base that has
// public bases of its own a head (descriptor, offset | 0x80000000, count)
// and the bases publicly reachable from it, then a zero word.
#include "FrontEnd/C/CRTTI.h"

#include <cstring>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

struct SubBase {
    ClassType *tclass;
    uint32_t offset;
};

struct BaseEntry {
    ClassType *tclass;
    std::vector<SubBase> subs;
    uint32_t offset;
    bool isPrivate;
    bool ambiguous;
};

uint32_t virtualBaseOffset(ClassType *derived, ClassType *vbase) { return CClass_GetVBase(derived, vbase)->offset; }

// Entries are kept newest first, as the table lists them.
void collectBases(ClassType *derived, ClassType *base, std::vector<BaseEntry> &list, uint32_t offset, bool isPrivate)
{
    if (base != derived) {
        BaseEntry *found = nullptr;
        for (BaseEntry &e : list)
            if (e.tclass == base) {
                found = &e;
                break;
            }
        if (found && found->offset != offset) {
            found->ambiguous = true;
            list.insert(list.begin(), BaseEntry{base, {}, offset, isPrivate, true});
        } else if (found) {
            if (!isPrivate)
                found->isPrivate = false;
        } else {
            list.insert(list.begin(), BaseEntry{base, {}, offset, isPrivate, false});
        }
    }
    for (BaseClassRecord *b = base->bases; b; b = b->next) {
        uint32_t at = b->isVirtual ? virtualBaseOffset(derived, b->base) : offset + b->offset;
        collectBases(derived, b->base, list, at, isPrivate || b->access == 1);
    }
}

void collectPublicSubBases(ClassType *derived, BaseEntry &entry, ClassType *k, uint32_t offset)
{
    for (BaseClassRecord *b = k->bases; b; b = b->next) {
        if (b->access != 0 || (b->isVirtual && entry.ambiguous))
            continue;
        uint32_t at = b->isVirtual ? virtualBaseOffset(derived, b->base) : offset + b->offset;
        bool known = false;
        for (SubBase &s : entry.subs)
            known = known || (s.tclass == b->base && s.offset == at);
        if (!known && b->base != entry.tclass)
            entry.subs.push_back({b->base, at});
        collectPublicSubBases(derived, entry, b->base, at);
    }
}

void putWord(std::vector<uint8_t> &bytes, uint32_t value)
{
    uint8_t w[4];
    CMach_InitIntMem(&stunsignedlong, CInt64{value, 0}, w);
    bytes.insert(bytes.end(), w, w + 4);
}

// The base table of a class, or null when it has nothing to list.
Object *baseTable(ClassType *c)
{
    std::vector<BaseEntry> list;
    for (BaseClassRecord *b = c->bases; b; b = b->next)
        collectBases(c, b->base, list, b->isVirtual ? virtualBaseOffset(c, b->base) : b->offset, b->access == 1);
    for (BaseEntry &e : list)
        if (e.isPrivate || e.ambiguous)
            collectPublicSubBases(c, e, e.tclass, e.offset);
    std::vector<uint8_t> bytes;
    std::vector<InitReloc> relocs;
    auto entry = [&](ClassType *k, uint32_t offset) {
        relocs.push_back(InitReloc{nullptr, CRTTI_GetTypeInfoObject(k, 0), uint32_t(bytes.size()), 0});
        putWord(bytes, 0);
        putWord(bytes, offset);
    };
    for (BaseEntry &e : list)
        if (!e.isPrivate && !e.ambiguous)
            entry(e.tclass, e.offset);
    for (BaseEntry &e : list) {
        if (!(e.isPrivate || e.ambiguous) || e.subs.empty())
            continue;
        entry(e.tclass, e.offset | 0x80000000u);
        putWord(bytes, uint32_t(e.subs.size()));
        for (SubBase &s : e.subs)
            entry(s.tclass, s.offset);
    }
    if (bytes.empty())
        return nullptr;
    putWord(bytes, 0);
    Object *table = CParser_NewDataObject();
    table->name = CParser_GetUniqueName();
    table->type = CDecl_NewStructType(uint32_t(bytes.size()), 4);
    table->qual = Q_CONST;
    table->sclass = SCLASS_STATIC;
    InitReloc *head = nullptr, **tail = &head;
    for (InitReloc &r : relocs) {
        *tail = &r;
        tail = &r.next;
    }
    CInit_DeclareData(table, bytes.data(), head, uint32_t(bytes.size()));
    return table;
}

}  // namespace

Object *CRTTI_GetTypeInfoObject(Type *type, uint32_t qual)
{
    if (type->kind != TK_CLASS) {
        // One descriptor per type and qualifiers, found again by its name.
        NameNode *name = CMangler_TypeDescriptorName(type, qual);
        for (ScopeObjectList *l = CScope_FindLocalName(CScope_GlobalNamespace, name); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_KIND_OBJECT)
                return static_cast<Object *>(l->object);
        Object *o = CParser_NewDataObject();
        o->name = name;
        o->type = CDecl_NewStructType(8, 4);
        o->qual = Q_CONST | Q_SELECTANY;
        CScope_AddObject(CScope_GlobalNamespace, o->name, o);
        return o;
    }
    auto *c = static_cast<ClassType *>(type);
    if (!(c->flags & CLASS_FLAGS_DEFINED))
        CError_Error(37, type, qual);
    if (c->rttiObject)
        return c->rttiObject;
    Object *o = CParser_NewDataObject();
    o->name = CMangler_TypeDescriptorName(type, qual);
    o->type = CDecl_NewStructType(8, 4);
    o->qual = Q_CONST | Q_SELECTANY;
    CScope_AddObject(CScope_GlobalNamespace, o->name, o);
    c->rttiObject = o;
    return o;
}

void CRTTI_WriteTypeDescriptor(Object *descriptor, Type *type, uint32_t qual)
{
    const char *text = CError_GetTypeName(type, qual, 1);
    Object *name = CInit_DeclarePooledData(text, uint32_t(std::strlen(text) + 1), false, false);
    InitReloc relocs[2] = {{nullptr, name, 0, 0}, {nullptr, nullptr, 4, 0}};
    if (type->kind == TK_CLASS)
        if (Object *table = baseTable(static_cast<ClassType *>(type))) {
            relocs[1].target = table;
            relocs[0].next = &relocs[1];
        }
    uint8_t bytes[8] = {};
    CInit_DeclareData(descriptor, bytes, relocs, 8);
}
