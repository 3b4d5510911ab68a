// The help printer: the tool's option lists, the help of one option, or the
// guide to the help notation, laid out as word-wrapped two-column text
// (names on the left, notes and help texts on the right, with '#' between
// them) in a text handle that is finally shown as a text document.
//
// Help texts carry layout characters: '\n' ends a paragraph, '\r' breaks a
// line, '\t' indents one step, '\b' outdents one step, and "~~" stands for
// the first option character of the active command-line syntax.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

struct Option;
struct OptionList;

// Help flags (parseopts.helpFlags), set by the keywords of the help option.
constexpr uint32_t HELP_OPTION = 0x1;  // the help of one option
constexpr uint32_t HELP_IGNORED = 0x2;
constexpr uint32_t HELP_OBSOLETE = 0x4;
// HELP_DEPRECATED (0x8) and HELP_SECRET (0x10) are in ParserState.h.
constexpr uint32_t HELP_MEANINGLESS = 0x20;
constexpr uint32_t HELP_COMPATIBLE = 0x40;
constexpr uint32_t HELP_NORMAL = 0x80;   // options of no special category
constexpr uint32_t HELP_SPACES = 0x100;  // a blank line between options
constexpr uint32_t HELP_TOOL = 0x200;    // select options by tool
constexpr uint32_t HELP_TOOL_THIS = 0x400;
constexpr uint32_t HELP_TOOL_OTHER = 0x800;
constexpr uint32_t HELP_USAGE = 0x4000;  // the guide to the help notation
constexpr uint32_t HELP_GROUP = 0x8000;  // only lists whose header holds the keyword

// One text column: a ring of pending text and the state of the line being
// built from it.
struct HelpColumn {
    int16_t start;  // first screen column
    int16_t width;  // columns available from start
    char ring[1024];
    uint16_t read;  // ring position of the next character
    int16_t count;  // characters pending
    int16_t indent;
    uint16_t lines;
    int16_t position;  // fill position within the line being built
    uint8_t paragraphEnded;
    uint8_t continued;  // the continuation indentation is applied
};

enum HelpColumnId { HELP_COL_HEADER = 0, HELP_COL_NAMES = 1, HELP_COL_DESCRIPTION = 2 };

// With HELP_OPTION the help of the option named by the help keyword, else
// the lists; 1 on success, 0 when the option asked for does not exist.
int Help_Dispatch();
// The option lists, filtered by the help flags and the keyword; 1.
int Help_Lists(const char *keyword);
// The help of one option; 1 when the option exists (error 19 otherwise).
int Help_ForOption(const char *name);
void Help_PrintList(OptionList *list, int nested, const char *keyword);
// 1 when printed (or there is nothing to print), 0 when filtered out.
int Help_PrintOption(OptionList *list, Option *option, int nested, const char *keyword);
// The guide to the help notation.
void Help_Usage();

void Help_Init();
// Shows the help text; false when it could not be shown.
bool Help_Finish();
void Help_Printf(int column, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Moves one line's worth of a column into the line buffer.
void HelpColumn_EmitLine(HelpColumn *column);
// A line of min(W - 1, 255) copies of the character.
void Help_PrintRule(char c);

// The current tool's list bit: OL_COMPILER in the compiler, else OL_LINKER.
uint32_t Options_CurrentTool();

// Shows the finished help text; DisplayTextHandle without a name unless
// replaced (tests read the text here). Answers the previous routine. The
// routine answers false when the text could not be shown.
using HelpDisplayFn = bool (*)(Handle text);
HelpDisplayFn Help_SetDisplay(HelpDisplayFn fn);
