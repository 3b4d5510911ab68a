/*
 * Stores a set of bit numbers as one contiguous window of 32-bit words inside a storage block that
 * may be larger. The window changes only through SetWindow, which keeps shared words and clears
 * new ones, and Empty, which drops window and storage together. `words` is null exactly when there
 * is no window, and wordCount is then 0. Operations on two sets compare the windows first, because
 * a word outside a window counts as zero, and then work word by word.
 */
#include "FrontEnd/Common/SmallBitVector.h"

#include "FrontEnd/Common/IroMalloc.h"

#include <cstring>
#include <initializer_list>

namespace {

// Resets the whole record along with freeing the storage, so no field still describes the old
// block and the set can be filled again.
void Empty(SmallBitVector *vector)
{
    IroMalloc_Free(vector->store);
    *vector = SmallBitVector{};
}

// Moves the window to words [first, end), keeping the words both windows
// share and clearing the rest. A window that outgrows its storage gets new
// storage with as much room again on each side it grew, so a window grown a
// word at a time costs time and space linear in its final size.
void SetWindow(SmallBitVector *vector, std::uint32_t first, std::uint32_t end)
{
    if (vector->words && first == vector->firstWord && end == vector->endWord)
        return;
    // And on disjoint sets ends up here: windows [2, 4) and [6, 8) give first 6 and end 4, so the
    // set becomes empty.
    if (end <= first) {
        Empty(vector);
        return;
    }
    std::uint32_t count = end - first;
    bool had = vector->words != nullptr;
    // Without an old window both bounds are set to `end`; the copy loop below then has nothing to
    // do and the first clearing loop covers the whole new window.
    std::uint32_t oldFirst = had ? vector->firstWord : end, oldEnd = had ? vector->endWord : end;
    if (!vector->store || first < vector->storeFirst || end > vector->storeEnd) {
        std::uint32_t storeFirst = first, storeEnd = end;
        if (had && first < oldFirst)
            storeFirst = first > count ? first - count : 0;
        // Example: window [3, 4) grown to [3, 7) has count 4 and gets storage [3, 11), so bits up
        // to 351 fit without another allocation.
        if (had && end > oldEnd)
            storeEnd = end + count;  // bit numbers are 32-bit: no wrap
        auto *store = static_cast<std::uint32_t *>(IroMalloc_Alloc((storeEnd - storeFirst) * 4));
        std::uint32_t lo = first > oldFirst ? first : oldFirst;
        std::uint32_t hi = end < oldEnd ? end : oldEnd;
        for (std::uint32_t w = lo; w < hi; ++w)
            store[w - storeFirst] = vector->words[w - oldFirst];
        // The old storage is freed only after the copy, because vector->words points into it.
        IroMalloc_Free(vector->store);
        vector->store = store;
        vector->storeFirst = storeFirst;
        vector->storeEnd = storeEnd;
    }
    std::uint32_t *words = vector->store + (first - vector->storeFirst);
    // Words of the new window the old one did not hold start clear; the
    // shared ones are already in place.
    for (std::uint32_t w = first; w < end && w < oldFirst; ++w)
        words[w - first] = 0;
    for (std::uint32_t w = first > oldEnd ? first : oldEnd; w < end; ++w)
        words[w - first] = 0;
    vector->firstWord = first;
    vector->endWord = end;
    vector->wordCount = count;
    vector->words = words;
}

// Reads word w by its absolute number, giving 0 outside the window, so sets with different windows
// can be compared directly.
std::uint32_t WordOf(const SmallBitVector *vector, std::uint32_t w)
{
    if (!vector->words || w < vector->firstWord || w >= vector->endWord)
        return 0;
    return vector->words[w - vector->firstWord];
}

// Number of set bits in each byte value, filled by the first call of SmallBitVector_Count.
std::uint8_t gByteCounts[256];
bool gByteCountsReady = false;

}  // namespace

// The fresh record is overwritten with null fields before it is handed out, since Empty and
// SetWindow both look at the old storage pointer.
void SmallBitVector_New(SmallBitVector **vector)
{
    auto *record = static_cast<SmallBitVector *>(IroMalloc_Alloc(sizeof(SmallBitVector)));
    *record = SmallBitVector{};
    *vector = record;
}

