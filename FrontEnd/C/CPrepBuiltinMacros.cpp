// The compiler's predefined macros, entered into the macro table of each
// file: the fixed values of the standard and
// of the compiler, and the function-like built-ins that read their own
// arguments (__option, __has_intrinsic, _Pragma).
#include "FrontEnd/C/CPrep.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepMacro.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char *const kIntrinsics[] = {
    "__builtin_align",
    "__builtin_type",
    "__builtin_ntype",
    "__builtin_vargtype",
    "__builtin_classify_type",
    "__builtin_trivial_members",
    "__builtin_constant_p",
    "__builtin_isintconst",
    "__builtin_expect",
    "__ror",
    "__rol",
};

LexToken TokenAt(const MacroToken &token)
{
    LexToken at{};
    at.pos = token.pos;
    at.sourceLength = token.sourceLength;
    return at;
}

// The name a function-like built-in's argument begins with; false, and an
// error at the use, when it begins with something else.
bool LeadingName(const MacroToken &use, const std::vector<MacroToken> &args)
{
    if (!args.empty() && args[0].code == kLexIdentifier)
        return true;
    LexToken at = TokenAt(use);
    lexer_error(&at, 8);
    return false;
}

// Nothing may follow what the argument's reader took: false, and error 16
// at the first token left, when something does.
bool ArgumentEnds(const std::vector<MacroToken> &args, std::size_t taken)
{
    if (taken >= args.size())
        return true;
    LexToken at = TokenAt(args[taken]);
    lexer_error(&at, 16);
    return false;
}

// The argument of __option while its option's value is asked for, and how
// far the option's own query has read it.
const std::vector<MacroToken> *queryTokens = nullptr;
std::size_t queryNext = 0;

// Where a query that stopped inside its parentheses ends: at the one that
// closes them. The query has reported what it did not understand, and the
// argument is whole, so what it left of its group is not read as
// text after the option.
std::size_t QueryEnd(const std::vector<MacroToken> &args, std::size_t taken)
{
    int depth = 0;
    for (std::size_t i = 1; i < taken; ++i)
        depth += args[i].code == '(' ? 1 : args[i].code == ')' ? -1 : 0;
    for (; depth > 0 && taken < args.size(); ++taken)
        depth += args[taken].code == '(' ? 1 : args[taken].code == ')' ? -1 : 0;
    return taken;
}

void ExpandOption(MacroRecord *, const MacroToken &use, const std::vector<MacroToken> &args,
                  std::vector<MacroToken> &out)
{
    std::int64_t value = 0;
    if (LeadingName(use, args)) {
        // The option's query reads past the name and moves the position
        // messages refer to; the line's own position is back afterwards.
        const LexToken saved = *CPrep_LexerToken();
        LexToken name = lexer_lex_token(args[0]);
        CPrep_SetLexerToken(&name);
        queryTokens = &args;
        queryNext = 1;
        value = CInt64_GetLongLong(CPrep_OptionValue(args[0].text.c_str(), true));
        std::size_t taken = QueryEnd(args, queryNext);
        queryTokens = nullptr;
        queryNext = 0;
        CPrep_SetLexerToken(&saved);
        if (!ArgumentEnds(args, taken))
            value = 0;
    }
    lexer_token_from_text(std::to_string(value), out);
}

void ExpandHasIntrinsic(MacroRecord *, const MacroToken &use, const std::vector<MacroToken> &args,
                        std::vector<MacroToken> &out)
{
    if (!LeadingName(use, args) || !ArgumentEnds(args, 1))
        return;
    bool known = CodeGen_HasIntrinsic(args[0].text.c_str()) != 0;
    for (const char *name : kIntrinsics)
        if (args[0].text == name)
            known = true;
    lexer_token_from_text(known ? "1" : "0", out);
}

// _Pragma("text") becomes a #pragma line read next.
void ExpandPragma(MacroRecord *, const MacroToken &use, const std::vector<MacroToken> &args, std::vector<MacroToken> &)
{
    LexToken at{};
    at.pos = use.pos;
    at.sourceLength = use.sourceLength;
    if (args.size() != 1 || args[0].code > -12 || args[0].code < -14) {
        lexer_error(&at, args.empty() ? 13 : 335);
        return;
    }
    std::string text = "\n#pragma ";
    std::string_view s = args[0].text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\'))
            ++i;
        text += s[i];
    }
    text += '\n';
    char *copy = static_cast<char *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    lexer_push_string("(_Pragma)", copy, static_cast<std::uint32_t>(text.size()), true);
}

// The target's macros in this file's macro table, by record.
std::map<MacroRecord *, const TargetMacro *> targetMacros;

