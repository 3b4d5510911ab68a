#include "BackEnd/x86/CodeGen/X86Opt.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOptimizer.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "Src/Library/PluginAPI.h"

#include <cstring>
#include <string>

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

namespace {

// The forms an x86 address computes for free: a scale of 2, 4 or 8, or a
// shift by less than 4, of a value of at most 4 bytes.
bool isAddressTerm(LinearNode *n) {
    if (!n || n->kind != LK_DIADIC || !n->type || n->type->size > 4)
        return false;
    LinearNode *c = n->b;
    if (!c || c->kind != LK_OPERAND || !c->enode || c->enode->type != EINTCONST)
        return false;
    uint32_t v = c->enode->intval.lo;
    if (n->op == EMUL)
        return c->enode->intval.hi == 0 && (v == 2 || v == 4 || v == 8);
    if (n->op == ESHL)
        return v < 4;
    return false;
}

}  // namespace

bool X86Opt_IsAddressTerm(LinearNode *node) { return isAddressTerm(node); }

void X86Opt_LogFileName(char *buffer, int size) {
    CompilerRequestState *state = Compiler_CurrentState;
    if (!state || size <= 0)
        return;
    IDEFileSpec spec{};
    if (KXGetSuggestedObjectFileSpec(state->context, state->mainFileNumber, &spec) != kKXNoErr || !spec.path[0])
        return;
    std::string name = spec.path;
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.resize(dot);
    name += ".log";
    if (name.size() >= size_t(size))
        return;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
}

void X86Opt_RegisterHooks() {
    OptHookTable table{};
    table.slots[1] = reinterpret_cast<OptHook>(&X86Opt_IsAddressTerm);
    table.slots[13] = reinterpret_cast<OptHook>(&X86Opt_LogFileName);
    IRO_InitOptimizer(&table);
}
