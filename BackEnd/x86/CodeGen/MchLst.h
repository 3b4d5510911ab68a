// The back end's listing and message layer.
//
// Only the internal-error report and the reset are here so far.
#pragma once

#include <cstdint>

// Reports a failed consistency check of `function` in the module at
// `sourcePath`, line `line`; with `fatal` set it does not return: the compile
// of the file ends.
void MlInternalError(int32_t fatal, const char *text, const char *sourcePath, const char *function,
                     int32_t line);

// Resets the listing state word.
void MlReset();
