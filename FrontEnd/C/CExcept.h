// Exception handling in the front end: the chains of actions that say what
// must be undone when the function is left from a point (destroy a local,
// a temporary, an array, free memory ...), the clean-up code they call for
// on a normal exit, and the pass over a finished body that splits
// temporaries out of expressions.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CIRNames.h"

struct ENode;
struct FunctionType;
struct Object;
struct Statement;
struct StatementContext;
struct Type;

// One action; the chain in force at a point is innermost first and shares
// its tail with the chains of the enclosing points. The operands' meaning
// depends on the kind (locals, destructors, offsets, counts, labels).
struct EHActionRecord {
    EHActionRecord *next;
    uintptr_t op1, op2, op3, op4, op5, op6, op7;
    uint8_t kind;
};
// The placeholder kind of a local whose type depends on a template parameter.
constexpr uint8_t EAT_DEPENDENTLOCAL = 22;

// The chain while a body is parsed: registrations push onto it, block
// scopes save and restore it, every new statement copies it.
extern EHActionRecord *CExcept_CurrentActions;
// A local, temporary or catch action was registered in this function.
extern bool CExcept_HasActions;
extern bool CExcept_ExceptionMagic;

// Before a body is parsed.
void CExcept_InitFunction();

// Right before a local is constructed: the action that destroys it (at
// `offset` within it), and the address expression to construct it at.
ENode *CExcept_RegisterLocal(Object *local, int32_t offset, Object *destructor);
// A part (at `offset`) of a local aggregate or array whose construction is
// under way: destroyed when a later part throws. Once the object is built the
// caller restores the chain in force before the parts and registers the
// whole object; leaving the parts' range that way runs no code.
void CExcept_RegisterLocalPart(Object *local, int32_t offset, Object *destructor);
// A local destroyed when an exception leaves while `flag` (a char) is set.
void CExcept_RegisterLocalCond(Object *local, Object *flag, Object *destructor);
void CExcept_RegisterDependentLocal(Object *local, uint8_t flag);
void CExcept_RegisterLocalArray(Object *local, Object *destructor, int32_t count, int32_t elementSize);
void CExcept_RegisterDeleteLocalPointer(Object *local, Object *deallocation);
// The object a local pointer addresses (a part of a local static being
// built): destroyed when a later part throws.
void CExcept_RegisterLocalPointer(Object *pointer, Object *destructor);
// While a local static's initialiser runs under a thread-safe guard: an
// exception leaving it frees the guard, so the next passage tries again.
// The action, in force over `chain`.
EHActionRecord *CExcept_AbortInitAction(Object *guard, EHActionRecord *chain);
// The chain without that action when it is the innermost one.
EHActionRecord *CExcept_EndAbortInit(Object *guard, EHActionRecord *chain);

// The records of constructed subobjects, destroyed when a later step of a
// constructor throws; they join the chains of the statements after the
// construction once the constructor's body is complete. In a destructor
// they cover the statements after `statement` up to `until`, the one that
// destroys the subobject: a throw before it still destroys it. Registered
// in construction order, so that the last one built is the innermost.
void CExcept_RegisterMemberOrBase(Statement *statement, Object *thisArgument, int32_t offset, Object *destructor,
                                  Object *flagLocal, uint8_t isMember, Statement *until = nullptr);
void CExcept_RegisterMemberArray(Statement *statement, Object *thisArgument, int32_t offset, Object *destructor,
                                 int32_t count, int32_t elementSize, Statement *until = nullptr);
// A member array being built by a loop, from the statement after
// `statement` up to `until`: locals hold its first element's address, the
// count of elements built, the address of their destructor and their size.
void CExcept_RegisterPartialMemberArray(Statement *statement, Statement *until, Object *first, Object *count,
                                        Object *destructor, Object *size);
// Puts a member or base action into the chains of the statements from
// `first` on (up to `until`), innermost among the member actions and inside
// any handlers.
void CExcept_InsertMemberAction(Statement *first, EHActionRecord *action, Statement *until = nullptr);

bool CExcept_IsSameAction(const EHActionRecord *a, const EHActionRecord *b);
// The number of actions by which chain `b` extends its tail `a`, or -1 when
// `a` is no tail of `b`.
int32_t CExcept_ActionChainDepth(const EHActionRecord *a, const EHActionRecord *b);
// The number of actions of a chain.
int32_t CExcept_ActionChainDepth(const void *chain);
// The kind of the innermost action of a chain (0 for none).
uint8_t CExcept_InnermostActionKind(const void *chain);
// An action that stands for an object of the function's own scopes, which a
// jump out of its range has to clean up.
bool CExcept_ActionIsLocal(const EHActionRecord *action);
// Whether a call of the function may raise an exception; `forced` when the
// call needs the current state regardless (a virtual call).
bool CExcept_CallMayThrow(Object *function, bool forced);
// The functions the actions call are needed.
void CExcept_MarkActionsUsed(const EHActionRecord *chain);

// The code a normal exit runs for `action`, inserted after `after`; the new
// last statement, or `after` when the action needs no code.
Statement *CExcept_MakeCleanupStatement(EHActionRecord *action, Statement *after);

// The pragmas exception_terminate, exception_magic, exception_arrayinit.
void CExcept_PragmaTerminate();
void CExcept_PragmaMagic();
void CExcept_PragmaArrayInit();

// After a body is parsed and its scope exits are made explicit, before it
// is generated: chains are adjusted, temporaries become locals and those
// that need destruction are destroyed at the end of their full expression.
void CExcept_ProcessFunctionBody(Statement *head);

// One type of an exception specification; the list hangs at the function
// type. An empty list is one entry without type.
struct ThrowSpec {
    ThrowSpec *next;
    Type *type;
    uint32_t qual;
};

// After `throw` in a function declarator: stores the list in the type.
bool CExcept_ParseExceptionSpec(FunctionType *function);
// Two declarations' lists must name the same types (message 166).
void CExcept_CompareExceptionSpecs(const ThrowSpec *oldList, const ThrowSpec *newList);

// At `try` (for a function-try block, at the body's `{`): the try-begin
// statement, the body, the handlers and their actions.
Statement *CExcept_ParseTryBlock(StatementContext *ctx, bool functionTry);
// At `__try`: the guarded body, its `__except` filter and handler or its
// `__finally` block, as a try-begin statement with one catch action whose
// filter label is 0 for `__finally`.
Statement *CExcept_ParseSEHTry(StatementContext *ctx);
// At `__leave`: a jump to the end of the innermost guarded body.
Statement *CExcept_ParseLeave();
// After the `throw` keyword.
ENode *CExcept_ParseThrow();
ENode *CExcept_ThrowExpression(ENode *operand);
// The call that throws the exception being handled again.
ENode *CExcept_RethrowCall();
// Initialises a handler's object from the exception the run time caught.
ENode *CExcept_InitCatchObject(Object *catchObject, Object *exceptionLocal);
// The identifier by which the run time matches types: for a thrown class
// it lists the public, unambiguous bases with their offsets.
ENode *CExcept_TypeIDString(Type *type, uint32_t qual, bool listBases);
Object *CExcept_TypeIDObject(Type *type, uint32_t qual);
