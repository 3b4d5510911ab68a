// Removal of assignments whose value no read sees, from the records of
// `IRO_UseDef`: stores no use reaches, and variables that only compute
// themselves inside loops (a counter stepped and never read).
#pragma once

struct LinearNode;

// True when an assignment went.
bool IRO_DeadStore();

// The slot of `user` that holds `child`, or null.
LinearNode **IRO_FindOperandSlot(LinearNode *user, LinearNode *child);
// The node after `node` in its statement that takes it as an operand.
LinearNode *IRO_FindOperandUser(LinearNode *node);
