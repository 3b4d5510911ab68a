/*
 * Renders option help as wrapped text in one growing handle and shows it at the end. Help_Init
 * creates the handle and lays out the columns, Help_Printf and the queue functions put characters
 * into the column rings, and the flush functions turn pending characters into screen lines through
 * HelpColumn_EmitLine and one shared line buffer. Help_Finish shows the handle and disposes of it.
 * Rules bypass the rings and go straight into the handle, so pending text has to be flushed before
 * a rule is printed. The state is file-level, so one help text can be built at a time.
 */
#include "Src/Plugin/Help.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Src/Library/ParserHelpers.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Plugin/Arguments.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/Targets.h"

namespace {

// Equals the size of HelpColumn::ring; the modulo arithmetic on read and count relies on the two
// staying equal.
constexpr int kRingSize = 1024;
// Upper limit of the screen width and the size of lineBuffer, so every column position computed
// from the width stays inside the buffer.
constexpr int kMaxWidth = 256;
// Narrower screens would leave the columns without room for a character.
constexpr int kMinWidth = 10;
// A formatted piece holds at most 1023 characters and vsnprintf drops the rest, so longer texts
// have to be queued in several pieces.
constexpr int kFormatSize = 1024;

// Owned here from Help_Init to Help_Finish, and null outside that span.
Handle helpText;
// Indexed by HelpColumnId. The indentation outlives a flush, which is how the keywords of an
// option stay indented over several flushes.
HelpColumn columns[3];
char lineBuffer[kMaxWidth];
int screenWidth = 80;

bool showText(Handle text) { return DisplayTextHandle(nullptr, text); }
HelpDisplayFn displayText = showText;

[[noreturn]] void outOfMemory()
{
    std::fputs("\n*** Out of memory\n", stderr);
    std::exit(-23);
}

// Grows helpText by the given bytes. A failed growth ends the process, so callers have no result
// to check.
void appendToText(const char *data, size_t length)
{
    if (length && PtrAndHand(data, helpText, static_cast<uint32_t>(length)) != 0)
        outOfMemory();
}

char optionChar() { return argSyntax.optionChars && *argSyntax.optionChars ? argSyntax.optionChars[0] : '-'; }

const char *helpSeparator() { return argSyntax.helpSeparator ? argSyntax.helpSeparator : " "; }

bool blankSeparator() { return std::strcmp(helpSeparator(), " ") == 0; }

bool vcStyle() { return ArgCompatMode == SYNTAX_VCSTYLE; }

bool isControl(char c) { return c == '\n' || c == '\r' || c == '\t' || c == '\b'; }

// Writes the full width less one, trailing blanks included, and then the newline; the buffer
// itself is not null-terminated.
void appendLine()
{
    appendToText(lineBuffer, static_cast<size_t>(screenWidth - 1));
    appendToText("\n", 1);
}

// Writes out the names and description columns side by side until both are
// empty. A column that ended its paragraph waits with blank lines until the
// other one ends its paragraph too, so that the next option's name and text
// start on the same line.
void flushTwoColumns()
{
    HelpColumn &names = columns[HELP_COL_NAMES];
    HelpColumn &description = columns[HELP_COL_DESCRIPTION];
    // A column that is already empty still goes through HelpColumn_EmitLine once, which marks its
    // paragraph as ended. Without that the other column could never start its next paragraph.
    while (names.count > 0 || description.count > 0) {
        std::memset(lineBuffer, ' ', sizeof lineBuffer);
        // At width 80 the names start at 2 and are 26 wide, so '#' lands at 29 and the description
        // starts at 31.
        lineBuffer[names.start + names.width + 1] = '#';
        if (names.paragraphEnded && description.paragraphEnded)
            names.paragraphEnded = description.paragraphEnded = 0;
        if (!names.paragraphEnded)
            HelpColumn_EmitLine(&names);
        if (!description.paragraphEnded)
            HelpColumn_EmitLine(&description);
        appendLine();
    }
}

// There is no second column to wait for, so the paragraph flag is simply cleared and lines follow
// until the ring is empty.
void flushHeader()
{
    HelpColumn &header = columns[HELP_COL_HEADER];
    while (header.count > 0) {
        std::memset(lineBuffer, ' ', sizeof lineBuffer);
        header.paragraphEnded = 0;
        HelpColumn_EmitLine(&header);
        appendLine();
    }
}

void flushColumn(int column)
{
    if (column == HELP_COL_HEADER)
        flushHeader();
    else
        flushTwoColumns();
}

// A full ring is flushed before the character goes in, so nothing pending is overwritten. For
// names or description that flushes both columns, since they share their lines.
void queueChar(int column, char c)
{
    HelpColumn &col = columns[column];
    if (col.count >= kRingSize)
        flushColumn(column);
    col.ring[(col.read + col.count) % kRingSize] = c;
    ++col.count;
}

void queue(int column, const char *text)
{
    char first = optionChar();
    // A pair of tildes becomes one option character and a single tilde is kept: with '-' as the
    // option character, "~~~x" is queued as "-~x".
    for (const char *p = text; *p; ++p) {
        if (p[0] == '~' && p[1] == '~') {
            queueChar(column, first);
            ++p;
        } else {
            queueChar(column, *p);
        }
    }
}

void queueBoth(const char *text)
{
    queue(HELP_COL_NAMES, text);
    queue(HELP_COL_DESCRIPTION, text);
}

// Compatibility and warning options are not in this mask: they get a note in the text but are
// filtered like normal options.
bool hasCategory(uint32_t flags)
{
    return flags & (OF_SECRET | OF_OBSOLETE | OF_DEPRECATED | OF_IGNORED | OF_MEANINGLESS);
}

// An option with several special categories needs the help flag of each one: a secret, deprecated
// option stays hidden when only deprecated options were asked for.
bool filteredOut(OptionList *list, Option *option, const char *keyword)
{
    uint32_t flags = option->flags;
    uint32_t help = parseopts.helpFlags;
    // A nameless option is the default entry of its list. It is worth showing only in a variable
    // list, where it stands for words the user chooses and is printed as "...".
    if (!*option->names && !(list->flags & OL_VARIABLE))
        return true;
    // The keyword may occur in the names or in the help text. The search is case-sensitive, and an
    // empty keyword lets everything through.
    if (keyword && *keyword && !std::strstr(option->names, keyword) &&
        !(option->help && std::strstr(option->help, keyword)))
        return true;
    if ((flags & OF_SECRET) && !(help & HELP_SECRET))
        return true;
    if ((flags & OF_OBSOLETE) && !(help & HELP_OBSOLETE))
        return true;
    if ((flags & OF_DEPRECATED) && !(help & HELP_DEPRECATED))
        return true;
    if ((flags & OF_IGNORED) && !(help & HELP_IGNORED))
        return true;
    if ((flags & OF_MEANINGLESS) && !(help & HELP_MEANINGLESS))
        return true;
    // Without HELP_NORMAL only options of a special category remain, which makes a listing of,
    // say, just the obsolete ones possible.
    if (!(help & HELP_NORMAL) && !hasCategory(flags))
        return true;
    return false;
}

// The note on which tools use the option, or nothing.
void toolNote(OptionList *list, Option *option)
{
    uint32_t listTools = list->flags & (OL_COMPILER | OL_LINKER | OL_DISASSEMBLER);
    // Lists and options use separate bit sets for the tools, so the list's bits are translated
    // before they can be compared with the option's.
    uint32_t listOptionTools = ((listTools & OL_COMPILER) ? OF_TOOL_COMPILER : 0) |
                               ((listTools & OL_LINKER) ? OF_TOOL_LINKER : 0) |
                               ((listTools & OL_DISASSEMBLER) ? OF_TOOL_DISASSEMBLER : 0);
    uint32_t current = Option_CurrentTool();
    uint32_t tools = option->flags & OF_TOOL_MASK;
    bool forThis = Option_ForThisTool(option);
    bool forOther = Option_ForOtherTool(option);
    // No note is needed when the option is for this tool alone and the list is too, or when the
    // option's tools are exactly those of its list.
    if (!(!forThis || forOther || current != listOptionTools))
        return;
    if (tools == listOptionTools)
        return;

    std::string which;
    if (tools == OF_TOOL_MASK) {
        which = "all tools";
    } else {
        auto add = [&](const char *name) {
            if (!which.empty())
                which += ", ";
            which += name;
        };
        // "this tool" is left out when the compiler also passes the option on. A compiler and
        // linker option in a compiler list therefore reads "passed to linker;", while a linker
        // option in a list for both tools reads "for linker;".
        if ((tools & OF_TOOL_COMPILER) && (!(forThis && forOther) || current != OF_TOOL_COMPILER))
            add("this tool");
        if (tools & OF_TOOL_LINKER)
            add("linker");
        if (tools & OF_TOOL_DISASSEMBLER)
            add("disassembler");
        if (!tools)
            add("another tool");
    }
    if (forThis && forOther) {
        if (parseopts.hasExecutableTool)
            Help_Printf(HELP_COL_DESCRIPTION, "passed to %s;\r", which.c_str());
    } else {
        Help_Printf(HELP_COL_DESCRIPTION, "for %s;\r", which.c_str());
    }
}

bool takesArgument(const PARAM_T *param) { return param->flags != PF_NOARG; }

// The parameter names after the option's names, with their descriptions and
// current values in the description column.
void parameterHelp(Option *option, int nested)
{
    // Stays true until a parameter with a name has been printed, so skipped parameters do not
    // cause a leading comma.
    bool first = true;
    bool anyArgument = false;
    for (PARAM_T *p = option->param; p; p = p->next) {
        if (!takesArgument(p))
            continue;
        anyArgument = true;
        const char *name = nullptr;
        const char *description = nullptr;
        const char *current = nullptr;
        Param_Help(p, &name, &description, &current);
        if (!name)
            continue;
        // Brackets mark a parameter that may be left out; the two excluded kinds are shown without
        // brackets even when PF_OPTARG is set.
        bool optional = (p->flags & PF_OPTARG) && p->which != PT_VARIABLE && p->which != PT_IFARG;
        std::string separator;
        if (optional) {
            if (!first)
                separator = "[,";
            else if (nested)
                separator = "[=";
            else if (blankSeparator())
                separator = " [";
            else
                separator = std::string("[") + helpSeparator();
        } else {
            // A prefix option with a single name gets no separator, because its parameter follows
            // the name directly. With further names after a '|' those take a separated parameter,
            // so the separator is shown. Later parameters are joined by commas, as in "-o
            // file,mode".
            if (!first)
                separator = ",";
            else if (nested)
                separator = "=";
            else if (!((option->flags & OF_PREFIX) && !std::strchr(option->names, '|')))
                separator = helpSeparator();
        }
        Help_Printf(HELP_COL_NAMES, "%s%s%s", separator.c_str(), name, optional ? "]" : "");
        if (description) {
            if (optional)
                Help_Printf(HELP_COL_DESCRIPTION, "; if parameter specified, %s", description);
            else
                Help_Printf(HELP_COL_DESCRIPTION, "; for '%s', %s", name, description);
        }
        // The first value opens the phrase and later ones extend it, giving for example "; default
        // is 4,8".
        if (!(option->flags & OF_NO_DEFAULT) && current) {
            if (first)
                Help_Printf(HELP_COL_DESCRIPTION, "; default is %s", current);
            else
                Help_Printf(HELP_COL_DESCRIPTION, ",%s", current);
        }
        first = false;
    }
    // Parameters without arguments act as switches. The option is called the default only if all
    // of them already hold the values it would set.
    if (!anyArgument && !(option->flags & OF_NO_DEFAULT) && option->param) {
        bool allDefault = true;
        for (PARAM_T *p = option->param; p; p = p->next)
            if (!Param_IsDefault(p))
                allDefault = false;
        if (allDefault)
            Help_Printf(HELP_COL_DESCRIPTION, "; default");
    }
}

// The join between the option (and its parameters) and its keywords.
void keywordJoin(Option *option, int nested)
{
    // Called with option->sub set. The last parameter that takes an argument decides the join,
    // because the keywords follow directly after it.
    bool optional = option->flags & OF_SUBLIST_OPTIONAL;
    PARAM_T *last = nullptr;
    for (PARAM_T *p = option->param; p; p = p->next)
        if (takesArgument(p))
            last = p;
    std::string join;
    if (last) {
        bool equals = last->flags & PF_SKIP_EQUALS;
        join = optional ? (equals ? "[=" : "[,") : (equals ? "=" : ",");
    } else if (!(option->flags & OF_PREFIX)) {
        // With a blank separator an optional list reads " [keyword[,...]]", the blank standing
        // before the bracket; any other separator goes inside it, as in "[=keyword[,...]]".
        std::string separator = nested ? "=" : helpSeparator();
        if (optional)
            join = (!nested && blankSeparator()) ? std::string(" [") : "[" + separator;
        else
            join = separator;
    } else if (optional) {
        join = (!nested && blankSeparator()) ? " [" : "[";
    }
    OptionList *sub = option->sub;
    // "[,...]" is left out for lists that accept a single keyword.
    Help_Printf(HELP_COL_NAMES, "%s%s%s%s", join.c_str(), sub->header ? sub->header : "keyword",
                (sub->flags & OL_ONE_OF) ? "" : "[,...]", optional ? "]" : "");
}

}  // namespace

