// The listing of the predefined macros and built-in declarations for the
// host.
#include "FrontEnd/C/CPrep.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "FrontEnd/C/CCompiler.h"

namespace {

const char *const kBuiltinDeclarations[] = {
    "size_t __builtin_align(void*);",
    "int __builtin_type(void*);",
    "int __builtin_ntype(void*);",
    "int __builtin_vargtype(void*);",
    "int __builtin_classify_type(void*);",
    "int __builtin_trivial_members(void*);",
    "int __builtin_constant_p(void*);",
    "int __builtin_isintconst(void*);",
    "int __builtin_expect(void*);",
    "int __ror(int);",
    "int __rol(int);",
};

CPrepMacroCallback listCallback = nullptr;
CompilerRequestState *listState = nullptr;

void ListTargetMacro(CompilerRequestState *state, const TargetMacro *macro, const char *name, int)
{
    if (CodeGen_IsMacroSuppressed(state, macro))
        return;
    if (const char *value = CodeGen_ExpandSpecialMacro(state, macro))
        listCallback(state, nullptr, name, value);
}

void ListText(const char *name, const char *value, void *) { listCallback(listState, nullptr, name, value); }

}  // namespace

// The listing outside a compile: the macros whose text depends on the file
// being read (__LINE__, __FILE__, the dates) and the built-ins that read
// their own arguments (__option, _Pragma, __has_intrinsic) have no text
// here, so only the fixed texts and the target's macros are listed.
void CPrep_ListPredefinedMacros(CompilerRequestState *state, CPrepMacroCallback callback)
{
    if (!callback)
        return;
    listCallback = callback;
    listState = state;
    CPrep_ForEachPredefinedText(state && state->options ? *state->options : copts, ListText, nullptr);
    CodeGen_DefineTargetMacros(state, ListTargetMacro, false);
    listCallback = nullptr;
    listState = nullptr;
}

const char *CPrep_GetMacroText(CompilerRequestState *, MacroRecord *) { return nullptr; }

void CPrep_ListBuiltinDeclarations(CompilerRequestState *state, CPrepLineCallback callback)
{
    if (!callback)
        return;
    for (const char *line : kBuiltinDeclarations)
        callback(state, line);
}
