#include "Src/Library/ParserHelpers-cc.h"

int PrefixTextHandler(const char *, void *, const char *, int) { return 1; }
int DefineHandler(const char *, const char *) { return 1; }
int UndefineHandler(const char *, void *, const char *, int) { return 1; }
int IncludeHandler(const char *, void *, const char *, int) { return 1; }
int PragmaFlagHandler(const char *, void *, const char *, int) { return 1; }
int InstanceFileHandler(const char *, void *, const char *, int) { return 1; }
