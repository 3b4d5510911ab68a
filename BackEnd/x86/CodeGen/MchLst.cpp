#include "BackEnd/x86/CodeGen/MchLst.h"

#include <cstdio>
#include <cstring>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginOS.h"

void MlInternalError(int32_t fatal, const char *, const char *sourcePath, const char *function, int32_t line) {
    const char *slash = std::strrchr(sourcePath, '/');
    const char *file = slash ? slash + 1 : sourcePath;
    Object *current = CScope_CurrentFunction;
    const char *compiling = current && current->name ? current->name->text : "";
    CompilerRequestState *state = Compiler_CurrentState;
    const char *mainFile = state && state->mainFileSpec.path[0] ? PluginOS_StaticFileName(state->mainFileSpec.path) : "";
    char details[1024];
    if (function)
        std::snprintf(details, sizeof details, "while executing in file %s: '%s' (line %d)\n(compiling '%s' in '%s')",
                      file, function, int(line), compiling, mainFile);
    else
        std::snprintf(details, sizeof details, "while executing in file %s, line %d\n(compiling '%s' in '%s')", file,
                      int(line), compiling, mainFile);
    if (!fatal)
        return;
    // Before the back end has its own context the front end's reports it.
    if (MsgContext *context = CodeGen_MessageContext ? CodeGen_MessageContext : Compiler_MessageContext)
        Msg_ReportInternal(context, 1, "%s", nullptr, details);
    else
        std::fprintf(stderr, "internal compiler error\n%s\n", details);
    // Without a fatal jump in the back end's context the compile still ends.
    CError_JumpToRecovery();
}

void MlReset() {}
