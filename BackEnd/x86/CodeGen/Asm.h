// The instruction encoder and the assembly passes: sizes and encodes the
// function's instruction list into IA-32 machine code, lays out labels,
// branches and alignment, and hands bytes, relocations and line numbers to
// the object generator.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Inst.h"

struct COFFSection;

struct AsmState {
    uint32_t location;
    uint32_t startLocation;
    uint16_t pass;  // 0 sizing, 1 sizing with labels and layout entries, 2 emission
    bool finalLayout;
    bool sibDisplacement;
    uint8_t outBuffer[4096];
    uint32_t outCount;
    uint32_t *labelAddr;  // code offset per label number, 0xFFFFFFFF while not placed
    const SourceRef *lastPosition;
    Inst *prologInst;
    uint32_t prologOffset;
    Inst *epilogInst;
    uint32_t epilogOffset;
};
extern AsmState Asm;

void AssembleInst(Inst *inst);
void Asm_OutputByte(uint8_t byte);
void Asm_OutputLong(uint32_t value);
void Asm_OutputOpcode(uint16_t value);
void OutputFixedAddr(const Oper *op, bool relative);
void PutWordOperand(const Oper *op);
void GenerateNOP(uint32_t target);

void Asm_GetInstLengthsAndLabels();
void Pass(uint16_t n);
void Asm_ComputeInstLengths();
uint32_t Asm_GetLabelAddr(uint32_t label);
void Asm_SetStartAddr(uint32_t offset);
uint32_t Asm_GetStartAddr();
uint32_t Asm_GetCurrentAddr();
uint32_t Asm_GetCodeSize();
void Asm_InitFile();
void Asm_TermFile();

// Operand classes for encoding decisions.
enum : uint8_t {
    AOC_NONE = 0,
    AOC_REG = 1,
    AOC_SEG = 2,
    AOC_IMM = 3,
    AOC_DIRECT = 4,
    AOC_FPREG = 5,
    AOC_INDEXED = 6,
    AOC_ACCUM = 7,
};
uint8_t GetOpClass(const Oper *op);
void AsmOper_Validate(const Oper *op);
void CheckLabelNum(uint32_t label);
void CheckLabel(uint32_t label);
