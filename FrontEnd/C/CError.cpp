#include "FrontEnd/C/CError.h"

#include <cstdio>

void CError_Internal(const char* file, int line)
{
    std::fprintf(stderr, "internal compiler error: %s, line %d\n", file, line);
    throw CErrorRecovery{};
}

void CError_Abort()
{
    throw CErrorRecovery{true};
}
