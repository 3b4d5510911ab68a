// The instruction scheduler: list scheduling of each basic block over its
// dependence graph, with the timing model of the target processor.
#pragma once

#include <cstdint>

struct BEFNode;
struct Inst;

void Schedule_Instructions(const char *functionName, bool virtualRegisters);
void Schedule_Block(BEFNode *block);
// The latency a dependence on `inst`'s result carries under the active model
// (or the target processor when no model is active).
int32_t Schedule_Latency(const Inst *inst);
