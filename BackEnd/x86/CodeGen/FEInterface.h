// The back end's settings and its front-end services: the x86 panels turned
// into settings-record bytes, the switches derived from the optimization
// level, and the target macros the preprocessor asks about.
//
// The target pragmas read the rest of their line with the preprocessor's
// pragma lexer; each handler answers whether the directive was well formed.
#pragma once

#include <cstdint>
#include <vector>

struct CompilerOptions;
struct CompilerRequestState;
struct PragmaRow;

// Reads the "x86 CodeGen" and "x86 Linker" panels (defaults when missing)
// into the back-end fields of the settings record. A request that compiles
// a file also gets the back end's message context ("x86 Compiler Errors"),
// which CodeGen_DisposeMessageContext releases when the request ends.
void CodeGen_ReadPanels(CompilerRequestState *state);
void CodeGen_DisposeMessageContext();
// Derives the level-dependent back-end switches from `optimization_level`
// and `optimize_for_size`; every switch is written on every call.
void CodeGen_SetOptimizationFlags(CompilerRequestState *state);
// The target's predefined macros. Each is a special macro: its value is
// made at each use, and some count as undefined while an option is off.
// The preprocessor keeps the record's address as the macro's identity.
struct TargetMacro;
using TargetMacroDefine = void (*)(CompilerRequestState *state, const TargetMacro *macro, const char *name, int);
// Defines the target's macros, in order, under their conditions; `compiling`
// is false when the host only asks for the list of predefined macros.
void CodeGen_DefineTargetMacros(CompilerRequestState *state, TargetMacroDefine define, bool compiling);
// True when a target macro counts as undefined under the settings.
bool CodeGen_IsMacroSuppressed(CompilerRequestState *state, const TargetMacro *macro);
// The macro's replacement text, null when it has none.
const char *CodeGen_ExpandSpecialMacro(CompilerRequestState *state, const TargetMacro *macro);
// The platform query ("orvantis") of `__option`; true when the name is known.
bool CodeGen_QueryPlatformOption(const char *name, std::int64_t *value);
// The answer of the preprocessor's __has_intrinsic test for the back end's
// intrinsic functions.
std::uint8_t CodeGen_HasIntrinsic(const char *name);
void CodeGen_ResetPlatformMode();

// Target pragmas.
std::uint8_t CodeGen_PragmaSegment(const PragmaRow *row);  // code_seg, data_seg, const_seg, bss_seg
std::uint8_t CodeGen_PragmaInitSeg(const PragmaRow *row);
std::uint8_t CodeGen_PragmaComment(const PragmaRow *row);
std::uint8_t CodeGen_PragmaFunction(const PragmaRow *row);
std::uint8_t CodeGen_PragmaComponent(const PragmaRow *row);
std::uint8_t CodeGen_PragmaProcessor(const PragmaRow *row);
std::uint8_t CodeGen_PragmaProfileThunkSize(const PragmaRow *row);
std::uint8_t CodeGen_PragmaStackAlignment(const PragmaRow *row);  // stack_alignment(n), n a power of two from 4
std::uint8_t CodeGen_PragmaPlatform(const PragmaRow *row);
// #pragma calling_convention(__cdecl | __stdcall | __fastcall | __3dcall |
// __ssecall | __sse2call | default) and (reset): the convention functions
// declared without one get, as attribute bits (0 none), while it is pushed.
std::uint8_t CodeGen_PragmaCallingConvention(const PragmaRow *row);
std::uint16_t CodeGen_DefaultCallingConvention();
std::uint8_t CodeGen_PragmaStats(const PragmaRow *row);  // x86_stats on|off
// The processor code of a name of the processor table, -1 when unknown; and
// the first name of a code, null when none.
int CodeGen_FindProcessor(const char *name);
const char *CodeGen_GetProcessorName(int code);
// The query `__option(x86_processor(NAME))` past the option's name: 1 when
// NAME is a processor of the table and the one code is generated for, else 0.
void CodeGen_QueryProcessor(std::int64_t *value);

// The ".drectve" and ".comment" texts the pragmas collect, NUL-terminated,
// for the object writer; their lifetime is one object.
const char *CodeGen_GetDirectiveText();
const char *CodeGen_GetCommentText();
// Appends formatted text (at most 1023 characters) to the list named
// ".drectve" or ".comment"; with `unique`, an earlier identical item is
// removed first.
void append_named_list(const char *listName, bool unique, const char *format, ...);
void CodeGen_CleanupFrontEndInterface();
// The back end's block of a precompiled header: the two lists, each a u32
// length and its bytes. Reading appends the stored texts to the lists; a
// block whose lengths do not fit is an internal error.
void CodeGen_WritePrecompilerData(std::vector<std::uint8_t> *buffer);
void CodeGen_ReadPrecompilerData(const std::uint8_t *data, std::uint32_t size);

// The back end vectorizes loops: the panel asks for it and a SIMD
// instruction set is in use.
extern bool CodeGen_VectorizeSwitch;

// The compiler-internal runtime declarations: the two nameless candidates
// for the routine a `throw` calls, "__rt_divmod" and "__rt_sincos".
struct Object;
void CodeGen_DeclareRuntimeFunctions();
// Forgets the declarations above (they live in the file's pool).
void CodeGen_ForgetThrowCandidates();
// "__rt_divmod" (dividend, divisor, &quotient, &remainder) and "__rt_sincos"
// (x, &sine, &cosine), or null before the declarations.
Object *CodeGen_DivModRoutine();
Object *CodeGen_SinCosRoutine();
// Names the throw routine by the exception scheme: "_CxxThrowException"
// (two arguments, __stdcall) with Microsoft exceptions, else "__throw"
// (three arguments); nothing while the candidates do not exist.
bool CodeGen_SetupThrowFunction(std::int32_t flag);
// A static object marked 0x1000 becomes extern with qualifier 0x20000.
void CodeGen_AdjustStorageClass(Object *object);
bool CodeGen_IsRuntimeHelperObject(Object *object);

// Applies the panel bytes (null: the panel is missing) to the record; the
// request's set-up fetches the two panels and hands them here.
void CodeGen_ApplyPanels(CompilerOptions *options, const std::uint8_t *codegen, const std::uint8_t *linker,
                         std::uint32_t targetOS);
