/*
 * Builds the CodeView debug information of an object file: a type section, a file-level symbol
 * section and a symbol section for each function passed in. Writers refer to a type through
 * AddTypeRef, which stores its index if known and otherwise queues a record and notes the slot to
 * patch. CV_OutputTypes later drains that queue, numbers the records as it writes them and fills
 * the waiting slots. All calls share one state, so the order is CV_BeginFile, function and data
 * output, CV_OutputTypes, then CV_EndFile, which discards it.
 */
#include "BackEnd/Common/CodeView/CodeView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/LocalScopes.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kSource = "BackEnd/Common/CodeView/CodeView";
constexpr const char *kVersion = "Quorzell Tidewright C/C++ x86 V3.2";

using Buffer = std::vector<uint8_t>;

// A four-byte type index still to be filled in. It keeps an offset and not a byte address, because
// the vector may move its bytes as it grows; the buffer object itself must stay in place until the
// patch is applied.
struct Patch {
    Buffer *buffer;
    uint32_t offset;
};

// An index of 0 means the record is not written yet. Until then references collect in patches, and
// writeType fills them once the number is known.
struct TypeRecord {
    Type *type;
    std::vector<Patch> patches;
    uint32_t index = 0;
};

struct UdtRecord {
    Type *type;
    std::string name;
};

// State of the file being compiled. The queue owns the TypeRecords and fixes the order they are
// written in, while lookup points at the same objects to find duplicates.
struct State {
    bool started = false;
    COFFSection *symbols = nullptr;  // the file-level .debug$S
    COFFSection *types = nullptr;
    std::vector<TypeRecord *> queue;
    std::unordered_multimap<uint64_t, TypeRecord *> lookup;
    // CodeView keeps indices below 0x1000 for built-in types. Later records are numbered by their
    // position in the section, so each record written there must take exactly one number, in
    // writing order.
    uint32_t nextIndex = 0x1000;
    std::vector<UdtRecord> udts;
    StructType *memberPointer = nullptr;
    std::vector<Type *> ownedTypes;  // pointers made for `this`
} S;

// The abort keeps the noreturn promise should MlInternalError come back, and lets callers such as
// CV_ConvertRegister end without returning a value.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    std::abort();
}

