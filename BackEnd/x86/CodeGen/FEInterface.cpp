#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/CodeGenStats.h"

#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Brop.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

bool CodeGen_VectorizeSwitch = false;

namespace {

constexpr std::uint32_t kLinkerPanelSize = 158;
constexpr std::uint32_t kOSWin32 = 0x77696E74;  // 'wint'

// The numbers are the panel's and x86_processor's values; kProcessors and kProcessorValues use the
// same coding, so a change has to be made in those places too.
enum : unsigned {
    kGeneric = 0,
    kPentium = 1,
    kPentiumPro = 2,
    kPentiumII = 3,
    kK6 = 4,
    kAthlon = 5,
    kPentiumIII = 6,
    kPentiumIV = 7,
    kAthlonXP = 8,
};

// Copies a panel's bytes into `out` (zero-filled past the panel's end);
// false when it cannot be had.
bool FetchPanel(KXPluginPrivateContext *context, const char *name, std::uint8_t *out, std::uint32_t size)
{
    KXMemHandle handle = nullptr;
    if (KXGetNamedPreferences(context, name, &handle) != kKXNoErr || !handle)
        return false;
    // The handle is freed on success and failure alike once it has been obtained.
    void *data = nullptr;
    std::uint32_t have = 0;
    bool ok = KXGetMemHandleSize(context, handle, &have) == kKXNoErr &&
              KXLockMemHandle(context, handle, 0, &data) == kKXNoErr && data;
    if (ok) {
        // Clearing first lets a panel shorter than `size` read as zeros in the fields it lacks; a
        // longer one is cut at `size`.
        std::memset(out, 0, size);
        std::memcpy(out, data, have < size ? have : size);
        KXUnlockMemHandle(context, handle);
    }
    KXFreeMemHandle(context, handle);
    return ok;
}

}  // namespace

// Derives the option set from raw panel bytes. A null `codegen` or one of another version falls
// back to the defaults. The function also reads `sym`, `optimize_for_size` and `warn_possunwant`,
// so these must be set before the call.
void CodeGen_ApplyPanels(CompilerOptions *options, const std::uint8_t *codegen, const std::uint8_t *linker,
                         std::uint32_t targetOS)
{
    CompilerOptions &o = *options;
    std::uint8_t panel[CodeGenPanel::kSize];
    if (codegen && Panel_GetU16(codegen, 0) == CodeGenPanel::kVersion)
        std::memcpy(panel, codegen, sizeof panel);
    else
        CompilerPanels_CodeGenDefaults(panel);
    namespace P = CodeGenPanel;
    unsigned processor = panel[P::processor];
    bool gate = panel[P::inst_extended] != 0;
    o.x86_processor = static_cast<std::uint16_t>(processor);
    o.structalignment = static_cast<std::uint8_t>(panel[P::struct_alignment] + 3);
    o.inline_intrinsics = panel[P::inline_intrinsics];
    // Some panel bytes have the opposite sense of their option: optimize_asm on means volatile_asm
    // off, and relaxed_fp on means ieeefp off.
    o.volatile_asm = panel[P::optimize_asm] == 0;
    o.disableopts = panel[P::force_frame];
    o.ieeefp = panel[P::relaxed_fp] == 0;
    o.profile = panel[P::profile];
    o.runtime_library = panel[P::runtime];
    o.readonly_strings = panel[P::readonly_strings];
    o.mangling_mscompatible = panel[P::ms_mangling] == 1;
    o.microsoft_exceptions = panel[P::ms_exceptions] == 1;

    // An instruction set needs three things: the gate, its own panel byte and a processor that has
    // it. With everything ticked, code 8 gets mmx, k63d, sse and use_cmov but not sse2, while code
    // 7 gets sse2 but not k63d.
    o.use_extinst = gate;
    o.mmx = gate && panel[P::inst_mmx] && processor != kGeneric;
    o.k63d = gate && panel[P::inst_3dnow] && (processor == kK6 || processor == kAthlon || processor == kAthlonXP);
    o.sse =
        gate && panel[P::inst_sse] && (processor == kPentiumIII || processor == kPentiumIV || processor == kAthlonXP);
    o.sse2 = gate && panel[P::inst_sse2] && processor == kPentiumIV;
    // Has to follow k63d and sse, whose results it uses; CodeGen_VectorizeSwitch below likewise
    // needs the four finished flags.
    o.mmcalls = gate && panel[P::simd_calls] && (o.k63d || o.sse);
    // Codes above kPentium except kK6. kGeneric is 0 and fails the comparison, so generic code
    // gets no conditional moves even with the box ticked.
    bool cmovProcessor = processor > kPentium && processor != kK6;
    o.use_cmov = gate && panel[P::inst_cmov] && cmovProcessor;
    o.use_fcmov = o.use_cmov;
    // Depends on the gate and the processor, not on the inst_cmov byte that use_cmov also needs.
    o.use_fcomi = gate && cmovProcessor;
    CodeGen_VectorizeSwitch = panel[P::vectorize] != 0 && (o.mmx || o.k63d || o.sse || o.sse2);
    o.dollar_identifiers = 1;
    o.use_sahf = 0;
    o.coff_labels = 0;
    o.new_peepholer = 0;
    o.profile_thunk_size = 4;

    // "x86 Linker": 143 .SYM output, 144 debug format, 145 full source paths,
    // 148 default libraries, 156 debugging of inlined functions.
    std::uint8_t link[kLinkerPanelSize] = {};
    if (linker)
        std::memcpy(link, linker, sizeof link);
    else
        link[148] = 1;
    // Symbol output needs `sym` as well as the panel byte; for coff_debug below either one is
    // enough.
    o.syminfo = o.sym && link[143];
    o.codeviewinfo = o.sym && link[144];
    o.coff_debug = o.sym || link[144];
    o.symfullpath = link[145];
    o.link_default_libs = link[148];
    o.debuginline = link[156];

    // A target of 0 counts as unspecified and keeps stack allocation, as Win32 does.
    o.disable_stackalloc = targetOS != 0 && targetOS != kOSWin32;
    o.warn_dll_override = o.warn_possunwant;
    o.struct_reg_return = 1;
    o.cpp_extensions = 1;
    o.ten_byte_long_double = 0;
    o.optimizewithasm = 1;
    o.longlong_expand_all = 0;
    o.sect_per_function = 1;
    o.sect_per_datum = 1;
    o.global_align_stack_frame = 0;
    o.stack_alignment = 4;
    o.oldbitfieldlayout = 1;
    o.emit_local_scopes = 1;
    o.codevieworb9compatible = 1;
    o.prevent_partial_stalls =
        !(processor == kPentium || processor == kK6 || processor == kAthlon || processor == kAthlonXP);
    // Excludes the generic processor, Pentium and K6, and is off when optimizing for size.
    o.func_setup_with_mov =
        !o.optimize_for_size && (processor == kPentiumPro || processor == kPentiumII || processor == kAthlon ||
                                 processor == kPentiumIII || processor == kPentiumIV || processor == kAthlonXP);
    o.use_movsx_movzx = processor != kPentium;
    o.preclear_with_setcc = 1;
    o.parallelize_registers = !o.optimize_for_size;
    o.old_mmcall_mangling = 0;
    o.asmsemicolcomment = 1;
}

