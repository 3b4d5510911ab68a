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
    uint32_t lo, hi;       // integer entries: the 64-bit value
    uint8_t image[16];     // the object's bytes
    uint32_t size;
    bool emitted;          // the object's data is in the object file
    ConstPoolEntry *next;
};

void ConstPool_Init();
void ConstPool_Term();
// `op` becomes the memory operand of the pooled constant.
ConstPoolEntry *ConstPool_FloatConstOp(Oper *op, long double value, Type *type);
ConstPoolEntry *ConstPool_LongConstOp(Oper *op, uint32_t lo, uint32_t hi, Type *type);
long double ConstPool_ReadFloatConstOp(const Oper *op);
const uint8_t *ConstPool_GetConstOpMem(const Oper *op, uint32_t *size);
// Called where an instruction first refers to `object`: a pooled object's
// data goes into the object file then.
void ConstPool_EmitIfPooled(Object *object);
