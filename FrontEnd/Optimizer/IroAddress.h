// The split of an address sum (a chain of EADD nodes) into its terms: the
// object references it is based on, the integer constants added, and the
// rest.
#pragma once

#include <cstdint>
#include <vector>

struct ENode;
struct LinearNode;

struct AddrTermCell {
    LinearNode *node;
    AddrTermCell *next;
};

struct AddrTerms {
    LinearNode *root;
    uint32_t numBaseTerms;
    AddrTermCell *BaseTerms;
    uint32_t numVarTerms;
    AddrTermCell *VarTerms;
    uint32_t numConstTerms;
    AddrTermCell *ConstTerms;
    uint32_t spare;
};

using IRO_Allocator = void *(*)(uint32_t size);

void IRO_InitAddrTerms(AddrTerms *terms, LinearNode *root);
void IRO_DecomposeAddress(LinearNode *root, AddrTerms *terms, IRO_Allocator allocate);
// Every term of the sum in the order met, for callers that only count.
void IRO_DecomposeAddress(LinearNode *root, std::vector<LinearNode *> &terms);
AddrTermCell *IRO_PushNodeCell(LinearNode *node, AddrTermCell **head, IRO_Allocator allocate);

// Reorders a front-end subscript sum so that its scaled index terms meet.
void IRO_RearrangeSubscripts(ENode *n);
