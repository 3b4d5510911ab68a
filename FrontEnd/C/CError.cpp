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

CErrorStandInLog CError_StandInLog;

void CError_Error(int n, ...)
{
    std::fprintf(stderr, "error %d\n", n);
    CError_StandInLog.lastError = n;
    ++CError_StandInLog.errorCount;
}

void CError_Warning(int n, ...)
{
    std::fprintf(stderr, "warning %d\n", n);
    CError_StandInLog.lastWarning = n;
    ++CError_StandInLog.warningCount;
}

const char *CError_GetTypeName(Type *, unsigned, unsigned char)
{
    return "type";
}
