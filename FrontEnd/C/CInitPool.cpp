// Pooled constant data and string pools: string literals and constant byte
// blocks get an object of their own, shared by identical blocks, or (with
// pool_strings) an offset into one pool object per character width.
#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr uint32_t kBuckets = 257;

// The object stays null until the first literal arrives. The size is the number of bytes handed
// out so far and so also the offset of the next new literal.
struct StringPool {
    PooledBlock *buckets[kBuckets];
    Object *object;
    uint32_t size;
};

PooledBlock *pooledData[kBuckets];
StringPool narrowPool, widePool;

// The size seeds the hash and each byte is mixed in, sign-extended, after a rotation by five bits.
// For the single byte 65, h starts at 1, becomes 32 ^ 65 = 97, and the bucket is 97.
uint32_t bucketOf(const uint8_t *bytes, uint32_t size)
{
    uint32_t h = size;
    for (uint32_t i = 0; i < size; ++i)
        h = ((h << 5) | (h >> 27)) ^ uint32_t(int32_t(int8_t(bytes[i])));
    return (h ^ (h >> 10) ^ (h >> 20)) % kBuckets;
}

// The room must be at least the size; the bytes beyond the size are zero. At least one byte is
// allocated, so an empty block has a valid address too.
const uint8_t *globalCopy(const void *bytes, uint32_t size, uint32_t room)
{
    auto *copy = static_cast<uint8_t *>(Mem_GlobalAlloc(room ? room : 1));
    std::memset(copy, 0, room ? room : 1);
    std::memcpy(copy, bytes, size);
    return copy;
}

Type *elementType(bool wide, bool pascal)
{
    if (wide)
        return CParser_GetWCharType();
    return pascal ? static_cast<Type *>(&stunsignedchar) : static_cast<Type *>(&stchar);
}

// Returns the entry of an equal literal or appends a new one at the end of the pool. In an empty
// pool a literal of 6 bytes gets offset 0 and a different one of 3 bytes gets offset 6, leaving
// the size at 9. Lengths are not rounded, so the literals lie back to back.
PooledBlock *poolLiteral(StringPool &pool, const void *bytes, uint32_t size, bool pascal, bool wide)
{
    const auto *b = static_cast<const uint8_t *>(bytes);
    uint32_t bucket = bucketOf(b, size);
    if (!copts.dont_reuse_strings)
        for (PooledBlock *p = pool.buckets[bucket]; p; p = p->next)
            if (p->size == size && (wide || p->pascal == pascal) && std::memcmp(p->bytes, b, size) == 0)
                return p;
    if (!pool.object) {
        Object *object = CParser_NewDataObject();
        object->name = NameTable_GetName(wide ? "@wstringBase0" : "@stringBase0");
        object->sclass = SCLASS_STATIC;
        object->nspace = CScope_GlobalNamespace;
        // This length covers the first literal only; flushPool sets the type again from the final
        // size.
        object->type = CDecl_NewArrayType(elementType(wide, pascal), size);
        pool.object = object;
    }
    auto *entry = static_cast<PooledBlock *>(Mem_GlobalAlloc(sizeof(PooledBlock)));
    *entry = PooledBlock{pool.buckets[bucket], pool.object,  pool.size, globalCopy(b, size, size), size,
                         uint8_t(pascal),      uint8_t(wide)};
    // Entries are linked even under dont_reuse_strings, because flushPool finds the bytes to write
    // by walking the buckets.
    pool.buckets[bucket] = entry;
    pool.size += size;
    return entry;
}

void flushPool(StringPool &pool, bool wide)
{
    if (!pool.size || !pool.object)
        return;
    pool.object->type = CDecl_NewArrayType(elementType(wide, false), pool.size);
    auto *block = static_cast<uint8_t *>(Mem_GlobalAlloc(pool.size));
    std::memset(block, 0, pool.size);
    // The chains are in hash order, not in pool order; each entry's offset puts its bytes where
    // the code already refers to them.
    for (PooledBlock *bucket : pool.buckets)
        for (PooledBlock *p = bucket; p; p = p->next)
            std::memcpy(block + p->offset, p->bytes, p->size);
    CInit_DeclareDataCore(pool.object, block, nullptr, pool.size, copts.readonly_strings);
}

bool writingPrecompiledHeader()
{
    CompilerRequestState *state = Compiler_CurrentState;
    return state && state->precompiling;
}

}  // namespace

// Forgets all entries without freeing them; a null object and a zero size make each string pool
// start afresh.
void CInit_ResetPools()
{
    std::memset(pooledData, 0, sizeof pooledData);
    std::memset(&narrowPool, 0, sizeof narrowPool);
    std::memset(&widePool, 0, sizeof widePool);
}

