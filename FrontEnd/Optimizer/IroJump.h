// The jump clean-up passes over the linear code of the flow graph. Each
// answers whether it changed the code.
#pragma once

// Jumps to the next instruction go, and a branch around a goto is inverted.
bool IRO_RemoveRedundantJumps();
// Jumps go straight to the end of a chain of gotos.
bool IRO_DoJumpChaining();
// Labels nothing jumps to go.
bool IRO_RemoveLabels();