namespace {
std::vector<std::uint16_t> callingConventions;  // pushed by #pragma calling_convention, innermost last
}

// Starts a request: state left by the previous one is cleared before the panels are read. The
// options are written last, from the two panels or their defaults.
void CodeGen_ReadPanels(CompilerRequestState *state)
{
    CodeGen_ResetPlatformMode();
    callingConventions.clear();
    // The back end's own messages, its internal error among them, are
    // reported from its table; only a request that compiles a file has one.
    if (state->full) {
        // The old context is disposed of first because the global pointer is its handle here;
        // overwriting it would lose that context.
        CodeGen_DisposeMessageContext();
        CodeGen_MessageContext = Msg_NewContext(state->context, 10001, 1, 98, 0, 12000, 0, 2, 1);
        // Fatal messages leave through the recovery point, which is attached only if the context
        // could be made.
        if (CodeGen_MessageContext)
            Msg_SetFatalJump(CodeGen_MessageContext, &CError_RecoveryPoint);
    }
    CodeGen_CleanupFrontEndInterface();
    CodeGen_ForgetThrowCandidates();
    std::uint8_t codegen[CodeGenPanel::kSize];
    std::uint8_t linker[kLinkerPanelSize];
    bool haveCodeGen = FetchPanel(state->context, kPanelCodeGen, codegen, sizeof codegen);
    bool haveLinker = FetchPanel(state->context, kPanelLinker, linker, sizeof linker);
    // A panel that could not be fetched is passed as null, so its uninitialised buffer is not
    // read.
    CodeGen_ApplyPanels(state->options, haveCodeGen ? codegen : nullptr, haveLinker ? linker : nullptr,
                        state->targetOS);
}

// Derives the individual switches from the level. At level 2 with size optimization, peephole,
// register_coloring and, unless disableopts is set, overlap_locals are on, while
// opt_repositioncode, fast_fp_to_int and scheduling are off.
void CodeGen_SetOptimizationFlags(CompilerRequestState *state)
{
    CompilerOptions &o = *state->options;
    int level = o.optimization_level;
    bool size = o.optimize_for_size != 0;
    o.fill_stack = level == 0;
    // disableopts comes from the panel's force_frame byte, so a forced frame holds at high levels
    // too and also turns off overlap_locals and auto_align_stack.
    o.use_frame = level == 0 || o.disableopts;
    o.peephole = level > 0;
    o.opt_repositioncode = level > 0 && !size;
    o.register_coloring = level > 1;
    o.overlap_locals = level > 1 && !o.disableopts;
    o.auto_align_stack = level > 1 && !o.disableopts;
    o.fast_fp_to_int = level > 1 && !size;
    o.scheduling = level > 2;
}

// ---- Target macros ----

struct TargetMacro {
    const char *name;
};

