// Dependence analysis of the memory a loop without control flow reads and
// writes: every assignment statement with the locations it loads and the one
// it stores, each address classified against the loop's primary induction,
// and every store compared with every load and with every later store. A
// pair has no dependence, a weak one (a vector of the given size tolerates
// it) or a strong one.
#pragma once

#include <cstdint>

#include "FrontEnd/Optimizer/IroAddress.h"

struct LinearNode;
struct LoopRecord;

enum : uint16_t {
    MR_ONE_BASE = 0x1,
    MR_BAD_STRIDE = 0x80,
    MR_IV_TWICE = 0x100,
    MR_NONLINEAR = 0x200,
    MR_UNIT_STRIDE = 0x400,
    MR_DIRECT = 0x800,
    MR_IV_INDIRECT = 0x1000,
};

// One memory access: the indirection node, its normalized address's terms,
// the constant that scaled the induction in it (or null).
struct MemRef {
    uint16_t flags;
    LinearNode *node;
    AddrTerms *terms;
    LinearNode *coefficient;
    MemRef *next;  // the next load of the same statement
    int32_t num;   // creation order over the loop: a statement's loads, then its store
};

struct LoopAssignment {
    int32_t num;
    LinearNode *node;
    MemRef *loads, *lastLoad;
    MemRef *store;
    LoopAssignment *next;
    uint8_t hasEmbeddedAssign;
};

using IRO_MemRefCallback = void (*)(uint32_t elementSize, MemRef *ref);

// The loop's assignment statements in layout order; the number of memory
// references made (0 when the loop has none) into `refCount`.
LoopAssignment *IRO_CollectLoopAssignments(LoopRecord *loop, IRO_MemRefCallback callback, int32_t *refCount);
// True when a store and a load (or two stores) of the collected loop depend
// on each other strongly: with vector sizes of 0 and `strict`, any
// dependence carried between iterations counts.
bool StoreLoadOverlap(int32_t intVectorSize, int32_t floatVectorSize, uint8_t strict, int32_t refCount);
bool StoreStoreOverlap(int32_t intVectorSize, int32_t floatVectorSize, uint8_t strict, int32_t refCount);
void IRO_ClearLoopAssignments();
// The store of the last statement collected.
MemRef *IRO_LastLoopStore();
LoopAssignment *IRO_LoopAssignments();
// An expression node (kinds Operand to Funccall) the loop does not change
// that is no induction reference.
bool IRO_IsInvariantNonIndNode(LinearNode *node);
// An integral conversion that keeps every value of its operand.
bool IRO_IsValuePreservingConversion(LinearNode *conv);
