// The constant pool: floating and 64-bit constants that instructions read
// from memory, one compiler-made read-only object per distinct image within
// an object file, named after its value.
#pragma once

#include <cstdint>

struct Object;
struct Oper;
struct Type;

struct ConstPoolEntry {
    Object *object;
    // floating entries: the recorded long double, as bytes (the pool's
    // blocks are not aligned for the host's long double)
    uint8_t value[sizeof(long double)];
    uint32_t lo, hi;    // integer entries: the 64-bit value
    uint8_t image[16];  // the object's bytes
    uint32_t size;
    bool emitted;  // the object's data is in the object file
    ConstPoolEntry *next;
};

void ConstPool_Init();
void ConstPool_Term();
// `op` becomes the memory operand of the pooled constant.
ConstPoolEntry *ConstPool_FloatConstOp(Oper *op, long double value, Type *type);
ConstPoolEntry *ConstPool_LongConstOp(Oper *op, uint32_t lo, uint32_t hi, Type *type);
// Replicated constants for MMX and XMM registers: the element's image is
// repeated up to `total` bytes; the object is an unsigned long long when
// total is 8, else a 16-byte integer.
ConstPoolEntry *ConstPool_MMFloatConstOp(Oper *op, double value, Type *element, uint32_t total);
ConstPoolEntry *ConstPool_XMMFloatConstOp(Oper *op, double value, Type *element, uint32_t total);
ConstPoolEntry *ConstPool_MMIntConstOp(Oper *op, uint32_t lo, uint32_t hi, Type *element, uint32_t total);
// Elements of up to 8 bytes repeat the low quadword; a 16-byte element is
// the low quadword at offset 0 and the high one at offset 8.
ConstPoolEntry *ConstPool_XMMIntConstOp(Oper *op, uint32_t highLo, uint32_t highHi, uint32_t lowLo, uint32_t lowHi,
                                        Type *element, uint32_t total);
long double ConstPool_ReadFloatConstOp(const Oper *op);
const uint8_t *ConstPool_GetConstOpMem(const Oper *op, uint32_t *size);
// Called where an instruction first refers to `object`: a pooled object's
// data goes into the object file then.
void ConstPool_EmitIfPooled(Object *object);
