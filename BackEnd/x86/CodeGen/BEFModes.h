// The x87/MMX mode of the floating-point unit along the instruction list.
#pragma once

// Inserts EMMS (FEMMS with 3DNow!) where x87 code, a call or a return
// follows MMX code, and FEMMS (with 3DNow!) where MMX code follows x87
// instructions.
// The mode is followed in list order; at every jump and label the unit is
// put back in x87 mode with EMMS (which, unlike FEMMS, keeps the MMX
// registers), so that each block starts in it whichever way it is reached.
// Runs after the x87 pass, on functions that contain MMX code.
void BEF_ComputeFPModes();
