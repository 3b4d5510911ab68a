#include "BackEnd/x86/CodeGen/CodeGen.h"

bool CodeGen_SetupDone = false;

void CodeGen_SetupThrowFunction(int32_t) {}

MsgContext *CodeGen_MessageContext = nullptr;

void CodeGen_Init() {}

void CodeGen_Term() {}