// A target macro's value: a string literal, or the words of its text, one
// token each.
void ExpandTargetMacro(MacroRecord *record, const MacroToken &, const std::vector<MacroToken> &,
                       std::vector<MacroToken> &out)
{
    auto it = targetMacros.find(record);
    const char *text =
        it == targetMacros.end() ? nullptr : CodeGen_ExpandSpecialMacro(Compiler_CurrentState, it->second);
    if (!text)
        return;
    std::string all = text;
    if (!all.empty() && all[0] == '"') {
        lexer_token_from_text(all, out);
        return;
    }
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find(' ', at);
        if (end == std::string::npos)
            end = all.size();
        std::size_t before = out.size();
        lexer_token_from_text(all.substr(at, end - at), out);
        if (at && out.size() > before)
            out[before].flags |= kTokWhite;
        at = end + 1;
    }
}

void DefineTargetMacro(CompilerRequestState *, const TargetMacro *macro, const char *name, int)
{
    targetMacros[lexer_macro_define_builtin(name, 0, ExpandTargetMacro)] = macro;
}

}  // namespace

std::int16_t CPrep_OptionQueryLex(const char **text)
{
    if (text)
        *text = "";
    if (!queryTokens || queryNext >= queryTokens->size())
        return 0;
    const MacroToken &token = (*queryTokens)[queryNext++];
    LexToken at = lexer_lex_token(token);
    CPrep_SetLexerToken(&at);
    if (text && token.code == kLexIdentifier)
        *text = token.text.c_str();
    return token.code;
}

void CPrep_DefineTargetMacros(CompilerRequestState *state)
{
    targetMacros.clear();
    CodeGen_DefineTargetMacros(state, DefineTargetMacro, true);
}

MacroRecord *CPrep_BuiltinInForce(MacroRecord *macro)
{
    auto it = targetMacros.find(macro);
    if (it != targetMacros.end() && CodeGen_IsMacroSuppressed(Compiler_CurrentState, it->second))
        return nullptr;
    return macro;
}

bool CPrep_IsMacroSuppressed(CompilerRequestState *state, MacroRecord *macro)
{
    auto it = targetMacros.find(macro);
    return it != targetMacros.end() && CodeGen_IsMacroSuppressed(state, it->second);
}

namespace {

// The predefined macros whose value is a fixed text of the compile: a
// precompiled header leaves them to the compile that loads it.
const char *const kPredefinedTexts[] = {
    "__STDC__",   "__STDC_VERSION__", "__STDC_HOSTED__",      "__CASM__",         "__cplusplus",
    "__QUORZL__", "__SOM_ENABLED__",  "__embedded_cplusplus", "__IA64_CPP_ABI__", "__IA64_CPP_ABI_ARM__",
};

void DefinePredefinedText(const char *name, const char *value, void *)
{
    lexer_macro_define_text(name, value)->flags |= kMacroPredefined;
}

}  // namespace

void CPrep_ForEachPredefinedText(const CompilerOptions &o, CPrepTextMacroCallback each, void *arg)
{
    // The compiler's version, as both of its names give it.
    char version[16];
    std::snprintf(version, sizeof version, "0x%lx", 0x3205ul);
    if (!o.cplusplus)
        each("__STDC__", "1", arg);
    each("__STDC_VERSION__", o.c9x ? "199901L" : "199409L", arg);
    each("__STDC_HOSTED__", "1", arg);
    each("__CASM__", version, arg);
    if (o.cplusplus)
        each("__cplusplus", "199711L", arg);
    each("__QUORZL__", version, arg);
    each("__SOM_ENABLED__", o.direct_to_som ? "1" : "0", arg);
    if (o.cplusplus && o.ecplusplus)
        each("__embedded_cplusplus", "1", arg);
    each("__IA64_CPP_ABI__", "0", arg);
    each("__IA64_CPP_ABI_ARM__", "0", arg);
}

void CPrep_DefinePredefinedMacros(CompilerRequestState *state)
{
    lexer_define_special_macros();
    CPrep_ForEachPredefinedText(copts, DefinePredefinedText, nullptr);
    lexer_macro_define_builtin("__option", 2, ExpandOption);
    if (!copts.ANSI_strict || copts.c9x)
        lexer_macro_define_builtin("_Pragma", 2, ExpandPragma);
    lexer_macro_define_builtin("__has_intrinsic", 2, ExpandHasIntrinsic);
    CPrep_DefineTargetMacros(state);
}

void CPrep_RemoveBuiltinMacros()
{
    lexer_macro_purge();
    for (const char *text : kPredefinedTexts) {
        NameNode *name = NameTable_GetName(text);
        std::vector<MacroRecord *> found;
        for (MacroRecord *m = lexer_macro_first(name); m; m = m->next)
            if (m->name == name && (m->flags & kMacroPredefined))
                found.push_back(m);
        for (MacroRecord *m : found)
            lexer_macro_remove(m);
    }
}
