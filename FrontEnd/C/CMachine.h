// The target machine description of the x86 target: constant folding exactly
// as the target computes, constant images in target memory, type and object
// alignment, struct layout, and the remaining target decisions.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CInt64.h"

struct Type;
struct StructType;
struct ClassType;
struct BitfieldType;
struct FunctionType;
struct Object;
struct NameNode;

// Operators are token codes: the character for the one-character operators
// ('+', '<', '!' ...), 360 "||", 361 "&&", 362 "==", 363 "!=", 364 "<=",
// 365 ">=", 366 "<<", 367 ">>".

// Struct alignment modes (`structalignment`).
enum : uint8_t {
    AlignMode0_Mac68k = 0,
    AlignMode1_Mac68k4byte = 1,
    AlignMode2_PPC = 2,  // "power"
    AlignMode3_1Byte = 3,
    AlignMode4_2Byte = 4,
    AlignMode5_4Byte = 5,
    AlignMode6_8Byte = 6,  // also "native"
    AlignMode7_16Byte = 7,
    AlignMode8_Packed = 8,
};

void CMach_Configure();

// Integer folding on the full 64 bits; operands and result are reduced to
// the type's size and signedness.
CInt64 CMach_CalcIntDiadic(Type *type, CInt64 left, int16_t op, CInt64 right);
CInt64 CMach_CalcIntMonadic(Type *type, int16_t op, CInt64 value);
CInt64 CMach_CalcIntConvertFromFloat(Type *type, double value);

// Floating constants are doubles; arithmetic runs in x87 extended precision
// and is rounded to the type.
double CMach_CalcFloatConvertFromInt(Type *type, CInt64 value);
double CMach_CalcFloatConvert(Type *type, double value);
double CMach_CalcFloatDiadic(Type *type, double left, int16_t op, double right);
double CMach_CalcFloatMonadic(Type *type, int16_t op, double value);
bool CMach_CalcFloatDiadicBool(Type *type, double left, int16_t op, double right);
bool CMach_FloatIsZero(double value);
bool CMach_FloatIsOne(double value);
bool CMach_FloatIsMinusOne(double value);

// Little-endian images of the type's size at `mem`.
void CMach_InitIntMem(Type *type, CInt64 value, void *mem);
void CMach_InitFloatMem(Type *type, double value, void *mem);

// "%g"; the buffer must hold 16 characters.
void CMach_PrintFloat(char *buffer, double value);
// Returns the first character not used; on failure sets *fail, stores 0.0 and
// returns text + 1.
const char *CMach_ParseFloat(const char *text, double *value, uint8_t *fail);

// Alignment and layout.
int16_t CMach_GetTypeAlign(Type *type, uint32_t qual);
int16_t CMach_GetStructAlign(StructType *tstruct);
int16_t CMach_GetClassAlign(ClassType *tclass);
int16_t CMach_GetObjectAlign(Object *obj);
int32_t CMach_GetMemberPadding(Type *type, int32_t offset);
void CMach_StructLayoutInitOffset(int32_t offset);
int32_t CMach_StructLayoutGetOffset(Type *type, uint32_t qual);
int32_t StructLayoutBitfieldQZCC(BitfieldType *tbitfield, uint32_t qual);
int32_t CMach_StructLayoutGetCurSize();

// Target hooks.
bool CMach_PassResultInHiddenArg(Type *funcType);
constexpr int CMACH_BACKEND_OPTIONS_SIZE = 80;
void CMach_SaveBackEndOptions(uint8_t *buffer);
void CMach_RestoreBackEndOptions(const uint8_t *buffer);
void CMach_PragmaParameter();

// Encoded register spec (0 = none): value - 1 holds the register class - 1 in
// bits 0-1, the register number in bits 2-4 and the first register of a
// pair + 1 in bits 5-8.
uint16_t CMach_ParseRegisterVariable(NameNode *registerText, Type *type);
void CMach_ReserveGlobalRegister(uint16_t spec);
