// The pragma table's hash index, built once per plug-in lifetime: rows are
// entered from the last to the first at the head of their bucket, so that
// a bucket lists them in table order and of two rows of one name the first
// is found.
#include "FrontEnd/C/CPrep.h"

#include "FrontEnd/Common/NameTable.h"

#include <cstdlib>

void CPrep_InitPragmaTable()
{
    for (PragmaHashNode *&bucket : CPrep_PragmaBuckets)
        bucket = nullptr;
    std::size_t count = 0;
    while (CPrep_PragmaTable[count].name)
        ++count;
    // The nodes live as long as the process: one block for all of them,
    // kept across plug-in lifetimes.
    static PragmaHashNode *nodes = nullptr;
    static std::size_t capacity = 0;
    if (capacity < count) {
        std::free(nodes);
        nodes = static_cast<PragmaHashNode *>(std::malloc(count * sizeof(PragmaHashNode)));
        capacity = nodes ? count : 0;
        if (!nodes)
            return;
    }
    for (std::size_t i = count; i-- > 0;) {
        PragmaHashNode *node = &nodes[i];
        node->row = &CPrep_PragmaTable[i];
        unsigned bucket = NameTable_Hash(node->row->name) % kPragmaBucketCount;
        node->next = CPrep_PragmaBuckets[bucket];
        CPrep_PragmaBuckets[bucket] = node;
    }
}
