// Stand-in of the pragma table until the pragmas are built: the rows that
// switch the preprocessed-output and scanner options (their generic on/off
// forms are what the per-file compile's pragma hook carries out).
#include "FrontEnd/C/CPrep.h"

#include "FrontEnd/C/CCompiler.h"

#include <cstddef>

namespace {

#define QZ_OPTION_ROW(name) {#name, static_cast<std::uint32_t>(offsetof(CompilerOptions, name)), nullptr, nullptr}
const PragmaRow kStandInPragmas[] = {
    {"once", 0xFFFF, nullptr, nullptr},
    QZ_OPTION_ROW(warning_errors),
    QZ_OPTION_ROW(simple_prepdump),
    QZ_OPTION_ROW(line_prepdump),
    QZ_OPTION_ROW(fullpath_prepdump),
    QZ_OPTION_ROW(space_prepdump),
    QZ_OPTION_ROW(macro_prepdump),
    QZ_OPTION_ROW(pragma_prepdump),
    QZ_OPTION_ROW(keepcomments),
    QZ_OPTION_ROW(trigraphs),
    QZ_OPTION_ROW(multibyteaware),
    QZ_OPTION_ROW(dollar_identifiers),
    {nullptr, 0, nullptr, nullptr},
};
#undef QZ_OPTION_ROW

}  // namespace

const PragmaRow* CPrep_PragmaTable = kStandInPragmas;
