// The name table: every identifier, link name and other name is interned
// once, so names compare by pointer and carry a small per-name number.
// Nodes and buckets live in the global pool and are rebuilt for each file.
#pragma once

#include <cstdint>

struct NameNode {
    NameNode *next;       // next node of the same bucket, in creation order
    std::int32_t number;  // -1 until numbered; the back end keeps symbol indices here
    std::uint16_t hash;   // the bucket index
    char text[1];         // the NUL-terminated text, stored inline
};

// 8192 buckets in the compiler, 1024 in the linker and the resource compiler.
inline constexpr std::uint32_t kNameTableCompilerBuckets = 8192;
inline constexpr std::uint32_t kNameTableSmallBuckets = 1024;

// The bucket array and its size, read directly by the browse-data writer and
// the precompiled-header writer and reader.
extern NameNode **NameTable_Buckets;
std::uint32_t NameTable_BucketCount();

void NameTable_Init();
std::uint16_t NameTable_Hash(const char *text);
NameNode *NameTable_GetName(const char *text);
NameNode *NameTable_GetNumberedName(const char *text);
std::int32_t NameNode_GetNumber(NameNode *node);

// The resource compiler's lookup with a bucket index its caller computed.
NameNode *NameTable_GetHashedName(const char *text, std::uint16_t hash);

// Code that rewrites the bucket chains itself (the precompiled-header reader)
// calls this afterwards so that lookups see the new chains.
void NameTable_Reindex();
