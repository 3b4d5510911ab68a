// Flow-sensitive pointer analysis of the function being optimized: after it
// every linear node it reached holds, in `paMap`, the points-to map in force
// after the node. Other passes read the results only through the queries
// below; a node without a map gives the conservative answer.
//
// A callee is known by the summary its `function_summary` annotations
// write; any other call, and a recursive one, may write through any pointer
// and return anything. The maps describe the code as it stood when the analysis ran;
// the driver frees them before anything changes that code again.
#pragma once

#include <cstdint>
#include <vector>

#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroPointerAnalysisADTs.h"

struct Object;
struct DeclaratorInfo;

// The analysis' non-local exit: the function cannot be analysed (1) or the
// memory pools ran dry (2).
struct PAAbandon {
    int code;
};

void IRO_InitPointerAnalysisFile();
void IRO_TermPointerAnalysisFile();

// Analyses the current flow graph and linear list; every failure leaves all
// maps null.
void IRO_RunPointerAnalysis(Object *function);
// True while maps of the current function exist.
bool IRO_PointerAnalysisResultsExist();
// Drops every map and result of the function.
void IRO_FreePointerAnalysis();

// The group hung on the object (`paGroup`) for the analysis under way, made
// on first use; the slots are cleared when the analysis' results go.
PAObjectGroup *PA_GetObjectGroup(Object *object);
void PA_ClearObjectGroupCB(Object *object);
// The function's parameters by position: for the function under analysis
// its own, for any other objects the analysis makes for its type's
// parameters, which live as long as its results.
const std::vector<Object *> &PA_GetParamObjects(Object *function);

// The locations the value of `node` may point to, read from the maps.
PALocationSet PA_EvalLinearExpr(Object *function, LinearNode *node);
// Orders a matched summary's entry map by the groups its places are on:
// entries on no group first, then by group number, a parameter's own place
// before the memory of its group.
void PA_OrderSummaryEntries(PAPointsToMap &map);
// Neither unknown, nor strided, nor a heap block, nor a group that may
// stand for several places.
bool PA_IsDefiniteLocation(const PALocation &location);

// Queries.
bool IRO_PointerHasSingleTarget(Object *function, LinearNode *node);

// One place a pointer may designate: an operand naming it, or an empty list
// for a place the analysis cannot name.
struct PATargetRecord {
    LinearList expr;
    PATargetRecord *next;
};
// Appends after the records at `*out`; nothing when the node has no map.
void IRO_ListPointerTargets(Object *function, LinearNode *node, PATargetRecord **out);
// Each computed goto whose target the maps know as labels of this body gets
// only those labels as edges from now on; true when one did.
bool IRO_NarrowComputedGotos(Object *function);
// May the memory designated by the two address expressions overlap. In
// mode "type" accesses of different types do not, unless one is a
// character type or the two differ only in signedness or qualifiers.
bool IRO_AccessesMayAlias(Object *function, LinearNode *a, LinearNode *b);

// An object a call may modify or use; a null object is any memory.
struct PAObjectRecord {
    PAObjectRecord *next;
    Object *object;
};
void IRO_ListCallKilledLocations(Object *callee, void *unused, PAObjectRecord **out);
void IRO_ListCallUsedLocations(Object *callee, LinearNode *call, PAObjectRecord **out);

// The late rule that reads the maps: `p == q` and `p != q` of pointers to
// single objects become constants. True when a comparison went.
bool IRO_FoldPointerComparisons(Object *function);

// The items of a `function_summary` attribute, with the item's name current:
// each reads its item and adds it to the declared function's summary; an
// item with an error is reported and passed over, one on a typedef or
// anything but a function ignored.
void IRO_AnnotateEntryPointsTo(DeclaratorInfo *info);
void IRO_AnnotateExitPointsTo(DeclaratorInfo *info);
void IRO_AnnotateFunctionModifies(DeclaratorInfo *info);

// #pragma opt_pointer_analysis_mode addr | ansi | type
uint8_t PA_PragmaPointerAnalysisMode();
