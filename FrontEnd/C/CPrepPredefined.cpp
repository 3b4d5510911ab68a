// The listing of the predefined macros and built-in declarations for the
// host.
#include "FrontEnd/C/CPrep.h"

namespace {

const char* const kBuiltinDeclarations[] = {
    "size_t __builtin_align(void*);",  "int __builtin_type(void*);",
    "int __builtin_ntype(void*);",     "int __builtin_vargtype(void*);",
    "int __builtin_classify_type(void*);", "int __builtin_trivial_members(void*);",
    "int __builtin_constant_p(void*);", "int __builtin_isintconst(void*);",
    "int __builtin_expect(void*);",    "int __ror(int);",
    "int __rol(int);",
};

}  // namespace

// Stand-in of the listing of the predefined macros for the host until the
// listing request is built: there are none to list yet.
void CPrep_ListPredefinedMacros(CompilerRequestState*, CPrepMacroCallback) {}

const char* CPrep_GetMacroText(CompilerRequestState*, MacroRecord*) { return nullptr; }

void CPrep_ListBuiltinDeclarations(CompilerRequestState* state, CPrepLineCallback callback)
{
    if (!callback)
        return;
    for (const char* line : kBuiltinDeclarations)
        callback(state, line);
}
