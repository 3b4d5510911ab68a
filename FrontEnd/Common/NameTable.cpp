/*
 * Turns a text into one shared node: it is hashed, sought in a private open-addressed index and,
 * when absent, allocated from the global pool and appended to its bucket chain. The public chains
 * are the primary data; the index and the tail array are derived from them and can be rebuilt at
 * any time. NameTable_Init must run before any lookup, since it sets the bucket count that sizes
 * the tails. Lookups compare the recorded bucket array pointer with the current one and rebuild
 * the index when they differ. Nodes placed in a bucket chosen by the caller stay outside the index
 * and are found by walking the chain.
 */
#include "FrontEnd/Common/NameTable.h"

#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/SupportBuild.h"

#include <cstddef>
#include <cstring>
#include <vector>

NameNode **NameTable_Buckets = nullptr;

namespace {

// Next number to hand out. Numbers start at 1 and restart in NameTable_Init, but not on a reindex,
// so numbers already stored in nodes stay valid.
std::int32_t gNextNumber = 1;
std::uint32_t gBucketCount = kNameTableCompilerBuckets;

// The buckets are the table's public form, but with thousands of names per
// bucket a chain walk would dominate. Lookups therefore go through an
// open-addressed index over all nodes, keyed by a full 32-bit hash; the
// chains are kept in creation order beside it.
struct IndexEntry {
    std::uint32_t key;
    std::uint32_t length;
    NameNode *node;
};

std::vector<IndexEntry> gIndex;
std::size_t gIndexUsed = 0;
// Last node of each bucket, so that appending keeps creation order without walking the chain.
std::vector<NameNode *> gTails;
// The bucket array the index was built from. Chains changed in place under the same pointer are
// not noticed by this comparison.
NameNode **gIndexedBuckets = nullptr;

constexpr std::size_t kInitialIndexSize = 2048;

struct HashedText {
    std::uint32_t length;
    std::uint32_t key;
    std::uint16_t bucket;
};

std::uint32_t RotateLeft(std::uint32_t value, unsigned bits)
{
    // A rotation by 0 is answered separately, because the right shift by 32 it would need is
    // undefined.
    bits &= 31;
    return bits ? (value << bits) | (value >> (32 - bits)) : value;
}

// Spreads the key over the low bits, which are all that the index mask keeps. The entries still
// store the unmixed key.
std::uint32_t Mix(std::uint32_t key)
{
    key ^= key >> 16;
    key *= 0x85EBCA6Bu;
    key ^= key >> 13;
    key *= 0xC2B2AE35u;
    key ^= key >> 16;
    return key;
}

// The compiler's hash, h = length, then h = rotl(h, 5) ^ signed byte. The
// length is folded in at the end (rotation distributes over XOR), so the
// text is read once.
std::uint32_t CompilerFold(const char *text, std::uint32_t &length)
{
    std::uint32_t h = 0;
    const char *p = text;
    for (; *p; ++p)
        h = RotateLeft(h, 5) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    length = static_cast<std::uint32_t>(p - text);
    // A length put in first would be rotated by 5 for each character, so it is rotated by that
    // total here. For "ab" the loop gives 0xC42; the length 2 rotated by 10 is 0x800, and the XOR
    // is 0x442, the same as starting with h = 2.
    return h ^ RotateLeft(length, 5 * (length & 31));
}

std::uint16_t CompilerBucket(std::uint32_t h)
{
    // Folds the upper bits into 13 bits, a bucket from 0 to 8191. The 0x442 of "ab" becomes 0x442
    // ^ 1 = 0x443.
    return static_cast<std::uint16_t>((h ^ (h >> 10) ^ (h >> 20)) & 0x1FFF);
}

// An 8-bit rotate by 5 followed by an addition modulo 256. For "ab": 0x61 rotates to 0x2C, and
// adding 0x62 gives 0x8E.
std::uint8_t SmallFold(const char *text, std::uint32_t count)
{
    std::uint8_t h = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        h = static_cast<std::uint8_t>(((h << 5) | (h >> 3)) + static_cast<std::uint8_t>(text[i]));
    return h;
}

std::uint16_t LinkerHash(const char *text, std::uint32_t length)
{
    std::uint32_t n = length < 255 ? length : 255;
    // The mask keeps the fold and the two low bits of the length, giving 0 to 1023. "ab" has
    // length 2 and fold 0x8E, so its bucket is 0x28E.
    return static_cast<std::uint16_t>((((n & 0xFF) << 8) | SmallFold(text, n)) & 0x3FF);
}

std::uint16_t ResourceCompilerHash(const char *text, std::uint32_t length)
{
    // The length wraps here where LinkerHash clamps it: a text of 300 characters hashes its first
    // 44 here but its first 255 there. A length of 256 wraps to 0 and lands in bucket 0.
    std::uint32_t n = length & 0xFF;
    if (n == 0)
        return 0;
    return static_cast<std::uint16_t>(((n << 8) | SmallFold(text, n)) & 0x3FF);
}

HashedText HashText(const char *text)
{
    HashedText result;
    std::uint32_t h = CompilerFold(text, result.length);
    // The index key is the full compiler fold whichever bucket hash is in use, so the narrower
    // hashes do not weaken the index.
    result.key = h;
    switch (SupportBuild_Setup().nameHash) {
    case NameHashKind::Compiler: result.bucket = CompilerBucket(h); break;
    case NameHashKind::Linker: result.bucket = LinkerHash(text, result.length); break;
    case NameHashKind::ResourceCompiler: result.bucket = ResourceCompilerHash(text, result.length); break;
    }
    return result;
}

void IndexInsert(NameNode *node, std::uint32_t key, std::uint32_t length);

void GrowIndex()
{
    std::vector<IndexEntry> old;
    old.swap(gIndex);
    // The size starts at a power of two and only doubles, which the masking in the probe loops
    // depends on.
    gIndex.assign(old.empty() ? kInitialIndexSize : old.size() * 2, IndexEntry{0, 0, nullptr});
    gIndexUsed = 0;
    for (const IndexEntry &entry : old) {
        if (entry.node)
            IndexInsert(entry.node, entry.key, entry.length);
    }
}

void IndexInsert(NameNode *node, std::uint32_t key, std::uint32_t length)
{
    // Keeps the index at most half full, so a probe always meets an empty slot and ends. With 2048
    // slots the 1025th insert grows it to 4096; the 1024 entries put back then cannot trigger
    // another growth.
    if ((gIndexUsed + 1) * 2 > gIndex.size())
        GrowIndex();
    std::size_t mask = gIndex.size() - 1;
    std::size_t slot = Mix(key) & mask;
    while (gIndex[slot].node)
        slot = (slot + 1) & mask;
    gIndex[slot] = IndexEntry{key, length, node};
    ++gIndexUsed;
}

NameNode *IndexFind(const char *text, const HashedText &hashed)
{
    std::size_t mask = gIndex.size() - 1;
    for (std::size_t slot = Mix(hashed.key) & mask;; slot = (slot + 1) & mask) {
        const IndexEntry &entry = gIndex[slot];
        if (!entry.node)
            return nullptr;
        // The lengths are compared before memcmp, so it never reads past the end of the stored
        // text.
        if (entry.key == hashed.key && entry.length == hashed.length &&
            std::memcmp(entry.node->text, text, hashed.length) == 0)
            return entry.node;
    }
}

void ResetIndex()
{
    gIndex.assign(kInitialIndexSize, IndexEntry{0, 0, nullptr});
    gIndexUsed = 0;
    gTails.assign(gBucketCount, nullptr);
    gIndexedBuckets = NameTable_Buckets;
}

void EnsureIndex()
{
    if (gIndexedBuckets != NameTable_Buckets || gIndex.empty())
        NameTable_Reindex();
}

// Finds the node of the text in the bucket, creating it at the chain's end.
// A found node is given a number when `numberFound` is set; a new one when
// `numberNew` is set.
NameNode *Lookup(const char *text, HashedText hashed, bool numberFound, bool numberNew)
{
    EnsureIndex();
    if (NameNode *node = IndexFind(text, hashed)) {
        if (numberFound && node->number < 0)
            node->number = gNextNumber++;
        return node;
    }
    // The node is allocated to fit its text, from the offset of `text` plus length and NUL.
    // Copying a NameNode by value would therefore lose all but the first character.
    auto *node = static_cast<NameNode *>(
        Mem_GlobalAlloc(static_cast<std::uint32_t>(offsetof(NameNode, text) + hashed.length + 1)));
    node->next = nullptr;
    node->number = numberNew ? gNextNumber++ : -1;
    node->hash = hashed.bucket;
    std::memcpy(node->text, text, hashed.length + 1);
    if (NameNode *tail = gTails[hashed.bucket])
        tail->next = node;
    else
        NameTable_Buckets[hashed.bucket] = node;
    gTails[hashed.bucket] = node;
    IndexInsert(node, hashed.key, hashed.length);
    return node;
}

}  // namespace

