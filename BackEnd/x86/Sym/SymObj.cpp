/*
 * Turns the compiler's types into 32-bit debug type IDs and appends the records that describe them
 * to the type buffer. A variable enters through SymObj_GetVarTypeID, typeID picks a handler by
 * kind, and the handlers call back into typeID for targets, elements and members. Arithmetic types
 * and some pointers have fixed IDs; other types are looked up in the caches in O before a new ID
 * is drawn. SymObj_Init has to run before the first type of a file, and SymObjTypeNameClose after
 * the last, when late definitions have their sizes.
 */
#include "BackEnd/x86/Sym/SymObj.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/Sym/SymGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kSource = "BackEnd/x86/Sym/SymObj";

// A type that already has an ID. The Type is held by address, and lookups for enums, structs and
// classes compare that address alone.
struct CacheEntry {
    int32_t id;
    Type *type;
};

// An aggregate whose size was still 0 when its record was first written. `id` is the ID already
// handed out, and `done` keeps the completing pass from writing the type twice.
struct Incomplete {
    Type *type;
    int32_t id;
    bool done;
};

// State kept between calls. The caches prevent repeated records and end the recursion through
// types that refer to themselves. somSelf is set per variable in SymObj_GetVarTypeID and holds for
// the whole walk it starts, nested members included.
struct State {
    std::vector<CacheEntry> pointers, arrays, enums, structs, classes;
    std::vector<Incomplete> incomplete;
    uint32_t unnamed = 0;
    bool somSelf = false;
} O;

void internalError(const char *function, int line) { MlInternalError(0, nullptr, kSource, function, line); }

int32_t typeID(const char *name, Type *type);

// Plain char follows the unsigned_char option and int follows its target size: a 2-byte int shares
// 11 with short, a 4-byte int shares 3 with long. Signed and unsigned long long both give 15, so
// that difference does not reach the record.
int32_t basicID(const Type *type)
{
    if (type->kind == TK_FLOAT) {
        return static_cast<const IntegralType *>(type)->integral == IT_FLOAT ? 12 : 13;
    }
    switch (static_cast<const IntegralType *>(type)->integral & 0xFF) {
    case IT_BOOL: return 5;
    case IT_CHAR: return copts.unsigned_char ? 6 : 7;
    case IT_SCHAR: return 7;
    case IT_UCHAR: return 6;
    case IT_SHORT: return 11;
    case IT_USHORT:
    case IT_WCHAR_T: return 10;
    case IT_INT: return stsignedint.size == 2 ? 11 : 3;
    case IT_UINT: return stsignedint.size == 2 ? 10 : 2;
    case IT_LONG: return 3;
    case IT_ULONG: return 2;
    case IT_LONGLONG:
    case IT_ULONGLONG: return 15;
    case IT_FLOAT: return 12;
    case IT_DOUBLE:
    case IT_LONGDOUBLE: return 13;
    default: internalError("SymObjBasicType", 117); return 11;
    }
}

// enumID sorts its constants by this answer. Plain char counts as unsigned when the option makes
// it so, and a kind other than TK_INT gives false.
bool isUnsignedIntegral(const Type *type)
{
    if (type->kind != TK_INT)
        return false;
    switch (static_cast<const IntegralType *>(type)->integral & 0xFF) {
    case IT_BOOL:
    case IT_UCHAR:
    case IT_USHORT:
    case IT_WCHAR_T:
    case IT_UINT:
    case IT_ULONG:
    case IT_ULONGLONG: return true;
    case IT_CHAR: return copts.unsigned_char != 0;
    default: return false;
    }
}

bool isCharCode(const Type *t, uint32_t code)
{
    return t && t->kind == TK_INT && (static_cast<const IntegralType *>(t)->integral & 0xFF) == code;
}

// Two types are the same record for the caches when their kinds agree down
// the chain.
bool symtypeequal(Type *a, Type *b)
{
    // Arithmetic, enum, struct and class types match by this identity test alone, since the switch
    // below rejects two distinct objects of those kinds. Pointers to two different function types
    // do match, because a function type has the single ID 106 whatever its signature.
    if (a == b)
        return true;
    if (!a || !b || a->kind != b->kind)
        return false;
    switch (a->kind) {
    case TK_VOID:
    case TK_FUNC: return true;
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_STRUCT:
    case TK_CLASS: return false;
    case TK_MEMBERPOINTER: return false;
    case TK_POINTER: return symtypeequal(static_cast<PointerType *>(a)->target, static_cast<PointerType *>(b)->target);
    case TK_ARRAY:
        return a->size == b->size &&
               symtypeequal(static_cast<ArrayType *>(a)->element, static_cast<ArrayType *>(b)->element);
    default: internalError("symtypeequal", 167); return false;
    }
}

