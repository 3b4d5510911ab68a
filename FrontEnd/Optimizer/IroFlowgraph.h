// The flow graph over the function's linear list: basic blocks (`FNode`) in
// layout order, their successor and predecessor edges, dominators and
// reachability.
#pragma once

#include <cstddef>
#include <cstdint>

struct BitVector;
struct CodeLabel;
struct LinearNode;

struct FNode {
    uint16_t index;
    uint16_t numSucc;
    uint16_t *succ;
    uint16_t numPred;
    uint16_t *pred;
    uint16_t loopDepth;
    LinearNode *first;
    LinearNode *last;
    BitVector *in, *out, *gen, *kill, *aa;
    FNode *nextNode;
    void *pointerInfo;
    uint8_t reached;
    uint8_t reachPropagated;
    uint8_t mustReach;
    uint8_t smartMustReach;
    uint8_t isTarget;
    uint8_t visited;
    uint8_t mustReach1;
    uint8_t asmEntry;
    // The dominator tree: immediate dominator, and the node's interval in a
    // depth-first numbering of the tree.
    FNode *idom;
    uint32_t domPre, domPost;
};

extern FNode *IRO_FirstNode;
extern FNode *IRO_LastNode;
extern uint16_t IRO_NumNodes;
extern FNode **IRO_NodeTable;
// The nodes the last build numbered: below this count, numbers follow the
// layout order (nodes added later take higher numbers wherever they go).
extern uint32_t IRO_NumBuiltNodes;

// The most flow nodes a function may have; a function with more blocks is
// compiled without optimization.
constexpr uint32_t kMaxFlowNodes = 65535;

// Builds the graph over the list from `first`; false (and no graph) when the
// function has more blocks than node numbers.
bool IRO_BuildflowGraph(LinearNode *first);
void IRO_ComputeFlowEdges();
void IRO_ComputeDominators();
bool IRO_Dominates(const FNode *a, const FNode *b);
bool IRO_RemoveUnreachable();
void IRO_ComputeReachability();
FNode *IRO_AllocFlowNode();
void IRO_BuildFlowNodeTable();
// Puts a node made after the graph was built into the node table and, by
// its leading label, where `IRO_LabelNode` finds it.
void IRO_EnterFlowNode(FNode *f);
// The successor and predecessor edges of the given nodes made again from
// their last statements and layout, the rest of the graph left as it is:
// for a change that touched the ends of only these nodes (their jumps, or
// what follows them in layout).
void IRO_UpdateFlowEdges(FNode *const *nodes, size_t count);
FNode *IRO_MergeFlowNodes(FNode *a, FNode *b);
bool IRO_FindLabelFlowNode(CodeLabel *label, FNode **node, FNode **before);
FNode *IRO_GetFirstFlowNode();
FNode **IRO_GetFlowNodeTable();
bool IRO_EntryNodeInSet(void *context, FNode *node);
bool IRO_AnyPredVisited(void *context, FNode *node);
bool IRO_IsSuccessor(FNode *node, const uint16_t *number);
void IRO_ResetFlowGraph();
// The labels a computed goto can reach, when the pointer analysis knows them:
// later builds give the goto only those edges. Cleared with the function.
void IRO_SetComputedGotoTargets(const LinearNode *gotoNode, const CodeLabel *const *labels, size_t count);
void IRO_ClearComputedGotoTargets();
// The flow node that begins with the label, or null.
FNode *IRO_LabelNode(const CodeLabel *label);
void IRO_DumpFlowGraph();