std::uint32_t NameTable_BucketCount() { return gBucketCount; }

void NameTable_Init()
{
    gBucketCount = SupportBuild_Setup().nameBuckets;
    std::uint32_t bytes = gBucketCount * static_cast<std::uint32_t>(sizeof(NameNode *));
    NameTable_Buckets = static_cast<NameNode **>(Mem_GlobalAlloc(bytes));
    if (NameTable_Buckets)
        std::memset(NameTable_Buckets, 0, bytes);
    gNextNumber = 1;
    // Comes last because it sizes the tails from the new bucket count and records the new bucket
    // array.
    ResetIndex();
}

std::uint16_t NameTable_Hash(const char *text) { return HashText(text).bucket; }

NameNode *NameTable_GetName(const char *text) { return Lookup(text, HashText(text), false, false); }

NameNode *NameTable_GetNumberedName(const char *text)
{
    // In the resource compiler a name that already exists without a number keeps -1; only a name
    // created by this call is numbered.
    bool numberFound = SupportBuild_Get() != SupportBuild::ResourceCompiler;
    return Lookup(text, HashText(text), numberFound, true);
}

NameNode *NameTable_GetHashedName(const char *text, std::uint16_t hash)
{
    HashedText hashed = HashText(text);
    if (hashed.bucket == hash % gBucketCount)
        return Lookup(text, hashed, false, false);

    // A bucket of the caller's choosing: the index only knows nodes in their
    // own buckets, so this one is searched by walking its chain.
    EnsureIndex();
    hash = static_cast<std::uint16_t>(hash % gBucketCount);
    for (NameNode *node = NameTable_Buckets[hash]; node; node = node->next) {
        if (std::strcmp(node->text, text) == 0)
            return node;
    }
    hashed.bucket = hash;
    auto *node = static_cast<NameNode *>(
        Mem_GlobalAlloc(static_cast<std::uint32_t>(offsetof(NameNode, text) + hashed.length + 1)));
    node->next = nullptr;
    node->number = -1;
    node->hash = hash;
    std::memcpy(node->text, text, hashed.length + 1);
    // The node joins the chain but not the index. A later call with the same bucket finds it
    // through the walk above, while a lookup by the text's own hash does not see it.
    if (NameNode *tail = gTails[hash])
        tail->next = node;
    else
        NameTable_Buckets[hash] = node;
    gTails[hash] = node;
    return node;
}

std::int32_t NameNode_GetNumber(NameNode *node)
{
    if (node->number < 0)
        node->number = gNextNumber++;
    return node->number;
}

void NameTable_Reindex()
{
    ResetIndex();
    if (!NameTable_Buckets)
        return;
    for (std::uint32_t bucket = 0; bucket < gBucketCount; ++bucket) {
        for (NameNode *node = NameTable_Buckets[bucket]; node; node = node->next) {
            HashedText hashed = HashText(node->text);
            // The bucket is recomputed from the text, and a node standing in a foreign bucket is
            // left out of the index, just as when it was created. It still counts for the tail
            // below.
            if (hashed.bucket == bucket)
                IndexInsert(node, hashed.key, hashed.length);
            gTails[bucket] = node;
        }
    }
}
