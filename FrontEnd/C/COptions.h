// Filling the settings record from the preference panels, and the push and
// pop of the whole record for "#pragma push" and "#pragma pop".
#pragma once

#include "FrontEnd/C/CCompiler.h"

#include <cstdint>
#include <vector>

// The front-end panels of one compile request, each in its copied form (a
// missing panel already replaced by its defaults, except that a missing
// "C/C++ Preprocessor" panel is null).
struct COptionsPanels {
    const std::uint8_t *compiler;      // 332 bytes
    const std::uint8_t *warnings;      // 34 bytes
    const std::uint8_t *preprocessor;  // 32790 bytes, or null when the panel was not obtained
    const std::uint8_t *optimizer;     // 12 bytes
};

// Zeroes the record and fills every field that comes from the front-end
// panels and the request: the dialect (C or C++ by the main file's name),
// warnings, preprocessed-output style, optimization level and the fixed
// values. The back end's and the optimizer's derivations run afterwards.
void COptions_FillFromPanels(CompilerOptions *options, const COptionsPanels &panels, const char *mainFileName,
                             std::uint8_t sourceRelativeIncludes, std::uint8_t debugInformation);

// True when the file name part of `path` has the extension ".c", ".h" or
// ".pch" exactly: such files follow the panel's C/C++ switch.
bool COptions_IsCExtension(const char *path);

// The push stack of the current file; emptied at the start of each compile.
void COptions_ResetPushStack();
// "#pragma push": saves the whole record.
void COptions_Push();
// "#pragma pop": restores the last saved record and re-derives the machine
// settings; error 138 and no change when nothing was pushed.
void COptions_Pop();
// The records "#pragma push" saved, the newest first.
std::vector<const CompilerOptions *> COptions_PushedRecords();
// Saves `record` as "#pragma push" would have saved it.
void COptions_PushRecord(const CompilerOptions &record);
