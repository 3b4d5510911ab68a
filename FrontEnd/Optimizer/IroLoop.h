// Natural loops: one record per loop header (a flow node that dominates one
// of its own predecessors), and the loop depth of every flow node.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Optimizer/IroLinear.h"

struct BitVector;
struct FNode;
struct IroVar;
struct NodeCell;

struct InductionVar;

struct LoopRecord {
    uint32_t flags;
    int32_t loopNest;
    BitVector *members;
    BitVector *killedVars;
    FNode *testNode;
    FNode *header;
    FNode *fallInNode;
    FNode *preheader;
    FNode *succNode;
    LinearNode *testExpr;
    NodeCell *testParts;
    InductionVar *induction;
    NodeCell *updateParts;
    uint8_t hasIterCount;
    CInt64 iterCount;
    LinearList iterCountCode;
    LinearList iterCountCond;
    uint32_t bodySize;
    BitVector *exitNodes;
    BitVector *tailNodes;
    uint16_t loopExitNum;
    int16_t numTails;
    FNode *loopExitSuccessor;
    FNode *tailNode;
    InductionVar *inductions;
    LoopRecord *next;
};

// The loops of the current flow graph, headers in layout order.
extern LoopRecord *IRO_LoopList;

// Finds the natural loops and sets every flow node's `loopDepth`.
void IRO_FindLoops();
void IRO_FreeLoops();
// The variables some node of the loop may change, into `killedVars`.
void IRO_ComputeLoopKills(LoopRecord *loop);
// Marks `loop invariant` every expression of the loop that reads nothing
// the loop changes and touches nothing volatile, and `could_error` every
// one that may fault; marks a loop of another loop left behind are cleared
// first, on every node of the loop.
void IRO_MarkLoopInvariants(LoopRecord *loop);
