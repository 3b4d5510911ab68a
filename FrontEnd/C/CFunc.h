// Function bodies: the statement list that the statement parser builds
// and the back end consumes, its labels and switch records, the
// per-function statement state, function definitions, local declarations
// and the checks and rewrites that run over a finished body.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Common/CPrepLexer.h"

struct ENode;
struct NameNode;
struct Object;
struct Token;
struct FunctionParam;

// A label of a function body. `number` is the back end's code-label number,
// 0xFFFFFFFF until the back end numbers it.
struct Statement;
struct CodeLabel {
    CodeLabel *next;  // the function's list of user labels
    NameNode *name;   // the source name; the unique name for a compiler-made one
    uint32_t number;
    Statement *stmt;       // the ST_LABEL that defines it, null while only referred to
    NameNode *uniquename;  // "@" + a compile-wide number
};

// Statement kinds.
enum : uint8_t {
    ST_NOP = 1,
    ST_LABEL = 2,
    ST_GOTO = 3,
    ST_EXPRESSION = 4,
    ST_SWITCH = 5,
    ST_IFGOTO = 6,
    ST_IFNGOTO = 7,
    ST_RETURN = 8,
    ST_BEGINCATCH = 12,
    ST_ENDCATCH = 13,
    ST_ENDCATCHDTOR = 14,
    ST_GOTOEXPR = 15,
    ST_ASM = 16,
    // The top and the end of a loop the code generator runs with a counter
    // of its own (made only with `opt_markcounterloops` on).
    ST_BEGINLOOP = 17,
    ST_ENDLOOP = 18,
};

struct Type;

// One constant case of a switch: a value (low = high) or a range.
struct SwitchCase {
    SwitchCase *next;
    CodeLabel *label;
    CInt64 low, high;
};

// A case whose values depend on template parameters.
struct DependentCase {
    DependentCase *next;
    CodeLabel *label;
    ENode *lowexpr;
    ENode *highexpr;  // null for a plain case
};

// The cases of a switch statement.
struct SwitchInfo {
    SwitchCase *cases;        // newest first
    void *dependentcases;     // DependentCase list: values that depend on template parameters
    CodeLabel *defaultlabel;  // the default label, or the break label
    Type *type;               // the selector's type
};

// Statement flags.
enum : uint8_t {
    STMT_FLAG_LOOPTEST = 0x04,     // a conditional jump that closes or guards a loop
    STMT_FLAG_AFTERNORET = 0x08,   // the implicit return after a call that does not return
    STMT_FLAG_ONCEPERCALL = 0x10,  // runs at most once per call: a variable-length array here may live on the stack
    STMT_FLAG_GUARDEDEXIT =
        0x20,  // a structured __try's own jumps (a guarded body's end, `__leave`, a handler's end) and the clean-ups ahead of a handler's end
};

struct EHActionRecord;

struct Statement {
    Statement *next;
    uint8_t type;
    uint8_t marked;       // scratch mark of the reachability walk
    uint8_t flags;        // STMT_FLAG_...
    uint16_t loopWeight;  // execution weight: 1 outside loops
    ENode *expr;
    CodeLabel *label;
    SwitchInfo *switchInfo;   // ST_SWITCH: its cases
    EHActionRecord *actions;  // exception actions in force, innermost first, or null
    SourceRef sourcePos;
    struct CountedLoopStatement *countedLoop;  // ST_BEGINLOOP: the loop's count and induction
};

// An object in a list (the function's parameters).
struct ObjectList {
    ObjectList *next;
    Object *object;
};

struct FunctionBody {
    Statement *statements;
    Object *function;  // null for the file's static initializer
    uint8_t flags;
    uint8_t isStaticInit;
    SourceRef begin, end;
};

// The parameter objects of the function being compiled, in order; the
// declaration of the function's body sets them.
extern ObjectList *CFunc_Arguments;

// The function's local variables (declaration order), the user labels.
extern ObjectList *CFunc_Locals;
extern CodeLabel *CFunc_UserLabels;