// With byRecord set the match is by address, otherwise by shape through symtypeequal, as pointers
// and arrays need. The result points into the vector and goes stale at the next push_back, so
// callers read the ID at once. Null means the type has no ID yet.
int32_t *findCached(std::vector<CacheEntry> &list, Type *type, bool byRecord)
{
    for (CacheEntry &e : list)
        if (byRecord ? e.type == type : symtypeequal(e.type, type))
            return &e.id;
    return nullptr;
}

bool compilerMade(const char *text) { return !text || !*text || text[0] == '@' || text[0] == '$'; }

uint32_t nameIndex(const std::string &text) { return SymGen_GetNameIndex(NameTable_GetName(text.c_str())); }

// The outer named scopes of a scope, outermost first, each followed by "::".
std::string scopePrefix(ScopeRecord *scope)
{
    std::string prefix;
    // A dummy name "x" is qualified and then cut off again: "A::B::x" leaves "A::B::". A bare "x"
    // means there is no outer named scope and leaves the prefix empty.
    const char *q = scope ? CError_GetQualifiedName(scope, NameTable_GetName("x")) : nullptr;
    if (q) {
        std::string s = q;
        if (s.size() > 1 && s.compare(s.size() - 1, 1, "x") == 0)
            prefix = s.substr(0, s.size() - 1);
    }
    return prefix;
}

// The -1 goes into the record as 0xFFFFFFFF, which keeps it apart from the 0 that memberName gives
// for a missing member name.
int32_t unnamedIndex()
{
    ++O.unnamed;
    return -1;
}

// The name index of a type's text, or -1 for a compiler-made name.
int32_t typeNameIndex(Type *type)
{
    switch (type->kind) {
    case TK_ENUM: {
        auto *e = static_cast<EnumType *>(type);
        if (!e->name || compilerMade(e->name->text))
            return unnamedIndex();
        return int32_t(nameIndex(scopePrefix(e->scope) + e->name->text));
    }
    case TK_STRUCT: {
        auto *s = static_cast<StructType *>(type);
        if (!s->tag || compilerMade(s->tag->text))
            return unnamedIndex();
        return int32_t(nameIndex(s->tag->text));
    }
    case TK_CLASS: {
        auto *c = static_cast<ClassType *>(type);
        if (!c->name || compilerMade(c->name->text))
            return unnamedIndex();
        const char *text = CError_GetTypeName(type, 0, 1);
        std::string name = text ? text : c->name->text;
        // One leading keyword is dropped, so "struct Foo" is recorded as "Foo". The space in each
        // key keeps a class called "structure" whole.
        for (const char *key : {"struct ", "union ", "class "})
            if (name.compare(0, std::strlen(key), key) == 0) {
                name.erase(0, std::strlen(key));
                break;
            }
        return int32_t(nameIndex(name));
    }
    default: return unnamedIndex();
    }
}

// Common start of a type record: a 16-bit kind, then the 32-bit ID. The kinds written here are 0
// for a pointer, 1 for an array, 2 for a structure or class and 3 for an enum.
void beginRecord(std::vector<uint8_t> &b, uint16_t kind, int32_t id)
{
    SymGen_Put16(b, kind);
    SymGen_Put32(b, uint32_t(id));
}

uint32_t memberName(NameNode *name) { return name && name->text[0] ? SymGen_GetNameIndex(name) : 0; }

const char *text(NameNode *name) { return name ? name->text : ""; }

