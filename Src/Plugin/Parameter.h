// Parameter records: what follows an option's name on the command line and
// what to do with it. Each option carries a chain of records; a table of
// parse routines indexed by the record's type applies them, and two more
// tables answer the help printer's questions about them.
#pragma once

#include <cstdint>

// Record types.
constexpr uint8_t PT_NONE = 0;
constexpr uint8_t PT_FILETYPE = 1;
constexpr uint8_t PT_FILEPATH = 2;
constexpr uint8_t PT_NUMBER = 3;
constexpr uint8_t PT_STRING = 4;
constexpr uint8_t PT_IDENT = 5;
constexpr uint8_t PT_SYMBOL = 6;
constexpr uint8_t PT_ONOFF = 7;
constexpr uint8_t PT_OFFON = 8;
constexpr uint8_t PT_MASK = 9;
constexpr uint8_t PT_TOGGLE = 10;
constexpr uint8_t PT_SET = 11;
constexpr uint8_t PT_SETSTRING = 12;
constexpr uint8_t PT_CALLBACK = 13;
constexpr uint8_t PT_IFARG = 14;
constexpr uint8_t PT_VARIABLE = 15;
constexpr uint8_t PT_LAST = PT_VARIABLE;

// Record flags.
constexpr uint8_t PF_NOARG = 0x1;        // takes no argument
constexpr uint8_t PF_OPTARG = 0x2;       // the argument is optional
constexpr uint8_t PF_VALUE = 0x4;        // the argument may be followed by '=' and a value
constexpr uint8_t PF_SKIP_EQUALS = 0x8;  // an '=' after the argument is stepped over
// Neither PF_NOARG nor PF_OPTARG: the argument is required.

// Argument flags handed down the chain and on to handlers.
constexpr int PARAMPARSEFLAGS_NOT_EXECUTED = 0x1;
constexpr int PARAMPARSEFLAGS_TO_LINKER = 0x2;
constexpr int PARAMPARSEFLAGS_NESTED = 0x4;
constexpr int PARAMPARSEFLAGS_NEGATED = 0x8;
constexpr int PARAMPARSEFLAGS_FIRST_ARG = 0x10;
constexpr int PARAMPARSEFLAGS_KEYWORDS = 0x20;
constexpr int PARAMPARSEFLAGS_SKIP_EQUALS = 0x40;

struct PARAM_T {
    uint8_t which;
    uint8_t flags;
    const char *myname;  // the argument's name in help, or null
    PARAM_T *next;
};

// (option name as written, attached data, argument or null, argument flags)
using ParamHandler = int (*)(const char *option, void *arg, const char *text, int flags);
// (name, value or null)
using VariableSetter = int (*)(const char *name, const char *value);

struct FILETYPE_T : PARAM_T {
    uint32_t *var;
    uint8_t isCreator;
};

struct FILEPATH_T : PARAM_T {
    uint8_t prefixed;  // bit 0: store a length-prefixed string
    const char *defaultText;
    char *var;
    int32_t maxlen;
};

struct NUM_T : PARAM_T {
    uint8_t size;  // 1, 2 or 4 bytes
    uint8_t clip;
    uint32_t lo;
    uint32_t hi;  // lo == hi: the whole range of the size
    void *var;
};

// PT_STRING, PT_IDENT and PT_SYMBOL.
struct STRING_T : PARAM_T {
    int16_t size;  // bytes of the variable, terminator included
    uint8_t prefixed;
    char *var;
};

// PT_ONOFF and PT_OFFON.
struct ONOFF_T : PARAM_T {
    uint8_t *var;
};

struct MASK_T : PARAM_T {
    uint8_t size;
    uint32_t setBits;
    uint32_t clearBits;
    void *var;
};

struct TOGGLE_T : PARAM_T {
    uint8_t size;
    uint32_t mask;
    void *var;
};

struct SET_T : PARAM_T {
    uint8_t size;
    uint32_t value;
    void *var;
};

struct SETSTRING_T : PARAM_T {
    const char *value;
    uint8_t prefixed;
    char *var;
};

struct GENERIC_T : PARAM_T {
    ParamHandler fn;
    void *arg;
    const char *help;
};

struct IFARG_T : PARAM_T {
    PARAM_T *withArg;
    const char *helpWithArg;
    PARAM_T *withoutArg;
    const char *helpWithout;
};

struct VARIABLE_T : PARAM_T {
    VariableSetter fn;
    const char *valueName;
};

// Reads and applies a chain; 1 on success.
int Params_Parse(PARAM_T *chain, int flags);
// Reads one record's argument from the token stream; `*out` is the text
// (valid until the next argument is read) or null. 1 on success.
int Param_GetArgument(PARAM_T *param, const char **out, int flags);
// Applies one record with an argument (or null); 1 on success.
// Between these two calls (one parse) the names in the current directory are
// read at most once to decide which arguments can name a file; outside them
// every argument is looked up on the file system.
void Param_BeginFileNames();
void Param_EndFileNames();
int Param_Parse(PARAM_T *param, const char *text, int flags);
// The record's help name, description and current value (each null when the
// type has none; texts in shared buffers overwritten by the next call).
void Param_Help(PARAM_T *param, const char **name, const char **description, const char **current);
// True when applying the record would not change its variable.
bool Param_IsDefault(PARAM_T *param);
