/*
 * Drives the optimizer over one function at a time: the statements are flattened into a linear
 * node list, edited by the passes and turned back into statements. The reference flags, flow
 * graph, loop records and use-def chains are shared state that goes stale when a pass edits the
 * list, so much of the driver is about rebuilding them in time for the next reader. Option
 * switches choose the passes, and an optimization barrier shuts many of them off.
 * IRO_InitOptimizer must have run before a function is handed in, and the function's records are
 * dropped again when it is done.
 */
#include "FrontEnd/Optimizer/IroOptimizer.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroAggregateAssignment.h"
#include "FrontEnd/Optimizer/IroCSE.h"
#include "FrontEnd/Optimizer/IroCounterLoop.h"
#include "FrontEnd/Optimizer/IroDelinearize.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroEmptyLoop.h"
#include "FrontEnd/Optimizer/IroEval.h"
#include "FrontEnd/Optimizer/IroExprRegeneration.h"
#include "FrontEnd/Optimizer/IroExprs.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroJump.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLiveness.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLogicalSelection.h"
#include "FrontEnd/Optimizer/IroInvariantExprs.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopInvariants.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroLoopTransformations.h"
#include "FrontEnd/Optimizer/IroLoopReversal.h"
#include "FrontEnd/Optimizer/IroLoopVectorizer.h"
#include "FrontEnd/Optimizer/IroNonRegLoopAccesses.h"
#include "FrontEnd/Optimizer/IroStrengthReduction.h"
#include "FrontEnd/Optimizer/IroUnrollLoop.h"
#include "FrontEnd/Optimizer/IroReposition.h"
#include "FrontEnd/Optimizer/IroScalarize.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroPointerAnalysis.h"
#include "FrontEnd/Optimizer/IroStdFunc.h"
#include "FrontEnd/Optimizer/IroTransform.h"
#include "FrontEnd/Optimizer/IroTreeTransform.h"
#include "FrontEnd/Optimizer/CIRTransform.h"
#include "FrontEnd/Optimizer/IroDeadStore.h"
#include "FrontEnd/Optimizer/IroPropagate.h"
#include "FrontEnd/Optimizer/IroRangePropagation.h"
#include "FrontEnd/Optimizer/IroUnpromote.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Turns the level into switches by cumulative thresholds. Level 2 sets the above0 and above1
// groups to 1 and the above2 group to 0; level 4 also sets opt_level_above_3. The lists are
// written outright, so a switch named here loses any earlier setting, while one that is not named,
// such as opt_reverseloops or opt_pointer_analysis, keeps its value.
void IRO_SetLevelSwitches(CompilerRequestState *state)
{
    CompilerOptions &o = *state->options;
    int level = o.optimization_level;
    bool above0 = level > 0;
    bool above1 = level > 1;
    bool above2 = level > 2;

    // The detail switches that hold whatever the level. Pointer analysis,
    // loop reversal and the aggregate switches are the pragmas' and the
    // target's: a level leaves them alone.
    for (std::uint8_t *on :
         {&o.opt_prelinearize, &o.opt_findoptimalunrollfactor, &o.opt_findoptimalvectorunrollfactor,
          &o.opt_unrollpostloop, &o.opt_unrollvectorpostloop, &o.opt_createvectortemps, &o.opt_scalarizebitfields,
          &o.opt_propagatemultiplydivideassignments, &o.opt_moveinvariantsinaddressexpr, &o.opt_convertfpconsts,
          &o.opt_addtogetherconstantpartsoftreeexpressions, &o.opt_unpromotemultipliestochartype,
          &o.opt_intrinsicfunctioncallscanhavesideeffects})
        *on = 1;
    // These are cleared at high levels too, so a pass behind one of them runs only if something
    // sets the switch after this call.
    for (std::uint8_t *off : {&o.opt_strength_reduction_strict,
                              &o.opt_alwaysdumpopts,
                              &o.opt_movepostops,
                              &o.opt_unpromotetypes,
                              &o.opt_dumptypes,
                              &o.opt_markcounterloops,
                              &o.opt_markvariablecounterloops,
                              &o.opt_pulloutconstants,
                              &o.opt_defineargorder,
                              &o.opt_useexpressioncostswhenlinearizingassignments,
                              &o.opt_intelcompareoplinearizationhack,
                              &o.opt_rearrangemultiplesubscripts,
                              &o.opt_returnloopdepthinstatementvalue,
                              &o.opt_marknonregtemps,
                              &o.opt_addgotounrolledlooptest,
                              &o.opt_propagateequivalentscalartypes,
                              &o.opt_unpromoteenumtointconversions,
                              &o.opt_dospecialmultiplyunpromotion,
                              &o.opt_docrossconversionofinductionreference,
                              &o.opt_collapselogicalselectionintobittest_uselonglong,
                              &o.opt_serializeassignments,
                              &o.opt_branchlessexpensivethandiv,
                              &o.opt_generateconditionalassignments})
        *off = 0;

    // Both outcomes are stored, 1 or 0, so going from a higher level to a lower one clears what
    // the higher one had set.
    for (std::uint8_t *s : {&o.opt_optimizecontrolflow, &o.opt_repositioncode, &o.opt_foldconstants,
                            &o.opt_rebuildlogicals, &o.opt_rebuildconditionals, &o.opt_arithtransformation,
                            &o.opt_treetransformation, &o.opt_scalarize, &o.opt_dead_code})
        *s = above0;
    for (std::uint8_t *s : {&o.opt_propagation, &o.opt_obeyfunceffects, &o.opt_collapselogicalselectionintobittest,
                            &o.opt_common_subs, &o.opt_dead_assignments})
        *s = above1;
    for (std::uint8_t *s :
         {&o.opt_vectorize_loops, &o.opt_unroll_loops, &o.opt_lifetimes, &o.opt_strength_reduction,
          &o.opt_loop_invariants, &o.opt_removeemptyloops, &o.opt_optimizenonregaccess, &o.opt_rotateloops})
        *s = above2;
    o.opt_level_above_3 = level > 3;
}

