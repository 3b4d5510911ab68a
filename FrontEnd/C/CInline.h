// The inliner: finished function bodies are generated at once, kept packed
// for inline expansion and later generation, or queued; calls of packed
// bodies are expanded before code generation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/Common/CPrepLexer.h"

struct ENode;
struct ENodeList;
struct CodeLabel;
struct EHActionRecord;
struct NameNode;
struct Object;
struct Statement;
struct Type;
struct TokenList;
struct ClassType;

// ---- packed bodies ----------------------------------------------------------

// One argument or local of a packed body.
struct InlineLocal {
    NameNode *name;
    Type *type;
    uint32_t qual;
    uint32_t number;  // the local's number, unique within the function
    uint8_t flags;    // INLINE_LOCAL_...; bits 0-1 the storage class
    uint8_t reg;
    uint8_t referenced;  // the body refers to it
    uint8_t readOnly;    // an argument the body never assigns nor takes the address of
    SourceRef position;  // where it was declared, for diagnostics about it
};
enum : uint8_t {
    INLINE_LOCAL_SCLASS_MASK = 0x03,  // 0 none, 1 register, 2 auto
    INLINE_LOCAL_ARGUMENT = 0x40,
    INLINE_LOCAL_NEEDED = 0x80,  // the object was marked referenced
};

struct InlineSwitchCase {
    uint16_t target;
    uint8_t isExpression;
    CInt64 low, high;           // a value case
    ENode *lowExpr, *highExpr;  // an expression case
};

struct InlineSwitch {
    ENode *expr;
    Type *type;
    uint16_t defaultTarget;
    int16_t valueCases;
    int16_t exprCases;
    InlineSwitchCase *cases;  // value cases first, in the switch record's order
};

struct InlineStatement {
    uint8_t kind;
    uint8_t flags;
    uint16_t weight;
    SourceRef position;
    EHActionRecord *actions;  // packed: local numbers and statement indices
    ENode *expr;              // packed expression, condition or return value
    uint16_t target;          // goto and conditional jumps: statement index
    InlineSwitch *switchInfo;
    uint8_t *asmBlock;  // inline assembler: the packed instruction
    uint32_t asmSize;
};

// The inline class of a body: how a call of it may be expanded.
enum : uint8_t {
    INLINE_CLASS_NONE = 0,
    INLINE_CLASS_STATEMENTS = 3,
    INLINE_CLASS_EXPRESSION = 6,
};

struct InlineBody {
    int16_t localCount;
    int16_t argumentCount;
    InlineLocal *locals;  // arguments first
    int16_t statementCount;
    InlineStatement *statements;
    uint8_t options[CMACH_BACKEND_OPTIONS_SIZE];
    // With debugging information on, where the function's declaration
    // began: a later generation starts its records there.
    SourceRef declarationPos;
    uint8_t inlineClass;
    // The body's place among the unit's bodies in the order they were
    // defined (from 1; 0 for one made elsewhere), and the unique number the
    // unit had reached after it: a loaded header's later bodies stay out of
    // sight while its earlier functions are generated.
    uint32_t sequence;
    uint32_t definedId;
};

// The inline class of a finished body of `function`.
uint8_t CInline_InlineClass(Statement *statements, Object *function);
// False for a body that the packed form cannot hold (inline assembler,
// nodes whose operands live outside the tree, locals the function's lists
// do not name); such a body is generated at once.
bool CInline_CanPackBody(Statement *statements);
// Packs the body of the function being compiled (its arguments and locals
// are the current ones); `poolStrings` moves string bytes to the global pool.
void CInline_PackFunctionBody(InlineBody *body, Statement *statements, Object *function, bool poolStrings);
// Recreates the arguments, locals and statements of a packed body in the
// function just set up; returns the first statement.
Statement *CInline_UnpackFunctionBody(Object *function, InlineBody *body);
// A deep copy of an expression tree. Mode 0 into the per-function pool, 1
// into the global pool (to outlive the function), 2 and 3 packing, 4
// unpacking, 5 expansion; a mode above 5 returns the tree itself.
ENode *CInline_CopyExpression(ENode *expr, int mode);
ENodeList *CInline_CopyArgumentList(ENodeList *list, int mode);
// The copy of a packed tree into the function being expanded: locals become
// their replacements or substituted arguments, label indices the labels.
ENode *CInline_CopyForExpansion(ENode *packed, CodeLabel *const *labels, size_t labelCount);
// A packed action chain rebuilt for an expansion, the call statement's
// chain `tail` joined behind it.
EHActionRecord *CInline_UnpackExpansionActions(EHActionRecord *packed, EHActionRecord *tail, CodeLabel *const *labels,
                                               size_t labelCount);
uint32_t CInline_PackLocalRef(Object *local);
Object *CInline_UnpackLocalRef(uint32_t number, bool deferred);
uint16_t CInline_StatementIndex(Statement *first, Statement *statement);
// A packed reference to a local: an EOBJREF, ESCOPEBEGIN or ESCOPEEND whose
// object is a local number.
bool CInline_IsPackedLocalRef(const ENode *node);

