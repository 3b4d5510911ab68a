/*
 * Runs one compiler request from setup to cleanup and supplies the hooks and language facts that
 * the shared lexer and preprocessor ask of the C/C++ front end. CPrep_CompileFile sets options,
 * makes the pools, installs hooks and keywords, stacks the input texts, then starts the parser,
 * the preprocess writer or the instance manager's step. Errors that end the file arrive as a
 * CErrorRecovery exception, and the cleanup after the catch serves success and failure alike. The
 * hooks find the running request through file-level variables, so only one compile can be in
 * progress at a time.
 */
#include "FrontEnd/C/CPrep.h"

#include "FrontEnd/C/CBrowse.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CLibrary.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/C/CPrec.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepParserToken.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPrepTokenConvert.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/PrepOut.h"
#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CFunc.h"

#include <clocale>
#include <cstddef>
#include <cstring>

std::uint8_t prefix_while_precompiling = 0;
// The record lives in the global pool, so the pointer is cleared before the pools are freed at the
// end of a compile.
CompilerOptions *initialOptions = nullptr;

namespace {

// State of the file being compiled.
bool gPreprocessOnly = false;
std::int32_t gNextProgress = 0;
// Lets hooks whose parameters carry no request reach the running one. It is null outside a
// compile, which is why the hooks test it before use.
CompilerRequestState *gRequest = nullptr;

void SetFixedOptions()
{
    for (std::uint8_t *on : {&copts.access_errors,
                             &copts.delete_exception,
                             &copts.SOMCallOptimization,
                             &copts.template_patch,
                             &copts.simple_class_byval,
                             &copts.array_new_delete,
                             &copts.syspath_once,
                             &copts.arg_dep_lookup,
                             &copts.warn_uninitializedvar,
                             &copts.longlong,
                             &copts.longlong_prepeval,
                             &copts.vbase_ctor_offset,
                             &copts.optEH,
                             &copts.new_mangler,
                             &copts.new_calldeduction,
                             &copts.late_fixes,
                             &copts.opt_classresults,
                             &copts.show_error_filestack,
                             &copts.filestack_show_fullpath,
                             &copts.stdc_fp_contract,
                             &copts.stdc_fenv_access,
                             &copts.warn_illunionmembers,
                             &copts.msg_show_lineref,
                             &copts.msg_show_realref,
                             &copts.dumpir_postiro,
                             &copts.multibyteaware_preserve_literals,
                             &copts.defer_defarg_parsing,
                             &copts.strictheaderchecking})
        *on = 1;
    if (copts.cplusplus)
        copts.const_strings = 1;
    copts.optEH2 = 0;
    copts.stdc_cx_limitedr = 0;
    copts.showmessagenumber = 0;
}

// The texts pushed at the start (main file, prefix texts) give no file
// events to the output writer: their pragmas may still switch the markers
// off, and the writer marks the first line it writes itself.
bool gFileEventsOn = false;

// Passes a change of input file to the preprocess writer when one is at work.
// copts.simple_prepdump is read at each event, so a change to it takes effect from the next event
// on.
void HookFileEvent(SourceFile *file, NameNode *name, std::int32_t line, std::int32_t depth, bool internal, int event)
{
    // Back in a stream with markers from one without them (the prefix
    // texts): the stream is marked, as it was not when it was pushed.
    if (event == 1 && !lexer_get_stream_flag())
        internal = false;
    if (gPreprocessOnly && gFileEventsOn && !copts.simple_prepdump)
        PrepOut_FileEntered(file, name, line, depth, internal);
    CLibrary_NoteFileChange();
}

void HookNewLine()
{
    if (gPreprocessOnly)
        PrepOut_EndLine();
    // The process clock is a system call: it is looked at every 256 lines.
    static std::uint32_t lines = 0;
    if (++lines & 0xFF)
        return;
    std::int32_t now = PluginOS_Clock();
    // With a deadline of 105, a clock of 104 gives -1 and nothing is shown, while 105 gives 0 and
    // the line count is reported.
    if (now - gNextProgress >= 0) {
        // A nonzero answer from the host abandons the compile. The error flag is raised first, so
        // the file counts as failed even if CError_UserBreak does not return.
        if (gRequest && KXDisplayLines(gRequest->context, lexer_get_total_lines()) != 0) {
            CError_AnyErrors = 1;
            CError_UserBreak();
        }
        gNextProgress = PluginOS_Clock() + 5;
    }
}

// The end of a definition is the end of its line when the lexer gives none.
void HookMacroDefined(SourceFile *file, const LexToken *name, const LexToken *end, MacroRecord *macro)
{
    // Offsets are stored one higher than they are, leaving 0 free for an unknown position: a name
    // at offset 0 is recorded as 1, a name without a source as 0.
    std::uint32_t start = name && name->pos.source ? 1 + SourceRef_Offset(name->pos) : 0;
    SourceRef at{};
    if (end && end->pos.source)
        at = end->pos;
    else
        lexer_get_current_sourceref(&at);
    CBrowse_AddMacro(macro, file, start, at.source ? 1 + SourceRef_Offset(at) : 0);
}

// Only a precompiling compile keeps the list of the files it entered.
void HookIncludeEntered(const LexToken *, SourceFile *file, bool angleBrackets, bool)
{
    if (gRequest && gRequest->precompiling)
        CPrec_AddStoredInclude(file, angleBrackets);
}

bool HookIsPrecompiledHeader(SourceFile *file, const std::uint8_t *text, std::uint32_t size)
{
    // The main file is read as source even if its bytes look like a precompiled header; only other
    // texts can be taken for one.
    if (file->kind == kSourceFileKindFile && (file->flags & kSourceFileMain))
        return false;
    return CPrec_IsPrecompiledHeader(text, size);
}

void HookReadPrecompiledHeader(SourceFile *file, const std::uint8_t *text, std::uint32_t size)
{
    CPrec_ReadPrecompiledHeader(file, text, size);
}

// The precompiled header goes where the host says, under the name that
// #pragma precompile_target gave.
bool WritePrecompiledHeader(CompilerRequestState *state)
{
    IDEFileSpec spec = state->mainFileSpec;
    if (KXGetPrecompiledHeaderSpec(state->context, &spec, CPrep_PrecompileTarget) != kKXNoErr)
        return false;
    if (CPrec_WritePrecompiledHeader(spec.path) != 0)
        return false;
    // The host is told the written file's own time. If that cannot be read, the current time
    // stands in, so a written header is not rejected for that alone.
    std::uint32_t time = 0;
    if (PluginOS_GetModTime(spec.path, &time) != 0)
        time = std::uint32_t(PluginOS_Time());
    return KXSetModDate(state->context, &spec, &time, 1) == kKXNoErr;
}

bool HookKeepDirective(const char *name) { return PrepOut_KeepDirective(name); }
void HookDirectiveText(const char *text, std::uint32_t length) { PrepOut_DirectiveLine(text, length); }

PrepCallbacks MakeCallbacks()
{
    // Value-initialised, so a hook not assigned below is null. In a compile that goes for
    // directiveText and keepDirective, which depend on gPreprocessOnly being set before this call.
    PrepCallbacks hooks{};
    hooks.fileEvent = HookFileEvent;
    hooks.newLine = HookNewLine;
    hooks.pragma = CPrep_DoPragma;
    hooks.literalType = CPrep_LiteralType;
    hooks.builtinInForce = CPrep_BuiltinInForce;
    hooks.macroDefined = HookMacroDefined;
    hooks.includeEntered = HookIncludeEntered;
    hooks.isPrecompiledHeader = HookIsPrecompiledHeader;
    hooks.readPrecompiledHeader = HookReadPrecompiledHeader;
    if (gPreprocessOnly) {
        hooks.directiveText = HookDirectiveText;
        hooks.keepDirective = HookKeepDirective;
    }
    return hooks;
}

// Pushes the panel's prefix text, read before the main file.
void PushPanelPrefix(CompilerRequestState *state)
{
    if ((state->precompiling && !prefix_while_precompiling) || !state->prefixText)
        return;
    void *data = nullptr;
    std::uint32_t size = 0;
    if (KXLockMemHandle(state->context, state->prefixText, 0, &data) != kKXNoErr || !data)
        return;
    KXGetMemHandleSize(state->context, state->prefixText, &size);
    const char *text = static_cast<const char *>(data);
    // The text ends at its first zero byte or at the handle's size, whichever comes first, so an
    // unterminated handle is not read past its end.
    std::uint32_t length = static_cast<std::uint32_t>(strnlen(text, size));
    if (length) {
        // The text is read after this function has unlocked the handle, so the lexer gets a copy
        // in the global pool, which lasts until the compile ends. A text of 10 bytes takes 11, the
        // last for the closing zero.
        char *copy = static_cast<char *>(Mem_GlobalAlloc(length + 1));
        std::memcpy(copy, text, length);
        copy[length] = 0;
        lexer_push_string("(C-C++ Preprocessor Panel)", copy, length, true);
    }
    KXUnlockMemHandle(state->context, state->prefixText);
}

// The work of the build notifications -16, -20 and -17: the instance
// manager's build step after the prefix texts.
void InstanceManagerNotification(std::int32_t request)
{
    bool notes = CPrep_InstanceManagerDebugCount > 0;
    if (notes)
        CError_Note(request == -16 ? "compile started" : request == -20 ? "compile restarted" : "compile finished");
    if (!copts.instance_manager) {
        if (notes)
            CError_Note("instance manager disabled");
        return;
    }
    // No main file is pushed for these requests, so this parse reads what the prefix texts hold,
    // before the build step starts.
    CParser_ParseTranslationUnit();
    if (notes)
        CError_Note("instance manager enabled, initializing");
    // Only -17 passes true; -16 and -20 pass false. The answer chooses the note and does not
    // affect the outcome of the request.
    bool rebuild = CParser_InstMgrBuildStep(request == -17);
    if (notes)
        CError_Note(rebuild ? "need to rebuild some files" : "target is clean");
}

}  // namespace

