/*
 * Holds the parser's panel copies and glue values, filled with defaults during static
 * initialization and again by CompPanels_InitAll; CompPanels_ResetCompilerPanels redoes four
 * panels and leaves the others, and the glue values, as they were.
 */
#include "qzcomp/CompilerPanels.h"

#include <cstring>

namespace {

CompilerPanelCopies initialCopies()
{
    // Value-initialized because no call below fills linker, project, disassembler or coff.
    CompilerPanelCopies c{};
    CompilerPanels_CodeGenDefaults(&c.codegen);
    CompilerPanels_CmdLineExtrasDefaults(&c.extras);
    CompilerPanels_GlobalOptimizerDefaults(&c.optimizer);
    CompilerPanels_CompilerDefaults(&c.compiler);
    CompilerPanels_PreprocessorDefaults(&c.preprocessor);
    CompilerPanels_WarningsDefaults(&c.warnings);
    return c;
}

}  // namespace

CompilerPanelCopies gCompPanels = initialCopies();
CompGlueCodeValues gCompGlueValues;

void CompPanels_ResetCompilerPanels()
{
    CompilerPanels_CompilerDefaults(&gCompPanels.compiler);
    CompilerPanels_WarningsDefaults(&gCompPanels.warnings);
    CompilerPanels_PreprocessorDefaults(&gCompPanels.preprocessor);
    CompilerPanels_CodeGenDefaults(&gCompPanels.codegen);
}

void CompPanels_InitAll()
{
    gCompPanels = initialCopies();
    gCompGlueValues = {};
}