// Null until IRO_InitOptimizer copies a table in, and null again after IRO_TermOptimizer. The
// vectorizer needs slots 7, 8 and 11 together; slot 13 goes to the log when it is opened.
OptHook IRO_Hooks[21];
// Set only while IRO_OptimizeFunction works on a function. It may be null even then, because
// initialization code comes in without a function object.
Object *IRO_CurrentFunction = nullptr;
bool IRO_Initialized = false;
// Separate from IRO_Initialized because the tables outlive IRO_TermOptimizer: a later start does
// not build them again.
bool IRO_TablesBuilt = false;

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IrOptimizer";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

// Runs on entry to a function and again from FunctionScope, so nothing keyed to one function's
// nodes or blocks is left for the next. A module that gains per-function state needs its reset
// added here.
void resetFunctionState()
{
    IRO_FreePointerAnalysis();
    IRO_FreeUseDefRecords();
    IRO_ResetDependsKills();
    IRO_ResetExprs();
    IRO_ResetLiveness();
    IRO_ResetLinear();
    IRO_ResetFlowGraph();
    IRO_ClearComputedGotoTargets();
    IRO_FreeLoops();
}

// Accepts integer zero as well as floating zero, and negative zero too, since -0.0 == 0.0 holds.
// Only a literal operand counts: an expression that would work out to zero is no match until
// folding has made it a constant. A null node gives false.
bool isFloatZero(const LinearNode *n)
{
    return n && n->kind == LK_OPERAND && n->enode &&
           ((n->enode->type == EINTCONST && n->enode->intval.lo == 0 && n->enode->intval.hi == 0) ||
            (n->enode->type == EFLOATCONST && n->enode->floatval == 0.0));
}

// Leaves the optimizer's records of a function, however it ends.
struct FunctionScope {
    // Runs on each return after the scope is declared, including the early one for too many
    // blocks. The return value is computed before this, so the statements handed back must not
    // live in the optimizer pool.
    ~FunctionScope()
    {
        // The pool is reset last, after the modules have let go of their records, so that no reset
        // walks memory already given back.
        IRO_ClearVarRecords();
        resetFunctionState();
        IRO_CurrentFunction = nullptr;
        Mem_ResetOptimizerPool();
    }
};

