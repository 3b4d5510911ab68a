// Operands of x86 machine instructions.
//
// Only the record and the operand modes are here so far.
#pragma once

#include <cstdint>

struct Object;

enum OperMode : uint8_t {
    OmNone = 0,
    OmReg = 1,
    OmFPReg = 2,
    OmMMReg = 3,
    OmXMMReg = 4,
    OmSeg = 5,
    OmControlReg = 6,
    OmDebugReg = 7,
};

struct Oper {
    Object *ref;
    uint8_t opclass;  // 0 none, 1 register, 2 memory, 3 constant, 4 label
    uint8_t mode;     // OperMode
    uint16_t flags;
    uint16_t reg;     // register operands: the register number
    uint16_t index;
    int32_t disp;
    uint8_t scale;
    uint8_t segment;
};