namespace {

enum TargetMacroId {
    kIntel,
    kI386Plain,
    kI386,
    kI386Short,
    kLittleEndian,
    kMIX86,
    kIntegralMaxBits,
    kUnderCE,
    kWin32,
    kQNX,
    kMT,
    kQSLThreadsafe,
    kDLL,
    kAFXDLL,
    kDebug,
    kInt64Short,
    kInt64,
    kCharUnsigned,
    kCPPRTTI,
    kCPPUnwind,
    kMSCExtensions,
    kTimestamp,
    kPushPop,
    kStdcall,
    kEmuOS,
    kProfile,
    kTargetMacroCount
};

// Must stand in the order of TargetMacroId, because the enumerator is the index for defining a
// macro and for recognising it again.
const TargetMacro kTargetMacros[kTargetMacroCount] = {
    {"__INTEL__"},
    {"i386"},
    {"__i386__"},
    {"__i386"},
    {"__LITTLE_ENDIAN__"},
    {"_M_IX86"},
    {"_INTEGRAL_MAX_BITS"},
    {"UNDER_CE"},
    {"_WIN32"},
    {"__QNX__"},
    {"_MT"},
    {"_QSL_THREADSAFE"},
    {"_DLL"},
    {"_AFXDLL"},
    {"_DEBUG"},
    {"_int64"},
    {"__int64"},
    {"_CHAR_UNSIGNED"},
    {"_CPPRTTI"},
    {"_CPPUNWIND"},
    {"_MSC_EXTENSIONS"},
    {"__TIMESTAMP__"},
    {"_PUSHPOP_SUPPORTED"},
    {"_STDCALL_SUPPORTED"},
    {"__EMU_ORVANTIS_OS__"},
    {"__profile__"},
};

constexpr std::uint32_t kOSWinCE = 0x776E6365;  // 'wnce'
constexpr std::uint32_t kOSQNX = 0x716E7820;    // 'qnx '

bool platformMode = false;
bool compilingFile = false;

// The settings the macros follow: the request's own, which are the compile's
// global ones while a file is compiled but not when the host asks for the
// listing of the predefined macros.
const CompilerOptions &requestOptions(const CompilerRequestState *state)
{
    return state && state->options ? *state->options : copts;
}

// Gives the index back from the pointer, or -1 for a null pointer or one from outside the table.
int macroId(const TargetMacro *macro)
{
    if (macro < kTargetMacros || macro >= kTargetMacros + kTargetMacroCount)
        return -1;
    return int(macro - kTargetMacros);
}

}  // namespace

// Registers the macros through the caller's callback. Those that follow a changeable option, such
// as _CHAR_UNSIGNED, are defined regardless and hidden by CodeGen_IsMacroSuppressed at query time,
// so a later change of the option takes effect without a new definition.
void CodeGen_DefineTargetMacros(CompilerRequestState *state, TargetMacroDefine define, bool compiling)
{
    const CompilerOptions &o = requestOptions(state);
    std::uint32_t os = state ? state->targetOS : 0;
    unsigned rt = o.runtime_library;
    // Remembered for CodeGen_ExpandSpecialMacro, which treats an unknown macro as an internal
    // error only while compiling.
    compilingFile = compiling;
    auto def = [&](int id) { define(state, &kTargetMacros[id], kTargetMacros[id].name, 0); };
    def(kIntel);
    if (!o.ANSI_strict)
        def(kI386Plain);
    def(kI386);
    def(kI386Short);
    def(kLittleEndian);
    def(kMIX86);
    def(kIntegralMaxBits);
    if (!o.ANSI_strict && os == kOSWinCE)
        def(kUnderCE);
    if (os == kOSWin32)
        def(kWin32);
    if (os == kOSQNX)
        def(kQNX);
    // With runtime 0 none of these is defined. Runtime 6, for example, gives _MT, _DLL, _AFXDLL
    // and _DEBUG, while runtime 2 gives _QSL_THREADSAFE and _DEBUG.
    if (rt) {
        if (rt >= 3 && rt <= 6)
            def(kMT);
        if (rt == 1 || rt == 2 || rt > 6)
            def(kQSLThreadsafe);
        if (rt == 5 || rt == 6) {
            def(kDLL);
            def(kAFXDLL);
        }
        if (rt == 2 || rt == 4 || rt == 6)
            def(kDebug);
    }
    def(kInt64Short);
    def(kInt64);
    def(kCharUnsigned);
    def(kCPPRTTI);
    def(kCPPUnwind);
    def(kMSCExtensions);
    // Left out of a mere listing of macros, which has no file time to show.
    if (compiling)
        def(kTimestamp);
    def(kPushPop);
    def(kStdcall);
    def(kEmuOS);
    def(kProfile);
}

bool CodeGen_IsMacroSuppressed(CompilerRequestState *state, const TargetMacro *macro)
{
    const CompilerOptions &o = requestOptions(state);
    switch (macroId(macro)) {
    case kCharUnsigned: return !o.unsigned_char;
    case kCPPRTTI: return !o.RTTI;
    case kCPPUnwind: return !o.exceptions;
    case kMSCExtensions: return !o.cpp_extensions;
    default: return false;
    }
}

