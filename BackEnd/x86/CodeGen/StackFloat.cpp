#include "BackEnd/x86/CodeGen/StackFloat.h"
void StackFloat_GenInsts() {}