// Whether any switch of the pass loop is on.
bool passLoopRuns(const CompilerOptions &o)
{
    // Unrolling and strength reduction do not count when optimizing for size, and vectorizing does
    // not count without its three hooks, because the passes are skipped under the same conditions.
    // A pass added to the loop needs its switch here, or it will not run when it is the only one
    // on.
    return o.opt_arithtransformation || o.opt_common_subs || o.opt_dead_code || o.opt_dead_assignments ||
           o.opt_foldconstants || o.opt_loop_invariants || o.opt_markcounterloops || o.opt_marknonregtemps ||
           o.opt_optimizecontrolflow || o.opt_optimizenonregaccess || o.opt_propagation || o.opt_removeemptyloops ||
           o.opt_reverseloops || o.opt_rotateloops || o.opt_scalarize || o.opt_lifetimes ||
           (o.opt_unroll_loops && !o.optimize_for_size) || (o.opt_strength_reduction && !o.optimize_for_size) ||
           (o.opt_vectorize_loops && IRO_Hooks[7] && IRO_Hooks[8] && IRO_Hooks[11]);
}

// The dataflow steps of the pass loop; true when a store went.
bool runDataflowPasses(const CompilerOptions &o)
{
    // Neither user of the chains is on, so the cost of building them is saved.
    if (!o.opt_propagation && !o.opt_dead_assignments)
        return false;
    // The chains are built from the reference flags, so the flags are refreshed first. The flow
    // graph is not rebuilt here; the caller must have it up to date.
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    IRO_UseDef();
    bool changed = o.opt_dead_assignments && IRO_DeadStore();
    if (changed)
        IRO_TraceAfterPass("IRO_DeadStore", true);
    if (o.opt_propagation) {
        // Removed stores leave chains that still name them, so flags and chains are built again
        // before the self-assignment pass reads them. Without a removal the first set still holds.
        if (changed) {
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_UseDef();
        }
        if (IRO_PropagateSelfAssignments()) {
            changed = true;
            IRO_TraceAfterPass("IRO_PropagateSelfAssignments", true);
        }
    }
    // The clean-up loop uses this to decide on another round; the earlier call in the pass loop
    // ignores it and goes on either way.
    return changed;
}

// The loop passes of the first pass.
void runLoopPasses(const CompilerOptions &o)
{
    // Motion goes first because it can empty a loop: once the last assignment has moved to the
    // preheader, the removal below has something to take.
    if (o.opt_loop_invariants && IRO_PullOutInvariantAssignments())
        IRO_TraceAfterPass("IRO_PullOutInvariantAssignments", true);
    // A loop emptied by the motion may go, and a loop gone may leave its
    // outer loop's stores invariant.
    while (o.opt_removeemptyloops && IRO_RemoveAllEmptyLoops()) {
        IRO_TraceAfterPass("IRO_RemoveAllEmptyLoops", true);
        // The two passes alternate until one of them finds nothing. An inner loop that goes may
        // free a store of the outer loop to move, which may in turn empty the outer loop for the
        // next turn. With the motion switched off, one removal is enough.
        if (!o.opt_loop_invariants || !IRO_PullOutInvariantAssignments())
            break;
        IRO_TraceAfterPass("IRO_PullOutInvariantAssignments", true);
    }
    if (o.opt_unroll_loops && !o.optimize_for_size && IRO_LoopUnroller())
        IRO_TraceAfterPass("IRO_LoopUnroller", true);
    // After the unroller, which reads loops in the shape the front end lays
    // them out.
    if (o.opt_loop_invariants || o.opt_markcounterloops || o.opt_marknonregtemps || o.opt_rotateloops ||
        o.opt_optimizenonregaccess || (o.opt_strength_reduction && !o.optimize_for_size)) {
        // One call serves all the switches tested above. The graph is rebuilt whether or not
        // anything changed, as no result is read from the call.
        IRO_DoCommonLoopTransformations();
        IRO_BuildflowGraph(IRO_FirstLinear);
    }
    if (o.opt_loop_invariants || o.opt_removeemptyloops || o.opt_rotateloops ||
        (o.opt_unroll_loops && !o.optimize_for_size))
        IRO_FindLoops();
}

}  // namespace

