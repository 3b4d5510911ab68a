// Precompiled headers.
//
// Only the listing of a header's include lines is here so far.
#pragma once

#include <cstdint>

struct TextHandle;

// Checks the header of a precompiled header image and appends the #include
// lines stored in it to `answer`.
void CPrec_ListIncludeLines(TextHandle* answer, const void* image, std::uint32_t size, int flags);
