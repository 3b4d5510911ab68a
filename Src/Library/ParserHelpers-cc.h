// The C/C++ prefix text: the source lines that the options write and that
// the compiler reads before every source file, the option handlers that
// write them, and the pragma tables that become "#pragma" lines.
//
// STAND-IN: the prefix text, whole prefix lines and the pragma tables work;
// the definition, undefinition, inclusion, pragma-switch and instance-file
// handlers accept their option and write nothing yet.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

// The prefix text, none until the first line is added.
extern Handle gPrefixText;

// Setting bytes of a pragma table.
constexpr uint8_t PR_UNSET = 0;
constexpr uint8_t PR_ON = 1;
constexpr uint8_t PR_OFF = 2;
constexpr uint8_t PR_AUTO = 3;
constexpr uint8_t PR_RESET = 4;

struct Pragma {
    void* value;        // the setting byte
    const char* pragma; // null ends the table
    int polarity;       // 1: the byte's on and off are swapped
};

// Appends a "#pragma name word" line for every row that is set; 1.
int SetupPragmas(const Pragma* pragmas);

// Adds a whole line of prefix text (the data of the option); 1.
int PrefixTextHandler(const char* option, void* data, const char* value, int flags);
// Setter of a name[=value] record: (macro name, value or null).
int DefineHandler(const char* name, const char* value);
int UndefineHandler(const char* option, void* data, const char* value, int flags);
int IncludeHandler(const char* option, void* data, const char* value, int flags);
int PragmaFlagHandler(const char* option, void* data, const char* value, int flags);
int InstanceFileHandler(const char* option, void* data, const char* value, int flags);