// Works in stages: a check with the host, the pools, setup, stacking of the texts, the run,
// finishing the output, cleanup. A stage inside the try may leave by CErrorRecovery, and the code
// after the catch then undoes what was begun. The answer is true only if the try got as far as
// setting result to 1.
bool CPrep_CompileFile(CompilerRequestState *state)
{
    std::int32_t start = PluginOS_Clock();
    CError_OutOfMemory = 0;
    // Asked before anything is set up, so this return has nothing to undo.
    if (KXDisplayLines(state->context, 0) != 0)
        return false;
    gRequest = state;
    gNextProgress = PluginOS_Clock() + 5;
    // 0 is failure, 1 success and 255 a failure to make the pools; the caller learns only whether
    // it is 1.
    std::uint8_t result = 0;
    SetFixedOptions();
    CError_AnyErrors = 0;
    CError_FunctionErrors = 0;
    // Later counts are compared with this value and not with zero, so errors counted earlier do
    // not fail this file.
    std::uint32_t errorsBefore = Msg_ErrorCount();
    // These flags record how far setup got. setUp is raised before CPreprocessor_Setup, so a setup
    // abandoned halfway is still cleaned up; the other two are raised after their setup calls, so
    // an abandoned one skips its cleanup.
    bool setUp = false;
    bool parserStarted = false;
    bool backEndStarted = false;
    HandleBufferOutOfMemoryHook previousBufferHook = HandleBuffer_GetOutOfMemoryHook();
    if (Mem_InitPools(CError_Abort) != 0) {
        Mem_FreeAllPools();
        CError_OutOfMemory = 1;
        result = 255;
    } else {
        try {
            gPreprocessOnly = state->preprocessMode != 0;
            NameTable_Init();
            // Only character classification follows the environment:
            // numbers and month names are read the same way everywhere.
            std::setlocale(LC_CTYPE, "");
            if (!Compiler_MessageContext)
                CError_JumpToRecovery();
            Msg_SetFatalJump(Compiler_MessageContext, &CError_RecoveryPoint);
            CError_Init();
            CPrep_ResetTokenPosition();
            CPrep_InitTokenBuffer();
            lexer_reset_lookahead();
            CPrep_ResetPragmas();
            PrepCallbacks hooks = MakeCallbacks();
            setUp = true;
            CPreprocessor_Setup(state->context, Compiler_MessageContext, &hooks);
            std::uint32_t keywordCount = 0;
            const KeywordRow *keywords = CPrep_KeywordRows(&keywordCount);
            lexer_add_keywords(keywords, keywordCount);
            CPrep_DefinePredefinedMacros(state);
            CParser_Init();
            CPrec_Reset();
            parserStarted = true;
            ObjGen_Setup();
            CBrowse_Init(state);
            // A syntax check runs no code generation.
            if (state->request == 0 && !gPreprocessOnly && !state->syntaxCheckOnly && !state->precompiling) {
                CodeGen_Setup();
                backEndStarted = true;
            }
            if (state->mainFileSpec.path[0])
                CParser_SetMainFileName(state->mainFileSpec.path);
            CPrep_SetAsmMode(false);
            if (copts.asmsemicolcomment)
                scanner_set_comment_char(';', false);
            if (copts.asmpoundcomment)
                scanner_set_comment_char('#', false);
            CPreprocessor_OptionsChanged(nullptr);
            HandleBuffer_SetOutOfMemoryHook(CError_Abort);
            if (gPreprocessOnly)
                PrepOut_Init();

            if (state->request == 0) {
                // Texts are stacked, and the one pushed last is read first. The main file must
                // therefore be pushed before the prefix file, and that before the panel text.
                SourceFile *main = CPreprocessor_GetMainFile();
                if (!main || !lexer_push_file(main, false, true)) {
                    lexer_error(nullptr, 329, main && main->name ? main->name->text : "");
                    CError_JumpToRecovery();
                }
                // The prefix file is read before the main file, after the panel's text.
                if (copts.prefix_file[0]) {
                    SourceFile *prefix = CPreprocessor_FindFile(NameTable_GetName(copts.prefix_file), false);
                    if (!prefix || !lexer_push_file(prefix, false, false)) {
                        lexer_error(nullptr, 52, copts.prefix_file);
                        CError_JumpToRecovery();
                    }
                }
            }
            PushPanelPrefix(state);
            gFileEventsOn = true;
            // What the pragmas' reset forms return to.
            initialOptions = static_cast<CompilerOptions *>(Mem_GlobalAlloc(sizeof(CompilerOptions)));
            std::memcpy(initialOptions, &copts, sizeof(CompilerOptions));

            if (state->request == 0) {
                if (gPreprocessOnly)
                    PrepOut_Run();
                else
                    CParser_ParseTranslationUnit();
                lexer_pop_stream();
            } else if (state->request == -16 || state->request == -17 || state->request == -20) {
                InstanceManagerNotification(state->request);
            }

            // An error can be counted without raising CError_AnyErrors, so the count is folded
            // into the flag here, again after the finishing calls and again after the catch.
            if (Msg_ErrorCount() != errorsBefore)
                CError_AnyErrors = 1;
            if (!CError_AnyErrors) {
                if (state->request == 0 && !gPreprocessOnly) {
                    if (state->precompiling) {
                        CBrowse_Finish(state);
                        if (!WritePrecompiledHeader(state))
                            CError_AnyErrors = 1;
                    } else {
                        if (!state->syntaxCheckOnly)  // a syntax check wants no object
                            ObjGen_Finish(state);
                        CBrowse_Finish(state);
                    }
                }
                if (Msg_ErrorCount() != errorsBefore)
                    CError_AnyErrors = 1;
                if (!CError_AnyErrors)
                    result = 1;
            }
        } catch (const CErrorRecovery &) {
            // A step above gave up. result is still 0, because setting it to 1 is the last thing
            // the try does; the host still gets the final line count.
            KXDisplayLines(state->context, lexer_get_total_lines());
        }
        if (Msg_ErrorCount() != errorsBefore)
            CError_AnyErrors = 1;

        if (HandleBuffer *out = PrepOut_OutputBuffer()) {
            if (gPreprocessOnly && (result == 1 || CError_AnyErrors)) {
                HandleBuffer_Compact(out);
                // Detaching moves the handle to the request before HandleBuffer_Free, which would
                // otherwise release the text the host is to receive.
                state->objectData.objectData = PluginOS_DetachHandleData(&out->handle);
            }
            HandleBuffer_Free(out);
        }
        // Runs before the cleanup below because it needs the pool sizes and the main file's name,
        // both gone afterwards.
        if (!CError_AnyErrors && copts.compilestats && Compiler_MessageContext) {
            SourceFile *main = CPreprocessor_GetMainFile();
            const char *name = main && main->name ? main->name->text : "";
            if (const char *slash = std::strrchr(name, '/'))
                name = slash + 1;
            Msg_ReportText(Compiler_MessageContext, MSG_NOTE, 0,
                           "Heap (total): %i bytes / Heap (global): %i bytes / Time: %i ticks / File: '%u'",
                           static_cast<long>(Mem_TotalPoolSize()), static_cast<long>(Mem_GlobalPoolSize()),
                           static_cast<long>(PluginOS_Clock() - start), name);
        }
        // Calls below without a flag are reached even if setup stopped before their part began, so
        // they must cope with having nothing to undo.
        if (backEndStarted)
            CodeGen_Cleanup();
        ObjGen_Cleanup();
        CPrec_Cleanup();
        CFunc_Cleanup();
        if (parserStarted)
            CParser_Cleanup();
        if (setUp)
            CPreprocessor_Cleanup();
        CBrowse_Free(state);
        initialOptions = nullptr;
        CPrep_FreeTokenBuffer();
        lexer_reset_lookahead();
        CPrep_ResetPragmas();
        // Ends the life of all pool memory, so a cleanup that still touches such memory must not
        // be moved below this call.
        Mem_FreeAllPools();
        HandleBuffer_SetOutOfMemoryHook(previousBufferHook);
        CPrep_ResetTokenPosition();
        if (Compiler_MessageContext)
            Msg_ClearFatalJump(Compiler_MessageContext);
    }
    // The pools are already freed on both paths here, so the text is built in a buffer on the
    // stack and sent straight to the host.
    if (CError_OutOfMemory) {
        char text[256];
        PluginOS_GetIndCString(text, MsgTables_CompilerStringsID, 7);
        KXReportMessage(state->context, nullptr, text, nullptr, MSG_ERROR, 0);
    }
    gRequest = nullptr;
    gPreprocessOnly = false;
    gFileEventsOn = false;
    return result == 1;
}

