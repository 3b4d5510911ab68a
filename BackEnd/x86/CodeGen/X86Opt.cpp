#include "BackEnd/x86/CodeGen/X86Opt.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Optimizer/IroOptimizer.h"

void X86Opt_SetOptimizationLevel(CompilerRequestState* state)
{
    IRO_SetLevelSwitches(state);
    CompilerOptions& o = *state->options;
    bool above2 = o.optimization_level > 2;
    o.opt_useexpressioncostswhenlinearizingassignments = 1;
    if (!o.use_sahf && !o.use_fcmov && !o.use_fcomi && !o.k63d && !o.sse)
        o.opt_intelcompareoplinearizationhack = 1;
    o.opt_rebuildlogicals = above2;
    o.opt_rearrangemultiplesubscripts = 1;
    o.opt_returnloopdepthinstatementvalue = 1;
    o.opt_defineargorder = 1;
    o.opt_movepostops = 1;
    bool conditionalMoves = o.use_cmov || o.use_fcmov || o.use_fcomi;
    o.opt_rebuildconditionals = conditionalMoves && above2;
    o.opt_generateconditionalassignments = conditionalMoves && above2;
    o.opt_findoptimalunrollfactor = 1;
    o.opt_findoptimalvectorunrollfactor = 1;
    o.opt_unrollpostloop = 1;
    o.opt_unrollvectorpostloop = 1;
    o.opt_unroll_instr_count = 100;
    o.opt_unpromoteenumtointconversions = 1;
    o.opt_docrossconversionofinductionreference = 1;
    o.opt_collapselogicalselectionintobittest_uselonglong = 1;
    o.opt_moveinvariantsinaddressexpr = 0;
    o.opt_branchlessexpensivethandiv = 0;
    o.opt_decomposeaggregates = 0;
    o.opt_recomposeaggregates = 0;
    o.opt_scalarizeliveranges = 0;
    o.opt_vectorize_loops = above2 && CodeGen_VectorizeSwitch;
}
