// Branch sizing and alignment layout: after the first sizing pass, decide
// short or near forms for the branches to labels and the padding in front of
// aligned labels, without running the encoder again.
#pragma once

#include <cstdint>

struct Inst;

struct BropEntry {
    BropEntry *next;
    Inst *inst;     // the label, ALIGN or branch
    uint32_t addr;  // offset of the label, of the ALIGN before its padding, of the branch's first byte
    int32_t pad;    // padding currently in front of this (label) entry
    uint16_t align;
    uint16_t maxPad;
};

extern uint32_t Brop_CodeAlignment;

void Brop_InitAlignment();
void Brop_Reset();
void Brop_Add(Inst *inst, uint32_t offset);
uint32_t Brop_AlignUp(uint32_t offset, uint32_t alignment, uint32_t maxPad);
// Lays the recorded entries out; returns by how many bytes the function
// became shorter than the sizing pass measured.
uint32_t assign_aligns(uint32_t *labelAddr);