// The enclosing constructs of the statement being parsed.
struct StatementContext {
    Type *resulttype;
    uint32_t resultqual;
    SwitchInfo *switchinfo;  // the innermost enclosing switch, or null
    CodeLabel *continuelabel;
    CodeLabel *breaklabel;
};

// One open block scope.
struct BlockRecord {
    BlockRecord *enclosing;
    EHActionRecord *actions;    // the action chain when it opened
    struct ScopeRecord *scope;  // the scope that was current when it opened
    ObjectList *locals;         // locals with an ESCOPEBEGIN here, newest first
    uint8_t fpcontract, fenvaccess;
};

// ---- statements and labels ----------------------------------------------

void CFunc_SetCurrentStatementPos();
Statement *CFunc_AppendStatement(uint8_t kind);
Statement *CFunc_InsertStatement(uint8_t kind, Statement *after);
Statement *CFunc_DuplicateStatement(uint8_t kind, Statement *stmt);
CodeLabel *CFunc_NewLabel();
CodeLabel *CFunc_FindLabel();
void CFunc_SetupLocalVarInfo(Object *object);
void CFunc_SetupLocalObject(Object *object);
Object *CFunc_NewTemporaryLocal(Type *type);
// An expression built outside any body and copied into the one being built
// (a namespace-scope initializer into the start-up function, a default
// argument into a call) gets locals of that body for the temporaries it was
// built with; the same temporary read twice in it is one local.
void CFunc_AdoptOuterTemporaries(ENode *expr);
void CFunc_ForgetOuterTemporaries();
// An alias of a global object under `name`, for a block or function scope
// only (the caller enters it).
Object *CFunc_NewLocalAlias(Object *object, NameNode *name);
ENode *CFunc_NewTempObjectExpr(Type *type);
ENode *CFunc_NewDtorTempObjectExpr(Type *type);
// A loop over array elements: p1 = start (and p2 = start2), then until p1
// reaches end: the callback's statement for (p1, p2), p1 (and p2) += step.
// Behind `after` (returning the last statement) or at the insertion point
// (returning null) when `after` is null.
using CFuncArrayLoopCallback = ENode *(*)(ENode *p1, ENode *p2);
Statement *CFunc_GenArrayLoop(Statement *after, Type *ptrtype, ENode *start, ENode *end, ENode *step, ENode *start2,
                              CFuncArrayLoopCallback callback);
// The loop weight rules: entering and leaving a loop body.
void CFunc_RaiseLoopWeight();
void CFunc_LowerLoopWeight();
int32_t CFunc_CurrentWeight();
// The last statement of the list being built.
Statement *CFunc_InsertionPoint();
void CFunc_SetInsertionPoint(Statement *s);
// The statement state at the start of a function (head becomes the list's
// first statement) and at the end of a file.
void CFunc_ResetStatementState(Statement *head);
void CFunc_ClearStatementState();
// Drops the case indexes of the switches parsed so far (their records go
// with the function pool).
void CFunc_ForgetSwitchCases();

// ---- function definitions -----------------------------------------------

struct DeclaratorInfo;
struct ScopeRecord;
ScopeRecord *CFunc_SetupNewFunction(ScopeRecord *scope, Statement *head, bool keep);
void CFunc_ParseFuncDef(Object *function, DeclaratorInfo *info, ScopeRecord *qualified, bool memberScope,
                        uint8_t memberFlags, ScopeRecord *scope);
void CFunc_SetupFunctionParameters(ScopeRecord *scope, Object *function, FunctionParam *identifiers, bool oldStyle);
void CFunc_SetupArguments(ScopeRecord *scope, Object *function, FunctionParam *params);
void CFunc_FinishFunctionBody(Object *function, Statement *head, bool check, bool oldStyle, bool functionTry);
// While a template's body is read at its definition: the parsed body is
// packed here instead of being finished and generated, and locals whose
// type or initialiser is dependent become dependent definitions.
struct InlineBody;
extern InlineBody *CFunc_TemplateBody;
// Generate a compiler-made function whose body evaluates one expression, or
// a wrapper returning a constructor call with its default arguments.
void CFunc_GenerateDeferredBody(Object *object, ENode *body);
void CFunc_GenerateDeferredBody2(Object *object, void *wrapped);
// The unit's queue of dynamic initializations of global objects, in order;
// the end of the unit generates one function that runs them.
struct CFuncStaticInit {
    CFuncStaticInit *next;
    ENode *expr;
    Object *object;
    SourceRef position;  // the declaration's
};
extern CFuncStaticInit *CFunc_StaticInitializers;
void CFunc_AddStaticInitializer(ENode *expr, Object *object);
// The function-body module's state at the end of a file.
void CFunc_Cleanup();