// Supplies the replacement text when the macro is used. Most expand to "1"; the cases here are the
// ones with a value of their own.
const char *CodeGen_ExpandSpecialMacro(CompilerRequestState *state, const TargetMacro *macro)
{
    static const char *const kProcessorValues[9] = {"500", "500", "600", "650", "550", "700", "655", "660", "700"};
    const CompilerOptions &o = requestOptions(state);
    switch (macroId(macro)) {
    // Indexed by processor code: 4 gives "550" and 6 gives "655". The bound guards the nine-entry
    // table.
    case kMIX86: return o.x86_processor <= 8 ? kProcessorValues[o.x86_processor] : "500";
    case kIntegralMaxBits: return "64";
    case kQSLThreadsafe: return "0";
    case kInt64Short:
    case kInt64: return "long long";
    case kTimestamp: {
        // Static so that the returned pointer outlives the call; it holds until the next expansion
        // of this macro.
        static std::string text;
        SourceFile *file = CPreprocessor_GetMainFile();
        // The main file's modification time in local time, or the current time if there is no main
        // file.
        std::time_t when = file ? std::time_t(file->modTime) : std::time(nullptr);
        std::tm tm{};
        localtime_r(&when, &tm);
        char buffer[64];
        // The quotes are part of the format, so the macro expands to a string literal.
        std::strftime(buffer, sizeof buffer, "\"%a %b %d %H:%M:%S %Y\"", &tm);
        text = buffer;
        return text.c_str();
    }
    case kProfile: return o.profile ? "1" : "0";
    case -1:
        if (compilingFile) {
            MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/FEInterface", "CodeGen_ExpandSpecialMacro", 1);
            return "0";
        }
        return nullptr;
    default: return "1";
    }
}

bool CodeGen_QueryPlatformOption(const char *name, std::int64_t *value)
{
    // An unknown name returns false and leaves *value as it was.
    if (std::strcmp(name, "orvantis"))
        return false;
    *value = platformMode;
    return true;
}

// Clears the flag alone. Of the options CodeGen_PragmaPlatform changes, use_movsx_movzx and
// old_mmcall_mangling are set afresh by CodeGen_ApplyPanels.
void CodeGen_ResetPlatformMode() { platformMode = false; }

std::uint8_t CodeGen_HasIntrinsic(const char *name) { return Intrinsics_HasIntrinsic(name); }

// ---- Target pragmas ----

namespace {

struct ProcessorName {
    const char *name;
    int code;
};

// Several names may share a code, and the first one listed is the name CodeGen_GetProcessorName
// returns: code 5 gives "athlon" rather than "k7", and 8 gives "athlonIV".
const ProcessorName kProcessors[] = {
    {"generic", 0}, {"pentium", 1}, {"pentiumpro", 2}, {"pentiumII", 3}, {"pentiumIII", 6}, {"pentiumIV", 7},
    {"k6", 4},      {"athlon", 5},  {"k7", 5},         {"athlonIV", 8},  {"athlonXP", 8},
};

std::string directiveList, commentList;

constexpr std::int16_t kTokIdentifier = -3, kTokString = -4, kTokInteger = -1;

// Looks at the current token's name, so it must be called before the next token is read.
bool identifierIs(std::int16_t code, const char *word)
{
    return code == kTokIdentifier && CurTokenName && !std::strcmp(CurTokenName->text, word);
}

std::string &namedList(const char *listName)
{
    if (!std::strcmp(listName, ".drectve"))
        return directiveList;
    if (!std::strcmp(listName, ".comment"))
        return commentList;
    MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/FEInterface", "append_named_list", 1);
    return commentList;
}

}  // namespace

int CodeGen_FindProcessor(const char *name)
{
    for (const ProcessorName &p : kProcessors)
        if (!std::strcmp(p.name, name))
            return p.code;
    return -1;
}

const char *CodeGen_GetProcessorName(int code)
{
    for (const ProcessorName &p : kProcessors)
        if (p.code == code)
            return p.name;
    return nullptr;
}

// Formats one entry and appends it to the named list. The entry is cut at 1023 characters, and
// callers end it with a space, since nothing is put between entries here.
void append_named_list(const char *listName, bool unique, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string &list = namedList(listName);
    if (unique) {
        // An entry already present is taken out before being appended, so it moves to the end: "a
        // b " plus a unique "a " gives "b a ". The search is by substring, which makes the
        // trailing space part of the match.
        std::size_t at = list.find(text);
        if (at != std::string::npos)
            list.erase(at, std::strlen(text));
    }
    list += text;
}

// The pointer belongs to the list's string and may become invalid with the next append or cleanup.
const char *CodeGen_GetDirectiveText() { return directiveList.c_str(); }
const char *CodeGen_GetCommentText() { return commentList.c_str(); }

void CodeGen_DisposeMessageContext()
{
    if (!CodeGen_MessageContext)
        return;
    // The jump target is detached while the context still exists.
    Msg_ClearFatalJump(CodeGen_MessageContext);
    Msg_DisposeContext(&CodeGen_MessageContext);
    CodeGen_MessageContext = nullptr;
}

void CodeGen_CleanupFrontEndInterface()
{
    // The runtime declarations live in the file's pool.
    CodeGen_ForgetThrowCandidates();
    // Swapping with an empty string gives the storage back too, which clear() need not do.
    std::string().swap(directiveList);
    std::string().swap(commentList);
}

std::uint8_t CodeGen_PragmaSegment(const PragmaRow *row)
{
    int kind = 0;
    if (!std::strcmp(row->name, "code_seg"))
        kind = 1;
    else if (!std::strcmp(row->name, "data_seg"))
        kind = 2;
    else if (!std::strcmp(row->name, "bss_seg"))
        kind = 3;
    else if (!std::strcmp(row->name, "const_seg"))
        kind = 7;
    else
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/FEInterface", "pragma_code_data_seg", 1);
    if ((!CPrep_PragmaTokensQueued() && lexer_at_end_of_line()) || CPrep_PragmaLex() != '(')
        return 1;
    std::int16_t code = CPrep_PragmaLex();
    if (code == ')') {
        ObjGen_SetSegmentName(kind, "");
        return 1;
    }
    if (code != kTokString)
        return 0;
    // Copied before the next token is read, because CurTokenText describes the current token.
    std::string name = CurTokenText ? CurTokenText : "";
    code = CPrep_PragmaLex();
    if (code == ',') {
        // The class string is read and not used.
        if (CPrep_PragmaLex() != kTokString)
            return 0;
        code = CPrep_PragmaLex();
    }
    if (code != ')')
        return 0;
    ObjGen_SetSegmentName(kind, name.c_str());
    return 1;
}