void put8(Buffer &b, uint32_t v) { b.push_back(uint8_t(v)); }
void put16(Buffer &b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Shifting byte by byte gives little-endian output whatever the host's byte order: 0x1003 becomes
// 03 10 00 00.
void put32(Buffer &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void set16(Buffer &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Overwrites four bytes in place. They must already exist, since nothing here checks the bounds or
// extends the buffer.
void set32(Buffer &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A name with a length byte, cut to 127 characters.
void putCountedName(Buffer &b, const std::string &name)
{
    size_t n = name.size() > 127 ? 127 : name.size();
    put8(b, uint32_t(n));
    b.insert(b.end(), name.begin(), name.begin() + long(n));
}

// The name of a structure, class or union record in the dialect.
void putAggregateName(Buffer &b, const std::string &name)
{
    // The same option selects the record codes at the call sites. Code and name form must change
    // together, or a reader would take the first character of a name for its length, or the
    // reverse.
    if (copts.codevieworb9compatible) {
        putCountedName(b, name);
    } else {
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
    }
}

// Pads the record (or field-list entry) that began at `start` to 4 bytes.
void pad(Buffer &b)
{
    // Each pad byte tells how many bytes are left to the boundary, itself included: a size of 5
    // gets F3 F2 F1. The size counts from the buffer's start, which suits the type section because
    // its four-byte signature and aligned records keep every start aligned.
    while (b.size() % 4) {
        uint32_t left = uint32_t(4 - b.size() % 4);
        b.push_back(uint8_t(0xF0 + left));
    }
}

// Opens a record: the length is filled in by `endRecord`.
size_t beginRecord(Buffer &b, uint32_t leaf)
{
    size_t at = b.size();
    put16(b, 0);
    put16(b, leaf);
    return at;
}
// Call this after the record's last byte. The stored length leaves out its own two bytes: a record
// begun at 4 and ending at 16 stores 10.
void endRecord(Buffer &b, size_t at, bool padded = true)
{
    if (padded)
        pad(b);
    set16(b, at, uint32_t(b.size() - at - 2));
}

// Gives the built-in CodeView index of a type, or 0 when it has none, which callers take to mean
// that a record may be needed.
uint32_t primitiveIndex(const Type *type)
{
    if (type->kind == TK_VOID)
        return 0x0003;
    if (type->kind != TK_INT && type->kind != TK_FLOAT)
        return 0;
    switch (static_cast<const IntegralType *>(type)->integral & 0xFF) {
    case IT_BOOL: return 0x0030;
    case IT_CHAR:
    case IT_SCHAR: return 0x0010;
    case IT_UCHAR: return 0x0020;
    case IT_WCHAR_T: return 0x0071;
    case IT_SHORT: return 0x0072;
    case IT_USHORT: return 0x0073;
    case IT_INT: return 0x0074;
    case IT_UINT: return 0x0075;
    case IT_LONG: return 0x0012;
    case IT_ULONG: return 0x0022;
    case IT_LONGLONG: return 0x0013;
    case IT_ULONGLONG: return 0x0023;
    case IT_FLOAT: return 0x0040;
    case IT_DOUBLE: return 0x0041;
    // Without the ten-byte option a long double is described exactly as a double.
    case IT_LONGDOUBLE: return copts.ten_byte_long_double ? 0x0042 : 0x0041;
    default: return 0;
    }
}

// The pointer bits CodeView has no primitive form for.
constexpr uint32_t kPointerQualifiers = Q_CONST | Q_VOLATILE | Q_REFERENCE | Q_RESTRICT;

// A kind listed here needs a case in writeType; without one its record would keep index 0 and its
// references would stay unresolved.
bool queuedKind(uint8_t kind)
{
    switch (kind) {
    case TK_ENUM:
    case TK_STRUCT:
    case TK_CLASS:
    case TK_FUNC:
    case TK_BITFIELD:
    case TK_MEMBERPOINTER:
    case TK_ARRAY:
    case TK_POINTER: return true;
    default: return false;
    }
}

// A shallow key: records that may match share it.
uint64_t typeKey(const Type *t)
{
    uint64_t key = uint64_t(t->kind) << 56 ^ uint64_t(t->size) << 24;
    switch (t->kind) {
    case TK_POINTER: {
        auto *p = static_cast<const PointerType *>(t);
        // The qualifiers belong in the key because sameType tells pointers apart by them. Whatever
        // is mixed in must be equal for types that sameType accepts, or the search looks under
        // another key and a second record is queued.
        key ^= uint64_t(p->qual & kPointerQualifiers) << 8;
        if (p->target)
            key ^= uint64_t(p->target->kind) << 48 ^ uint64_t(p->target->size) << 4;
        break;
    }
    case TK_ARRAY:
        if (auto *e = static_cast<const ArrayType *>(t)->element)
            key ^= uint64_t(e->kind) << 48 ^ uint64_t(e->size) << 4;
        break;
    case TK_BITFIELD: {
        auto *b = static_cast<const BitfieldType *>(t);
        key ^= uint64_t(b->offset) << 8 ^ uint64_t(b->bitlength) << 16 ^ uint64_t(uintptr_t(b->bitfieldType));
        break;
    }
    // Enums and aggregates add their own address, so a search is not slowed by every aggregate of
    // the same size. Function types add nothing to kind and size, so they share keys more often
    // and rely on sameType.
    case TK_ENUM:
    case TK_STRUCT:
    case TK_CLASS: key ^= uint64_t(uintptr_t(t)); break;
    default: break;
    }
    return key;
}

bool sameType(Type *a, Type *b)
{
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    // Two bitfields match only if they have the same declared type object, offset and width, which
    // are the three things their record holds.
    if (a->kind == TK_BITFIELD) {
        auto *x = static_cast<BitfieldType *>(a), *y = static_cast<BitfieldType *>(b);
        return x->bitfieldType == y->bitfieldType && x->offset == y->offset && x->bitlength == y->bitlength;
    }
    // Qualifiers are written into the pointer record's attributes, so pointers that differ in them
    // cannot share one record.
    if (a->kind == TK_POINTER && (static_cast<PointerType *>(a)->qual & kPointerQualifiers) !=
                                     (static_cast<PointerType *>(b)->qual & kPointerQualifiers))
        return false;
    return CParser_TypesMatch(a, b);
}

// Returns the existing record of a matching type or queues a new one. Nothing is written here, so
// a caller halfway through a record can ask for other types without breaking up its own bytes.
TypeRecord *findOrQueue(Type *type)
{
    uint64_t key = typeKey(type);
    auto range = S.lookup.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (sameType(it->second->type, type))
            return it->second;
    auto *r = new TypeRecord{type, {}, 0};
    S.queue.push_back(r);
    S.lookup.emplace(key, r);
    return r;
}

// The queued record of a type (none for primitive types and kinds without
// records) and its index: primitive, written, or 0 while it waits.
TypeRecord *CV_GetTypeRecord(Type *type, uint32_t *index)
{
    *index = 0;
    if (!type)
        return nullptr;
    if ((*index = primitiveIndex(type)))
        return nullptr;
    if (type->kind == TK_POINTER) {
        auto *pt = static_cast<PointerType *>(type);
        // A plain pointer to a built-in type has a built-in index itself, 0x0400 above its
        // target's: int is 0x0074, so a pointer to int is 0x0474. A target of 0 is not built in,
        // and a qualified pointer needs a record to carry its qualifiers.
        if (!(pt->qual & kPointerQualifiers) && pt->target) {
            uint32_t target = primitiveIndex(pt->target);
            if (target >= 1 && target <= 0xFF) {
                *index = target + 0x0400;
                return nullptr;
            }
        }
    }
    if (!queuedKind(type->kind))
        return nullptr;
    TypeRecord *record = findOrQueue(type);
    *index = record->index;
    return record;
}

// The printable name of a type; structures and unions without their key.
std::string typeName(Type *type)
{
    const char *text = CError_GetTypeName(type, 0, 1);
    std::string name = text ? text : "";
    if (type->kind == TK_STRUCT || type->kind == TK_CLASS) {
        // At most one leading key is removed. For a TK_CLASS type "struct " and "union " go but
        // "class " stays, while a TK_STRUCT type loses any of the three.
        for (const char *key : {"struct ", "union ", "class "})
            if (name.compare(0, std::strlen(key), key) == 0 &&
                (type->kind == TK_STRUCT || std::strcmp(key, "class ") != 0)) {
                name.erase(0, std::strlen(key));
                break;
            }
    }
    return name;
}

// A type without a name or tag, or one whose printed name comes out empty, is called "__unnamed",
// so an aggregate record does not end up with an empty name.
std::string aggregateName(Type *type)
{
    bool named = type->kind == TK_CLASS ? static_cast<ClassType *>(type)->name != nullptr
                                        : static_cast<StructType *>(type)->tag != nullptr;
    if (!named)
        return "__unnamed";
    std::string name = typeName(type);
    return name.empty() ? "__unnamed" : name;
}

// Notes a class name for PutUDT. Unnamed classes are skipped, and a repeated pair of class and
// name is dropped, since the same class arrives here as itself, as a base and through its virtual
// table. The caller must see that the class also has a queued record.
void addUdt(ClassType *c)
{
    if (!c->name)
        return;
    std::string name = typeName(c);
    for (const UdtRecord &u : S.udts)
        if (u.type == c && u.name == name)
            return;
    S.udts.push_back({c, name});
}

// The one structure that stands for every member pointer in the type
// records, made once per file.
StructType *memberPointerStruct()
{
    if (S.memberPointer)
        return S.memberPointer;
    // The three four-byte members at offsets 0, 4 and 8 make up the size of 12, so size and
    // offsets must change together. CV_Init deletes the structure and its fields.
    auto *s = new StructType();
    s->kind = TK_STRUCT;
    s->size = 12;
    s->stype = STRUCT_KIND_STRUCT;
    s->defined = 1;
    s->align = 4;
    auto *adj = new StructField{nullptr, &stsignedlong, NameTable_GetName("adj"), 0, 0};
    auto *ventry = new StructField{nullptr, &stsignedlong, NameTable_GetName("ventry"), 4, 0};
    auto *ptr = new StructField{nullptr, &stvoidptr, NameTable_GetName("ptr"), 8, 0};
    adj->next = ventry;
    ventry->next = ptr;
    s->members = adj;
    S.memberPointer = s;
    return s;
}

// CodeView numbers private 1, protected 2 and public 3, so an access of 0 becomes 3. An unknown
// value gives 0, which states no access.
uint16_t accessCode(uint8_t access)
{
    switch (access) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

void reportTruncated(const std::string &name) { X86Error_Report(95, 1, name.c_str()); }

// LF_MEMBER into a field list.
void putMember(Buffer &b, uint16_t attribute, Type *type, int64_t offset, const std::string &name)
{
    // The first code goes with a counted name and the second with a zero-terminated one, matching
    // the choice putAggregateName makes from the same option.
    put16(b, copts.codevieworb9compatible ? 0x1405 : 0x150D);
    put16(b, attribute);
    AddTypeRef(&b, type);
    CV_PutNumeric(&b, offset);
    putAggregateName(b, name);
    pad(b);
}

// Writes the members as one field-list record and returns how many it kept. The caller takes the
// list's index right after the call, before it writes another record, so that number and position
// agree.
uint16_t CV_PutStructFieldList(Buffer &b, StructType *s, const std::string &name)
{
    size_t at = beginRecord(b, 0x1203);
    uint16_t count = 0;
    for (StructField *f = s->members; f; f = f->next) {
        size_t before = b.size();
        putMember(b, 3, f->type, f->offset, f->name ? f->name->text : "");
        // The record length is a 16-bit field, so the list stops growing at 0xFFFF bytes and the
        // returned count covers just the members kept.
        if (b.size() - at - 2 > 0xFFFF) {
            b.resize(before);
            reportTruncated(name.empty() || name == "__unnamed" ? "<unnamed struct>" : name);
            break;
        }
        ++count;
    }
    endRecord(b, at);
    return count;
}

// Finds the first function or virtual function in the class scope that has a function type. Only
// this one is described in the field list; a class without members or without such a function
// gives null.
Object *firstMemberFunction(ClassType *c)
{
    if (!c->members)
        return nullptr;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, c->members);
    while (Object *o = CScope_NextObject(&it))
        if ((o->datatype == DATA_KIND_FUNCTION || o->datatype == DATA_KIND_VFUNCTION) && o->type &&
            o->type->kind == TK_FUNC)
            return o;
    return nullptr;
}

// Makes an unqualified pointer type that the source program need not contain. A queued TypeRecord
// may hold on to it, so it has to live until CV_Init frees ownedTypes.
Type *pointerTo(Type *target)
{
    auto *p = new PointerType();
    p->kind = TK_POINTER;
    p->size = 4;
    p->target = target;
    p->qual = 0;
    S.ownedTypes.push_back(p);
    return p;
}

// Writes the list in a fixed order: direct bases, virtual bases, table pointer, one member
// function, then data members. The shapePointer is the index of an already written record, or 0
// for a class without a virtual table.
uint16_t CV_PutClassFieldList(Buffer &b, ClassType *c, uint32_t shapePointer, const std::string &name)
{
    size_t at = beginRecord(b, 0x1203);
    addUdt(c);
    uint16_t count = 0;
    bool full = false;
    // Called after each entry to accept it or stop the list at the 16-bit length limit. Once full
    // is set the later groups are skipped too, and the truncation is reported a single time.
    auto keep = [&](size_t before) {
        if (b.size() - at - 2 > 0xFFFF) {
            b.resize(before);
            if (!full)
                reportTruncated(name);
            full = true;
            return false;
        }
        ++count;
        return true;
    };
    for (BaseClassRecord *base = c->bases; base && !full; base = base->next) {
        // Virtual bases are left to the next loop, so a base is not listed both ways.
        if (base->isVirtual)
            continue;
        size_t before = b.size();
        put16(b, 0x1400);
        put16(b, accessCode(base->access));
        AddTypeRef(&b, base->base);
        CV_PutNumeric(&b, base->offset);
        pad(b);
        if (keep(before))
            addUdt(base->base);
    }
    for (VirtualBaseRecord *v = c->vbases; v && !full; v = v->next) {
        size_t before = b.size();
        // A virtual base appears as a data member of pointer type, placed at its vtableWord offset
        // and named after the base.
        std::string baseName = v->base->name ? typeName(v->base) : "<unnamed class>";
        putMember(b, 3, pointerTo(v->base), v->vtableWord, baseName);
        keep(before);
    }
    if (c->vtable && !full) {
        size_t before = b.size();
        // This entry is 8 bytes long, so it keeps the list aligned without a call to pad.
        put16(b, 0x1409);
        put16(b, 0);
        put32(b, shapePointer);
        keep(before);
    }
    if (Object *m = full ? nullptr : firstMemberFunction(c)) {
        size_t before = b.size();
        auto *mt = static_cast<FunctionType *>(m->type);
        bool isStatic = !(mt->flags & FUNC_FLAGS_METHOD);
        bool isVirtual = m->datatype == DATA_KIND_VFUNCTION;
        // Bits 0 and 1 hold the access, and the bits above them the method property. A public
        // virtual method gives 3 | 0x10 = 0x13, and 0x13 >> 2 is property 4.
        uint16_t attribute = uint16_t(accessCode(m->access) | (isStatic ? 0x08 : 0) | (isVirtual ? 0x10 : 0));
        put16(b, 0x140B);
        put16(b, attribute);
        AddTypeRef(&b, m->type);
        uint32_t property = (attribute >> 2) & 7;
        // Properties 4 and 6 have the virtual bit set, and CodeView expects a table offset after
        // the type for them. For the others the name follows directly, so an extra field would
        // shift it.
        if (property == 4 || property == 6)
            put32(b, (mt->flags & FUNC_FLAGS_METHOD) ? uint32_t(static_cast<MemberFunctionType *>(mt)->vtblIndex) : 0);
        putCountedName(b, CError_GetNameString(c->members, m->name));
        pad(b);
        keep(before);
    }
    for (ClassMember *m = c->ivars; m && !full; m = m->next) {
        size_t before = b.size();
        putMember(b, accessCode(m->access), m->type, m->offset, m->name ? m->name->text : "");
        keep(before);
    }
    endRecord(b, at);
    return count;
}

// Writes one record (and the records it takes with it), giving it its index.
void writeType(TypeRecord *r)
{
    // The reference stays good through the whole record because AddTypeRef queues further types
    // and does not write them here.
    Buffer &b = *COFF_GetSectionData(S.types);
    Type *type = r->type;
    switch (type->kind) {
    case TK_ENUM: {
        auto *e = static_cast<EnumType *>(type);
        uint16_t n = 0;
        // The count goes into the enum record ahead of the list, so the enumerators are walked
        // once to count and again to write.
        for (auto *c = static_cast<EnumConstEntry *>(e->enumerators); c; c = c->next)
            ++n;
        size_t at = beginRecord(b, 0x1007);
        put16(b, n);
        put16(b, 0);
        AddTypeRef(&b, e->underlying ? e->underlying : &stsignedint);
        // The enum record precedes its list and takes the lower number, so this slot stays 0 until
        // the list is done. For the first type of a file the enum would be 0x1000 and its list
        // 0x1001.
        size_t listSlot = b.size();
        put32(b, 0);
        // A missing name, or one that starts with "@", is written as an empty name.
        std::string name = e->name && e->name->text[0] != '@' ? typeName(e) : "";
        putCountedName(b, name);
        endRecord(b, at);
        r->index = S.nextIndex++;
        size_t list = beginRecord(b, 0x1203);
        for (auto *c = static_cast<EnumConstEntry *>(e->enumerators); c; c = c->next) {
            put16(b, 0x0403);
            put16(b, 3);
            // Joins the two halves into one 64-bit value. The high half passes through unsigned
            // types, so the shift is well defined for negative enumerators.
            CV_PutNumeric(&b, int64_t(uint64_t(uint32_t(c->value.hi)) << 32 | c->value.lo));
            putCountedName(b, c->name ? c->name->text : "");
            pad(b);
        }
        endRecord(b, list);
        set32(b, listSlot, S.nextIndex++);
        break;
    }
    case TK_MEMBERPOINTER:
    case TK_STRUCT: {
        // Each queued member pointer type is written with the layout of the shared 12-byte
        // structure, not with its own class or target.
        auto *s = type->kind == TK_STRUCT ? static_cast<StructType *>(type) : memberPointerStruct();
        // Kinds from STRUCT_KIND_M64 upward get no record. The index stays 0, and references keep
        // the 0 that AddTypeRef stored, which means no type.
        if (s->stype >= STRUCT_KIND_M64) {
            r->index = 0;
            r->patches.clear();
            return;
        }
        std::string name = type->kind == TK_STRUCT ? aggregateName(s) : "__unnamed";
        uint32_t list = 0;
        uint16_t count = 0;
        // A structure of size 0 gets no field list; its record has count 0 and list index 0.
        if (s->size) {
            count = CV_PutStructFieldList(b, s, name);
            list = S.nextIndex++;
        }
        bool isUnion = s->stype == STRUCT_KIND_UNION;
        size_t at = beginRecord(b, isUnion ? (copts.codevieworb9compatible ? 0x1006 : 0x1506)
                                           : (copts.codevieworb9compatible ? 0x1005 : 0x1505));
        put16(b, count);
        put16(b, 0);
        put32(b, list);
        // Union records have no fields for derivation and table shape, so these eight bytes belong
        // to structures only.
        if (!isUnion) {
            put32(b, 0);
            put32(b, 0);
        }
        CV_PutNumeric(&b, s->size);
        putAggregateName(b, name);
        endRecord(b, at);
        r->index = S.nextIndex++;
        break;
    }
    case TK_CLASS: {
        auto *c = static_cast<ClassType *>(type);
        std::string name = aggregateName(c);
        uint32_t shape = 0, shapePointer = 0;
        // The shape and the pointer to it are written before the field list, which needs the
        // pointer's index. Both numbers are taken on the spot, so neither reference needs a patch.
        if (c->vtable) {
            // The table's first 8 bytes are not function slots. A table of 20 bytes has (20 - 8) /
            // 4 = 3 slots, and one of 8 bytes or less has none.
            uint32_t n = c->vtable->size > 8 ? uint32_t(c->vtable->size - 8) / 4 : 0;
            size_t at = beginRecord(b, 0x000A);
            put16(b, n);
            // Two slots share a byte, four bits each, and an odd last slot leaves its lower half
            // 0: three slots give 55 50.
            for (uint32_t k = 0; k < n; k += 2)
                put8(b, k + 1 < n ? 0x55 : 0x50);
            endRecord(b, at);
            shape = S.nextIndex++;
            size_t p = beginRecord(b, 0x1002);
            put32(b, shape);
            put32(b, 0x0A);
            endRecord(b, p);
            shapePointer = S.nextIndex++;
        }
        uint32_t list = 0;
        uint16_t count = 0;
        if (c->size) {
            count = CV_PutClassFieldList(b, c, shapePointer, name);
            list = S.nextIndex++;
        }
        bool isUnion = c->mode == CLASS_MODE_UNION;
        size_t at = beginRecord(b, isUnion ? (copts.codevieworb9compatible ? 0x1006 : 0x1506)
                                           : (copts.codevieworb9compatible ? 0x1004 : 0x1504));
        put16(b, count);
        put16(b, 0);
        put32(b, list);
        if (!isUnion) {
            put32(b, 0);
            put32(b, shape);
        }
        CV_PutNumeric(&b, c->size);
        putAggregateName(b, name);
        endRecord(b, at);
        r->index = S.nextIndex++;
        break;
    }
    case TK_FUNC: {
        auto *f = static_cast<FunctionType *>(type);
        bool method = (f->flags & FUNC_FLAGS_METHOD) != 0;
        uint16_t convention = f->attributes & FUNC_CALL_MASK;
        // Stdcall is tested first, then fastcall. A method with no convention flags becomes 11,
        // CodeView's thiscall, and anything else is 0, the near C convention.
        uint8_t cc = (convention & FUNC_CALL_STDCALL)    ? 7
                     : (convention & FUNC_CALL_FASTCALL) ? 4
                     : (method && !convention)           ? 11
                                                         : 0;
        uint32_t n = 0;
        // The marker ends the parameter list and is not counted. The loop that writes the types
        // below uses the same test, and the two must agree because n is stored in both records.
        if (!CDecl_IsListMarker(f->args))
            for (FunctionParam *p = f->args; p && !CDecl_IsListMarker(p); p = p->next)
                ++n;
        size_t at = beginRecord(b, method ? 0x1009 : 0x1008);
        AddTypeRef(&b, f->result);
        if (method) {
            ClassType *c = static_cast<MemberFunctionType *>(f)->theclass;
            AddTypeRef(&b, c);
            // The type of "this" is a fresh pointer to the class, and findOrQueue can fold it into
            // an earlier matching one. Without a class both slots stay 0.
            AddTypeRef(&b, c ? pointerTo(c) : nullptr);
        }
        put8(b, cc);
        put8(b, 0);
        put16(b, n);
        size_t argSlot = b.size();
        put32(b, 0);
        if (method)
            put32(b, 0);
        // No padding is needed: the fields add up to 16 bytes for a function and 28 for a method,
        // and the argument list consists of four-byte items after its header.
        endRecord(b, at, false);
        r->index = S.nextIndex++;
        size_t args = beginRecord(b, 0x1201);
        put32(b, n);
        if (!CDecl_IsListMarker(f->args))
            for (FunctionParam *p = f->args; p && !CDecl_IsListMarker(p); p = p->next)
                AddTypeRef(&b, p->type);
        endRecord(b, args, false);
        set32(b, argSlot, S.nextIndex++);
        break;
    }
    case TK_BITFIELD: {
        auto *bf = static_cast<BitfieldType *>(type);
        size_t at = beginRecord(b, 0x1205);
        AddTypeRef(&b, bf->bitfieldType);
        // CodeView wants the width first and the bit position second.
        put8(b, bf->bitlength);
        put8(b, bf->offset);
        endRecord(b, at);
        r->index = S.nextIndex++;
        break;
    }
    case TK_POINTER: {
        auto *p = static_cast<PointerType *>(type);
        // The base value 0x0A is a near 32-bit pointer, and 0x20 marks a reference. The qualifiers
        // are added as bits, so a const volatile pointer ends as 0x60A.
        uint32_t attributes = (p->qual & Q_REFERENCE) ? 0x2A : 0x0A;
        if (p->qual & Q_VOLATILE)
            attributes |= 0x200;
        if (p->qual & Q_CONST)
            attributes |= 0x400;
        if (p->qual & Q_RESTRICT)
            attributes |= 0x1000;
        size_t at = beginRecord(b, 0x1002);
        AddTypeRef(&b, p->target);
        put32(b, attributes);
        endRecord(b, at);
        r->index = S.nextIndex++;
        break;
    }
    case TK_ARRAY: {
        auto *a = static_cast<ArrayType *>(type);
        size_t at = beginRecord(b, 0x1003);
        AddTypeRef(&b, a->element);
        // The index type is unsigned long, and the size that follows is the whole array in bytes,
        // not the number of elements. The zero byte after it is an empty name.
        put32(b, 0x0022);
        CV_PutNumeric(&b, a->size);
        put8(b, 0);
        endRecord(b, at);
        r->index = S.nextIndex++;
        break;
    }
    default: return;
    }
    // Every reference made while this type had no number is filled now, including those in
    // function symbol sections. Later references find the index set and add no patches.
    for (const Patch &p : r->patches)
        set32(*p.buffer, p.offset, r->index);
    r->patches.clear();
}

// Needs a class whose record is already written, as an index of 0 ends the compilation. That is
// why CV_OutputTypes calls it after the queue is empty.
void PutUDT(const UdtRecord &u)
{
    uint32_t index;
    CV_GetTypeRecord(u.type, &index);
    if (!index)
        fail("PutUDT", 2208);
    Buffer &b = *COFF_GetSectionData(S.symbols);
    size_t at = beginRecord(b, copts.codevieworb9compatible ? 0x1003 : 0x1108);
    put32(b, index);
    putAggregateName(b, u.name);
    endRecord(b, at, false);
}

// ---------------------------------------------------------------- symbols

void putRelocatedAddress(Buffer &b, COFFSection *section, uint32_t offset, uint32_t reference)
{
    // Each relocation is added before its field is written, because the current buffer size is the
    // field's position. The buffer must therefore be the data of the same section.
    ObjGen_AddReloc(section, uint32_t(b.size()), reference, 4, 2);
    put32(b, offset);
    ObjGen_AddReloc(section, uint32_t(b.size()), reference, 2, 3);
    put16(b, 0);
}

void CV_PutDataSymbol(COFFSection *section, uint16_t kind, Type *type, uint32_t offset, uint32_t reference,
                      const std::string &name)
{
    Buffer &b = *COFF_GetSectionData(section);
    size_t at = beginRecord(b, kind);
    AddTypeRef(&b, type);
    putRelocatedAddress(b, section, offset, reference);
    putCountedName(b, name);
    endRecord(b, at, false);
}

// Writes one variable at one location. A second register of -1 means there is none, and a location
// of kind ObjLocNone writes nothing.
void output_symbol(Buffer &b, const std::string &name, Type *type, uint8_t kind, int32_t value, int32_t second)
{
    size_t at;
    switch (kind) {
    case ObjLocNone: return;
    case ObjLocRegister:
    case ObjLocFPRegister: {
        at = beginRecord(b, 0x1001);
        AddTypeRef(&b, type);
        uint16_t reg = CV_ConvertRegister(value, kind == ObjLocFPRegister);
        // A value in two registers packs the second into the high byte: registers 0 and 2 convert
        // to 17 and 19, giving 0x1311. This works because each converted number fits in one byte.
        if (second >= 0)
            reg = uint16_t(reg | CV_ConvertRegister(second, kind == ObjLocFPRegister) << 8);
        put16(b, reg);
        break;
    }
    case ObjLocEBPFrame:
        at = beginRecord(b, 0x1006);
        put32(b, uint32_t(value));
        AddTypeRef(&b, type);
        break;
    case ObjLocESPFrame:
    case ObjLocEBXFrame:
        at = beginRecord(b, 0x100D);
        put32(b, uint32_t(value));
        AddTypeRef(&b, type);
        // These are the CodeView numbers of ESP and EBX, the same that CV_ConvertRegister gives
        // for registers 4 and 3.
        put16(b, kind == ObjLocESPFrame ? 21 : 20);
        break;
    default: fail("output_symbol", 477);
    }
    putCountedName(b, name);
    endRecord(b, at, false);
}

bool isSigned(const Type *t)
{
    if (t->kind != TK_INT)
        return true;
    switch (static_cast<const IntegralType *>(t)->integral & 0xFF) {
    case IT_UCHAR:
    case IT_USHORT:
    case IT_UINT:
    case IT_ULONG:
    case IT_ULONGLONG:
    case IT_BOOL:
    case IT_WCHAR_T: return false;
    default: return true;
    }
}

std::string displayName(Object *object);

// Routes a variable to the record that fits it. Locals are described by their stack frame
// location, and data objects by a relocated address. A null function means file level.
void OutputSymbol(COFFSection *section, Object *function, Object *variable)
{
    Buffer &b = *COFF_GetSectionData(section);
    if (variable->datatype == DATA_KIND_LOCAL) {
        std::string name = variable->name ? variable->name->text : "";
        if (name.compare(0, 1, "@") == 0 && name.find("return") != std::string::npos)
            name = "@return_struct@";
        // A variable without a valid location is left out, as there is no place to point the
        // debugger to.
        if (!StackFrame_HasObjectLocation(variable) || !StackFrame_IsObjectLocationValid(variable))
            return;
        ObjLocation loc;
        StackFrame_GetObjectLocation(variable, &loc);
        uint32_t size = variable->type ? variable->type->size : 0;
        if (StackFrame_IsLocationContiguous(loc, size)) {
            output_symbol(b, name, variable->type, loc.kind[0], loc.value[0], -1);
        } else if (loc.kind[0] == ObjLocRegister && loc.kind[1] == ObjLocRegister) {
            output_symbol(b, name, variable->type, ObjLocRegister, loc.value[0], loc.value[1]);
        } else {
            // What remains is a value whose halves lie in different kinds of places, which is
            // handled for 8 bytes only. It becomes two 4-byte variables, with the sign carried by
            // the high half and the low half unsigned.
            if (size != 8)
                fail("OutputSymbol", 578);
            std::string cut = name.substr(0, 252);
            output_symbol(b, cut + "@hi", isSigned(variable->type) ? &stsignedint : &stunsignedint, loc.kind[1],
                          loc.value[1], -1);
            output_symbol(b, cut + "@lo", &stunsignedint, loc.kind[0], loc.value[0], -1);
        }
        return;
    }
    if (variable->datatype != DATA_KIND_DATA)
        return;
    NameNode *linkName = CMangler_GetLinkName(variable);
    // Virtual tables and type descriptors met while a function is being written are skipped here;
    // at file level they pass this test.
    if (function && (std::strncmp(linkName->text, "??_7", 4) == 0 || std::strncmp(linkName->text, "??_R0", 5) == 0))
        return;
    // The number serves as the relocation reference below, so an object with a negative one cannot
    // be described.
    if (linkName->number < 0)
        return;
    uint32_t reference = uint32_t(linkName->number);
    if (std::strncmp(linkName->text, "??_7", 4) == 0) {
        // A virtual function table: public symbols for the table and each
        // base's part of it.
        std::string full = linkName->text;
        ClassType *c = variable->nspace ? variable->nspace->ownerClass : nullptr;
        if (c) {
            // Offset 8 steps over the table's first 8 bytes, the same ones the shape record leaves
            // out, and the full name is then given to offset 0. A null type writes index 0.
            CV_PutDataSymbol(section, 0x1009, nullptr, 8, reference, full.substr(0, full.size() - 1));
            for (BaseClassRecord *base = c->bases; base; base = base->next)
                if (base->base->name && base->vtableWord)
                    CV_PutDataSymbol(section, 0x1009, nullptr, base->vtableWord + 8, reference,
                                     full.substr(0, full.size() - 2) + base->base->name->text + "@@@");
            CV_PutDataSymbol(section, 0x1009, nullptr, 0, reference, full);
        } else {
            CV_PutDataSymbol(section, 0x1009, nullptr, 8, reference, full);
        }
        return;
    }
    std::string name = displayName(variable);
    bool local = function || variable->sclass == SCLASS_STATIC;
    bool thread = (variable->qual & Q_THREAD) != 0;
    // Data inside a function counts as local even if it is not static. Thread storage then selects
    // the second pair of codes.
    uint16_t kind = thread ? (local ? 0x100E : 0x100F) : (local ? 0x1007 : 0x1008);
    CV_PutDataSymbol(section, kind, variable->type, 0, reference, name);
}

std::string displayName(Object *object)
{
    std::string own = object->name ? object->name->text : "";
    std::string name;
    NameNode *linkName = CMangler_GetLinkName(object);
    // A function's static is placed while the function is compiled, under a
    // link name numbered after a "$" (C) or decorated with its function's
    // name after a "??" (C++).
    bool localStatic = object->sclass == SCLASS_STATIC && CScope_CurrentFunction &&
                       ((object->nspace && CScope_InLocalScope(object->nspace)) || std::strchr(linkName->text, '$') ||
                        (linkName->text[0] == '?' && std::strstr(linkName->text + 1, "??")));
    if (own.compare(0, 1, "?") == 0) {
        name = own;
    } else if (localStatic && copts.decorate_local_statics) {
        std::string path;
        std::string link = linkName->text;
        size_t mark = link.find("??");
        if (mark != std::string::npos) {
            size_t stop = link.find("@@", mark);
            std::string scopes = link.substr(mark + 2, stop == std::string::npos ? std::string::npos : stop - mark - 2);
            // The decorated form lists the innermost scope first.
            std::vector<std::string> parts;
            size_t from = 0;
            while (from <= scopes.size()) {
                size_t at = scopes.find('@', from);
                std::string part = scopes.substr(from, at == std::string::npos ? std::string::npos : at - from);
                if (!part.empty())
                    parts.insert(parts.begin(), part);
                if (at == std::string::npos)
                    break;
                from = at + 1;
            }
            for (size_t k = 0; k < parts.size(); ++k)
                path += (k ? "::" : "") + parts[k];
        } else if (CScope_CurrentFunction) {
            path = CError_GetQualifiedName(CScope_CurrentFunction->nspace, CScope_CurrentFunction->name);
        }
        name = own + "{" + path + "}";
    } else {
        const char *q = CError_GetQualifiedName(object->nspace, object->name);
        name = q ? q : own;
    }
    if (object->sclass == SCLASS_STATIC) {
        // For statics the text from the last "$" on is dropped, so "count$3" becomes "count". A
        // "$" in first position is kept, since cutting there would leave no name.
        size_t dollar = name.rfind('$');
        if (dollar != std::string::npos && dollar > 0)
            name.erase(dollar);
    }
    return name.substr(0, 127);
}

// Writes a scope and, by recursion, the scopes in it. The early return comes before any output, so
// a skipped scope leaves neither an opening nor a closing record.
void CV_OutputScopes(COFFSection *section, Object *function, uint32_t reference, LocalScope *scope)
{
    // A scope without variables below it is left out.
    std::vector<LocalScope *> stack{scope};
    bool hasVariables = false;
    while (!stack.empty() && !hasVariables) {
        LocalScope *s = stack.back();
        stack.pop_back();
        if (s->objects)
            hasVariables = true;
        for (LocalScope *c = s->firstChild; c; c = c->nextSibling)
            stack.push_back(c);
    }
    if (!hasVariables)
        return;
    Buffer &b = *COFF_GetSectionData(section);
    // The root scope gets no block of its own because the procedure record from CV_OutputFunction
    // already encloses it.
    bool inner = scope != CodeGen_ScopeRoot;
    if (inner) {
        size_t at = beginRecord(b, 0x0207);
        put32(b, 0);
        put32(b, 0);
        put32(b, uint32_t(scope->endOffset - scope->startOffset));
        putRelocatedAddress(b, section, uint32_t(scope->startOffset), reference);
        put8(b, 0);
        endRecord(b, at, false);
    }
    // The scope's objects are kept newest first; declaration order reads
    // better, so they are written oldest first.
    std::vector<Object *> objects;
    for (LocalScopeObject *o = scope->objects; o; o = o->next)
        objects.insert(objects.begin(), o->object);
    for (Object *o : objects) {
        const char *n = o->name ? o->name->text : "";
        // Names starting with "@" are skipped unless they contain "return"; OutputSymbol shows
        // those as "@return_struct@".
        if (n[0] == '@' && !std::strstr(n, "return"))
            continue;
        OutputSymbol(section, function, o);
    }
    for (LocalScope *c = scope->firstChild; c; c = c->nextSibling)
        CV_OutputScopes(section, function, reference, c);
    if (inner) {
        // Closes the block opened above. Opening and closing must stay paired, as the nesting of
        // symbols is read from their order.
        size_t at = beginRecord(b, 0x0006);
        endRecord(b, at, false);
    }
}

}  // namespace

// Maps register numbers group by group onto CodeView's: 0 to 7 become 17 to 24, 8 to 15 become 9
// to 16, and 16 to 23 become 1 to 8. Floating registers have their own range from 128. Numbers
// outside the groups, such as 30, end in fail.
uint16_t CV_ConvertRegister(int reg, bool floating)
{
    if (floating) {
        if (reg >= 0 && reg <= 7)
            return uint16_t(128 + reg);
        fail("convert_register", 411);
    }
    if (reg >= 0 && reg <= 7)
        return uint16_t(17 + reg);
    if (reg >= 8 && reg <= 15)
        return uint16_t(9 + reg - 8);
    if (reg >= 16 && reg <= 23)
        return uint16_t(1 + reg - 16);
    if (reg >= 24 && reg <= 29)
        return uint16_t(25 + reg - 24);
    // MM0-MM7 and XMM0-XMM7 by the published CodeView numbering.
    if (reg >= 32 && reg <= 39)
        return uint16_t(146 + reg - 32);
    if (reg >= 40 && reg <= 47)
        return uint16_t(154 + reg - 40);
    fail("convert_register", 404);
}

// Frees what the state owns and resets it, so calling it twice in a row does no harm. The sections
// are not freed, just forgotten.
void CV_Init()
{
    for (TypeRecord *r : S.queue)
        delete r;
    if (S.memberPointer) {
        for (StructField *f = S.memberPointer->members; f;) {
            StructField *next = f->next;
            delete f;
            f = next;
        }
        delete S.memberPointer;
    }
    // Only pointerTo adds to this list, which makes the cast valid; the objects must be deleted as
    // the type they were created with.
    for (Type *t : S.ownedTypes)
        delete static_cast<PointerType *>(t);
    S = State();
}

// Opens both file-level sections once; further calls return early. The other output functions do
// nothing until this has run.
void CV_BeginFile()
{
    if (S.started)
        return;
    S.started = true;
    uint32_t signature = copts.codevieworb9compatible ? 2 : 4;
    S.symbols = COFF_CreateSection(".debug$S", 0x42100048, 0, 0);
    S.symbols->symbol = COFF_AddSymbol(3, NameTable_GetName(".debug$S"), int16_t(S.symbols->number), 0, 1, false);
    Buffer &b = *COFF_GetSectionData(S.symbols);
    // The signature has to be the first four bytes, because CV_OutputTypes overwrites offset 0
    // once the dialect is settled.
    put32(b, signature);
    std::string version = kVersion;
    size_t at = beginRecord(b, 0x0001);
    put8(b, 3);
    put8(b, copts.cplusplus ? 1 : 0);
    put16(b, 0x0802);
    putCountedName(b, version);
    endRecord(b, at, false);
    S.types = COFF_CreateSection(".debug$T", 0x42100048, 0, 0);
    put32(*COFF_GetSectionData(S.types), signature);
}

void CV_EndFile() { CV_Init(); }

// Appends a four-byte type index. It is stored at once if known, and otherwise stays 0 with a
// patch noted on the type's record. A null type, or one without a record, keeps the 0.
void AddTypeRef(Buffer *buffer, Type *type)
{
    size_t slot = buffer->size();
    put32(*buffer, 0);
    if (!type)
        return;
    uint32_t index;
    TypeRecord *record = CV_GetTypeRecord(type, &index);
    // Looking up a type must not shorten the buffer, or the writes below would fall outside it.
    if (slot + 4 > buffer->size())
        fail("AddTypeRef", 1006);
    if (index)
        set32(*buffer, slot, index);
    else if (record)
        record->patches.push_back({buffer, uint32_t(slot)});
}

// Values from 0 to 0x7FFF are stored bare, because a first word of 0x8000 or more announces a
// typed number. So 40000 becomes 8002 9C40, -2 becomes 8001 FFFE, and 70000 becomes 8003 followed
// by four bytes.
void CV_PutNumeric(Buffer *buffer, int64_t value)
{
    if (value >= 0 && value <= 0x7FFF) {
        put16(*buffer, uint32_t(value));
    } else if (value >= 0x8000 && value <= 0xFFFF) {
        put16(*buffer, 0x8002);
        put16(*buffer, uint32_t(value));
    } else if (value >= -0x8000 && value <= -1) {
        put16(*buffer, 0x8001);
        put16(*buffer, uint32_t(value) & 0xFFFF);
    } else {
        put16(*buffer, 0x8003);
        put32(*buffer, uint32_t(value));
    }
}

// Must run after the functions and data objects are output, because a type queued later gets no
// record, and while the section buffers still exist, because patches are written into them.
void CV_OutputTypes()
{
    if (!S.started)
        return;
    // The sections were opened before the command line's pragmas were read:
    // their signatures follow the dialect the records are written in.
    uint32_t signature = copts.codevieworb9compatible ? 2 : 4;
    set32(*COFF_GetSectionData(S.symbols), 0, signature);
    set32(*COFF_GetSectionData(S.types), 0, signature);
    // Records queued while writing are reached in turn.
    for (size_t k = 0; k < S.queue.size(); ++k)
        if (!S.queue[k]->index)
            writeType(S.queue[k]);
    // All indices are known by now. The names are written last noted first.
    for (size_t k = S.udts.size(); k-- > 0;)
        PutUDT(S.udts[k]);
}

// Writes a function's symbols into a section of its own: the procedure record, its variables and
// scopes, then the closing record.
void CV_OutputFunction(Object *function, uint32_t reference)
{
    if (!S.started || !function)
        return;
    COFFSection *code = ObjGen_CurrentCodeSection();
    // The new section is tied to the current code section by its number, or to 0 if there is none.
    COFFSection *section = COFF_CreateSection(".debug$S", 0x42101048, 5, code ? code->number : 0);
    section->symbol = COFF_AddSymbol(3, NameTable_GetName(".debug$S"), int16_t(section->number), 0, 1, false);
    std::string name;
    NameNode *linkName = CMangler_GetLinkName(function);
    // Functions with C++ linkage are shown by their printed name without the parameter list; main
    // and C functions keep the plain name.
    if ((function->qual & Q_CPP_LINKAGE) && std::strcmp(function->name->text, "main") != 0) {
        const char *display = CError_GetObjectName(function);
        name = display ? display : "";
        size_t paren = name.find('(');
        if (paren != std::string::npos)
            name.erase(paren);
        // putCountedName would cut a longer name at 127 characters, so the link name is used in
        // its place.
        if (name.size() > 127)
            name = linkName->text;
    } else {
        name = function->name->text;
    }
    // The root may be null even with the option on, so everything below tests root and not the
    // option.
    LocalScope *root = copts.emit_local_scopes ? CodeGen_ScopeRoot : nullptr;
    uint32_t start = Asm_GetStartAddr();
    uint32_t length = root ? Asm_GetCodeSize() : Asm_GetCurrentAddr() - start;
    uint32_t debugStart = root ? uint32_t(root->startOffset) : Asm.prologOffset;
    uint32_t debugEnd = root ? uint32_t(root->endOffset) : Asm_GetCurrentAddr();
    Buffer &b = *COFF_GetSectionData(section);
    size_t at = beginRecord(b, function->sclass == SCLASS_STATIC ? 0x100A : 0x100B);
    // These are the parent, end and next links of a procedure record, written as 0.
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, length);
    // Both debug bounds are stored relative to the function's start: with a start of 0x100, a
    // debug start of 0x106 is written as 6.
    put32(b, debugStart - start);
    put32(b, debugEnd - start);
    AddTypeRef(&b, function->type);
    putRelocatedAddress(b, section, 0, reference);
    // Every function has an EBP frame.
    put8(b, 0);
    putCountedName(b, name);
    endRecord(b, at, false);
    if (root) {
        CV_OutputScopes(section, function, reference, root);
    } else {
        // Without scopes the arguments come first and then the locals in one flat list, leaving
        // out locals whose names start with "@".
        for (ObjectList *a = CFunc_Arguments; a; a = a->next)
            OutputSymbol(section, function, a->object);
        for (ObjectList *l = CFunc_Locals; l; l = l->next)
            if (!l->object->name || l->object->name->text[0] != '@')
                OutputSymbol(section, function, l->object);
    }
    size_t end = beginRecord(b, 0x0006);
    endRecord(b, end, false);
}

// Describes a file-level object. For the virtual table of a named class it also records the class
// name and requests its type.
void CV_OutputDataObject(Object *object)
{
    if (!S.started)
        return;
    OutputSymbol(S.symbols, nullptr, object);
    NameNode *linkName = CMangler_GetLinkName(object);
    if (std::strncmp(linkName->text, "??_7", 4) == 0 && object->nspace && object->nspace->ownerClass &&
        object->nspace->ownerClass->name) {
        addUdt(object->nspace->ownerClass);
        uint32_t index;
        // The call is made for its effect of queuing the class; the index is not used. Without a
        // record PutUDT would find index 0 for the name just added and fail.
        CV_GetTypeRecord(object->nspace->ownerClass, &index);
    }
}
