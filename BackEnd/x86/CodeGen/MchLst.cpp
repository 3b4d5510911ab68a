#include "BackEnd/x86/CodeGen/MchLst.h"

#include <cstdio>
#include <cstring>

#include "FrontEnd/C/CError.h"

void MlInternalError(int32_t fatal, const char *text, const char *sourcePath, const char *function,
                     int32_t line) {
    const char *slash = std::strrchr(sourcePath, '/');
    const char *file = slash ? slash + 1 : sourcePath;
    if (function)
        std::fprintf(stderr, "internal compiler error: while executing in file %s: '%s' (line %d)%s%s\n", file,
                     function, int(line), text ? ": " : "", text ? text : "");
    else
        std::fprintf(stderr, "internal compiler error: while executing in file %s, line %d\n", file, int(line));
    if (fatal)
        throw CErrorRecovery{};
}

void MlReset() {}
