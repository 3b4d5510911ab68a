// The listing of the predefined macros and built-in declarations for the
// host.
#include "FrontEnd/C/CPrep.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"

namespace {

const char* const kBuiltinDeclarations[] = {
    "size_t __builtin_align(void*);",  "int __builtin_type(void*);",
    "int __builtin_ntype(void*);",     "int __builtin_vargtype(void*);",
    "int __builtin_classify_type(void*);", "int __builtin_trivial_members(void*);",
    "int __builtin_constant_p(void*);", "int __builtin_isintconst(void*);",
    "int __builtin_expect(void*);",    "int __ror(int);",
    "int __rol(int);",
};

CPrepMacroCallback listCallback = nullptr;

void ListTargetMacro(CompilerRequestState* state, const TargetMacro* macro, const char* name, int)
{
    if (CodeGen_IsMacroSuppressed(state, macro))
        return;
    if (const char* value = CodeGen_ExpandSpecialMacro(state, macro))
        listCallback(state, nullptr, name, value);
}

}  // namespace

// The host's listing: the compiler's own predefined macros are still to be
// listed (stand-in: none); the target's macros follow with their values.
void CPrep_ListPredefinedMacros(CompilerRequestState* state, CPrepMacroCallback callback)
{
    if (!callback)
        return;
    listCallback = callback;
    CodeGen_DefineTargetMacros(state, ListTargetMacro, false);
    listCallback = nullptr;
}

const char* CPrep_GetMacroText(CompilerRequestState*, MacroRecord*) { return nullptr; }

void CPrep_ListBuiltinDeclarations(CompilerRequestState* state, CPrepLineCallback callback)
{
    if (!callback)
        return;
    for (const char* line : kBuiltinDeclarations)
        callback(state, line);
}