// A member, or a bit-field with its packed word and complemented offset.
void putMember(std::vector<uint8_t> &b, NameNode *name, Type *type, uint32_t offset)
{
    if (type && type->kind == TK_BITFIELD) {
        auto *bf = static_cast<BitfieldType *>(type);
        Type *base = bf->bitfieldType;
        // An enum bit-field is described by the integer type beneath the enum, because the packed
        // word has room for a basic ID and not for a negative record ID.
        if (base && base->kind == TK_ENUM)
            base = static_cast<EnumType *>(base)->underlying;
        int32_t basic = 11;
        if (!base || base->kind != TK_INT)
            internalError("BitfieldType", 360);
        else
            basic = basicID(base);
        // `start` and `end` are the first and last bit, both inclusive. A 3-bit field at bit 4 of
        // a 4-byte unsigned int (basic ID 2) gives start 4, end 6 and the word 0x00020604.
        uint32_t start = bf->offset, end = uint32_t(bf->offset) + bf->bitlength - 1;
        uint32_t word = uint32_t(basic) << 16 | (end & 0xFF) << 8 | (start & 0xFF);
        // Collect the member's name before the word: names take their index
        // in order of use.
        uint32_t n = memberName(name);
        SymGen_Put32(b, n);
        SymGen_Put32(b, word);
        // A byte offset of 8 goes out as 0xFFFFFFF7. The high bit, clear in an ordinary small
        // offset, marks the entry as a bit-field.
        SymGen_Put32(b, ~offset);
        return;
    }
    // The name index is taken before typeID runs, since typeID may write nested records that claim
    // name indexes of their own. Swapping the two calls would renumber the names.
    uint32_t n = memberName(name);
    int32_t t = type ? typeID(text(name), type) : 0;
    SymGen_Put32(b, n);
    SymGen_Put32(b, uint32_t(t));
    SymGen_Put32(b, offset);
}

// The kind-2 record of a structure or class in its current state.
void writeAggregate(Type *type, int32_t id)
{
    // Entries gather here and not in the type buffer, because putMember can append whole records
    // for nested types to that buffer. Writing straight into it would split this record in two.
    std::vector<uint8_t> body;
    uint16_t count = 0;
    int32_t name = typeNameIndex(type);
    // A type without a size gets a record with its name, size 0 and no entries. aggregateID has
    // queued it, and SymObjTypeNameClose writes the full form later.
    if (type->size) {
        if (type->kind == TK_STRUCT) {
            for (StructField *f = static_cast<StructType *>(type)->members; f && count < 0xFFFF; f = f->next) {
                putMember(body, f->name, f->type, f->offset);
                ++count;
            }
        } else {
            auto *c = static_cast<ClassType *>(type);
            // Non-virtual bases are written as leading entries with the same three words as a
            // member: name index, type ID, offset. They share the 16-bit count with the data
            // members, hence the 0xFFFF limit in both loops.
            if (!c->sominfo)
                for (BaseClassRecord *base = c->bases; base && count < 0xFFFF; base = base->next) {
                    if (base->isVirtual)
                        continue;
                    uint32_t n = base->base->name ? uint32_t(typeNameIndex(base->base)) : 0;
                    int32_t t = typeID("", base->base);
                    SymGen_Put32(body, n);
                    SymGen_Put32(body, uint32_t(t));
                    SymGen_Put32(body, base->offset);
                    ++count;
                }
            for (ClassMember *m = c->ivars; m && count < 0xFFFF; m = m->next) {
                putMember(body, m->name, m->type, uint32_t(m->offset));
                ++count;
            }
        }
    }
    std::vector<uint8_t> &b = SymGen_TypeBuffer();
    beginRecord(b, 2, id);
    SymGen_Put32(b, uint32_t(name));
    SymGen_Put32(b, type->size);
    SymGen_Put16(b, count);
    b.insert(b.end(), body.begin(), body.end());
}

// Gives a structure or class its ID, writing its record on first sight. A class with sominfo has
// ID 0 unless the walk began at a variable called "__somself".
int32_t aggregateID(Type *type)
{
    bool isClass = type->kind == TK_CLASS;
    auto *c = isClass ? static_cast<ClassType *>(type) : nullptr;
    if (c && c->sominfo && !O.somSelf)
        return 0;
    std::vector<CacheEntry> &cache = isClass ? O.classes : O.structs;
    if (int32_t *id = findCached(cache, type, true))
        return *id;
    int32_t id = SymGen_NextTypeID();
    // The ID is cached before the members are walked. For `struct Node { Node *next; }` the
    // pointer record needs Node's ID while Node is still being written, and without this entry the
    // walk would not end.
    cache.push_back({id, type});
    if (!type->size)
        O.incomplete.push_back({type, id, false});
    if (c && (c->flags & CLASS_FLAGS_HANDLEOBJECT)) {
        // A handle class: the record lies behind one level of pointer.
        int32_t inner = SymGen_NextTypeID();
        writeAggregate(type, inner);
        std::vector<uint8_t> &b = SymGen_TypeBuffer();
        beginRecord(b, 0, id);
        SymGen_Put16(b, 1);
        SymGen_Put32(b, uint32_t(inner));
        return id;
    }
    writeAggregate(type, id);
    return id;
}

