/*
 * Handles options by forwarding arguments to the linker or by recording a choice in the compiler
 * panels and glue flags. The parse hooks read those flags later, so a handler only stores and does
 * not act on the result. Handlers return 1, except that a missing subsystem value gives 0.
 */
#include "qzcomp/CompGlueHandlers.h"

#include <cstring>

#include "Src/OSLib/StringUtils.h"
#include "Src/Plugin/Arguments.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompilerPanels.h"

uint8_t gCompGlue_NoEnvironmentPaths;
uint8_t gCompGlue_StandardPaths;
uint8_t gCompGlue_WinCESubsystem;
uint8_t gCompGlue_LocalScopesSet;
uint8_t gCompGlue_LocalScopesValue;
uint8_t gCompGlue_DebugFormatChosen;

int CompGlue_PassToLinker(const char *, void *text, const char *value, int)
{
    if (text) {
        Arg_ToArgv(&linkargs, TOK_TEXT, static_cast<const char *>(text));
        Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
        if (value) {
            Arg_ToArgv(&linkargs, TOK_TEXT, value);
            Arg_ToArgv(&linkargs, TOK_END_OF_ARG, nullptr);
        }
        return 1;
    }
    ArgToken *first = Tok_Current();
    for (ArgToken *tok = first; tok && tok->kind != TOK_END_OF_LINE; tok = Tok_Advance()) {
        // An option token takes the token after it along in the same round. If the line ends
        // there, the option alone has been passed on.
        if (tok->kind == TOK_OPTION) {
            Arg_ToArgv(&linkargs, TOK_OPTION, tok->text);
            tok = Tok_Advance();
            if (!tok || tok->kind == TOK_END_OF_LINE)
                break;
        }
        Arg_ToArgv(&linkargs, tok->kind, tok->text);
    }
    // Cutting from the first copied token keeps the compiler from parsing what now belongs to the
    // linker.
    if (first)
        Tok_Cut(first);
    return 1;
}

int CompGlue_SetInlineLevel(const char *option, void *, const char *, int)
{
    const char *name = option;
    // The option name as written may carry the option's leading letter.
    if (name[0] == 'O')
        ++name;
    // "Ob2" becomes "b2" and gives depth 1; "b0" gives depth -1 with inlining off. Other names
    // change nothing and still return 1.
    if (name[0] != 'b' || name[1] < '0' || name[1] > '8')
        return 1;
    int digit = name[1] - '0';
    gCompPanels.compiler.inline_depth = int16_t(digit - 1);
    gCompPanels.compiler.dont_inline = digit == 0 ? 1 : 0;
    return 1;
}

int CompGlue_SetSubsystem(const char *, void *, const char *value, int)
{
    if (!value)
        return 0;
    if (ustrcmp(value, "wince") == 0)
        gCompGlue_WinCESubsystem = 1;
    return 1;
}

void CompGlue_ResetOptimizerPragmas()
{
    CompGlueCodeValues &v = gCompGlueValues;
    v.opt_common_subs = v.opt_loop_invariants = v.opt_propagation = v.opt_dead_assignments = 0;
    v.opt_dead_code = v.opt_strength_reduction = v.opt_lifetimes = 0;
    v.register_coloring = v.peephole = v.scheduling = v.opt_vectorize_loops = 0;
}