// False only in C with only_std_keywords on and c9x off; inline and asm are then ordinary
// identifiers.
bool CPrep_KeywordInlineAsm() { return copts.cplusplus || copts.c9x || !copts.only_std_keywords; }
bool CPrep_KeywordBool() { return copts.cplusplus && copts.bool_; }
bool CPrep_KeywordWcharT() { return copts.cplusplus && copts.wchar_type; }

// Has a side effect: in EC++ mode each call that finds C++ on issues warning 240, so it should be
// called for a word actually met and not to probe the setting.
bool CPrep_KeywordCplusplus()
{
    if (!copts.cplusplus)
        return false;
    if (copts.ecplusplus)
        lexer_warning(nullptr, 240);
    return true;
}

// Tries wide literals first, then strings, then character constants; the first match decides. The
// local give writes all three results together, so the code, its built-in type and the sign
// extension stay in step.
void CPrep_LiteralType(std::uint32_t size, bool isString, bool pascal, bool wide, std::int16_t *subCode, Type **type,
                       bool *signExtend)
{
    auto give = [&](std::int16_t code, bool extend) {
        *subCode = code;
        *type = CParser_GetBuiltinType(code);
        *signExtend = extend;
    };
    if (wide) {
        bool wcharSigned = !CParser_IsUnsignedType(CParser_GetWCharType());
        // Only C++ with wchar_type on treats wchar_t as a type of its own. Under other settings a
        // wide literal falls through to an integer type of matching size.
        if (copts.cplusplus && copts.wchar_type && size == stwchar.size)
            return give(4, wcharSigned);
        // This comes before the signed short test further down, so an element of unsigned short's
        // size gets code 6 without sign extension even when wchar_t is signed.
        if (size == stunsignedshort.size)
            return give(6, false);
        if (size == stsignedint.size)
            return give(7, true);
        // The built-in codes name no signed char: a one-byte wide
        // element of a signed wchar_t is a plain char.
        if (size == stchar.size)
            return give(wcharSigned ? 2 : 3, wcharSigned);
        if (size == stsignedshort.size)
            return give(wcharSigned ? 5 : 6, wcharSigned);
        if (size == stsignedlonglong.size)
            return give(wcharSigned ? 11 : 12, wcharSigned);
        CError_Internal("FrontEnd/C/CPrep", __LINE__);
    }
    // Pascal strings get code 3 and no sign extension, whatever unsigned_char says. Other strings
    // get code 2, sign-extended unless unsigned_char is on.
    if (isString)
        return pascal ? give(3, false) : give(2, !copts.unsigned_char);
    // A constant of one character has type char in C++ and int in C, hence code 2 or 7; the sign
    // extension follows unsigned_char in both.
    if (size <= stchar.size)
        return give(copts.cplusplus ? 2 : 7, !copts.unsigned_char);
    // Larger constants get their code by size and are not sign-extended. With a 4-byte long, size
    // 2 gives code 9 and size 5 falls through to code 12.
    if (size <= stsignedlong.size)
        return give(9, false);
    give(12, false);
}

