// The constant arithmetic of resource scripts: one binary operation on 32
// bits, signed or unsigned, shared by "#if" and the resource expressions.
#pragma once

#include <cstdint>

struct RCIntegerType {
    std::uint8_t kind;  // 1 integer
    std::uint8_t size;  // bytes
};

extern const RCIntegerType kRCUnsignedType;
extern const RCIntegerType kRCSignedType;

bool Res_IsUnsignedType(const RCIntegerType *type);
// `op` is a token code of the operator; division by 0 reports and gives 0.
std::uint32_t RCMach_BinaryOp(const RCIntegerType *type, std::uint32_t left, std::int16_t op, std::uint32_t right);
// Precedence of a binary operator token (11 tightest, 2 the double bar,
// 1 the conditional '?'), 0 for any other token.
int RCMach_Precedence(std::int16_t op);
