// The optimizer's dense sets of small integers: a word count, then the
// words; bit i lives in word i >> 5 at position i & 31. A vector for nbits
// bits has room for bit nbits itself.
#pragma once

#include <cstdint>

struct BitVector {
    uint32_t size;  // words
    uint32_t data[1];
};

void BitVect_Alloc(BitVector **out, uint32_t nbits);       // optimizer heap
void BitVect_AllocLocal(BitVector **out, uint32_t nbits);  // per-function pool
void BitVect_Clear(BitVector *v);
void BitVect_SetAll(BitVector *v);
void BitVect_SetBit(uint32_t i, BitVector *v);
void BitVect_ClearBit(uint32_t i, BitVector *v);
bool BitVect_TestBit(uint32_t i, const BitVector *v);
void BitVect_And(const BitVector *a, BitVector *b);
void BitVect_Or(const BitVector *a, BitVector *b);
void BitVect_AndNot(const BitVector *a, BitVector *b);
void BitVect_Copy(const BitVector *a, BitVector *b);
bool BitVect_Equal(const BitVector *a, const BitVector *b);
bool BitVect_IsSubset(const BitVector *a, const BitVector *b);
bool BitVect_IsEmpty(const BitVector *v);
uint32_t BitVect_CountRange(const BitVector *v, uint32_t lo, uint32_t hi);
uint32_t BitVect_CountBits(const BitVector *v);
void BitVect_Print(const char *title, const BitVector *v);