// Frees the storage before the record that points to it, then nulls the caller's pointer, so a
// second call with the same variable does nothing.
void SmallBitVector_Delete(SmallBitVector **vector)
{
    if (!*vector)
        return;
    Empty(*vector);
    IroMalloc_Free(*vector);
    *vector = nullptr;
}

void SmallBitVector_Clear(SmallBitVector *vector) { Empty(vector); }

// Returns the bit's word as an index into `words`, growing the window over every word in between
// if needed. With window [3, 4), bit 200 lies in word 6, so the window becomes [3, 7) and the
// result is 3. Growth can move `words` and firstWord, so pointers and indexes taken earlier must
// be fetched again.
std::uint32_t SmallBitVector_WordIndex(std::uint32_t bit, SmallBitVector *vector)
{
    std::uint32_t w = bit / 32;
    if (vector->words && w >= vector->firstWord && w < vector->endWord)
        return w - vector->firstWord;
    if (!vector->words)
        SetWindow(vector, w, w + 1);
    else if (w < vector->firstWord)
        SetWindow(vector, w, vector->endWord);
    else
        SetWindow(vector, vector->firstWord, w + 1);
    return w - vector->firstWord;
}

// Sets whole words, not just the given bits: 5 and 40 give words 0 and 1, so bits 0 to 63 are all
// set.
void SmallBitVector_InitAllSet(SmallBitVector *vector, std::uint32_t lowBit, std::uint32_t highBit)
{
    SetWindow(vector, lowBit / 32, highBit / 32 + 1);
    for (std::uint32_t i = 0; i < vector->wordCount; ++i)
        vector->words[i] = 0xFFFFFFFFu;
}

void SmallBitVector_InitClear(SmallBitVector *vector, std::uint32_t lowBit, std::uint32_t highBit)
{
    std::uint32_t first = lowBit / 32, end = highBit / 32 + 1;
    // A different window is dropped first, so that SetWindow allocates exactly the requested
    // words; with the same window the storage is reused and only the memset below does any work.
    if (!vector->words || first != vector->firstWord || end != vector->endWord)
        Empty(vector);
    SetWindow(vector, first, end);
    if (vector->words)
        std::memset(vector->words, 0, std::size_t{vector->wordCount} * 4);
}

// Sets the bits [lowBit, endBit); an empty or reversed range leaves the window alone.
void SmallBitVector_SetRange(std::uint32_t lowBit, std::uint32_t endBit, SmallBitVector *vector)
{
    if (endBit <= lowBit)
        return;
    std::uint32_t lastBit = endBit - 1;
    // Bringing both end words into the window also brings in all words between them. The indexes
    // are computed after both calls, when firstWord is final.
    SmallBitVector_WordIndex(lowBit, vector);
    SmallBitVector_WordIndex(lastBit, vector);
    std::uint32_t first = lowBit / 32 - vector->firstWord;
    std::uint32_t last = lastBit / 32 - vector->firstWord;
    // For the range [5, 40) lastBit is 39: word 0 gets 0xFFFFFFE0 and word 1 gets 0xFF. Working
    // from the last bit rather than endBit keeps both shifts within 0 to 31.
    std::uint32_t lowMask = 0xFFFFFFFFu << (lowBit % 32);
    std::uint32_t highMask = 0xFFFFFFFFu >> (31 - lastBit % 32);
    if (first == last) {
        vector->words[first] |= lowMask & highMask;
        return;
    }
    vector->words[first] |= lowMask;
    for (std::uint32_t i = first + 1; i < last; ++i)
        vector->words[i] = 0xFFFFFFFFu;
    vector->words[last] |= highMask;
}

// Looks at the contents, because a set can have a window whose words are all zero.
int SmallBitVector_IsEmpty(const SmallBitVector *vector)
{
    for (std::uint32_t i = 0; i < vector->wordCount; ++i) {
        if (vector->words[i])
            return 0;
    }
    return 1;
}