// The three keywords stand for fixed .CRT section names and a string gives the section directly;
// another identifier is refused.
std::uint8_t CodeGen_PragmaInitSeg(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(')
        return 0;
    std::int16_t code = CPrep_PragmaLex();
    std::string name;
    if (code == kTokIdentifier) {
        std::string which = CurTokenName->text;
        if (which == "compiler")
            name = ".CRT$XCC";
        else if (which == "lib")
            name = ".CRT$XCL";
        else if (which == "user")
            name = ".CRT$XCU";
        else
            return 0;
    } else if (code == kTokString) {
        name = CurTokenText ? CurTokenText : "";
    } else {
        return 0;
    }
    if (CPrep_PragmaLex() != ')')
        return 0;
    // The initializers so far keep the section they were declared under;
    // later ones start a start-up function of their own.
    CInline_GenerateDeferredFunctions();
    ObjGen_SetSegmentName(6, name.c_str());
    return 1;
}

std::uint8_t CodeGen_PragmaComment(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(' || CPrep_PragmaLex() != kTokIdentifier)
        return 0;
    // Kept as a copy, since the following tokens replace CurTokenName.
    std::string kind = CurTokenName->text;
    // This form needs no text and leaves no record: its optional string is checked and dropped.
    if (kind == "compiler") {
        std::int16_t code = CPrep_PragmaLex();
        if (code == ',') {
            if (CPrep_PragmaLex() != kTokString)
                return 0;
            code = CPrep_PragmaLex();
        }
        return code == ')';
    }
    if (CPrep_PragmaLex() != ',' || CPrep_PragmaLex() != kTokString)
        return 0;
    std::string text = CurTokenText ? CurTokenText : "";
    if (CPrep_PragmaLex() != ')' || text.empty())
        return 0;
    if (kind == "exestr") {
        append_named_list(".drectve", false, "-?comment:\"%s\" ", text.c_str());
    } else if (kind == "linker") {
        append_named_list(".drectve", false, "%s ", text.c_str());
    } else if (kind == "user") {
        append_named_list(".comment", false, "%s ", text.c_str());
    } else if (kind == "lib") {
        char name[256];
        std::snprintf(name, sizeof name, "%s", text.c_str());
        PluginOS_SetFileExtension(name, sizeof name, "", 0);
        // Unique, so a library named twice appears once, at the place of its last mention.
        append_named_list(".drectve", true, "-defaultlib:%s ", name);
    } else {
        return 0;
    }
    return 1;
}

// Checks the syntax of a list of names and does nothing with them. An empty list and a comma
// before the closing parenthesis both pass.
std::uint8_t CodeGen_PragmaFunction(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(')
        return 0;
    for (;;) {
        std::int16_t code = CPrep_PragmaLex();
        if (code == ')')
            return 1;
        if (code != kTokIdentifier)
            return 0;
        code = CPrep_PragmaLex();
        if (code == ')')
            return 1;
        if (code != ',')
            return 0;
    }
}

std::uint8_t CodeGen_PragmaComponent(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(')
        return 0;
    // The contents are skipped unread up to the first closing parenthesis. The end-of-line test
    // stops the loop if there is none.
    while (CPrep_PragmaTokensQueued() || !lexer_at_end_of_line())
        if (CPrep_PragmaLex() == ')')
            return 1;
    return 0;
}

std::uint8_t CodeGen_PragmaStats(const PragmaRow *)
{
    std::int16_t code = CPrep_PragmaLex();
    if (identifierIs(code, "on")) {
        CodeGen_OpenStats();
        return 1;
    }
    if (identifierIs(code, "off")) {
        CodeGen_CloseStats();
        return 1;
    }
    return 0;
}

std::uint8_t CodeGen_PragmaProcessor(const PragmaRow *row)
{
    std::uint32_t option = row->control & 0xFFFF;
    std::int16_t code = CPrep_PragmaLex();
    std::string text;
    if (code == '(') {
        code = CPrep_PragmaLex();
        if (code == kTokIdentifier) {
            text = CurTokenName->text;
            if (CPrep_PragmaLex() == ')') {
                int processor = CodeGen_FindProcessor(text.c_str());
                if (processor >= 0) {
                    // The alignment settings are set up again after the push, when the new
                    // processor is in force.
                    CPrep_PushPragmaOption(option, std::uint8_t(processor));
                    Brop_InitAlignment();
                    return 1;
                }
            }
        }
    } else if (identifierIs(code, "reset")) {
        CPrep_PopPragmaOption(option);
        return 1;
    }
    // Reached from each malformed form, with `text` still empty if no name was read. The rest of
    // the line is skipped and 1 returned, as the error has been reported here.
    X86Error_Report(71, 1, text.c_str(), "generic|pentium|pentiumpro|pentiumII|pentiumIII|k6|athlon|athlonXP");
    CPrep_PragmaSkipLine();
    return 1;
}

// Answers 1 if the named processor is the current one. The result is set to 0 up front, so the
// early returns answer 0. Names are compared by code: "k7" also matches when "athlon" is in force.
void CodeGen_QueryProcessor(std::int64_t *value)
{
    *value = 0;
    const char *name = nullptr;
    if (CPrep_OptionQueryLex(nullptr) != '(' || CPrep_OptionQueryLex(&name) != kTokIdentifier) {
        CPrep_WarningArg(367, "");
        return;
    }
    int processor = CodeGen_FindProcessor(name);
    if (CPrep_OptionQueryLex(nullptr) != ')' || processor < 0) {
        X86Error_WarningAt(71, &CPrep_LexerToken()->pos, name,
                           "generic|pentium|pentiumpro|pentiumII|pentiumIII|k6|athlon|athlonXP");
        return;
    }
    *value = processor == copts.x86_processor;
}

std::uint8_t CodeGen_PragmaProfileThunkSize(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(' || CPrep_PragmaLex() != kTokInteger)
        return 0;
    std::int64_t n = std::int64_t(CurTokenInt.lo) | std::int64_t(CurTokenInt.hi) << 32;
    // The full 64-bit value is checked before it is narrowed to a byte; 256 would otherwise become
    // 0.
    if (n < 0 || n > 255 || CPrep_PragmaLex() != ')')
        return 0;
    copts.profile_thunk_size = std::uint8_t(n);
    return 1;
}

// An alignment beyond a page's worth would cost each aligned frame as much
// stack again, and no declared alignment goes further.
std::uint8_t CodeGen_PragmaStackAlignment(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(' || CPrep_PragmaLex() != kTokInteger)
        return 0;
    std::int64_t n = std::int64_t(CurTokenInt.lo) | std::int64_t(CurTokenInt.hi) << 32;
    // n & (n - 1) is zero for powers of two: 16 & 15 is 0 and passes, 24 & 23 is 16 and is
    // refused.
    if (n < 4 || n > 8192 || (n & (n - 1)) || CPrep_PragmaLex() != ')')
        return 0;
    copts.stack_alignment = std::uint32_t(n);
    // Passed to the frame code as well as stored in the options.
    StackFrame_RequireAlignment(std::uint32_t(n));
    return 1;
}

std::uint8_t CodeGen_PragmaPlatform(const PragmaRow *)
{
    platformMode = true;
    copts.use_movsx_movzx = 1;
    copts.old_mmcall_mangling = 1;
    copts.avoid_ebp = 0;
    return 1;
}

// ---- The back end's block of a precompiled header ----

namespace {

// Stores a length of four bytes, low byte first, and then the text without a terminator. A
// three-character text takes 7 bytes: 03 00 00 00 and the characters.
void putText(std::vector<std::uint8_t> *out, const std::string &text)
{
    std::uint32_t n = std::uint32_t(text.size());
    for (int i = 0; i < 4; ++i)
        out->push_back(std::uint8_t(n >> (8 * i)));
    out->insert(out->end(), text.begin(), text.end());
}

// The inverse of putText's length. The top byte is widened to unsigned first because shifting it
// as an int could reach the sign bit.
std::uint32_t get32(const std::uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

}  // namespace

// The order, directives and then comments, is what CodeGen_ReadPrecompilerData relies on; the
// block has no tags.
void CodeGen_WritePrecompilerData(std::vector<std::uint8_t> *buffer)
{
    putText(buffer, directiveList);
    putText(buffer, commentList);
}

void CodeGen_ReadPrecompilerData(const std::uint8_t *data, std::uint32_t size)
{
    // Both length words must fit: the first text may take at most
    // size - 8 bytes, the second the rest exactly.
    if (size < 8)
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/FEInterface", "CodeGen_ReadPrecompilerData", 1);
    std::uint32_t first = get32(data);
    if (first > size - 8)
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/FEInterface", "CodeGen_ReadPrecompilerData", 2);
    // The second length follows the first text. With size 20 and a first text of 5 bytes it is
    // read at offset 9 and must be 7, as 8 + 5 + 7 = 20.
    std::uint32_t second = get32(data + 4 + first);
    if (second != size - 8 - first)
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/FEInterface", "CodeGen_ReadPrecompilerData", 3);
    // Appended, so text already gathered before the header was read stays in front.
    directiveList.append(reinterpret_cast<const char *>(data + 4), first);
    commentList.append(reinterpret_cast<const char *>(data + 8 + first), second);
}

// ---- Front-end services ----

namespace {

// The two candidates for the routine a `throw` calls, made nameless by
// CodeGen_DeclareRuntimeFunctions; SetupThrowFunction names one of them.
Object *throwWithThreeArguments = nullptr, *throwWithTwoArguments = nullptr;
// The routines the optimizer's combined operations call; the code
// generator expands both inline.
Object *divModRoutine = nullptr, *sinCosRoutine = nullptr;

}  // namespace

// Must run before the objects' pool is released or reused, or the getters would hand out stale
// pointers.
void CodeGen_ForgetThrowCandidates()
{
    throwWithThreeArguments = throwWithTwoArguments = nullptr;
    divModRoutine = sinCosRoutine = nullptr;
}

// Made on first use in a file: only the optimizer's combined operations
// call them, and the code generator expands them inline. That first use may
// come in a function of a namespace, which would be the new object's too,
// and the code generator expands only the global routines of these names.
Object *CodeGen_DivModRoutine()
{
    if (!divModRoutine) {
        Type *in = &stsignedint;
        divModRoutine = CParser_NewRuntimeFunction(&stvoid, NameTable_GetName("__rt_divmod"), 0, 4, in, in, in, in);
        divModRoutine->nspace = CScope_GlobalNamespace;
    }
    return divModRoutine;
}

Object *CodeGen_SinCosRoutine()
{
    if (!sinCosRoutine) {
        Type *fl = &stfloat;
        sinCosRoutine = CParser_NewRuntimeFunction(&stvoid, NameTable_GetName("__rt_sincos"), 0, 3, fl, fl, fl);
        sinCosRoutine->nspace = CScope_GlobalNamespace;
    }
    return sinCosRoutine;
}

// Makes both forms of the throw routine, as which one is needed depends on an option that
// SetupThrowFunction reads. Clearing the cached pair before calling the getters makes them create
// new objects instead of returning earlier ones.
void CodeGen_DeclareRuntimeFunctions()
{
    Type *v = &stvoid, *vp = &stvoidptr;
    throwWithThreeArguments = CParser_NewRuntimeFunction(v, nullptr, 0, 3, vp, vp, vp);
    throwWithTwoArguments = CParser_NewRuntimeFunction(v, nullptr, 0, 2, vp, vp);
    divModRoutine = sinCosRoutine = nullptr;
    CodeGen_DivModRoutine();
    CodeGen_SinCosRoutine();
}

// Chooses the routine by exception model: two arguments and stdcall for the Microsoft one, else
// three arguments. Without candidates CodeGen_ThrowFunction is left unchanged. The result is true
// on each path.
bool CodeGen_SetupThrowFunction(int32_t)
{
    if (!throwWithThreeArguments || !throwWithTwoArguments)
        return true;
    if (copts.microsoft_exceptions) {
        throwWithTwoArguments->name = NameTable_GetName("_CxxThrowException");
        static_cast<FunctionType *>(throwWithTwoArguments->type)->attributes |= FUNC_CALL_STDCALL;
        CodeGen_ThrowFunction = throwWithTwoArguments;
    } else {
        throwWithThreeArguments->name = NameTable_GetName("__throw");
        CodeGen_ThrowFunction = throwWithThreeArguments;
    }
    return true;
}

// Repeating the call changes nothing, since after the first the object is no longer static.
void CodeGen_AdjustStorageClass(Object *object)
{
    if (object->sclass == SCLASS_STATIC && (object->qual & 0x1000)) {
        object->sclass = SCLASS_EXTERN;
        object->qual |= 0x20000;
    }
}

bool CodeGen_IsRuntimeHelperObject(Object *) { return false; }

// ---------------------------------------------------------------------------
// The back end's records of locals and their use weights.

namespace {

uint16_t gVarInfoCounter = 0;

// For a local, `alias` carries its VarInfo; testing the kind first keeps the field of other
// objects from being read as one.
bool isLocalWithInfo(Object *object) { return object && object->datatype == DATA_KIND_LOCAL && object->alias; }

// Functions that return twice: a local kept in a register would come back
// with the register's value at the second return.
bool returnsTwice(const ENode *call)
{
    // Recognises direct calls by name. A call through a pointer has no object reference on the
    // left and is not detected.
    const ENode *f = call->left;
    if (!f || f->type != EOBJREF || !f->object || !f->object->name)
        return false;
    const char *name = f->object->name->text;
    return !std::strcmp(name, "setjmp") || !std::strcmp(name, "_setjmp") || !std::strcmp(name, "_setjmp3") ||
           !std::strcmp(name, "_setjmpex") || !std::strcmp(name, "__builtin_setjmp");
}

// The first reason recorded stays; a later one does not replace it.
void markMemoryOnly(VarInfo *info, uint8_t why)
{
    if (!info->memoryOnly)
        info->memoryOnly = why;
}

}  // namespace

// The record starts zeroed, so it has no weight and no reason to stay in memory, and takes the
// next number.
VarInfo *CodeGen_NewVarInfo()
{
    auto *info = static_cast<VarInfo *>(Mem_GlobalAlloc(sizeof(VarInfo)));
    std::memset(info, 0, sizeof(VarInfo));
    info->localNumber = gVarInfoCounter++;
    return info;
}

VarInfo *CodeGen_GetVarInfo(Object *object)
{
    return isLocalWithInfo(object) ? static_cast<VarInfo *>(object->alias) : nullptr;
}

// Adds to each local's useWeight the weight of the statements that use it, and marks locals that
// cannot live in a register. A local read or written whole through EINDIRECT can; a bare
// reference, which takes its address, or a volatile or partial access cannot. Weights add to what
// the record already holds.
void CodeGen_WeighLocals(Statement *statements, bool weightsAreLoopDepths)
{
    // Expression trees can be deeper than the host stack allows recursion
    // for, so the walk keeps its own stack.
    struct Item {
        ENode *node;
        int32_t weight;
        bool valueUse;  // the node is the address operand of an EINDIRECT
    };
    std::vector<Item> work;
    std::vector<std::pair<Statement *, int32_t>> lists{{statements, 0}};
    std::vector<VarInfo *> seen;
    bool twice = false;
    auto push = [&](ENode *e, int32_t weight, bool valueUse) {
        if (e)
            work.push_back({e, weight, valueUse});
    };
    // Statement lists inside expressions are queued and handled later; the order does not matter,
    // as weights are only summed.
    while (!lists.empty()) {
        auto [list, nested] = lists.back();
        lists.pop_back();
        for (Statement *s = list; s; s = s->next) {
            // The field holds either a loop depth to be converted or a ready weight, in which case
            // 0 counts as 1.
            int32_t weight = weightsAreLoopDepths ? int32_t(GenExpr_WeightOfLoopDepth(s->loopWeight))
                             : s->loopWeight      ? s->loopWeight
                                                  : 1;
            // A nested list counts at least as much as the expression around it: weight 1 inside
            // an expression of weight 8 becomes 8.
            if (nested)
                weight = std::max(weight, nested);
            push(s->expr, weight, false);
            while (!work.empty()) {
                Item item = work.back();
                work.pop_back();
                ENode *e = item.node;
                if (e->type == EOBJREF) {
                    if (VarInfo *info = CodeGen_GetVarInfo(e->object)) {
                        seen.push_back(info);
                        // Summed in 64 bits and clamped, so heavy use in deep loops cannot wrap
                        // into a negative weight.
                        int64_t sum = int64_t(info->useWeight) + item.weight;
                        info->useWeight = int32_t(std::min<int64_t>(sum, INT32_MAX));
                        info->optimizerUse = 1;
                        if (!item.valueUse)
                            markMemoryOnly(info, 2);
                        else if (e->object->qual & Q_VOLATILE)
                            markMemoryOnly(info, 1);
                    }
                    continue;
                }
                if (e->type == EINDIRECT && e->left && e->left->type == EOBJREF) {
                    Object *o = e->left->object;
                    // Accessing 2 bytes of a 4-byte local is not a whole access, so the reference
                    // counts as an address and the local stays in memory. An unknown type counts
                    // as whole.
                    bool wholeObject = !e->rtype || !o->type || e->rtype->size == o->type->size;
                    push(e->left, item.weight, wholeObject && !(e->flags & ENODE_FLAG_VOLATILE));
                    // Reason 1 is recorded before the pushed reference is taken off the stack;
                    // that one would give reason 2, and the first reason stays.
                    if (VarInfo *info = CodeGen_GetVarInfo(o); info && (e->flags & ENODE_FLAG_VOLATILE))
                        markMemoryOnly(info, 1);
                    // The operand was pushed above; going on to the general pushes would count the
                    // local twice.
                    continue;
                }
                if ((e->type == EFUNCCALL || e->type == EFUNCCALLP) && returnsTwice(e))
                    twice = true;
                // The statements inherit the weight of this expression as their minimum.
                if (e->type == ESTMT && e->statements)
                    lists.push_back({e->statements, item.weight});
                push(e->left, item.weight, false);
                push(e->right, item.weight, false);
                push(e->third, item.weight, false);
                push(e->fourth, item.weight, false);
                for (ENodeList *l = e->args; l; l = l->next)
                    push(l->node, item.weight, false);
                for (ENodeList *l = e->args2; l; l = l->next)
                    push(l->node, item.weight, false);
            }
        }
    }
    // Done after the whole walk because the call may come after uses already visited. `seen` can
    // hold a local several times, which does no harm as the marking keeps the first reason.
    if (twice)
        for (VarInfo *info : seen)
            markMemoryOnly(info, 1);
}

std::uint16_t CodeGen_DefaultCallingConvention() { return callingConventions.empty() ? 0 : callingConventions.back(); }

// Keeps a stack: `(convention)` pushes, and `reset`, with or without parentheses, pops. A reset on
// an empty stack is accepted and does nothing.
std::uint8_t CodeGen_PragmaCallingConvention(const PragmaRow *)
{
    std::int16_t code = CPrep_PragmaLex();
    if (identifierIs(code, "reset")) {
        if (!callingConventions.empty())
            callingConventions.pop_back();
        return 1;
    }
    if (code != '(')
        return 0;
    code = CPrep_PragmaLex();
    if (identifierIs(code, "reset")) {
        if (CPrep_PragmaLex() != ')')
            return 0;
        if (!callingConventions.empty())
            callingConventions.pop_back();
        return 1;
    }
    // 0xFFFF stands for a refused convention, as 0 is a valid value. The register-based vector
    // conventions are refused unless their instruction set is enabled at this point.
    std::uint16_t bits;
    switch (code) {
    case CTOK_CDECL: bits = FUNC_CALL_CDECL; break;
    case CTOK_STDCALL: bits = FUNC_CALL_STDCALL; break;
    case CTOK_FASTCALL: bits = FUNC_CALL_FASTCALL; break;
    case CTOK_3DCALL: bits = copts.k63d ? FUNC_CALL_3DCALL : 0xFFFF; break;
    case CTOK_SSECALL: bits = copts.sse ? FUNC_CALL_SSECALL : 0xFFFF; break;
    case CTOK_SSE2CALL: bits = copts.sse2 ? FUNC_CALL_SSE2CALL : 0xFFFF; break;
    case 314: bits = 0; break;  // default
    default: bits = 0xFFFF; break;
    }
    if (bits == 0xFFFF || CPrep_PragmaLex() != ')')
        return 0;
    callingConventions.push_back(bits);
    return 1;
}