// An enum is written whole at first use: name, underlying basic ID, count, then pairs of name
// index and 32-bit value in ascending order. An enum with no underlying type is treated as signed
// int.
int32_t enumID(EnumType *e)
{
    if (int32_t *id = findCached(O.enums, e, true))
        return *id;
    int32_t id = SymGen_NextTypeID();
    O.enums.push_back({id, e});
    int32_t name = typeNameIndex(e);
    Type *under = e->underlying ? e->underlying : &stsignedint;
    bool isUnsigned = isUnsignedIntegral(under);
    struct Entry {
        NameNode *name;
        int64_t value;
    };
    std::vector<Entry> entries;
    for (auto *c = static_cast<EnumConstEntry *>(e->enumerators); c; c = c->next)
        entries.push_back({c->name, int64_t(CInt64_GetULongLong(c->value))});
    // Values are compared as 32-bit numbers in the signedness of the underlying type, so -1 sorts
    // before 0 in a signed enum, while 0xFFFFFFFF sorts last in an unsigned one. The stable sort
    // keeps constants of equal value in their listed order.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (isUnsigned)
            return uint32_t(a.value) < uint32_t(b.value);
        return int32_t(a.value) < int32_t(b.value);
    });
    // The count field has 16 bits. As the cut comes after the sort, the highest values are the
    // ones dropped.
    if (entries.size() > 0xFFFF)
        entries.resize(0xFFFF);
    std::vector<uint8_t> body;
    for (const Entry &x : entries) {
        SymGen_Put32(body, memberName(x.name));
        SymGen_Put32(body, uint32_t(x.value));
    }
    std::vector<uint8_t> &b = SymGen_TypeBuffer();
    beginRecord(b, 3, id);
    SymGen_Put32(b, uint32_t(name));
    SymGen_Put16(b, uint32_t(basicID(under)));
    SymGen_Put16(b, uint32_t(entries.size()));
    b.insert(b.end(), body.begin(), body.end());
    return id;
}

// The fixed IDs of pointers to void, char and unsigned char and of pointers
// to those; 0 when there is none.
int32_t fixedPointerID(const char *name, PointerType *p)
{
    Type *t = p->target;
    if (!t)
        return 0;
    bool uc = copts.unsigned_char != 0;
    if (t->kind == TK_VOID)
        return 100;
    // Plain char shares the IDs of unsigned char when the option makes it unsigned: `char *` is
    // 102 normally and 104 then.
    if (isCharCode(t, IT_CHAR))
        return uc ? 104 : 102;
    // With string types on, an `unsigned char *` whose variable name looks like a string becomes
    // 107 instead of 104.
    if (isCharCode(t, IT_UCHAR))
        return SymObj_GetStringType(name, t) ? 107 : 104;
    if (t->kind == TK_POINTER) {
        Type *u = static_cast<PointerType *>(t)->target;
        if (!u)
            return 0;
        if (u->kind == TK_VOID)
            return 101;
        if (isCharCode(u, IT_CHAR))
            return uc ? 105 : 103;
        if (isCharCode(u, IT_UCHAR))
            return 105;
        if (u->kind == TK_FUNC)
            return 106;
    }
    return 0;
}

int32_t pointerID(const char *name, Type *type)
{
    if (type->kind == TK_POINTER)
        if (int32_t fixed = fixedPointerID(name, static_cast<PointerType *>(type)))
            return fixed;
    if (int32_t *id = findCached(O.pointers, type, false))
        return *id;
    // A chain of pointers is folded into one record with a level count: `int ***` gives 3 levels
    // and the ID of int as target, with no records for the inner pointers.
    uint16_t levels = 0;
    Type *end = type;
    while (end && end->kind == TK_POINTER && levels < 0xFFFF) {
        end = static_cast<PointerType *>(end)->target;
        ++levels;
    }
    int32_t target = 0;
    if (end)
        target = end->kind == TK_ARRAY ? SymObj_GetArrayTypeID(name, static_cast<ArrayType *>(end)) : typeID(name, end);
    // The target's records may have added this chain already.
    if (int32_t *id = findCached(O.pointers, type, false))
        return *id;
    // The ID is drawn after the target's, unlike in aggregateID. That is enough here, because a
    // type can refer back to itself only through a structure or class, and those are cached before
    // their members are visited.
    int32_t id = SymGen_NextTypeID();
    O.pointers.push_back({id, type});
    std::vector<uint8_t> &b = SymGen_TypeBuffer();
    beginRecord(b, 0, id);
    SymGen_Put16(b, levels);
    SymGen_Put32(b, uint32_t(target));
    return id;
}