void SmallBitVector_Copy(const SmallBitVector *source, SmallBitVector *destination)
{
    if (source == destination)
        return;
    if (!source->words) {
        Empty(destination);
        return;
    }
    // Takes over the source's window but not its spare storage; existing storage is reused when
    // the window fits in it.
    SetWindow(destination, source->firstWord, source->endWord);
    std::memcpy(destination->words, source->words, std::size_t{source->wordCount} * 4);
}

// Narrows the destination to the words both windows hold, since all others would become zero.
void SmallBitVector_And(const SmallBitVector *source, SmallBitVector *destination)
{
    if (!destination->words)
        return;
    if (!source->words) {
        Empty(destination);
        return;
    }
    std::uint32_t first = source->firstWord > destination->firstWord ? source->firstWord : destination->firstWord;
    std::uint32_t end = source->endWord < destination->endWord ? source->endWord : destination->endWord;
    SetWindow(destination, first, end);
    for (std::uint32_t w = destination->firstWord; w < destination->endWord; ++w)
        destination->words[w - destination->firstWord] &= WordOf(source, w);
}

// The window stays as it is: words outside the source's window lose no bits, and disjoint windows
// give a loop that never runs.
void SmallBitVector_AndNot(const SmallBitVector *source, SmallBitVector *destination)
{
    if (!source->words || !destination->words)
        return;
    std::uint32_t first = source->firstWord > destination->firstWord ? source->firstWord : destination->firstWord;
    std::uint32_t end = source->endWord < destination->endWord ? source->endWord : destination->endWord;
    for (std::uint32_t w = first; w < end; ++w)
        destination->words[w - destination->firstWord] &= ~source->words[w - source->firstWord];
}

void SmallBitVector_Or(const SmallBitVector *source, SmallBitVector *destination)
{
    if (!source->words)
        return;
    if (!destination->words) {
        SmallBitVector_Copy(source, destination);
        return;
    }
    // The destination must span both windows before the loop, which indexes it with the source's
    // word numbers.
    std::uint32_t first = source->firstWord < destination->firstWord ? source->firstWord : destination->firstWord;
    std::uint32_t end = source->endWord > destination->endWord ? source->endWord : destination->endWord;
    SetWindow(destination, first, end);
    for (std::uint32_t w = source->firstWord; w < source->endWord; ++w)
        destination->words[w - destination->firstWord] |= source->words[w - source->firstWord];
}

// Compares over the union of both windows, so sets with the same bits are equal even when their
// windows differ. If neither has a window, `first` stays above `end` and the result is 1.
int SmallBitVector_Equal(const SmallBitVector *a, const SmallBitVector *b)
{
    std::uint32_t first = 0xFFFFFFFFu;
    std::uint32_t end = 0;
    for (const SmallBitVector *v : {a, b}) {
        if (!v->words)
            continue;
        if (v->firstWord < first)
            first = v->firstWord;
        if (v->endWord > end)
            end = v->endWord;
    }
    for (std::uint32_t w = first; w < end; ++w) {
        if (WordOf(a, w) != WordOf(b, w))
            return 0;
    }
    return 1;
}

// True when every bit of `a` is also in `b`; an empty `a` is a subset of anything.
int SmallBitVector_IsSubset(const SmallBitVector *a, const SmallBitVector *b)
{
    for (std::uint32_t i = 0; i < a->wordCount; ++i) {
        std::uint32_t w = a->firstWord + i;
        if (a->words[i] & ~WordOf(b, w))
            return 0;
    }
    return 1;
}

std::uint32_t SmallBitVector_Count(const SmallBitVector *vector)
{
    if (!gByteCountsReady) {
        for (int value = 0; value < 256; ++value) {
            int bits = 0;
            for (int v = value; v; v >>= 1)
                bits += v & 1;
            gByteCounts[value] = static_cast<std::uint8_t>(bits);
        }
        gByteCountsReady = true;
    }
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < vector->wordCount; ++i) {
        std::uint32_t word = vector->words[i];
        if (word == 0)
            continue;
        // Full and zero words skip the table; other words are summed from their four bytes.
        if (word == 0xFFFFFFFFu) {
            count += 32;
            continue;
        }
        count += gByteCounts[word & 0xFF] + gByteCounts[(word >> 8) & 0xFF] + gByteCounts[(word >> 16) & 0xFF] +
                 gByteCounts[word >> 24];
    }
    return count;
}