// A null routine restores the built-in display, so a caller can put back the previous one or
// simply reset it.
HelpDisplayFn Help_SetDisplay(HelpDisplayFn fn)
{
    HelpDisplayFn previous = displayText;
    displayText = fn ? fn : showText;
    return previous;
}

// Answers in list bits (OL_*); Option_CurrentTool gives the same answer in option bits
// (OF_TOOL_*), and the two must not be mixed.
uint32_t Options_CurrentTool() { return Parser_IsCompilerTool() ? OL_COMPILER : OL_LINKER; }

// Has to run before anything is queued: it creates the text handle and clears rings, indents and
// paragraph states left by an earlier help text.
void Help_Init()
{
    helpText = NewHandle(0);
    if (!helpText)
        outOfMemory();
    int w = parseopts.cols ? parseopts.cols : 80;
    screenWidth = std::clamp(w, kMinWidth, kMaxWidth);
    unsigned W = static_cast<unsigned>(screenWidth);
    std::memset(columns, 0, sizeof columns);
    columns[HELP_COL_HEADER].start = 0;
    columns[HELP_COL_HEADER].width = static_cast<int16_t>(W - 1);
    columns[HELP_COL_NAMES].start = static_cast<int16_t>(W / 40);
    columns[HELP_COL_NAMES].width = static_cast<int16_t>(W / 3);
    // The gap between the columns holds the '#' and widens on wide screens, by an even number of
    // columns. At width 120 the names cover 3 to 42, '#' is at 44 and the description starts at 3
    // + 40 + 3 + 2 = 48, leaving 119 - 48 = 71 columns.
    unsigned descriptionStart = W / 40 + W / 3 + 3 + ((W / 60) & ~1u);
    columns[HELP_COL_DESCRIPTION].start = static_cast<int16_t>(descriptionStart);
    columns[HELP_COL_DESCRIPTION].width = static_cast<int16_t>((W - 1) - descriptionStart);
}

