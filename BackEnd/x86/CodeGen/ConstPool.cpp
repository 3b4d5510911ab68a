/*
 * Turns constants into read-only static objects that instructions address as memory operands. The
 * entry points build a constant's byte image and a printable value, then go through lookup, which
 * finds an entry of equal size and bytes or makes one, and rewrites the operand to refer to its
 * object. The entries form one list headed by poolHead, which ConstPool_Init and ConstPool_Term
 * empty. Readers get from an operand back to its entry through the object pointer. The bytes reach
 * the object file when ConstPool_EmitIfPooled is called for that object.
 */
#include "BackEnd/x86/CodeGen/ConstPool.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/ConstPool";

ConstPoolEntry *poolHead = nullptr;

// The throw makes [[noreturn]] hold even where MlInternalError returns, so callers need no path
// after it.
[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

// The compiler-made object of the image: static, read-only, named
// "@n$value" with '.' and '-' turned into '_' and '+' dropped.
Object *newObject(uint32_t size, Type *type, const char *valueText)
{
    auto *o = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    std::memset(o, 0, sizeof *o);
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = DATA_KIND_DATA;
    o->sclass = SCLASS_STATIC;
    o->qual = Q_CONST;
    o->type = type;
    // Eight-, sixteen-, 32- and 64-byte images are aligned to their size.
    uint32_t code = size == 8 ? 4 : size == 16 ? 5 : size == 32 ? 6 : size == 64 ? 8 : 0;
    o->qual |= code << Q_ALIGNED_SHIFT;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s$%s", CParser_GetUniqueName()->text, valueText);
    char *out = buffer;
    // Rewrites in place: out cannot get ahead of in, because a character yields one character or
    // none. "-1.5" ends as "_1_5" and "1e+06" as "1e06".
    for (const char *in = buffer; *in; ++in) {
        if (*in == '+')
            continue;
        *out++ = (*in == '.' || *in == '-') ? '_' : *in;
    }
    *out = 0;
    o->name = NameTable_GetName(buffer);
    o->linkName = o->name;
    return o;
}

// Identity is size plus bytes, not value or type: 1.0 as a 4-byte and as an 8-byte float gives two
// entries, and 0.0 and -0.0 differ in the sign bit. On a hit the object keeps the name and type of
// its first request.
ConstPoolEntry *lookup(Oper *op, const uint8_t *image, uint32_t size, Type *type, const char *valueText)
{
    // Checked first because the memcmp and memcpy below run over size bytes of a 16-byte image.
    if (size > sizeof(ConstPoolEntry::image))
        internal("ConstPool_LookupConst", 1);
    ConstPoolEntry *e = poolHead;
    for (; e; e = e->next)
        if (e->size == size && std::memcmp(e->image, image, size) == 0)
            break;
    if (!e) {
        e = static_cast<ConstPoolEntry *>(Mem_GlobalAlloc(sizeof(ConstPoolEntry)));
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        std::memcpy(e->image, image, size);
        e->size = size;
        e->object = newObject(size, type, valueText);
        e->next = poolHead;
        poolHead = e;
    }
    MemClassOp(op, OmPoolConst, e->object, 0, -1, -1, 0, 0);
    return e;
}

// Works back from an operand that lookup has set up. Another mode, or an object that is not in the
// list, is an internal error, so callers need no null check.
ConstPoolEntry *entryOf(const Oper *op, const char *function)
{
    if (!op || op->mode != OmPoolConst || !op->ref)
        internal(function, 1);
    for (ConstPoolEntry *e = poolHead; e; e = e->next)
        if (e->object == op->ref)
            return e;
    internal(function, 2);
}

// The type of 16-byte replicated constants.
IntegralType vector16 = {{TK_INT, 16}, 16};

Type *replicatedType(uint32_t total) { return total == 8 ? &stunsignedlonglong : &vector16; }

// `element` bytes of `one` repeated from offset 0 while the offset is below
// `total`, which is at most the image's size.
void replicate(uint8_t *image, const uint8_t *one, uint32_t element, uint32_t total)
{
    // A zero element would keep the loop below at offset 0 forever, and a larger total would write
    // past the image.
    if (element == 0 || total > sizeof(ConstPoolEntry::image))
        internal("ConstPool_LookupConst", 3);
    // With element 4 and total 16 the copies start at 0, 4, 8 and 12; the inner bound cuts off a
    // last copy that does not fit.
    for (uint32_t at = 0; at < total; at += element)
        for (uint32_t i = 0; i < element && at + i < total; ++i)
            image[at + i] = one[i];
}

void recordFloat(ConstPoolEntry *e, long double value) { std::memcpy(e->value, &value, sizeof value); }

ConstPoolEntry *replicatedFloat(Oper *op, double value, Type *element, uint32_t total)
{
    uint8_t one[16] = {}, image[16] = {};
    CMach_InitFloatMem(element, value, one);
    replicate(image, one, element->size, total);
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    Type *type = replicatedType(total);
    // The size passed is that of the type, 8 or 16, rather than total; image bytes past total stay
    // zero from the initialiser.
    ConstPoolEntry *e = lookup(op, image, type->size, type, text);
    recordFloat(e, value);
    return e;
}

void recordInt(ConstPoolEntry *e, uint32_t lo, uint32_t hi)
{
    e->lo = lo;
    e->hi = hi;
    recordFloat(e, (long double)int64_t(uint64_t(hi) << 32 | lo));
}

ConstPoolEntry *replicatedInt(Oper *op, uint32_t lo, uint32_t hi, Type *element, uint32_t total)
{
    uint8_t one[16] = {}, image[16] = {};
    uint64_t v = uint64_t(hi) << 32 | lo;
    // Shifting the bytes out gives little-endian order whatever the host's own order is.
    for (uint32_t i = 0; i < 8; ++i)
        one[i] = uint8_t(v >> (8 * i));
    // Eight bytes of `one` are filled, hence the cap. With lo 5, a 2-byte element and total 8, the
    // image is 05 00 four times.
    replicate(image, one, element->size < 8 ? element->size : 8, total);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIX64, v);
    Type *type = replicatedType(total);
    ConstPoolEntry *e = lookup(op, image, type->size, type, text);
    recordInt(e, lo, hi);
    return e;
}

}  // namespace

