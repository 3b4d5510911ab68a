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

struct Object;

// stand-in until the back-end driver and its label numbering are built: the
// per-function code-label counter (the next label number to be issued) and
// the link id of an object, which the object generator hands out.
extern uint16_t CodeGen_LabelCount;
int32_t CodeGen_GetLinkID(Object *object);
// The numbered label's own object (for label symbols); stand-in: none yet.
Object *CodeGen_GetNumberedLabelObject(uint32_t label);

struct SourceRef;

// stand-in until the back-end driver is built: the source position of the
// statement being generated, the current loop depth, a new label number
// from the label counter, and the exception-throw routine.
extern const SourceRef *CodeGen_CurrentStatementPos;
extern uint8_t CodeGen_CurrentLoopDepth;
uint32_t CodeGen_NewLabel();
extern Object *CodeGen_ThrowFunction;

// stand-in for the back-end driver's per-function records: the reference of
// the function's own code start (label addresses relocate against it), and
// whether the stack frame is laid out and the function carries source
// positions.
extern int32_t CodeGen_CurrentFunctionRef;
extern bool CodeGen_FrameLaidOut;
extern bool CodeGen_HasSourcePositions;
