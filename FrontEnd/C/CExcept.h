// Exception handling in the front end: action chains and the questions the
// optimizer and the back end ask of calls.
//
// Only the queries the optimizer's tree utilities use and the splitting of
// temporaries out of a finished body are here so far.
#pragma once

#include <cstdint>

struct Object;
struct Statement;

// After a body is parsed and before it is generated: every temporary node
// becomes a local of its own.
void CExcept_ProcessFunctionBody(Statement *head);

// Whether a call of the function may raise an exception; `isVirtual` when
// the call goes through the virtual function table.
// stand-in until exception specifications are built: every call may throw.
bool CExcept_CallMayThrow(Object *function, bool isVirtual);
// The number of actions in a chain of exception actions.
// stand-in until action records are built: 0 for no chain, else 1.
int32_t CExcept_ActionChainDepth(const void *chain);
// The kind of the innermost action of a chain (0 for none).
// stand-in until action records are built: 0.
uint8_t CExcept_InnermostActionKind(const void *chain);

// The records of constructed subobjects, destroyed when a later step of a
// constructor throws.
// stand-in until action records are built: nothing can throw yet.
void CExcept_RegisterMemberOrBase(Statement *statement, Object *thisArgument, int32_t offset, Object *destructor,
                                  Object *mostDerivedArgument, uint8_t isMember);
void CExcept_RegisterMemberArray(Statement *statement, Object *thisArgument, int32_t offset, Object *destructor,
                                 int32_t count, int32_t elementSize);
