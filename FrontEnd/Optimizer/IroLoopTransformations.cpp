#include "FrontEnd/Optimizer/IroLoopTransformations.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Optimizer/IroCounterLoop.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroInvariantExprs.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroNonRegLoopAccesses.h"
#include "FrontEnd/Optimizer/IroStrengthReduction.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

// Each step runs over all loops before the next begins, in rounds that
// rebuild the graph only between them: a step per loop with the graph made
// again after each would cost the function's size per loop. A loop thus
// sees the steps in their order, and a nest's inner loop (later in layout)
// before its outer one.
void IRO_DoCommonLoopTransformations()
{
    const CompilerOptions &o = copts;
    // The counted-loop step goes first: the others leave a loop reshaped
    // for a counter as it is (its preheader falls into its top test), and
    // it completes each loop's record at once, since the loop analysis
    // cannot read a loop that no longer falls out of its test.
    if (o.opt_markcounterloops && IRO_MarkCounterLoops())
        IRO_TraceAfterPass("IRO_MarkCounterLoops", true);
    if ((o.opt_optimizenonregaccess || o.opt_marknonregtemps) && IRO_OptimizeNonRegAccesses())
        IRO_TraceAfterPass("IRO_OptimizeNonRegAccesses", true);
    if (o.opt_rotateloops && IRO_RotateLoops(o.optimize_for_size != 0))
        IRO_TraceAfterPass("IRO_RotateLoops", true);
    if (o.opt_strength_reduction && !o.optimize_for_size) {
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_FindLoops();
        if (IRO_ReduceLoopStrength()) {
            IRO_BuildflowGraph(IRO_FirstLinear);
            IRO_FindLoops();
        }
        IRO_TraceAfterPass("IRO_ReduceLoopStrength", true);
    }
    if (o.opt_loop_invariants && IRO_MoveInvariantExpressions())
        IRO_TraceAfterPass("IRO_MoveInvariantExpressions", true);
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    // An address the steps put into a temporary lets the variable be reached
    // through a pointer: the passes after this one must see it escape.
    IRO_UpdateVarFlags();
}
