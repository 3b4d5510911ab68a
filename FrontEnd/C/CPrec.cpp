#include "FrontEnd/C/CPrec.h"

void CPrec_ListIncludeLines(TextHandle*, const void*, std::uint32_t, int) {}
