// The class ABI's bodies under construction: a cursor that places new
// statements in order inside a statement list, and the frame around a
// compiler-made member function.
#pragma once

#include <cstdint>
#include <functional>

struct ClassType;
struct CodeLabel;
struct ENode;
struct Object;
struct Statement;
struct Type;

// New statements go after the cursor, which then moves onto them; at the
// end of the list they are appended.
void CABIBody_SetCursor(Statement *after);
Statement *CABIBody_Cursor();
Statement *CABIBody_Statement(uint8_t kind);
Statement *CABIBody_Append(ENode *expression);
void CABIBody_Jump(uint8_t kind, ENode *condition, CodeLabel *target);
void CABIBody_Label(CodeLabel *label);

// Sets up the function scope, arguments and statement list of a
// compiler-made member function with debugging symbols off, lets `build`
// fill the list, then finishes and generates it.
void CABIBody_Generate(ClassType *tclass, Object *function, const std::function<void(Statement *)> &build);
// The end of every constructor and destructor body: the checks, the
// post-processing and the hand-over to code generation.
void CABIBody_Finish(Object *function, Statement *head, bool check);

struct ENodeList;
// A direct (non-virtual) call of the member `function` with no arguments
// yet, typed `result`; a compiler-made member is queued for its body.
ENode *CABIBody_DirectCall(Object *function, Type *result);
// The direct call of constructor `ctor` on `address`: the most-derived flag
// (1 when null) for a class with virtual bases, the arguments as given,
// then the defaults of the parameters not given.
ENode *CABI_ConstructorCallNode(Object *ctor, ENode *address, ENode *mostDerived, ENodeList *args);
