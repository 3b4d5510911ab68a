#include "FrontEnd/C/COptions.h"

#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/Common/MemPool.h"

#include <cstring>

namespace {

struct PushNode {
    PushNode *next;
    CompilerOptions saved;
};

PushNode *gPushTop = nullptr;

constexpr std::uint32_t FourCC(char a, char b, char c, char d)
{
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

}  // namespace

bool COptions_IsCExtension(const char *path)
{
    const char *name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    return !std::strcmp(dot, ".c") || !std::strcmp(dot, ".h") || !std::strcmp(dot, ".pch");
}

void COptions_FillFromPanels(CompilerOptions *o, const COptionsPanels &panels, const char *mainFileName,
                             std::uint8_t sourceRelativeIncludes, std::uint8_t debugInformation)
{
    std::memset(o, 0, sizeof *o);
    const std::uint8_t *c = panels.compiler;
    const std::uint8_t *w = panels.warnings;
    const std::uint8_t *p = panels.preprocessor;
    const std::uint8_t *g = panels.optimizer;
    namespace C = CompilerPanel;
    namespace W = WarningsPanel;
    namespace P = PreprocessorPanel;

    // Dialect and language switches.
    o->cplusplus = 1;
    if (mainFileName && COptions_IsCExtension(mainFileName))
        o->cplusplus = c[C::cplusplus];
    o->ecplusplus = c[C::ecplusplus];
    o->ARM_scoping = c[C::ARM_scoping];
    o->require_prototypes = c[C::require_prototypes];
    o->trigraphs = c[C::trigraphs];
    o->only_std_keywords = c[C::only_std_keywords];
    o->enumsalwaysint = c[C::enumsalwaysint];
    o->ANSI_strict = c[C::ANSI_strict];
    o->wchar_type = c[C::wchar_type];
    o->exceptions = c[C::exceptions];
    o->dont_reuse_strings = c[C::dont_reuse_strings];
    o->pool_strings = c[C::pool_strings];
    o->dont_inline = c[C::dont_inline];
    o->RTTI = c[C::RTTI];
    o->unsigned_char = c[C::unsigned_char];
    o->auto_inline = c[C::auto_inline];
    o->bool_ = c[C::bool_];
    o->inline_depth = static_cast<std::int16_t>(Panel_GetU16(c, C::inline_depth));
    o->defer_codegen = c[C::defer_codegen];
    o->c9x = c[C::c99];
    o->inline_bottom_up = c[C::inline_bottom_up];
    o->gcc_extensions = c[C::gcc_extensions];
    o->instance_manager = c[C::instance_manager];
    o->always_inline = c[C::always_inline];
    if (Panel_GetU16(c, C::version) <= 15) {
        o->direct_to_som = c[C::direct_to_som];
        o->SOMCheckEnvironment = c[C::SOMCheckEnvironment];
    }
    if (c[C::iso_templates]) {
        o->parse_func_templ = 1;
        o->parse_mfunc_templ = 1;
        o->warn_no_typename = 1;
    }
    // Old layouts carry a few settings that newer ones deliver through the
    // Preprocessor panel.
    if (!p && c[C::layout_version] <= 16) {
        std::uint8_t length = c[C::prefix_file];
        static_assert(sizeof o->prefix_file == 256);
        std::memcpy(o->prefix_file, c + C::prefix_file + 1, length);
        o->prefix_file[length] = 0;
        o->multibyteaware = c[C::multibyteaware];
        o->mpwc_relax = c[C::mpwc_relax];
        o->mpwc_newline = c[C::mpwc_newline];
    }

    // Warnings.
    o->warn_illpragma = w[W::warn_illpragma];
    o->warn_emptydecl = w[W::warn_emptydecl];
    o->warn_possunwant = w[W::warn_possunwant];
    o->warn_unusedvar = w[W::warn_unusedvar];
    o->warn_unusedarg = w[W::warn_unusedarg];
    o->warn_extracomma = w[W::warn_extracomma];
    o->extended_errorcheck = w[W::extended_errorcheck];
    o->warning_errors = w[W::warning_errors];
    o->warn_hidevirtual = w[W::warn_hidevirtual];
    o->warn_implicitconv = w[W::warn_implicitconv];
    o->warn_notinlined = w[W::warn_notinlined];
    o->warn_structclass = w[W::warn_structclass];
    o->warn_missingreturn = w[W::warn_missingreturn];
    o->warn_no_side_effect = w[W::warn_no_side_effect];
    o->warn_resultnotused = w[W::warn_resultnotused];
    o->warn_padding = w[W::warn_padding];
    o->warn_impl_i2f_conv = w[W::warn_impl_i2f_conv];
    o->warn_impl_f2i_conv = w[W::warn_impl_f2i_conv];
    o->warn_impl_s2u_conv = w[W::warn_impl_s2u_conv];
    o->warn_illtokenpasting = w[W::warn_illtokenpasting];
    o->warn_filenamecaps = w[W::warn_filenamecaps];
    o->warn_filenamecaps_system = w[W::warn_filenamecaps_system];
    o->warn_undefmacro = w[W::warn_undefmacro];
    o->warn_ptr_int_conv = w[W::warn_ptr_int_conv];

    // Preprocessed output.
    if (p) {
        o->keepcomments = p[P::keepcomments];
        o->simple_prepdump = p[P::break_prepdump] == 0;
        o->line_prepdump = p[P::line_prepdump];
        o->fullpath_prepdump = p[P::fullpath_prepdump];
        o->space_prepdump = p[P::space_prepdump];
        o->pragma_prepdump = p[P::pragma_prepdump];
        o->multibyteaware = p[P::encoding] == 1;
    }

    // Optimizer.
    o->optimization_level = static_cast<std::int8_t>(g[GlobalOptimizerPanel::optimization_level]);
    o->optimize_for_size = g[GlobalOptimizerPanel::optimize_for_size] == 1;

    // Fixed and request-derived values.
    o->little_endian = 1;
    o->inline_bottom_up_once = 1;
    o->inline_max_auto_size = 15;
    o->inline_max_size = 256;
    o->inline_max_total_size = 10000;
    o->opt_unroll_count = 8;
    o->opt_full_unroll_limit = 8;
    o->opt_unroll_instr_count = 100;
    o->srcrelincludes = sourceRelativeIncludes;
    o->sym = debugInformation;
    o->pch_creator = FourCC('K', 'X', 'I', 'E');
    o->pch_file_type = FourCC('V', 'V', 'L', 'H');
    o->text_file_type = FourCC('T', 'E', 'X', 'T');
}

void COptions_ResetPushStack() { gPushTop = nullptr; }

void COptions_Push()
{
    auto *node = static_cast<PushNode *>(Mem_GlobalAlloc(sizeof(PushNode)));
    std::memcpy(&node->saved, &copts, sizeof copts);
    node->next = gPushTop;
    gPushTop = node;
}

std::vector<const CompilerOptions *> COptions_PushedRecords()
{
    std::vector<const CompilerOptions *> out;
    for (const PushNode *n = gPushTop; n; n = n->next)
        out.push_back(&n->saved);
    return out;
}

void COptions_PushRecord(const CompilerOptions &record)
{
    auto *node = static_cast<PushNode *>(Mem_GlobalAlloc(sizeof(PushNode)));
    std::memcpy(&node->saved, &record, sizeof record);
    node->next = gPushTop;
    gPushTop = node;
}

void COptions_Pop()
{
    if (!gPushTop) {
        CError_Error(138);
        return;
    }
    std::memcpy(&copts, &gPushTop->saved, sizeof copts);
    gPushTop = gPushTop->next;
    CMach_Configure();
}