Object *CInit_DeclarePooledData(const void *bytes, uint32_t size, bool pascal, bool wide)
{
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8. The padding is zero and takes
    // part in hashing and comparing, so a block of 5 bytes shares the object of an 8-byte block
    // that has the same start and three zero bytes after it.
    uint32_t rounded = (size + 3) & ~3u;
    const uint8_t *block = static_cast<const uint8_t *>(bytes);
    if (rounded != size)
        block = globalCopy(bytes, size, rounded);
    size = rounded;
    uint32_t bucket = bucketOf(block, size);
    if (!copts.dont_reuse_strings)
        for (PooledBlock *p = pooledData[bucket]; p; p = p->next)
            if (p->size == size && p->pascal == pascal && p->wide == wide && std::memcmp(p->bytes, block, size) == 0) {
                CInit_ClaimHeaderData(p->object);
                return p->object;
            }
    Object *object = CParser_NewDataObject();
    object->name = CParser_GetUniqueName();
    object->type = CDecl_NewArrayType(elementType(wide, pascal), size);
    object->sclass = SCLASS_STATIC;
    CScope_AddGlobalObject(object);
    CInit_DeclareDataCore(object, block, nullptr, size, copts.readonly_strings);
    // The entry holds its own copy, so later comparisons do not depend on the caller's buffer.
    auto *entry = static_cast<PooledBlock *>(Mem_GlobalAlloc(sizeof(PooledBlock)));
    *entry =
        PooledBlock{pooledData[bucket], object, 0, globalCopy(block, size, size), size, uint8_t(pascal), uint8_t(wide)};
    pooledData[bucket] = entry;
    return object;
}

// Bit 1 marks an object as pooled, 2 as pascal and 4 as wide; a wide block gives 1 | 4 = 5.
// CInit_RepoolData takes the same bits back.
std::unordered_map<const Object *, uint8_t> CInit_PooledObjects()
{
    std::unordered_map<const Object *, uint8_t> out;
    for (PooledBlock *bucket : pooledData)
        for (PooledBlock *p = bucket; p; p = p->next)
            out[p->object] = uint8_t(1 | (p->pascal ? 2 : 0) | (p->wide ? 4 : 0));
    return out;
}

// Enters an object that already exists, without looking for an equal block. The size has to be the
// rounded one, since CInit_DeclarePooledData looks blocks up by rounded size and would not match
// any other.
void CInit_RepoolData(Object *object, const uint8_t *bytes, uint32_t size, uint8_t pooled)
{
    uint32_t bucket = bucketOf(bytes, size);
    auto *entry = static_cast<PooledBlock *>(Mem_GlobalAlloc(sizeof(PooledBlock)));
    *entry = PooledBlock{
        pooledData[bucket],        object, 0, globalCopy(bytes, size, size), size, uint8_t((pooled & 2) != 0),
        uint8_t((pooled & 4) != 0)};
    pooledData[bucket] = entry;
}

PooledBlock *CInit_PoolString(const void *bytes, uint32_t size, bool pascal)
{
    return poolLiteral(narrowPool, bytes, size, pascal, false);
}

PooledBlock *CInit_PoolWideString(const void *bytes, uint32_t size)
{
    return poolLiteral(widePool, bytes, size, false, true);
}

// The node is changed in place, so expressions that point to it need no update. It becomes a
// reference to the object holding the bytes, plus an offset where the literal is not at the start,
// and keeps its type and flags.
void CInit_RewriteStringLiteral(ENode *node)
{
    bool pch = writingPrecompiledHeader();
    if (pch && !copts.cpp_extensions)
        CError_Error(81);
    if (!node->rtype || node->rtype->kind != TK_POINTER)
        CError_Internal("FrontEnd/C/CInit", __LINE__);
    Type *character = static_cast<PointerType *>(node->rtype)->target;
    // The type may be a pointer to the whole array; the character type is then the array's
    // element.
    if (character->kind == TK_ARRAY)
        character = static_cast<ArrayType *>(character)->element;
    bool wide = character->size != 1;
    Type *type = node->rtype;
    uint16_t flags = node->flags;
    const char *bytes = node->string;
    uint32_t length = node->length;
    bool pascal = node->pascal != 0;
    Object *object;
    uint32_t offset = 0;
    // While a header is precompiled, literals get objects of their own even under pool_strings.
    if (copts.pool_strings && !pch) {
        PooledBlock *entry = wide ? CInit_PoolWideString(bytes, length) : CInit_PoolString(bytes, length, pascal);
        object = entry->object;
        offset = entry->offset;
    } else {
        object = CInit_DeclarePooledData(bytes, length, pascal, wide);
    }
    // This wipes the string, length, type and flags, which is why they were copied into locals
    // above.
    std::memset(static_cast<void *>(node), 0, sizeof *node);
    if (!offset) {
        node->type = EOBJREF;
        node->object = object;
    } else {
        // A literal at offset 6 becomes the sum of the pool object's reference and the constant 6;
        // both the reference and the sum carry the literal's type.
        ENode *ref = CExpr_NewENode(EOBJREF);
        ref->object = object;
        ref->rtype = type;
        node->type = EADD;
        node->left = ref;
        node->right = CExpr_NewIntConst(&stunsignedlong, int32_t(offset));
        node->cost = 1;
    }
    node->rtype = type;
    node->flags = flags;
}

// Has to run after the last literal is pooled, because the length and contents of both pool
// objects are fixed here. The entries remain until CInit_ResetPools.
void CInit_FlushStringPools()
{
    flushPool(narrowPool, false);
    flushPool(widePool, true);
}
