// The back end's growable bit set: only a window of 32-bit words around the
// bits that have been touched is stored, so a set of a few large register
// numbers stays small. Memory comes from the optimizer heap.
#pragma once

#include <cstdint>

struct SmallBitVector {
    std::uint32_t firstWord;  // word w holds bits 32w .. 32w + 31
    std::uint32_t endWord;    // one past the window's last word
    std::uint32_t wordCount;  // endWord - firstWord, or 0 when empty
    std::uint32_t *words;     // element w - firstWord is word w
    // The storage behind the window: words [storeFirst, storeEnd) starting at
    // `store`. A window that grows one word at a time (a register's lifetime
    // set in instruction order) moves within it instead of copying itself
    // at every word; words outside the window are never read.
    std::uint32_t storeFirst;
    std::uint32_t storeEnd;
    std::uint32_t *store;
};

void SmallBitVector_New(SmallBitVector **vector);
void SmallBitVector_Delete(SmallBitVector **vector);
void SmallBitVector_Clear(SmallBitVector *vector);
std::uint32_t SmallBitVector_WordIndex(std::uint32_t bit, SmallBitVector *vector);
void SmallBitVector_InitAllSet(SmallBitVector *vector, std::uint32_t lowBit, std::uint32_t highBit);
// An empty set whose window is exactly the words of lowBit .. highBit: a set
// whose range is known before it is filled takes no room to grow into.
void SmallBitVector_InitClear(SmallBitVector *vector, std::uint32_t lowBit, std::uint32_t highBit);
void SmallBitVector_SetRange(std::uint32_t lowBit, std::uint32_t endBit, SmallBitVector *vector);
int SmallBitVector_IsEmpty(const SmallBitVector *vector);
void SmallBitVector_Copy(const SmallBitVector *source, SmallBitVector *destination);
void SmallBitVector_And(const SmallBitVector *source, SmallBitVector *destination);
void SmallBitVector_AndNot(const SmallBitVector *source, SmallBitVector *destination);
void SmallBitVector_Or(const SmallBitVector *source, SmallBitVector *destination);
int SmallBitVector_Equal(const SmallBitVector *a, const SmallBitVector *b);
int SmallBitVector_IsSubset(const SmallBitVector *a, const SmallBitVector *b);
std::uint32_t SmallBitVector_Count(const SmallBitVector *vector);

// The inline access the back end uses: the window check, then the word.
inline void SmallBitVector_SetBit(std::uint32_t bit, SmallBitVector *vector)
{
    std::uint32_t index = bit / 32 - vector->firstWord;
    if (index >= vector->wordCount)
        index = SmallBitVector_WordIndex(bit, vector);
    vector->words[index] |= std::uint32_t{1} << (bit % 32);
}

inline int SmallBitVector_TestBit(std::uint32_t bit, const SmallBitVector *vector)
{
    std::uint32_t index = bit / 32 - vector->firstWord;
    if (index >= vector->wordCount)
        return 0;
    return (vector->words[index] >> (bit % 32)) & 1;
}