// The packed body of a function, or null.
InlineBody *CInline_GetBody(Object *function);
// A body read from a precompiled header becomes the function's packed body.
void CInline_SetBody(Object *function, InlineBody *body);
// The static functions a header being precompiled defines, and the inline
// functions it asks to be generated, in the order its text generates them,
// each with its generation flag: the compile that reads the header
// generates them at once, where the header's text would have.
// Set in the flag of an inline function's entry, and with it the second
// when the header's text leaves it to be generated after the header, at
// the end of the first declaration that follows (such entries come last).
constexpr uint8_t INLINE_HEADER_DEFERRED = 2;
constexpr uint8_t INLINE_HEADER_WAITING = 4;
struct InlineHeaderFunction {
    Object *function;
    uint8_t flag;
    uint32_t idBefore;  // the unique numbers the header had used at its definition
    uint32_t bodies;    // the bodies defined before it is generated (their sequence up to this)
};
const InlineHeaderFunction *CInline_HeaderFunctions(size_t *count);
// How many bodies the unit has defined (the last one's sequence).
uint32_t CInline_BodiesDefined();
bool CInline_IsHeaderFunction(const Object *function);
// Generates the static functions of a loaded header, in order; each takes
// the unique numbers it took at its definition, later ones shifted by what
// the earlier generations used, and the header's own numbers (`next` the
// first it left) follow them.
// `renumber(0, 0)` comes before the first generation, `renumber(end, shift)`
// after each, `shift` the numbers the generations so far used and `end` the
// header's number where the next generation stands (UINT32_MAX after the
// last); it answers how many of the header's numbers below `end` its text
// does not use (blocks a generation shared before the text made them).
void CInline_GenerateHeaderFunctions(const InlineHeaderFunction *functions, size_t count, uint32_t next,
                                     const std::function<uint32_t(uint32_t end, uint32_t shift)> &renumber);
// Queues the functions a loaded header left waiting, to be generated in
// their order once the declaration being read ends.
void CInline_QueueHeaderFunctions(const InlineHeaderFunction *functions, size_t count);
// The header being precompiled has no more declarations.
void CInline_EndPrecompiledHeader();
// The bodies defined when the header's last declaration ended; the ones
// after (member bodies of local classes its end read) are read, in its
// text, at the end of the loading unit's first declaration.
uint32_t CInline_BodiesAtHeaderEnd();
// The unique number reached when the header's last declaration ended, and
// the data definitions (but tentative ones) made by then.
uint32_t CInline_IdAtHeaderEnd();
uint32_t CInline_DataAtHeaderEnd();
// A loaded header's such bodies (in the order it read them, the first read
// from unique number `firstId` on): held until the loading unit's first
// declaration ends, then defined there as the text defines them.
void CInline_HoldLateBodies(std::vector<std::pair<Object *, InlineBody *>> bodies, uint32_t firstId);
// False for a body read from a file that unpacking or expansion could not
// follow: labels that are not labels, locals the table does not hold, nodes
// the packed form never contains, shared or unknown nodes.
bool CInline_CheckLoadedBody(const InlineBody *body, bool templateBody = false);

// ---- generation and deferral ------------------------------------------------

void CInline_GenFunction(Statement *statements, Object *function, bool flag);

// Queues the generation of a covariant entry function: the overrider's
// packed body with every returned value converted to the entry's result.
void CInline_QueueCovariantEntry(Object *entry, InlineBody *body);

// Compiler-made member functions (implicit constructors, destructors and
// their variants, copy assignments) are queued once when a call of them is
// built, and generated between declarations.
void CInline_QueueGeneratedFunction(Object *function);
// A member function whose body was held as tokens until its class was
// complete: the body is read and generated as pending work, in the order the
// bodies are added. With `wait` it waits until the function is referenced.
void CInline_AddDeferredBody(Object *function, ClassType *context, const TokenList &tokens, bool wait);
// Does one item of pending work or generates one queued function; false when
// there was nothing to do.
bool CInline_GeneratePending();
// True when no body held as tokens waits (or an error was reported).
bool CInline_NoPendingFunctions();
// Empties the queues (a file starts or ends).
void CInline_Init();

// Marks the object (and what its alias chain leads to) needed in memory and
// arranges for what it needs to be generated: a constant whose value was
// kept gets its data, a packed inline function is queued for generation.
void CInline_MarkObjectUsed(Object *object);

// The unit's start-up function: runs the dynamic initializations of its
// global objects in order; its address goes where the start-up code finds
// it. Called at the end of the unit, and before the start-up section
// changes.
void CInline_GenerateDeferredFunctions();

// ---- expansion ----------------------------------------------------------------

// The function whose calls are being expanded (null for the start-up
// function); set before each expansion.
extern Object *CInline_ExpandingFunction;
Statement *CInline_ExpandFunction(Statement *statements);
bool CInline_HasSideEffects(ENode *expr);
bool CInline_NeedsTemporary(ENode *expr);
// The replacement object and substituted expression of a packed local
// during an expansion (mode 5 copies read them).
bool CInline_ExpansionLocal(uint32_t number, Object **replacement, ENode **substitute);
// Empties the expansion state (a file ends).
void CInline_ResetExpansion();
