// Vector operations on the MMX and XMM registers: which register file can
// carry an operation on an element type under the current options, the
// instruction for it, broadcasts of a scalar into every lane, moves into
// fresh vector temporaries, and the generator of vector expression trees.
#pragma once

#include <cstdint>

struct ENode;
struct Object;
struct Oper;
struct Type;

// 0x08 (MMX), 0x20 (XMM) or 0 when no register file carries `op` on
// elements of `elem`. `uniform`: every element is shifted by one count.
uint32_t Vector_RegisterKindFor(uint8_t op, Type *elem, bool uniform);
// The instruction of the operator for the element type and register file.
uint16_t VectorInst(uint8_t op, Type *elem, bool xmm);
// `out` becomes a new MMX or XMM temporary with `value` in every lane.
void VectorizeMMRuntimeConst(Oper *out, Oper value, int8_t size, Type *elem);
void VectorizeXMMRuntimeConst(Oper *out, Oper value, int8_t size, Type *elem);
// `out` becomes a vector register holding `value`: the value itself when it
// is such a register and `mayReuse`, else a new temporary.
void MoveToMMVectorTemp(Oper *out, Oper value, int8_t size, Type *elem, bool mayReuse);
void MoveToXMMVectorTemp(Oper *out, Oper value, int8_t size, Type *elem, bool mayReuse);
// One move between vector registers and memory.
void VecMov2(Oper dst, Oper src, int8_t size);
// Forgets the vector registers made for shift counts (at a function's
// start; a label, a call or a write of the count forgets its entry too).
void Vector_ResetCaches();
// Whether a memory operand is known to be a multiple of 16 bytes.
bool Vector_IsAligned16(const Oper &op);
// Compiles the vector expression `e` (regkind 0: chosen here); the operand
// holding the result goes to `out`.
void Vector_GenExpr(ENode *e, Oper *out, bool resolve, uint32_t regkind);
bool Vector_IsVectorNode(uint8_t kind);

// The vector register classes on the allocator: an XMM register marked wide
// holds a whole vector (its spills move 16 bytes); the marks are dropped by
// the allocation or the reset at a function's start.
void RegAll_MarkWideXMM(uint16_t reg);
void RegAll_ResetVectorRegs();
void RegAll_AllocateMMXRegs();
// Floating variables live in the frame where the XMM or 3DNow! unit does
// the floating work. After that unit's lowering, each float local or
// parameter that asks for a register of it (`mode`: OmXMMReg or OmMMReg) is
// kept there where that is sound (a parameter loaded on entry); every
// other explicit register request on a float is ignored, and with
// `warn_possunwant` reported (warning 87, naming the variable).
void RegAll_KeepRequestedFloats(uint8_t mode);
// The machine number (32 up MMX, 40 up XMM) of the register a floating
// variable of the current function is kept in that way, or in which the
// XMM allocation placed a variable the SSE unit took over; -1 when none.
int RegAll_KeptFloatRegister(const Object *variable);
// The spill slot (a frame temporary) a variable the SSE unit took over
// lives in when the XMM allocation found it no register; null otherwise.
Object *RegAll_FloatVariableSpillSlot(const Object *variable);

// Brings `op` into one of the forms of `mask` (operand-type bits; with the
// memory bit, 0x800 and 0x1000 ask for 8- or 16-byte alignment), rewritten
// in place; `fresh`: a register the caller may overwrite. 0 when no form
// can be reached.
int ForceTo(uint32_t mask, bool fresh, Oper *op, int8_t size);
// The SIMD value intrinsics (0: declined, error 378 for the call).
int Intrinsic__mm_set_ss(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set_ps(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set_pd(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set_pi32(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set_epi32(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set1_ps(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set1_pd(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set1_pi32(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_set1_epi32(ENode *call, Oper *result, bool want, int);
int Intrinsic__m_from_float(ENode *call, Oper *result, bool want, int);
int Intrinsic__m_to_float(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_cvti64_si64(ENode *call, Oper *result, bool want, int);
int Intrinsic__mm_cvtsi64_i64(ENode *call, Oper *result, bool want, int);

// Vector values by value: a vector result goes to MM0 or XMM0 (false when
// `expr` is no vector); a vector in a register is stored to a frame
// temporary (memory stays); a call's result is fetched from MM0 or XMM0
// into one.
bool Vector_GenReturn(ENode *expr, const Oper *returnOp);
Oper Vector_StoreValue(const Oper &value, uint32_t bytes);
Oper Vector_FetchResult(const Type *type);

// A new virtual MMX register, and a new XMM one that holds a whole vector.
Oper Vector_NewMMReg();
Oper Vector_NewXMMReg();