// Answers false between functions, when IRO_CurrentFunction is null, and for initialization code
// that has no function object.
bool IRO_CurrentFunctionHasTry() { return IRO_CurrentFunction && (IRO_CurrentFunction->bodyFlags & 0x02); }

// A second call while initialized does nothing, so new hooks are taken only after
// IRO_TermOptimizer. The slots are copied, and the caller's table need not outlive the call.
void IRO_InitOptimizer(const OptHookTable *hooks)
{
    if (IRO_Initialized)
        return;
    if (!IRO_TablesBuilt) {
        IRO_InitENodeTypeNames();
        IRO_InitOpTables();
        IRO_InitPropagationTables();
        IRO_TablesBuilt = true;
    }
    // With a null table the slots stay null, as static storage or IRO_TermOptimizer left them. The
    // copy must come before the log is opened, which is given slot 13.
    if (hooks)
        for (int i = 0; i < 21; ++i)
            IRO_Hooks[i] = hooks->slots[i];
    const char *log = std::getenv("QZ_OPT_LOG");
    // The log stays off when the variable is unset, empty or exactly "0"; other text turns it on,
    // even "00" or "no".
    IRO_LogOn = log && *log && std::strcmp(log, "0") != 0;
    IRO_OpenLog(reinterpret_cast<IRO_LogNameHook>(IRO_Hooks[13]));
    IRO_ResetErrnoModel();
    IRO_InitPointerAnalysisFile();
    // Set last, so the flag is true only when all the steps above have finished.
    IRO_Initialized = true;
}

// Undoes IRO_InitOptimizer except for the operator and name tables, which stay built. Without a
// matching start it does nothing, so it may be called twice.
void IRO_TermOptimizer()
{
    if (!IRO_Initialized)
        return;
    IRO_CloseLog();
    IRO_LogOn = false;
    // Cleared so that a later start with a null hook table does not inherit these.
    for (OptHook &h : IRO_Hooks)
        h = nullptr;
    IRO_ResetErrnoModel();
    IRO_TermPointerAnalysisFile();
    IRO_Initialized = false;
}

// Looks for a literal zero as divisor in the finished list. Because it runs near the end, x / y is
// caught once propagation has turned y into 0, and a division in code already removed as
// unreachable gives no warning.
void IRO_WarnDivisionByZero(LinearNode *first)
{
    for (LinearNode *n = first; n; n = n->next) {
        if (n->kind != LK_DIADIC || !isFloatZero(n->b))
            continue;
        // The compound forms are tested as well, since x /= 0 divides just as x / 0 does.
        if (n->op != EDIV && n->op != EMODULO && n->op != EDIVASS && n->op != EMODASS)
            continue;
        // A node need not belong to a statement. The error token is then left where it was, and
        // the warning is still given.
        if (n->statement)
            CError_SetErrorToken(&n->statement->sourcePos);
        CError_Warning(40);
    }
}

// Tells the reader of the returned statements how to take their weights. It is true only after a
// function has gone all the way through with opt_returnloopdepthinstatementvalue on; each early
// return leaves it false.
bool IRO_WeightsAreLoopDepths = false;

