// What a compiler-like plug-in (the resource compiler, the .res importer)
// reads of its request before it starts: the request, the main file and the
// output switches, in the order the framework serves them.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"

struct PluginCompileParams {
    KXPluginPrivateContext *context = nullptr;
    KXObjectData objectData{};
    std::int32_t request = 0;
    std::int32_t apiVersion = 0;
    FSSpec projectFile{};
    std::int32_t projectFileCount = 0;
    std::int32_t mainFileNumber = 0;
    FSSpec mainFileSpec{};
    const char *mainFileText = nullptr;
    std::int32_t mainFileTextLength = 0;
    std::uint8_t precompiling = 0;
    std::uint8_t precompileFlag2 = 0;
    std::uint8_t preprocessMode = 0;
    std::uint8_t driverOptionWord = 0;
    std::uint8_t compileFlag1679 = 0;
    KXBrowseOptions browseOptions{};
    std::uint8_t objectOutput = 0;  // 1 unless preprocessing
    std::uint16_t mainFileId = 0;
};

// Refills `params` from the context; a failing accessor leaves the fields
// after it as they were.
void PluginCompileParams_Fill(PluginCompileParams *params, KXPluginPrivateContext *context);
