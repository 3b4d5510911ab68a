#include "FrontEnd/Optimizer/IroOptimizer.h"

#include "FrontEnd/C/CCompiler.h"

#include <initializer_list>

void IRO_SetLevelSwitches(CompilerRequestState* state)
{
    CompilerOptions& o = *state->options;
    int level = o.optimization_level;
    bool above0 = level > 0;
    bool above1 = level > 1;
    bool above2 = level > 2;

    // The detail switches that hold whatever the level.
    for (std::uint8_t* on : {&o.opt_prelinearize, &o.opt_findoptimalunrollfactor,
                             &o.opt_findoptimalvectorunrollfactor, &o.opt_unrollpostloop,
                             &o.opt_unrollvectorpostloop, &o.opt_createvectortemps, &o.opt_scalarizebitfields,
                             &o.opt_propagatemultiplydivideassignments, &o.opt_moveinvariantsinaddressexpr,
                             &o.opt_convertfpconsts, &o.opt_addtogetherconstantpartsoftreeexpressions,
                             &o.opt_unpromotemultipliestochartype,
                             &o.opt_intrinsicfunctioncallscanhavesideeffects})
        *on = 1;
    for (std::uint8_t* off :
         {&o.opt_strength_reduction_strict, &o.opt_alwaysdumpopts, &o.opt_movepostops, &o.opt_unpromotetypes,
          &o.opt_dumptypes, &o.opt_markcounterloops, &o.opt_markvariablecounterloops, &o.opt_pulloutconstants,
          &o.opt_defineargorder, &o.opt_useexpressioncostswhenlinearizingassignments,
          &o.opt_intelcompareoplinearizationhack, &o.opt_rearrangemultiplesubscripts,
          &o.opt_returnloopdepthinstatementvalue, &o.opt_marknonregtemps, &o.opt_addgotounrolledlooptest,
          &o.opt_propagateequivalentscalartypes, &o.opt_unpromoteenumtointconversions,
          &o.opt_dospecialmultiplyunpromotion, &o.opt_docrossconversionofinductionreference,
          &o.opt_collapselogicalselectionintobittest_uselonglong, &o.opt_reverseloops,
          &o.opt_serializeassignments, &o.opt_branchlessexpensivethandiv, &o.opt_decomposeaggregates,
          &o.opt_recomposeaggregates, &o.opt_scalarizeliveranges, &o.opt_generateconditionalassignments})
        *off = 0;

    for (std::uint8_t* s : {&o.opt_optimizecontrolflow, &o.opt_repositioncode, &o.opt_foldconstants,
                            &o.opt_rebuildlogicals, &o.opt_rebuildconditionals, &o.opt_arithtransformation,
                            &o.opt_treetransformation, &o.opt_scalarize, &o.opt_dead_code})
        *s = above0;
    for (std::uint8_t* s : {&o.opt_propagation, &o.opt_obeyfunceffects, &o.opt_collapselogicalselectionintobittest,
                            &o.opt_common_subs, &o.opt_dead_assignments})
        *s = above1;
    for (std::uint8_t* s : {&o.opt_vectorize_loops, &o.opt_unroll_loops, &o.opt_lifetimes,
                            &o.opt_strength_reduction, &o.opt_loop_invariants, &o.opt_removeemptyloops,
                            &o.opt_optimizenonregaccess, &o.opt_rotateloops})
        *s = above2;
    o.opt_level_above_3 = level > 3;
}

// stand-in: no optimizer passes exist yet.
Statement *IRO_OptimizeFunction(Object *, Statement *statements) { return statements; }
