// Stand-in of the predefined macros and built-in declarations until they
// are built: there are none to list yet.
#include "FrontEnd/C/CPrep.h"

void CPrep_ListPredefinedMacros(CompilerRequestState*, CPrepMacroCallback) {}

const char* CPrep_GetMacroText(CompilerRequestState*, MacroRecord*) { return nullptr; }

void CPrep_ListBuiltinDeclarations(CompilerRequestState*, CPrepLineCallback) {}