// ---- the statement parser -----------------------------------------------

void CFunc_ParseStatement(StatementContext *ctx);
void CFunc_CompoundStatement(StatementContext *ctx);
BlockRecord *CFunc_OpenBlock();
void CFunc_CloseBlock(BlockRecord *block);
BlockRecord *CFunc_CurrentBlock();
void CFunc_SetCurrentBlock(BlockRecord *block);
// Registers a local whose ESCOPEBEGIN was emitted in the current block.
void CFunc_RegisterBlockLocal(Object *object);
// Whether the current token is still the one at `at` (no progress).
// One statement; when it could not read anything its first token is
// dropped, so that a block or body never stalls.
void CFunc_ParseStatementMovingOn(StatementContext *ctx);
ENode *CFunc_ParseCondition(BlockRecord **blockvar, bool convert);
void CFunc_GenConditionalJump(bool sense, ENode *cond, CodeLabel *target, bool looptest);
void CFunc_GenConditionJumps(ENode *cond, CodeLabel *target, CodeLabel *fallthrough, bool sense, bool looptest);
void CFunc_AddSwitchCase(SwitchInfo *info, ENode *low, ENode *high, CodeLabel *label);
ENode *CFunc_ConvertReturnValue(ENode *expr);
ENode *CFunc_ParseStatementExpression();
// A C++ statement expression's class value builds the object at `target`
// (an address without effects) instead of a temporary of its own; false when
// `node` holds no such value or `target` has another form.
bool CFunc_BuildStatementExprValueAt(ENode *node, ENode *target);
// Set when the function contains a statement expression.
extern bool CFunc_HasStatementExprs;

// ---- local declarations ---------------------------------------------------

void CFunc_ParseLocalDeclaration();
// The sizes of variable-length array types into new size temporaries,
// appended to the body or, given a null statement, written there; the
// answer is the last statement used.
struct VLASizeRecord;
Statement *CFunc_EvaluateVLASizes(VLASizeRecord *records, Statement *at);
// Allocates a variable-length array object at run time.
void CFunc_DeclareLocalVLA(Object *object, Statement *at);
Object *CFunc_ParseLocalDeclarator(DeclaratorInfo *info, Token *token);
// A local of the declarator's type entered into the current block, left
// for the caller to initialise (a handler's catch object).
Object *CFunc_DeclareUninitializedLocal(DeclaratorInfo *info);
NameNode *CFunc_MakeStaticLocalGlobal(Object *object);
// The C-linkage byte of the function definition being compiled.
extern uint8_t CFunc_LocalCLinkage;
// Where a local was declared (its declaring token), or null.
const SourceRef *CFunc_DeclaringPosition(Object *object);
// A local recreated from a packed body keeps the declaration it came from.
void CFunc_SetDeclaringPosition(Object *object, const SourceRef &position);
void CFunc_ResetLocalDeclarations();

// ---- body checks and clean-up insertion ------------------------------------

void CFunc_CheckFunctionBody(Object *function, Statement *head);
void CFunc_MarkReachable(Statement *s);
void CFunc_PostProcessStatements(Statement *head);
void CFunc_SpliceStatementExpr(ENode *node, void *context);

// ---- parameter lists -------------------------------------------------------

struct DeclaratorInfo;
struct FunctionParam;
// With the first token after `(` current: the parameters, null for
// `(void)`, or the old-style marker for a K&R identifier list (the names
// are in the record). Leaves the `)` current.
FunctionParam *CFunc_ParseParameterList(DeclaratorInfo *info);
// With the token after `=` current: reads, converts and keeps the default
// argument of `p`, leaving the `,` or `)` after it current.
void CFunc_ParseDefaultArgument(FunctionParam *p);