int32_t typeID(const char *name, Type *type)
{
    if (!type)
        return 0;
    switch (type->kind) {
    case TK_INT:
    case TK_FLOAT: return basicID(type);
    case TK_ENUM: return enumID(static_cast<EnumType *>(type));
    case TK_STRUCT:
    case TK_CLASS: return aggregateID(type);
    case TK_FUNC: return 106;
    case TK_POINTER: return pointerID(name, type);
    case TK_ARRAY: return SymObj_GetArrayTypeID(name, static_cast<ArrayType *>(type));
    case TK_VOID:
    case TK_BITFIELD:
    case TK_MEMBERPOINTER: return 0;
    default: internalError("sSymObjTypeGetID", 772); return 0;
    }
}

}  // namespace

void SymObj_Init() { O = State(); }

uint32_t SymObj_UnnamedCount() { return O.unnamed; }

// The answer depends on the variable's name as well as the type, so two variables of one type can
// get different IDs. An explicitly signed char does not qualify.
int32_t SymObj_GetStringType(const char *name, Type *element)
{
    if (!copts.symstringtypes || !name || !element)
        return 0;
    bool uc = isCharCode(element, IT_UCHAR) || (isCharCode(element, IT_CHAR) && copts.unsigned_char);
    bool plain = isCharCode(element, IT_CHAR) && !copts.unsigned_char;
    if (!uc && !plain)
        return 0;
    std::string lower = name;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The words match anywhere in the lowered name, but "id" matches only at its start: "fileName"
    // and "idCode" look like strings, "grid" does not.
    bool looks = lower.find("name") != std::string::npos || lower.find("text") != std::string::npos ||
                 lower.find("str") != std::string::npos || lower.find("txt") != std::string::npos ||
                 lower.compare(0, 2, "id") == 0;
    if (!looks)
        return 0;
    return uc ? 1 : 16;
}

int32_t SymObj_GetArrayTypeID(const char *name, ArrayType *type)
{
    // This check comes before the cache because it depends on the name. With the option on and
    // plain char signed, a `char[32]` called "fileName" gives 16, while one called "buffer" goes
    // on to a real array record.
    if (int32_t s = SymObj_GetStringType(name, type->element))
        return s;
    if (int32_t *id = findCached(O.arrays, type, false))
        return *id;
    int32_t element = typeID(name, type->element);
    if (int32_t *id = findCached(O.arrays, type, false))
        return *id;
    int32_t id = SymGen_NextTypeID();
    O.arrays.push_back({id, type});
    std::vector<uint8_t> &b = SymGen_TypeBuffer();
    beginRecord(b, 1, id);
    // Total size, element size and element ID. With a 4-byte int, `int[10]` gives 40, 4 and 3.
    SymGen_Put32(b, type->size);
    SymGen_Put32(b, type->element ? type->element->size : 0);
    SymGen_Put32(b, uint32_t(element));
    return id;
}

int32_t SymObj_GetVarTypeID(const char *name, Type *type)
{
    // Recomputed for each variable, so the exception for "__somself" does not leak into the next
    // one.
    O.somSelf = name && std::strcmp(name, "__somself") == 0;
    if (type && type->kind == TK_ARRAY)
        return SymObj_GetArrayTypeID(name, static_cast<ArrayType *>(type));
    return typeID(name, type);
}

void SymObjTypeNameClose()
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t k = 0; k < O.incomplete.size(); ++k) {
            // A copy, because writeAggregate can meet new incomplete types and grow the vector,
            // which would leave a reference dangling. Entries added that way are still reached, as
            // the loop rereads the size.
            Incomplete inc = O.incomplete[k];
            if (inc.done || !inc.type->size)
                continue;
            O.incomplete[k].done = true;
            changed = true;
            // The ID drawn here is dropped. The completed record reuses inc.id, the one that
            // earlier variables and records already refer to.
            SymGen_NextTypeID();
            if (inc.type->kind == TK_STRUCT || inc.type->kind == TK_CLASS)
                writeAggregate(inc.type, inc.id);
            else
                internalError("SymObjTypeNameClose", 814);
        }
    }
}
