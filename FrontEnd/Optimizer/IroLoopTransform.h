// Places for code that leaves a loop: a preheader (a flow node run once
// before the loop, the header's only predecessor outside it), an exit node
// (run once after the loop, on its single exit edge) and a guarded
// preheader (a copy of the loop test in front of the loop, so that code put
// there runs only when the body runs at least once).
//
// Every successful creation leaves the node list, the linear list, the node
// table, the flow edges and the dominators consistent; the new nodes are
// in none of the loop record's sets. Other loop records are stale until the
// next analysis. Within a round of `IRO_VisitLoopsOfRound` the dominators are
// made again only at the round's end: meanwhile they answer exactly for
// the members of loops the round has not changed (a loop's own dominance is
// decided inside it) and say nothing of the nodes the round added.
#pragma once

#include <cstdint>
#include <functional>

struct FNode;
struct LinearNode;
struct LoopRecord;

// A new preheader in front of `header`, entered from every predecessor
// outside the loop; null when some predecessor's jump cannot be redirected
// (a computed goto, an assembler statement). `fallIn` is the outside
// predecessor that falls into the header, or null.
FNode *IRO_CreatePreheader(LoopRecord *loop, FNode *header, FNode *fallIn);
// The loop's preheader, made when there is none yet or it does not end in a
// Goto; `*insertionPoint` is its last linear node (a Goto or a Nop), or
// null without a preheader. With `*created` set on entry the preheader must
// exist already; on return `*created` says whether one exists.
FNode *IRO_GetOrCreatePreheader(LoopRecord *loop, FNode *header, FNode *fallIn, LinearNode **insertionPoint,
                                bool *created);
// The last node of the loop's preheader when the preheader only enters the
// loop (it falls into the header or ends in a Goto to it), else null: where
// a pass that makes no preheader of its own puts code run before the loop.
LinearNode *IRO_LoopEntryPoint(const LoopRecord *loop);
// The node of `f` just before `point`, or null when `point` comes first:
// code put before a preheader's last node goes after it.
LinearNode *IRO_NodeBefore(FNode *f, LinearNode *point);
// A new flow node holding a fresh label and a Nop, linked after `after` in
// layout and in the linear list; the graph's tables and edges are the
// caller's to rebuild.
FNode *IRO_NewLabelNodeAfter(FNode *after, const LinearNode *like);
// A new node on the loop's single exit edge, or null.
FNode *IRO_CreateLoopExitNode(LoopRecord *loop);
// The node after the loop only its exit edge reaches (made when the exit
// target has other predecessors) and the first linear node past its
// labels; both null unless the loop has a single exit.
void IRO_GetLoopExitNode(LoopRecord *loop, FNode **exitNode, LinearNode **insertionPoint);
// A copy of the loop test in front of the loop that jumps to `skipTarget`
// when the loop would not run, then a fresh preheader; `*insertionPoint`
// is that preheader's last node and `*guard` (when asked) the node holding
// the copied test.
bool IRO_CopyLoopTestToLoopPreheaderAndBranchToSuccNode(LoopRecord *loop, LinearNode **insertionPoint,
                                                        FNode *skipTarget, FNode **guard);

// While one lives, the services change the graph as within a round: they
// mend only the edges of the nodes they touch and leave the dominators,
// which are made again once when the outermost one ends. Meanwhile the
// dominance between nodes older than the changes stays exact (a node put
// on an edge changes no dominance among the others), and the new nodes
// have none: a pass that makes preheaders loop by loop reads only the
// former. Inside a round it changes nothing.
class IRO_LocalGraphChanges {
public:
    IRO_LocalGraphChanges();
    ~IRO_LocalGraphChanges();
    IRO_LocalGraphChanges(const IRO_LocalGraphChanges &) = delete;
    IRO_LocalGraphChanges &operator=(const IRO_LocalGraphChanges &) = delete;

private:
    bool outer_;
};

// Makes the new node `n`, placed just outside `loop`, a member of every loop
// that holds `loop`, whose sets were found before `n` existed: it joins
// their `joined` sets, whose windows span only the nodes made since.
void IRO_JoinEnclosingLoops(const LoopRecord *loop, const FNode *n);

// One round of a loop pass: the loops found afresh, then each that neither
// holds nor lies in (nor is) a loop changed earlier in the round, handed
// to `visit`, which says whether it changed the loop. True when some loop changed; the loops nested with a
// changed one wait for the next round, after the graph is rebuilt.
bool IRO_VisitLoopsOfRound(const std::function<bool(LoopRecord *)> &visit);
// Rounds of `visit` over the loops until one changes nothing (at most 64):
// after a changing round the graph is made again, and the loops once at the
// end. With `newVariables` the pass makes temporaries the memory sets do not
// hold yet, so they are reset after each changed loop. 1 when a round changed.
uint8_t IRO_RepeatLoopRounds(bool (*visit)(LoopRecord *), bool newVariables);

// Rotation: a loop whose preheader jumps over the body to the test in the
// header is entered through a copy of the test in the preheader, which
// leaves for a new node after the loop when the test fails and otherwise
// falls into the body; the header's test stays as the back branch. With
// `forSize`, only a loop known to run at least once. True when rotated.
bool IRO_RotateLoop(LoopRecord *loop, bool forSize);
// Rotates every loop that can be; 1 when one was.
uint8_t IRO_RotateLoops(bool forSize);
