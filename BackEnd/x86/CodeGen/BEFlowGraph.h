// The back end's flow graph of basic blocks over the instruction list of
// the function being generated. Instruction building reports every
// instruction it links or unlinks, and the graph places it in a block,
// splitting and merging blocks; edges and dominators are recomputed on
// demand by a refresh, which can also remove unreachable code.
#pragma once

#include <cstdint>

struct Inst;
struct SmallBitVector;

struct BEFNode {
    Inst *first, *last;  // the block is the run of the list between them
    uint32_t number;
    uint32_t predCount, succCount, predCapacity, succCapacity;
    BEFNode **preds, **succs;
    uint8_t fpIncoming, fpEntry, fpExit;  // x87/MMX mode analysis
    BEFNode *idom;                        // immediate dominator; null for an entry or an unreached block
    uint32_t domEnter, domLeave;          // interval in the dominator tree's preorder; 0 when unreached
    SmallBitVector *extra;
    uint8_t flags;                                        // BEF_ bits
    int32_t spEntry, spExit;                              // stack offsets; -1 none, 0x80000000 unknown
    SmallBitVector *liveIn[5], *liveOut[5], *defined[5];  // by kind: int, x87, MMX, XMM, stack
    uint32_t loopDepth;
    BEFNode *next;
    BEFNode *prev;  // the block list is doubly linked so that a block leaves it at once
};

enum : uint8_t {
    BEF_REACHABLE = 0x02,
    BEF_KEPT = 0x04,  // unreachable but holds protected inline assembler
    BEF_EXCEPTION_TARGET = 0x08,
    BEF_LABEL_TARGET = 0x10,
};

extern BEFNode *BEF_FirstNode, *BEF_LastNode;
extern uint32_t BEF_NodeCount;

void BEF_Reset();
void BEF_FreeLabelTable();
BEFNode *BEF_FindLabelNode(uint32_t label);
BEFNode *BEF_InsertInstIntoNode(Inst *hint, Inst *inst);
BEFNode *BEF_DeleteInstFromNode(Inst *inst);
BEFNode *BEF_SplitNode(Inst *inst);
void BEF_MergeNodes(BEFNode *a, BEFNode *b);
void BEF_DeleteNode(BEFNode *block);
void BEF_UpdateEdges(BEFNode *block);
int BEF_CheckFlow(BEFNode *block);
void BEF_UpdateInstFlags(Inst *inst);
// Recomputes every edge and the dominators when edges are stale; true when
// it did.
bool BEF_RefreshFlowgraph();
// Refreshes the edges, then, when blocks changed, marks the reachable
// blocks and, when asked, removes unreachable code and redundant labels.
void BEF_Refresh(bool removeDeadCode);
bool BEF_EdgesStale();

// Dominators: dom(b) = {b} and the intersection over b's predecessors. The
// first block and every block without predecessors are entries; a block no
// entry reaches is dominated by every block. Kept as a tree, so that time
// and memory stay near-linear in blocks and edges.
void BEF_ComputeDominators();
bool BEF_Dominates(const BEFNode *a, const BEFNode *b);
// Steps the last BEF_ComputeDominators took (visits and tree walks), to
// show that the work stays proportional to the graph.
uint64_t BEF_DominatorSteps();

// Which operands of an instruction read and which write a register: bit k
// of *reads and *writes for operand k.
using BEFOperandEffects = void (*)(const Inst *inst, uint8_t *reads, uint8_t *writes);
// The index into a block's liveIn, liveOut and defined of registers of
// operand mode `mode` (OmReg, OmMMReg, OmXMMReg).
int BEF_LivenessKind(uint8_t mode);
// Block liveness of the virtual registers `first` to `end` - 1 of operand
// mode `mode`: each block's liveIn, liveOut and defined of the mode's kind.
// Without `operands` an instruction's own use bits tell which operands it
// reads and writes; a register class whose allocator reads them its own way
// passes that. With `withMemory` the base and index registers of memory
// operands count as uses.
void BEF_ComputeLiveness(uint8_t mode, uint16_t first, uint16_t end, bool withMemory,
                         BEFOperandEffects operands = nullptr);

// Lifetimes of the integer virtual registers `first` to `end` - 1 over the
// instruction numbers (renumbered first): lifetimes[r - first] gets bit i
// when r is live at instruction i. With `withMemory` the base and index
// registers of memory operands count as uses. A register written and not
// read is marked at the writing instruction, even when nothing reads it.
void BEF_ComputeLifetimes(SmallBitVector **lifetimes, uint16_t first, uint16_t end, bool withMemory);
