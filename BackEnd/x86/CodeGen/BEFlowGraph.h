// The back end's flow graph of basic blocks over the instruction list.
//
// stand-in until the flow graph is built: instruction building reports each
// instruction it links or unlinks here; no blocks exist yet, so these calls
// only keep the block-end marks of the instructions up to date.
#pragma once

#include <cstdint>

struct Inst;
struct BEFNode;

BEFNode *BEF_InsertInstIntoNode(Inst *hint, Inst *inst);
BEFNode *BEF_DeleteInstFromNode(Inst *inst);
BEFNode *BEF_FindLabelNode(uint32_t label);
int BEF_CheckFlow(BEFNode *block);
void BEF_UpdateInstFlags(Inst *inst);