// Text still waiting in a ring is not flushed here; callers flush first. The handle is disposed of
// as soon as the display routine returns, and a second call finds it null and answers true.
bool Help_Finish()
{
    if (!helpText)
        return true;
    bool shown = displayText(helpText);
    DisposeHandle(helpText);
    helpText = nullptr;
    return shown;
}

// The "~~" replacement happens after formatting, so a pair of tildes coming in through an argument
// is replaced as well.
void Help_Printf(int column, const char *format, ...)
{
    char buffer[kFormatSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    queue(column, buffer);
}

// Takes characters from the ring until the column is full, a layout character arrives or the ring
// is empty, then gives back the part of a word that did not fit. Afterwards it adjusts the
// indentation for the next line. The caller has blanked the line buffer and appends it.
void HelpColumn_EmitLine(HelpColumn *col)
{
    const int W = screenWidth;
    // Keep room for one character so that every line takes some text.
    if (col->indent > col->width - 1)
        col->indent = static_cast<int16_t>(std::max(0, col->width - 1));
    col->position = col->indent;
    int copied = 0;
    // Starting value for a line without any break: it equals the number of characters that fit, so
    // nothing is given back and an overlong word is split at the column edge.
    int lastBreak = col->width - col->indent;
    char stop = 0;
    while (col->count > 0 && col->position < col->width) {
        char c = col->ring[col->read];
        col->read = static_cast<uint16_t>((col->read + 1) % kRingSize);
        --col->count;
        lineBuffer[col->start + col->position] = c;
        ++col->position;
        ++copied;
        // The break character stays on the current line, so names can wrap after a '|'.
        if (c == ' ' || c == '|' || isControl(c))
            lastBreak = copied;
        if (isControl(c)) {
            stop = c;
            break;
        }
    }
    if (col->count > 0 || stop) {
        // If 26 characters were copied and the last blank was the 20th, 6 go back: read moves back
        // by 6, count grows by 6, and their places in the line are blanked again.
        int giveBack = copied - lastBreak;
        if (giveBack > 0) {
            col->read = static_cast<uint16_t>((col->read + kRingSize - giveBack) % kRingSize);
            col->count = static_cast<int16_t>(col->count + giveBack);
            for (int i = 0; i < giveBack; ++i)
                lineBuffer[col->start + col->position - 1 - i] = ' ';
        }
        // The layout character was copied like any other and must not reach the text.
        if (stop)
            lineBuffer[col->start + col->position - 1] = ' ';
    }

    ++col->lines;
    col->position = 0;
    bool pending = col->count > 0;
    // '\r' with more text pending does not end the paragraph; it breaks the line, and the text
    // goes on with the continuation indentation.
    col->paragraphEnded = stop == '\n' || stop == '\t' || stop == '\b' || !pending;

    auto room = [&] { return col->width - col->indent; };
    if (stop == '\n' || stop == '\t' || stop == '\b' || !pending) {
        // The continuation indentation is taken back before '\t' or '\b' is applied, so that a
        // step is counted from the paragraph's own indentation.
        if (col->continued) {
            if (room() < W / 8)
                ++col->indent;
            else if (col->indent >= W / 40)
                col->indent = static_cast<int16_t>(col->indent - W / 40);
            col->continued = 0;
        }
        if (stop == '\t') {
            // At width 80 a step is 3 columns. It is reduced to 1 when a full step would leave 10
            // columns or fewer, and dropped when even that would leave 8 or fewer.
            if (room() - W / 25 > W / 8)
                col->indent = static_cast<int16_t>(col->indent + W / 25);
            else if (room() - 1 > W / 10)
                ++col->indent;
        } else if (stop == '\b') {
            if (room() >= W / 8) {
                if (col->indent >= W / 25)
                    col->indent = static_cast<int16_t>(col->indent - W / 25);
            } else {
                ++col->indent;
            }
        }
    } else if (col != &columns[HELP_COL_HEADER] && !col->continued) {
        // Applied once per paragraph, 2 columns at width 80, so wrapped lines stand out from the
        // first one. The header column wraps without it.
        if (room() - W / 40 > W / 8)
            col->indent = static_cast<int16_t>(col->indent + W / 40);
        else if (room() - 1 > W / 10)
            ++col->indent;
        col->continued = 1;
    }
}

// Goes directly into the text handle. At the greatest width of 256 the rule is 255 characters, and
// the newline takes the last place of the buffer.
void Help_PrintRule(char c)
{
    char rule[256];
    int n = std::min(screenWidth - 1, 255);
    std::memset(rule, c, static_cast<size_t>(n));
    rule[n] = '\n';
    appendToText(rule, static_cast<size_t>(n) + 1);
}

int Help_PrintOption(OptionList *list, Option *option, int nested, const char *keyword)
{
    if (filteredOut(list, option, keyword))
        return 0;
    if (!option->help && !option->sub)
        return 1;

    uint32_t flags = option->flags;
    // Both columns get the line end, otherwise name and help text would no longer start on the
    // same line.
    if (parseopts.helpFlags & HELP_SPACES)
        queueBoth("\n");

    if ((flags & OF_GLOBAL) && !nested)
        Help_Printf(HELP_COL_DESCRIPTION, "global; ");
    if ((flags & OF_CASED) && !vcStyle())
        Help_Printf(HELP_COL_DESCRIPTION, "cased; ");

    // Keywords are printed without the option character, since they are written after their
    // option.
    int nameFlags = (nested ? 0 : OPTNAMES_OPTION_CHAR) | ((flags & OF_NEG_NO) ? OPTNAMES_NEG_NO : 0) |
                    ((flags & OF_NEG_DASH) ? OPTNAMES_NEG_DASH : 0) |
                    ((flags & OF_NEG_NODASH) ? OPTNAMES_NEG_NODASH : 0) | ((flags & OF_PREFIX) ? OPTNAMES_PREFIX : 0);
    char names[1024];
    if (*option->names)
        FormatOptionNames(option->names, names, sizeof names, nameFlags);
    else
        std::snprintf(names, sizeof names, "...");
    Help_Printf(HELP_COL_NAMES, "%s", names);

    if (flags & OF_OBSOLETE)
        Help_Printf(HELP_COL_DESCRIPTION, "obsolete;\r");
    if (flags & OF_COMPAT)
        Help_Printf(HELP_COL_DESCRIPTION, "compatibility;\r");
    if (flags & OF_IGNORED)
        Help_Printf(HELP_COL_DESCRIPTION, "ignored;\r");
    toolNote(list, option);
    if (flags & OF_WARN)
        Help_Printf(HELP_COL_DESCRIPTION, "warning:\r");
    // Both phrases are left open and completed by the option's help text, which names the
    // replacement.
    if (flags & OF_DEPRECATED)
        Help_Printf(HELP_COL_DESCRIPTION, "deprecated;\rinstead use ");
    else if (flags & OF_SUBSTITUTED)
        Help_Printf(HELP_COL_DESCRIPTION, "substituted with ");
    if (option->help)
        Help_Printf(HELP_COL_DESCRIPTION, "%s", option->help);

    if (!(flags & OF_IGNORED))
        parameterHelp(option, nested);
    if (flags & OF_MEANINGLESS)
        Help_Printf(HELP_COL_DESCRIPTION, "; meaningless for this target");

    if (option->sub) {
        keywordJoin(option, nested);
        // '\t' ends the paragraph in both columns and indents both, so the keywords appear one
        // step in. They are listed with an empty keyword: a match on the option shows its whole
        // keyword list.
        queueBoth("\t");
        Help_PrintList(option->sub, 1, "");
        // Takes back the step set by '\t'. Missing it in one column would shift everything printed
        // there afterwards.
        queue(HELP_COL_DESCRIPTION, "\b");
        queue(HELP_COL_NAMES, "\b");
    } else {
        queueBoth("\n");
    }
    flushTwoColumns();
    return 1;
}

// Prints the options that pass the tool selection; Help_PrintOption calls back here for keyword
// lists, with nested set. The tool check on the list and the headings apply to top-level lists
// only.
void Help_PrintList(OptionList *list, int nested, const char *keyword)
{
    uint32_t help = parseopts.helpFlags;
    bool toolThis = help & HELP_TOOL_THIS;
    bool toolOther = help & HELP_TOOL_OTHER;
    uint32_t currentList = Options_CurrentTool();
    if (!nested && (help & HELP_TOOL)) {
        uint32_t tools = list->flags & (OL_COMPILER | OL_LINKER | OL_DISASSEMBLER);
        if (toolThis && !toolOther && tools && !(tools & currentList))
            return;
        if (toolOther && !toolThis && (tools == currentList || !tools))
            return;
    }
    if (!nested && list->header) {
        // An empty list returns before its heading is printed.
        if (!list->options || !*list->options)
            return;
        Help_PrintRule('-');
        Help_Printf(HELP_COL_HEADER, "%s", list->header);
        // The heading waits in the ring and the rule does not, so without this flush the second
        // rule would come out above it.
        flushHeader();
        Help_PrintRule('-');
    }

    uint32_t current = Option_CurrentTool();
    for (Option **p = list->options; p && *p; ++p) {
        Option *option = *p;
        bool show;
        if (help & HELP_TOOL) {
            // Asking for the other tool includes options shared with this one, as long as they
            // also carry another tool's bit.
            show = (toolThis && toolOther) || (toolThis && Option_ForThisTool(option)) ||
                   (toolOther && (!Option_ForThisTool(option) || (option->flags & (OF_TOOL_MASK & ~current))));
        } else {
            show = toolThis && toolOther && Option_ForThisTool(option) &&
                   (!parseopts.hasExecutableTool || (option->flags & (OF_TOOL_LINKER | OF_TOOL_DISASSEMBLER)));
        }
        if (show)
            Help_PrintOption(list, option, nested, keyword);
    }

    if (nested && (help & HELP_SPACES))
        queueBoth("\n");
    flushTwoColumns();
    if (!nested)
        appendToText("\n", 1);
}

// With HELP_GROUP the keyword selects lists by their header and the options in them are printed
// unfiltered; an empty keyword then selects no list. Otherwise the keyword filters the options of
// all lists.
int Help_Lists(const char *keyword)
{
    if (!keyword)
        keyword = "";
    Help_Init();
    bool shown = true;
    if (!(parseopts.helpFlags & HELP_USAGE)) {
        shown = ShowVersion(true);
        for (int i = 0; i < Options_ListCount(); ++i) {
            OptionList *list = Options_ListAt(i);
            if (parseopts.helpFlags & HELP_GROUP) {
                if (*keyword && list->header && std::strstr(list->header, keyword))
                    Help_PrintList(list, 0, "");
            } else {
                Help_PrintList(list, 0, keyword);
            }
        }
    } else {
        shown = ShowVersion(false);
        Help_PrintRule('=');
        Help_Usage();
    }
    // A help text that did not reach its reader fails the run.
    shown = Help_Finish() && shown;
    return shown ? 1 : 0;
}

int Help_ForOption(const char *name)
{
    if (!name)
        name = "";
    OptionList *global = Options_GetGlobalList();
    // Puts a list and an option named "help" on the context stack so that messages can name where
    // they arose; on an empty stack error 19 ends with "while parsing option '-help'". Both are
    // popped in reverse order below.
    Args_Push(OSTACK_LIST, global, nullptr);
    Args_Push(OSTACK_OPTION, nullptr, "help");

    // curopt belongs to the parse in progress, so its text is copied and put back before
    // returning.
    std::string saved = curopt;
    const char *word = name;
    // The option may be asked for with or without its leading option character.
    if (*word && *word == optionChar())
        ++word;
    std::snprintf(curopt, sizeof curopt, "%s", word);

    uint32_t negation = 0;
    bool prefix = false;
    Option *option = Options_Find(global, curopt, &negation, &prefix);
    int result;
    if (option) {
        Help_Init();
        // The option exists but the help flags hide it, which is a warning and not a failure.
        if (!Help_PrintOption(global, option, 0, ""))
            CLPReportWarning(38, name);
        result = Help_Finish() ? 1 : 0;
    } else {
        CLPReportErrorInOption(19, curopt);
        result = 0;
    }

    Args_Pop(OSTACK_OPTION);
    Args_Pop(OSTACK_LIST);
    std::snprintf(curopt, sizeof curopt, "%s", saved.c_str());
    return result;
}

int Help_Dispatch()
{
    if (parseopts.helpFlags & HELP_OPTION)
        return Help_ForOption(parseopts.helpKey);
    return Help_Lists(parseopts.helpKey);
}

void Help_Usage()
{
    // Passing the text through "%s" keeps percent signs in it from being read as formats.
    auto queueText = [](const char *text) { Help_Printf(HELP_COL_HEADER, "%s", text); };
    bool vc = vcStyle();
    queueText("\tGuide to help:\b\tWhen an option is specified as '~~xxx | yy[y] | zzz', then either '~~xxx', "
              "'~~yy', '~~yyy', or '~~zzz' matches the option.\b\tAn option given as '~~[no]xxx' may be given as "
              "'~~xxx' or '~~noxxx'; '~~noxxx' reverses the meaning of the option.\b");
    // Printed piece by piece: each one has to fit the format buffer and the ring, and flushing
    // keeps the ring from filling up in the middle of a text.
    flushHeader();

    Help_Printf(HELP_COL_HEADER,
                "\tFor most options, the option and the parameters are separated by a %sspace.  When the option's "
                "name is '~~xxx+', however, the parameter must directly follow the option, without the '+' (as in "
                "'~~xxx45').\b",
                vc ? "colon or " : "");
    queueText("\tA parameter included in brackets '[]' is optional. An ellipsis '...' indicates that the previous "
              "type of parameter may be repeated as a list.\b");
    flushHeader();

    Help_Printf(HELP_COL_HEADER,
                "\t%s-- \"compatability\" indicates that the option is borrowed from another vendor's tool and may "
                "only approximate its counterpart.\r-- \"global\" indicates that the option has an effect over the "
                "entire command line and is parsed before any other options.  When several global options are "
                "specified, they are interpreted in order.\r-- \"deprecated\" indicates that the option will be "
                "eliminated in the future and should not be used any longer.  An alternative form is supplied.\r",
                vc ? ""
                   : "-- \"cased\" indicates that the option is case-sensitive.  By default, no options are "
                     "case-sensitive.\r");
    flushHeader();

    queueText("-- \"ignored\" means the option will be accepted but has no effect on the tool.\r-- \"meaningless\" "
              "means the option is accepted but probably has no meaning for the target OS.\r-- \"obsolete\" means "
              "the option was once deprecated and is now gone.\r-- \"substituted\" means the option has the same "
              "effect as another. This points out a preferred form and prevents confusion when similar options "
              "appear in the help.\r-- \"default\" in the help text indicates that the given value or variation "
              "of an option will be used unless otherwise overridden. \b");
    flushHeader();

    Help_Printf(HELP_COL_HEADER,
                "\tThe symbols ',' %s separate options and parameters unconditionally; to include one of these "
                "symbols in a parameter or filename, escape it (e.g., as '\\,' in qzxcomp file.c\\,v).\b\n",
                vc ? ", ':', and '='" : "and '='");
    flushHeader();

    // pTool is tested before its type is read. The paragraph describes how the compiler calls the
    // linker, so it is shown to a compiler with an executable tool.
    if (parseopts.hasExecutableTool && pTool && pTool->plugintype == kCompilerToolType) {
        queueText("\tThis tool calls the linker (unless a compiler option such as ~~c prevents it) and understands "
                  "linker options -- use '~~help tool=other' to see them.  Options marked \"passed to linker\" are "
                  "used by the compiler and the linker; options marked \"for linker\" are used only by the linker. "
                  "When using the compiler and linker separately, you must pass the common options to both.\b\n");
        flushHeader();
    }
}
