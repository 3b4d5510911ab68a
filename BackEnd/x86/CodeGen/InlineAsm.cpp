#include "BackEnd/x86/CodeGen/InlineAsm.h"

// Nothing to recover: the assembler statement parser resynchronises by
// itself at the next line.
void InlineAsm_ErrorHook() {}
