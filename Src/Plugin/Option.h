// Option lists and the option parser: the static tables every tool describes
// its command line with, the matching of words against option names, the
// walk through keyword sub-lists, and the stack of nested option contexts on
// which messages and the options passed on to the linker are built.
#pragma once

#include <cstddef>
#include <cstdint>

struct PARAM_T;
struct Option;
struct ArgList;

struct OptionList {
    const char *header;  // group heading in help, or null
    uint32_t flags;
    Option **options;  // null-terminated
};

// List flags.
constexpr uint32_t OL_ONE_OF = 0x1;
constexpr uint32_t OL_LIST_OF = 0x2;
constexpr uint32_t OL_VARIABLE = 0x4;
constexpr uint32_t OL_COMPILER = 0x100;
constexpr uint32_t OL_LINKER = 0x200;
constexpr uint32_t OL_DISASSEMBLER = 0x400;

struct Option {
    const char *names;  // "a|b"; "||" hides the rest from help; "" is the list's default
    uint32_t flags;
    PARAM_T *param;
    OptionList *sub;
    OptionList *conflicts;
    const char *help;
};

// Option flags.
constexpr uint32_t OF_GLOBAL = 0x1;
constexpr uint32_t OF_PREFIX = 0x2;
constexpr uint32_t OF_CASED = 0x4;
constexpr uint32_t OF_OBSOLETE = 0x8;
constexpr uint32_t OF_SUBSTITUTED = 0x10;
constexpr uint32_t OF_DEPRECATED = 0x20;
constexpr uint32_t OF_TOOL_LINKER = 0x40;
constexpr uint32_t OF_TOOL_DISASSEMBLER = 0x80;
constexpr uint32_t OF_TOOL_COMPILER = 0x100;
constexpr uint32_t OF_TOOL_MASK = 0x1C0;
constexpr uint32_t OF_IGNORED = 0x800;
constexpr uint32_t OF_SECRET = 0x1000;
constexpr uint32_t OF_NO_DEFAULT = 0x2000;
constexpr uint32_t OF_COMPAT = 0x4000;
constexpr uint32_t OF_SUBLIST = 0x8000;
constexpr uint32_t OF_SUBLIST_OPTIONAL = 0x10000;
constexpr uint32_t OF_ONCE = 0x20000;
constexpr uint32_t OF_CONFLICTS = 0x40000;
constexpr uint32_t OF_WARN = 0x80000;
constexpr uint32_t OF_NEG_NO = 0x100000;
constexpr uint32_t OF_NEG_DASH = 0x200000;
constexpr uint32_t OF_NEG_NODASH = 0x400000;
constexpr uint32_t OF_MEANINGLESS = 0x800000;
constexpr uint32_t OF_SCRATCH = 0x40000000;
constexpr uint32_t OF_SEEN = 0x80000000;

// Parse flags of Options_Parse and Option_Handle.
constexpr int OFLAGS_FIRST_PASS = 0x1;
constexpr int OFLAGS_SUBLIST = 0x2;
constexpr int OFLAGS_OPTIONAL = 0x4;
constexpr int OFLAGS_NEGATED = 0x8;
constexpr int OFLAGS_THIRD_LEVEL = 0x10;
constexpr int OFLAGS_PARENT_NOT_EXECUTED = 0x40;

// Option context stack entries.
constexpr uint16_t OSTACK_LIST = 0x1;
constexpr uint16_t OSTACK_OPTION = 0x2;
constexpr uint16_t OSTACK_ARGUMENT = 0x4;
constexpr uint16_t OSTACK_WRITTEN = 0x20;
constexpr uint16_t OSTACK_SEPARATED = 0x40;
constexpr uint16_t OSTACK_GLUED = 0x80;

struct OptionStackEntry {
    void *item;  // the list, the option or the argument text
    char *name;  // option entries: the name as the user wrote it
    uint16_t flags;
};

constexpr int kOptionNameSize = 1024;
// The word being matched; then the current option's name as written.
extern char curopt[kOptionNameSize];
// Plain words stepped over in the first pass.
extern int skippedPlainWords;

void Options_Init();
void Options_AddList(OptionList *list);
void Options_FinishLists();
OptionList *Options_GetGlobalList();
// The registered lists, in registration order.
int Options_ListCount();
OptionList *Options_ListAt(int index);

int Options_Parse(OptionList *list, int flags);
int Options_DoParse(OptionList *list, int flags);
int Option_Handle(Option *option, int flags);
int OptionName_Matches(const char *names, const char *word, uint32_t flags, uint32_t *out);
// Finds the option that `word` names in `list`, as the parser does; `negation`
// gets the negation form used, `prefix` whether a prefix matched.
Option *Options_Find(OptionList *list, const char *word, uint32_t *negation, bool *prefix);
void OptionList_Describe(char *buffer, size_t size, OptionList *list, int flags);

void Args_Push(uint16_t flags, void *item, const char *name);
OptionStackEntry *Args_Pop(uint16_t flags);
int Args_Depth();
// The top entry, or null when the stack is empty.
OptionStackEntry *Args_Top();
void Args_OptionText(char *buffer, size_t size, int mode);
void Args_AppendOptionText(ArgList *arglist);

bool Option_ForThisTool(const Option *option);
bool Option_ForTool(const Option *option, uint32_t mask);
bool Option_ForOtherTool(const Option *option);
// OF_TOOL_COMPILER in the compiler, else OF_TOOL_LINKER.
uint32_t Option_CurrentTool();

// Parser messages with the option context: the first two add "while parsing
// option" when an option is being parsed, the last two always.
void CLPReportWarning(int msg, ...);
void CLPReportErrorInOption(int msg, ...);
void Param_Error(int msg, ...);
void Param_Warning(int msg, ...);
