// The optimizer's variables: one record per object the linear code names,
// numbered densely from 1 for the variable bit vectors, with the facts the
// passes ask about it (above all whether its address escapes), the locals'
// use weights, and the uninitialized-variable warning.
#pragma once

#include <cstdint>

struct BitVector;
struct LinearNode;
struct Object;

struct IroVar {
    uint32_t index;
    Object *object;
    BitVector *liveNodes;
    uint8_t spare;      // 1 when made
    uint8_t addressed;  // the address escapes: the variable lives in memory
    uint8_t handlerRead;
    uint8_t mark;  // set together with `addressed`
    IroVar *next;
    void *defs;
    void *uses;
    uint32_t words[4];
    // What the back end is told about a local: how heavily it is used, and
    // whether it must stay in memory (2) or may live in a register (0).
    uint32_t useWeight;
    uint8_t memoryOnly;
    uint8_t weighed;
    uint8_t inductionState;  // 1 not seen, 2 one induction update seen, 0 no induction
    // The scalar of a bit-field member: the field's address in the
    // aggregate, where the scalar's accesses go back to at the end.
    LinearNode *bitfieldHome;
};

extern IroVar *IRO_FirstVar;
extern IroVar *IRO_LastVar;
extern uint32_t IRO_NumVars;
extern IroVar **IRO_VarTable;

IroVar *IRO_GetVarRecord(Object *object, bool create, bool notAddressed);
IroVar *IRO_RegisterVar(Object *object, bool create, bool notAddressed, bool store);
void IRO_RegisterActionVars(LinearNode *node, bool existingOnly);
void IRO_FindVariables();
void IRO_UpdateVarFlags();
// The second half of `IRO_UpdateVarFlags` over the nodes from `first` to
// `last` (to the list's end without `last`): the variables whose address
// they take, and those their statements' cleanup actions name, marked
// without clearing anything first.
void IRO_MarkAddressedVarsIn(LinearNode *first, const LinearNode *last);
void IRO_ClearVarRecords();
LinearNode *IRO_FindAddressOperand(LinearNode *address);
LinearNode *IRO_FindAssignedOperand(LinearNode *assign);
IroVar *IRO_FindAssignedVar(LinearNode *assign, bool *bitfield);
IroVar *IRO_FindAddressVar(LinearNode *address, bool *bitfield);
IroVar *IRO_AssignedVar(LinearNode *assign);
IroVar *IRO_AddressVar(LinearNode *address);
bool IRO_IsRegisterCandidate(Object *object);
void IRO_ComputeUseWeights();
void IRO_CheckUninitializedVars();
void IRO_DumpVars();
// Hands the locals' use weights and memory-only marks to the back end's
// records. The back end's variable record is not joined yet: the facts stay
// in the optimizer's records.
void IRO_UpdateBackEndVarInfo();
