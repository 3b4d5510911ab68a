#include "qzcomp/CompilerPanels.h"

#include <cstring>

namespace {

CompilerPanelCopies initialCopies()
{
    CompilerPanelCopies c{};
    PrefPanels_DefaultCodeGen(&c.codegen);
    PrefPanels_DefaultCmdLineExtras(&c.extras);
    PrefPanels_DefaultGlobalOptimizer(&c.optimizer);
    PrefPanels_DefaultCompiler(&c.compiler);
    PrefPanels_DefaultPreprocessor(&c.preprocessor);
    PrefPanels_DefaultWarnings(&c.warnings);
    return c;
}

}  // namespace

CompilerPanelCopies gCompPanels = initialCopies();
CompGlueCodeValues gCompGlueValues;

void CompPanels_ResetCompilerPanels()
{
    PrefPanels_DefaultCompiler(&gCompPanels.compiler);
    PrefPanels_DefaultWarnings(&gCompPanels.warnings);
    PrefPanels_DefaultPreprocessor(&gCompPanels.preprocessor);
    PrefPanels_DefaultCodeGen(&gCompPanels.codegen);
}

void CompPanels_InitAll()
{
    gCompPanels = initialCopies();
    gCompGlueValues = {};
}