void ConstPool_Init() { poolHead = nullptr; }
void ConstPool_Term() { poolHead = nullptr; }

ConstPoolEntry *ConstPool_FloatConstOp(Oper *op, long double value, Type *type)
{
    uint8_t image[16] = {};
    CMach_InitFloatMem(type, double(value), image);
    char text[64];
    std::snprintf(text, sizeof text, "%g", double(value));
    ConstPoolEntry *e = lookup(op, image, type->size, type, text);
    // The image and the name go through double, but the entry records the long double as given,
    // and that is what ConstPool_ReadFloatConstOp returns.
    std::memcpy(e->value, &value, sizeof value);
    return e;
}

ConstPoolEntry *ConstPool_LongConstOp(Oper *op, uint32_t lo, uint32_t hi, Type *type)
{
    uint8_t image[16] = {};
    uint64_t v = uint64_t(hi) << 32 | lo;
    // A 4-byte type takes the low four bytes; the name and the recorded value still use all 64
    // bits.
    for (uint32_t i = 0; i < type->size && i < 8; ++i)
        image[i] = uint8_t(v >> (8 * i));
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, int64_t(v));
    ConstPoolEntry *e = lookup(op, image, type->size, type, text);
    e->lo = lo;
    e->hi = hi;
    long double recorded = (long double)int64_t(v);
    std::memcpy(e->value, &recorded, sizeof recorded);
    return e;
}

long double ConstPool_ReadFloatConstOp(const Oper *op)
{
    long double value;
    std::memcpy(&value, entryOf(op, "ConstPool_ReadFloatConstOp")->value, sizeof value);
    return value;
}

const uint8_t *ConstPool_GetConstOpMem(const Oper *op, uint32_t *size)
{
    ConstPoolEntry *e = entryOf(op, "ConstPool_GetConstOpMem");
    if (size)
        *size = e->object->type->size;
    return e->image;
}

void ConstPool_EmitIfPooled(Object *object)
{
    for (ConstPoolEntry *e = poolHead; e; e = e->next)
        if (e->object == object) {
            // The flag makes a second reference write nothing. An object that is not pooled runs
            // off the end of the list and is left alone.
            if (!e->emitted) {
                e->emitted = true;
                ObjGen_WriteConstData(object, e->image, nullptr, e->size);
            }
            return;
        }
}

ConstPoolEntry *ConstPool_MMFloatConstOp(Oper *op, double value, Type *element, uint32_t total)
{
    return replicatedFloat(op, value, element, total);
}

ConstPoolEntry *ConstPool_XMMFloatConstOp(Oper *op, double value, Type *element, uint32_t total)
{
    return replicatedFloat(op, value, element, total);
}

ConstPoolEntry *ConstPool_MMIntConstOp(Oper *op, uint32_t lo, uint32_t hi, Type *element, uint32_t total)
{
    return replicatedInt(op, lo, hi, element, total);
}

ConstPoolEntry *ConstPool_XMMIntConstOp(Oper *op, uint32_t highLo, uint32_t highHi, uint32_t lowLo, uint32_t lowHi,
                                        Type *element, uint32_t total)
{
    if (element->size <= 8)
        return replicatedInt(op, lowLo, lowHi, element, total);
    if (total != 16)
        internal("ConstPool_XMMIntConstOp", 1);
    uint64_t low = uint64_t(lowHi) << 32 | lowLo, high = uint64_t(highHi) << 32 | highLo;
    uint8_t image[16];
    for (uint32_t i = 0; i < 8; ++i) {
        image[i] = uint8_t(low >> (8 * i));
        image[8 + i] = uint8_t(high >> (8 * i));
    }
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIX64 "$%" PRIX64, high, low);
    ConstPoolEntry *e = lookup(op, image, 16, &vector16, text);
    // The recorded value is the low quadword alone, although the image and the name carry both
    // halves.
    recordInt(e, lowLo, lowHi);
    return e;
}
