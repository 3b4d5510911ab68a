#include "FrontEnd/C/CCompiler.h"

CompilerOptions copts;

MsgContext *Compiler_MessageContext = nullptr;
const char *Compiler_StandInMainFilePath = nullptr;
void *Compiler_StandInObjectData = nullptr;
