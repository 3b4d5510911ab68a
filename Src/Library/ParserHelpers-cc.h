// The C/C++ prefix-text builder: option handlers that write source lines
// (definitions, undefinitions, inclusions, pragmas) into the text the
// compiler reads before every source file.
//
// STAND-IN: the handlers accept their option and write nothing yet.
#pragma once

int PrefixTextHandler(const char *option, void *data, const char *value, int flags);
// Setter of a name[=value] record: (macro name, value or null).
int DefineHandler(const char *name, const char *value);
int UndefineHandler(const char *option, void *data, const char *value, int flags);
int IncludeHandler(const char *option, void *data, const char *value, int flags);
int PragmaFlagHandler(const char *option, void *data, const char *value, int flags);
int InstanceFileHandler(const char *option, void *data, const char *value, int flags);
