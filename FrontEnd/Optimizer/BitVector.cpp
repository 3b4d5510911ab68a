/*
 * Implements bit sets stored as a word count followed by 32-bit words. Both allocators size and
 * zero a vector through the same helpers and differ only in the memory they draw on. The set
 * operations work word by word and write their result into the second operand, whose size does not
 * change. Single-bit access and range counting report an internal error when an index lies outside
 * the stored words. Counting uses a byte table that is built on first use.
 */
#include "FrontEnd/Optimizer/BitVector.h"

#include "FrontEnd/C/CError.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/IroLog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/BitVector";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

uint8_t byteCounts[256];
bool countsBuilt = false;

void buildCounts()
{
    if (countsBuilt)
        return;
    for (int i = 0; i < 256; ++i)
        byteCounts[i] = uint8_t(__builtin_popcount(unsigned(i)));
    countsBuilt = true;
}

// The word count must agree with bytesFor, which sized the memory. For 64 bits both give 3 words,
// 16 bytes with the count, so bit 64 has a place too.
BitVector *init(void *memory, uint32_t nbits)
{
    auto *v = static_cast<BitVector *>(memory);
    v->size = (nbits >> 5) + 1;
    std::memset(v->data, 0, v->size * 4);
    return v;
}

uint32_t bytesFor(uint32_t nbits) { return 4 + ((nbits >> 5) + 1) * 4; }

bool bit(const BitVector *v, uint32_t i) { return (v->data[i >> 5] >> (i & 31)) & 1; }

}  // namespace

void BitVect_Alloc(BitVector **out, uint32_t nbits) { *out = init(IroMalloc_Alloc(bytesFor(nbits)), nbits); }

void BitVect_AllocLocal(BitVector **out, uint32_t nbits) { *out = init(Mem_FunctionAlloc(bytesFor(nbits)), nbits); }

void BitVect_Clear(BitVector *v) { std::memset(v->data, 0, v->size * 4); }

// Sets the spare bits of the last word as well: a vector made for 40 bits has two words, and
// BitVect_CountBits then returns 64.
void BitVect_SetAll(BitVector *v) { std::memset(v->data, 0xFF, v->size * 4); }

void BitVect_SetBit(uint32_t i, BitVector *v)
{
    // The check is by word, not by the bit count asked for at allocation: a vector made for 40
    // bits accepts every index up to 63.
    if ((i >> 5) >= v->size)
        internal(__LINE__);
    v->data[i >> 5] |= 1u << (i & 31);
}

void BitVect_ClearBit(uint32_t i, BitVector *v)
{
    if ((i >> 5) >= v->size)
        internal(__LINE__);
    v->data[i >> 5] &= ~(1u << (i & 31));
}

bool BitVect_TestBit(uint32_t i, const BitVector *v)
{
    if ((i >> 5) >= v->size)
        internal(__LINE__);
    return bit(v, i);
}

// Only words present in both vectors are combined, here and in the next two functions. Words of b
// past the end of a stay as they were, and extra words of a are ignored.
void BitVect_And(const BitVector *a, BitVector *b)
{
    for (uint32_t i = 0, n = std::min(a->size, b->size); i < n; ++i)
        b->data[i] &= a->data[i];
}

void BitVect_Or(const BitVector *a, BitVector *b)
{
    for (uint32_t i = 0, n = std::min(a->size, b->size); i < n; ++i)
        b->data[i] |= a->data[i];
}

void BitVect_AndNot(const BitVector *a, BitVector *b)
{
    for (uint32_t i = 0, n = std::min(a->size, b->size); i < n; ++i)
        b->data[i] &= ~a->data[i];
}

void BitVect_Copy(const BitVector *a, BitVector *b)
{
    uint32_t n = std::min(a->size, b->size);
    std::memcpy(b->data, a->data, n * 4);
    // Words that a does not have are cleared, so no old members of b survive.
    for (uint32_t i = n; i < b->size; ++i)
        b->data[i] = 0;
}

bool BitVect_Equal(const BitVector *a, const BitVector *b)
{
    uint32_t n = std::min(a->size, b->size);
    for (uint32_t i = 0; i < n; ++i)
        if (a->data[i] != b->data[i])
            return false;
    // Vectors of different sizes are equal when the extra words of the longer one are all zero.
    const BitVector *longer = a->size > b->size ? a : b;
    for (uint32_t i = n; i < longer->size; ++i)
        if (longer->data[i])
            return false;
    return true;
}

bool BitVect_IsSubset(const BitVector *a, const BitVector *b)
{
    for (uint32_t i = 0; i < a->size; ++i) {
        // Words that b lacks count as empty, so a bit of a beyond them makes the answer false.
        uint32_t other = i < b->size ? b->data[i] : 0;
        if (a->data[i] & ~other)
            return false;
    }
    return true;
}

bool BitVect_IsEmpty(const BitVector *v)
{
    for (uint32_t i = 0; i < v->size; ++i)
        if (v->data[i])
            return false;
    return true;
}

// Counts the set bits from lo up to but not including hi. For 5 to 45 it tests bits 5 to 7 singly,
// takes bytes 1 to 4 from the table, then tests bits 40 to 44 singly. Whole words go through
// popcount once the byte index is a multiple of 4 and four bytes remain.
uint32_t BitVect_CountRange(const BitVector *v, uint32_t lo, uint32_t hi)
{
    if (lo > hi || hi > 32 * v->size)
        internal(__LINE__);
    buildCounts();
    uint32_t count = 0, i = lo;
    while (i < hi && (i & 7))
        count += bit(v, i++);
    if (hi - i < 8) {
        while (i < hi)
            count += bit(v, i++);
        return count;
    }
    // Picks the byte by shifting the word, so byte b holds bits 8b to 8b+7 whatever the byte order
    // of the machine.
    auto byteAt = [&](uint32_t b) { return uint8_t(v->data[b >> 2] >> (8 * (b & 3))); };
    uint32_t b = i >> 3, end = hi >> 3;
    if (b > end || end > v->size * 4)
        internal(__LINE__);
    while (b < end) {
        if (!(b & 3) && b + 4 <= end) {
            uint32_t w = v->data[b >> 2];
            count += w == 0xFFFFFFFFu ? 32 : w == 0 ? 0 : uint32_t(__builtin_popcount(w));
            b += 4;
        } else {
            count += byteCounts[byteAt(b++)];
        }
    }
    for (i = end << 3; i < hi; ++i)
        count += bit(v, i);
    return count;
}

uint32_t BitVect_CountBits(const BitVector *v) { return BitVect_CountRange(v, 0, 32 * v->size); }

void BitVect_Print(const char *title, const BitVector *v)
{
    if (!IRO_IsLogging())
        return;
    IRO_Log("%s", title);
    if (!v) {
        IRO_Log("NULL\n");
        return;
    }
    bool firstRun = true;
    uint32_t n = 32 * v->size;
    for (uint32_t i = 0; i < n;) {
        if (!bit(v, i)) {
            ++i;
            continue;
        }
        // Extends j to the end of the run that starts at i, so bits 0, 1, 2 and 7 print as 0-2,7.
        uint32_t j = i;
        while (j + 1 < n && bit(v, j + 1))
            ++j;
        IRO_Log(firstRun ? "%u" : ",%u", i);
        if (j > i)
            IRO_Log("-%u", j);
        firstRun = false;
        i = j + 1;
    }
    IRO_Log("\n");
}
