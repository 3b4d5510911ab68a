// The x86 back end's front-end interface.
//
// Only the hooks that the target description and the compiler entry call
// are here so far.
#pragma once

#include <cstdint>

// The back end's initialise and terminate hooks, run on the compiler's
// initialise and terminate requests.
void CodeGen_Init();
void CodeGen_Term();

// Selects the runtime routine that a throw expression calls for the current
// exception model.
void CodeGen_SetupThrowFunction(int32_t flag);

// Set once the back end has been set up for the current file.
extern bool CodeGen_SetupDone;

struct MsgContext;

// The back end's message context over the "x86 Compiler Errors" table.
extern MsgContext *CodeGen_MessageContext;