namespace {

// Adapters to the function form a keyword row needs: the word and its code are ignored and the
// language settings alone decide. Rows that name such a function have 4 as their third value, and
// an added row should keep that pairing.
bool InlineAsmWord(const char *, std::int16_t) { return CPrep_KeywordInlineAsm(); }
bool BoolWord(const char *, std::int16_t) { return CPrep_KeywordBool(); }
bool WcharWord(const char *, std::int16_t) { return CPrep_KeywordWcharT(); }
bool CplusplusWord(const char *, std::int16_t) { return CPrep_KeywordCplusplus(); }

// Words with one code are spellings of one token; the alternative
// spellings of operators give the operators' codes.
const KeywordRow kKeywordRows[] = {
    {"auto", 256, 0, nullptr, nullptr},
    {"register", 257, 0, nullptr, nullptr},
    {"static", 258, 0, nullptr, nullptr},
    {"extern", 259, 0, nullptr, nullptr},
    {"typedef", 260, 0, nullptr, nullptr},
    {"inline", 261, 4, nullptr, InlineAsmWord},
    {"__inline__", 261, 0, nullptr, nullptr},
    {"__inline", 261, 0, nullptr, nullptr},
    {"void", 262, 0, nullptr, nullptr},
    {"char", 263, 0, nullptr, nullptr},
    {"short", 264, 0, nullptr, nullptr},
    {"int", 265, 0, nullptr, nullptr},
    {"long", 266, 0, nullptr, nullptr},
    {"float", 267, 0, nullptr, nullptr},
    {"double", 268, 0, nullptr, nullptr},
    {"signed", 269, 0, nullptr, nullptr},
    {"unsigned", 270, 0, nullptr, nullptr},
    {"struct", 271, 0, nullptr, nullptr},
    {"union", 272, 0, nullptr, nullptr},
    {"enum", 273, 0, nullptr, nullptr},
    {"typeof", 283, 2, &copts.gcc_extensions, nullptr},
    {"__typeof__", 283, 0, nullptr, nullptr},
    {"bool", 284, 4, nullptr, BoolWord},
    {"_Bool", 284, 2, &copts.c9x, nullptr},
    {"wchar_t", 285, 4, nullptr, WcharWord},
    {"_Complex", 286, 2, &copts.c9x, nullptr},
    {"_Imaginary", 287, 2, &copts.c9x, nullptr},
    {"typename", 288, 4, nullptr, CplusplusWord},
    {"const", 289, 0, nullptr, nullptr},
    {"__const", 289, 0, nullptr, nullptr},
    {"__const__", 289, 0, nullptr, nullptr},
    {"volatile", 290, 0, nullptr, nullptr},
    {"__volatile", 290, 0, nullptr, nullptr},
    {"__volatile__", 290, 0, nullptr, nullptr},
    {"pascal", 291, 3, &copts.only_std_keywords, nullptr},
    {"explicit", 300, 2, &copts.cplusplus, nullptr},
    {"mutable", 301, 4, nullptr, CplusplusWord},
    {"asm", 312, 4, nullptr, InlineAsmWord},
    {"__asm", 312, 0, nullptr, nullptr},
    {"__asm__", 312, 0, nullptr, nullptr},
    {"case", 313, 0, nullptr, nullptr},
    {"default", 314, 0, nullptr, nullptr},
    {"if", 315, 0, nullptr, nullptr},
    {"else", 316, 0, nullptr, nullptr},
    {"switch", 317, 0, nullptr, nullptr},
    {"while", 318, 0, nullptr, nullptr},
    {"do", 319, 0, nullptr, nullptr},
    {"for", 320, 0, nullptr, nullptr},
    {"goto", 321, 0, nullptr, nullptr},
    {"continue", 322, 0, nullptr, nullptr},
    {"break", 323, 0, nullptr, nullptr},
    {"return", 324, 0, nullptr, nullptr},
    {"sizeof", 325, 0, nullptr, nullptr},
    {"__alignof__", 396, 0, nullptr, nullptr},
    {"restrict", 397, 2, &copts.c9x, nullptr},
    {"__restrict", 397, 0, nullptr, nullptr},
    {"__restrict", 397, 0, nullptr, nullptr},
    {"__attribute__", 398, 0, nullptr, nullptr},
    {"__uuidof", 399, 2, &copts.cplusplus, nullptr},
    {"__signed__", 269, 2, &copts.gcc_extensions, nullptr},
    {"__unsigned__", 270, 2, &copts.gcc_extensions, nullptr},
    {"__declspec", 292, 0, nullptr, nullptr},
    {"__stdcall", 293, 0, nullptr, nullptr},
    {"__cdecl", 294, 0, nullptr, nullptr},
    {"__fastcall", 295, 0, nullptr, nullptr},
    {"__3dcall", 296, 0, nullptr, nullptr},
    {"__ssecall", 297, 0, nullptr, nullptr},
    {"__sse2call", 298, 0, nullptr, nullptr},
    {"__try", 392, 0, nullptr, nullptr},
    {"__leave", 393, 0, nullptr, nullptr},
    {"__finally", 394, 0, nullptr, nullptr},
    {"__except", 395, 0, nullptr, nullptr},
    {"_try", 392, 0, nullptr, nullptr},
    {"_leave", 393, 0, nullptr, nullptr},
    {"_finally", 394, 0, nullptr, nullptr},
    {"_except", 395, 0, nullptr, nullptr},
    {"class", 274, 2, &copts.cplusplus, nullptr},
    {"catch", 326, 4, nullptr, CplusplusWord},
    {"delete", 327, 2, &copts.cplusplus, nullptr},
    {"friend", 328, 2, &copts.cplusplus, nullptr},
    {"new", 329, 2, &copts.cplusplus, nullptr},
    {"operator", 330, 2, &copts.cplusplus, nullptr},
    {"private", 331, 2, &copts.cplusplus, nullptr},
    {"protected", 332, 2, &copts.cplusplus, nullptr},
    {"public", 333, 2, &copts.cplusplus, nullptr},
    {"template", 334, 4, nullptr, CplusplusWord},
    {"this", 335, 2, &copts.cplusplus, nullptr},
    {"throw", 336, 4, nullptr, CplusplusWord},
    {"try", 337, 4, nullptr, CplusplusWord},
    {"virtual", 338, 2, &copts.cplusplus, nullptr},
    {"inherited", 339, 1, nullptr, nullptr},
    {"const_cast", 340, 4, nullptr, CplusplusWord},
    {"dynamic_cast", 341, 4, nullptr, CplusplusWord},
    {"namespace", 342, 2, &copts.cplusplus, nullptr},
    {"reinterpret_cast", 343, 4, nullptr, CplusplusWord},
    {"static_cast", 344, 4, nullptr, CplusplusWord},
    {"using", 345, 2, &copts.cplusplus, nullptr},
    {"true", 346, 4, nullptr, BoolWord},
    {"false", 347, 4, nullptr, BoolWord},
    {"typeid", 348, 4, nullptr, CplusplusWord},
    {"export", 349, 4, nullptr, CplusplusWord},
    {"and", 361, 2, &copts.cplusplus, nullptr},
    {"bitor", 124, 2, &copts.cplusplus, nullptr},
    {"or", 360, 2, &copts.cplusplus, nullptr},
    {"xor", 94, 2, &copts.cplusplus, nullptr},
    {"compl", 126, 2, &copts.cplusplus, nullptr},
    {"bitand", 38, 2, &copts.cplusplus, nullptr},
    {"and_eq", 357, 2, &copts.cplusplus, nullptr},
    {"or_eq", 359, 2, &copts.cplusplus, nullptr},
    {"xor_eq", 358, 2, &copts.cplusplus, nullptr},
    {"not", 33, 2, &copts.cplusplus, nullptr},
    {"not_eq", 363, 2, &copts.cplusplus, nullptr},
};

}  // namespace

// The count comes from the array's size, so an added row needs no other change. The rows are
// static and refer to copts by address, so they stay valid from file to file and follow the
// current settings.
const KeywordRow *CPrep_KeywordRows(std::uint32_t *count)
{
    *count = sizeof kKeywordRows / sizeof kKeywordRows[0];
    return kKeywordRows;
}