// Returns the optimized statements, or the input when the function cannot be carried. The order
// is: tree passes on the statements, linearizing, set-up passes, the pass loop, final clean-up,
// and IRO_Delinearize. Passes that edit the list are followed by a rebuild of whatever the next
// pass reads; when moving or adding a call, check that its flags, graph, loops and chains are
// fresh at that point.
Statement *IRO_OptimizeFunction(Object *function, Statement *statements)
{
    // Before the first return, so a function that is refused does not keep the answer of the one
    // before it.
    IRO_WeightsAreLoopDepths = false;
    if (!IRO_Initialized)
        internal(__LINE__);
    // Asked before the scope exists and before any tree is touched, so a refused function comes
    // back as it was handed in.
    if (!IRO_CanLinearize(statements)) {
        IRO_Log("Function %s holds code the optimizer does not carry; not optimized\n",
                function && function->name ? function->name->text : "Init-code");
        return statements;
    }
    // Declared before any per-function state is filled, so that each return from here on cleans
    // up.
    FunctionScope scope;
    resetFunctionState();
    IRO_CurrentFunction = function;
    IRO_StartTick();
    IRO_ResetBreakTick();
    const CompilerOptions &o = copts;
    // The tree passes must come before IRO_Linearize, as they work on statements and not on linear
    // nodes.
    if (o.opt_treetransformation)
        IRO_TransformStatementTrees(statements);
    if (o.opt_collapselogicalselectionintobittest)
        IRO_CollapseLogicalSelections(statements);
    if (o.opt_prelinearize) {
        // The list may get a new head, so the result replaces the local pointer. The early return
        // below hands back this list, not the caller's original one.
        statements = IRO_PreLinearize(statements);
        IRO_TraceAfterPass("IRO_PreLinearize", false);
    }
    IRO_Linearize(statements);
    IRO_TraceAfterPass("IRO_Linearize", false);
    IRO_DumpLinearList(IRO_FirstLinear);
    // The first round of rewriting runs on the bare list, before there is a flow graph to keep in
    // step.
    if (o.opt_arithtransformation) {
        IRO_DoTransformations(IRO_FirstLinear);
        IRO_TraceAfterPass("IRO_DoTransformations", true);
    }
    // A function with more blocks than node numbers goes to code generation
    // as the statements stand.
    if (!IRO_BuildflowGraph(IRO_FirstLinear)) {
        IRO_Log("Function has too many blocks; not optimized\n");
        return statements;
    }
    IRO_TraceAfterPass("IRO_BuildFlowgraph", false);
    if (o.opt_decomposeaggregates && IRO_DecomposeAssignments()) {
        // The graph built above describes the list before the aggregate assignments were split, so
        // it is built again.
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_TraceAfterPass("IRO_DecomposeAssignments", true);
    }
    IRO_EvaluateStandardFunctionCalls(IRO_FirstLinear);
    IRO_TraceAfterPass("IRO_EvaluateStandardFunctionCalls", false);
    if (o.opt_serializeassignments) {
        IRO_SerializeAllAssignments();
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_TraceAfterPass("IRO_SerializeAllAssignments", true);
    }
    // Comes after splitting and serializing, so that variables are gathered from the list in the
    // form the later passes see.
    IRO_FindVariables();
    IRO_TraceAfterPass("IRO_FindVariables", false);
    // Placed before scalarizing, propagation and dead-store removal, so the check sees the reads
    // and stores before those passes move or delete them.
    if (o.warn_uninitializedvar) {
        IRO_CheckUninitializedVars();
        IRO_TraceAfterPass("IRO_CheckUninitializedVars", false);
    }
    // Read once and kept for the whole function. Under a barrier the pass loop, scalarizing,
    // unreachable-code and label removal, pointer analysis, regeneration and repositioning are
    // skipped; conditional evaluation, jump clean-up, recomposing and the arithmetic
    // transformations may still run.
    const bool blocked = IRO_OptimizationBarrier;
    if (!blocked && o.opt_scalarize && IRO_ScalarizeClassDataMembers()) {
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_TraceAfterPass("IRO_ScalarizeClassDataMembers", true);
    }
    if (o.opt_optimizecontrolflow || o.opt_dead_code) {
        bool changed = false;
        if (o.opt_optimizecontrolflow)
            changed = IRO_EvaluateConditionals();
        if (!blocked && o.opt_dead_code)
            changed |= IRO_RemoveUnreachable();
        if (o.opt_optimizecontrolflow) {
            // The results are joined with |= and not ||, which would skip a pass as soon as an
            // earlier one had reported a change.
            changed |= IRO_RemoveRedundantJumps();
            changed |= IRO_DoJumpChaining();
        }
        if (!blocked)
            changed |= IRO_RemoveLabels();
        if (changed)
            IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_TraceAfterPass("control-flow clean-up", false);
    }
    // Level 4 runs the pass loop a second time over what the first left;
    // the loop passes and the subexpression set-up run in the first only.
    const int passes = o.opt_level_above_3 ? 2 : 1;
    for (int pass = 0; !blocked && passLoopRuns(o) && pass < passes; ++pass) {
        if (pass > 0) {
            // The last transformations of the first pass edit trees
            // without rebuilding the graph.
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            // Needed before IRO_FindLoops below, which takes its loops from the graph.
            IRO_BuildflowGraph(IRO_FirstLinear);
        }
        IRO_FindLoops();
        // Propagation leads the pass because it turns operands into constants, which folding and
        // conditional evaluation below can then use. With y = 0 known, a test of y becomes a
        // constant and the branch it rules out can go.
        if (o.opt_propagation) {
            IRO_CopyAndConstantPropagation();
            IRO_ExpressionPropagation();
            IRO_RangePropagateInFNodes();
            IRO_TraceAfterPass("propagation", true);
        }
        runDataflowPasses(o);
        if (o.opt_foldconstants)
            IRO_ConstantFolding();
        if (o.opt_optimizecontrolflow)
            IRO_EvaluateConditionals();
        if (o.opt_dead_code)
            IRO_RemoveUnreachable();
        if (o.opt_optimizecontrolflow) {
            IRO_SimplifyConditionals();
            IRO_SimplifyIfThenElse();
        }
        IRO_TraceAfterPass("constant evaluation", true);
        // The loop passes. The vectorizer goes first: a loop counting down
        // after reversal has no vector form. Reversal changes only the
        // loops' own nodes and the stores after them; the graph is rebuilt
        // for what follows.
        if (pass == 0 && o.opt_vectorize_loops && IRO_Hooks[7] && IRO_Hooks[8] && IRO_Hooks[11]) {
            // Folding and the conditional passes have edited the list since the loops were found,
            // so flags, graph and loops are all renewed before the vectorizer reads them.
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_BuildflowGraph(IRO_FirstLinear);
            IRO_FindLoops();
            IRO_LoopVectorizer();
            IRO_TraceAfterPass("IRO_LoopVectorizer", true);
        }
        if (pass == 0 && o.opt_reverseloops) {
            // Renewed again even right after the vectorizer, which may have rewritten the loops
            // these records describe.
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_BuildflowGraph(IRO_FirstLinear);
            IRO_FindLoops();
            if (IRO_LoopReversal()) {
                IRO_RecomputeReffedFlags(IRO_FirstLinear);
                IRO_BuildflowGraph(IRO_FirstLinear);
                IRO_FindLoops();
            }
            IRO_TraceAfterPass("IRO_LoopReversal", true);
        }
        // At level 4 the second pass skips this, so loops unrolled in the first are not unrolled a
        // second time.
        if (pass == 0)
            runLoopPasses(o);
        // The loop passes leave copies and constants in preheaders and
        // after loops that only the propagation carries on to their reads.
        if (o.opt_propagation) {
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_BuildflowGraph(IRO_FirstLinear);
            IRO_FindLoops();
            IRO_CopyAndConstantPropagation();
            IRO_TraceAfterPass("propagation after the loop passes", true);
        }
        if (o.opt_foldconstants)
            IRO_ConstantFolding();
        if (o.opt_optimizecontrolflow)
            IRO_EvaluateConditionals();
        if (o.opt_common_subs) {
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_BuildflowGraph(IRO_FirstLinear);
            if (pass == 0) {
                // The use-def chains are otherwise built only for
                // propagation and dead stores.
                if (!o.opt_propagation && !o.opt_dead_assignments)
                    IRO_UseDef();
                // First pass only. The chains it may need were built by runDataflowPasses when
                // propagation or dead stores are on, and just above otherwise.
                IRO_HoistVarAddresses();
            }
            IRO_CommonSubs();
            // The clean-up loop's copy rule reads the loop depths of the
            // graph the shared temporaries changed.
            IRO_BuildflowGraph(IRO_FirstLinear);
            IRO_FindLoops();
            IRO_TraceAfterPass("IRO_CommonSubs", true);
        }
        // Outside the test above, because the passes before it edit the trees even when common
        // subexpressions are off.
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        if (o.opt_arithtransformation)
            IRO_DoTransformations(IRO_FirstLinear);
        if (o.opt_foldconstants)
            IRO_ConstantFolding();
        IRO_TraceAfterPass("IRO_DoTransformations", true);
        // The clean-up loop: each pass may open work for another. The bound
        // only guards against passes that undo each other.
        for (int round = 0; round < 64; ++round) {
            // Each round starts from fresh flags, since the round before may have removed or
            // replaced references.
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            bool changed = false;
            // The result is not counted, and neither is that of constant folding below: by
            // themselves they do not bring on another round.
            if (o.opt_dead_code)
                IRO_RemoveUnreachable();
            if (o.opt_optimizecontrolflow)
                changed = IRO_RemoveRedundantJumps();
            changed |= IRO_RemoveLabels();
            if (o.opt_optimizecontrolflow)
                changed |= IRO_DoJumpChaining();
            // The dataflow reads the graph: the jump passes above may have
            // moved its edges.
            if (changed && (o.opt_propagation || o.opt_dead_assignments)) {
                IRO_BuildflowGraph(IRO_FirstLinear);
                IRO_FindLoops();
            }
            if (o.opt_propagation)
                changed |= IRO_CopyAndConstantPropagation();
            if (o.opt_foldconstants)
                IRO_ConstantFolding();
            changed |= runDataflowPasses(o);
            if (o.opt_optimizecontrolflow)
                changed |= IRO_EvaluateConditionals();
            // Tried only when the round has otherwise gone quiet. A removal sets changed, so the
            // cheaper passes get another round over what the loop leaves behind.
            if (!changed && o.opt_removeemptyloops && IRO_RemoveAllEmptyLoops()) {
                IRO_TraceAfterPass("IRO_RemoveAllEmptyLoops", true);
                changed = true;
            }
            if (!changed)
                break;
            // Reached only when another round follows or the bound has run out; a quiet round
            // leaves through the break and does not rebuild.
            IRO_BuildflowGraph(IRO_FirstLinear);
        }
        IRO_TraceAfterPass("clean-up loop", true);
        if (o.opt_lifetimes) {
            // Splitting works from the chains, which the clean-up loop may have left out of date
            // or, with propagation and dead stores off, never built.
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_UseDef();
            IRO_SplitLifetimes();
            IRO_ResetDependsKills();  // the temporaries are new variables
            IRO_TraceAfterPass("IRO_SplitLifetimes", true);
        }
        if (o.opt_arithtransformation)
            IRO_DoTransformations(IRO_FirstLinear);
    }
    // Bit-field members read and written as scalars by the passes go back
    // to their fields.
    if (!blocked && o.opt_scalarize) {
        // Must follow the pass loop: the passes there handle these members as plain scalars, and
        // going back to fields earlier would take that form away from them.
        IRO_RewriteBitFieldTemps();
        IRO_TraceAfterPass("IRO_RewriteBitFieldTemps", true);
    }
    // Member copies the passes left alone become whole copies again, under a
    // barrier too: the pass itself refuses the code it may not follow
    // (handlers, assembler).
    if (o.opt_recomposeaggregates) {
        IRO_BuildflowGraph(IRO_FirstLinear);
        // A second rebuild is needed only if copies were really joined; the one above was for the
        // pass itself to read.
        if (IRO_RecomposeAssignments()) {
            IRO_BuildflowGraph(IRO_FirstLinear);
            IRO_TraceAfterPass("IRO_RecomposeAssignments", true);
        }
    }
    // Not under a barrier: the chains do not see what a new-expression's
    // clean-up reads, nor the variables inline assembler names.
    if (!blocked && (o.opt_propagation || o.opt_dead_assignments)) {
        // Bit-field rewriting and recomposing have changed the list since the clean-up loop, so
        // everything is renewed for one last round of propagation and dead stores.
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_FindLoops();
        // Propagation replaces reads, so the flags are renewed before the chains are built from
        // them. A store whose last read was replaced can then be found dead.
        if (o.opt_propagation && IRO_CopyAndConstantPropagation())
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
        if (o.opt_dead_assignments) {
            IRO_UseDef();
            if (IRO_DeadStore())
                IRO_TraceAfterPass("IRO_DeadStore", true);
        }
    }
    if (o.opt_arithtransformation)
        IRO_DoTransformations(IRO_FirstLinear);
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    if (!blocked && o.opt_unpromotetypes) {
        // The range runs from the first node to the last, so the whole function is covered; the
        // transformations then get another turn at the changed types.
        IRO_UnpromoteTypesLinear(IRO_FirstLinear, IRO_LastLinear, true);
        IRO_TraceAfterPass("IRO_UnpromoteTypesLinear", true);
        if (o.opt_arithtransformation)
            IRO_DoTransformations(IRO_FirstLinear);
    }
    // Unconditional, as the steps below read the graph whichever of the optional passes above have
    // run.
    IRO_BuildflowGraph(IRO_FirstLinear);
    if (!blocked && o.opt_dead_code)
        IRO_RemoveUnreachable();
    // The passes before see no maps; the maps go before the code changes.
    if (!blocked && o.opt_pointer_analysis && function) {
        // Reached only with a function object, so initialization code is not analyzed.
        IRO_FindLoops();
        IRO_RunPointerAnalysis(function);
        // Both questions are asked while the maps exist, and their answers are kept in locals so
        // that the maps can be freed before the graph changes.
        const bool narrowed = IRO_NarrowComputedGotos(function);
        const bool folded = IRO_FoldPointerComparisons(function);
        IRO_FreePointerAnalysis();
        // Narrowing changes where a computed goto may lead, and so the edges. The rebuild lets
        // unreachable-code removal below see the blocks that lost their last way in.
        if (narrowed)
            IRO_BuildflowGraph(IRO_FirstLinear);
        if (folded || narrowed) {
            // A folded pointer comparison leaves a constant condition; evaluating it settles the
            // branch, and the side not taken can then be removed.
            if (folded && o.opt_optimizecontrolflow)
                IRO_EvaluateConditionals();
            if (o.opt_dead_code)
                IRO_RemoveUnreachable();
            IRO_RecomputeReffedFlags(IRO_FirstLinear);
            IRO_BuildflowGraph(IRO_FirstLinear);
            IRO_TraceAfterPass(folded ? "IRO_FoldPointerComparisons" : "IRO_NarrowComputedGotos", true);
        }
    }
    // The regenerated forms come after the maps: the analysis knows no
    // conditional store, and would take `if (c) p = q;` made one for a
    // store that never happens.
    if (!blocked) {
        IRO_RegenerateExpressions();
        IRO_TraceAfterPass("IRO_RegenerateExpressions", false);
        // The regenerated expressions have other references than the nodes they replace, so flags
        // and graph are renewed before the code is reordered.
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
    }
    if (!blocked && o.opt_optimizecontrolflow && o.opt_repositioncode) {
        IRO_RepositionCode();
        // The new order leaves branches around gotos and jumps to the next
        // block: the jump clean-up inverts and removes them.
        for (int round = 0; round < 8; ++round) {
            // Removing a jump can leave a label unused, and removing the label can open the next
            // jump. The rounds go on until none of the three passes reports a change, or for eight
            // rounds at most.
            bool changed = IRO_RemoveRedundantJumps();
            changed |= IRO_DoJumpChaining();
            changed |= IRO_RemoveLabels();
            if (!changed)
                break;
            IRO_BuildflowGraph(IRO_FirstLinear);
        }
        if (o.opt_dead_code)
            IRO_RemoveUnreachable();
        IRO_TraceAfterPass("IRO_RepositionCode", true);
    }
    IRO_WarnDivisionByZero(IRO_FirstLinear);
    // The blocks have their final order now, so the loops are found once more for the steps that
    // finish the function.
    IRO_FindLoops();
    IRO_TraceAfterPass("IRO_FindLoops", false);
    IRO_UpdateBackEndVarInfo();
    // From here on the result is statements again. It must be built before the function returns,
    // because the scope then drops the linear list's records.
    Statement *result = IRO_Delinearize(IRO_FirstNode, nullptr);
    // Set only now that a result exists, overriding the false stored on entry.
    IRO_WeightsAreLoopDepths = copts.opt_returnloopdepthinstatementvalue != 0;
    IRO_TraceAfterPass("IRO_Delinearize", false);
    IRO_FlushLog();
    return result;
}
