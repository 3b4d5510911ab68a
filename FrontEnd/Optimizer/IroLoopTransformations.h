// The loop transformations that share a loop's preheader, in their order:
// counted-loop marking, memory variables kept in temporaries across the
// loop, rotation, strength reduction and invariant expression motion.
#pragma once

// Applies each step its switch asks for to every loop of the function.
void IRO_DoCommonLoopTransformations();
