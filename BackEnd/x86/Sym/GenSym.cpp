/*
 * Defines the start hook with an empty body; calling it does nothing.
 */
#include "BackEnd/x86/Sym/GenSym.h"

void GenSym_Begin() {}
