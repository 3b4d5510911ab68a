#include "Plugin_Tools/Win32/WinRC/ResFormat/ResCheck.h"

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"

namespace {

constexpr std::uint32_t kTrailerSize = 16;

// Bytes of the field at `at` (ordinal form or NUL-terminated string) when it
// ends at or before `end`; 0 when it does not.
std::uint32_t FieldSize(const std::uint8_t *entry, std::uint32_t at, std::uint32_t end)
{
    if (at + 2 > end)
        return 0;
    if (Res_GetU16(entry + at) == 0xFFFF)
        return at + 4 <= end ? 4 : 0;
    for (std::uint32_t p = at; p + 2 <= end; p += 2)
        if (Res_GetU16(entry + p) == 0)
            return p + 2 - at;
    return 0;
}

}  // namespace

ResHeaderCheck ResEntry_CheckHeader(const std::uint8_t *entry, std::uint32_t available, ResHeaderShape *shape)
{
    if (available < 8)
        return ResHeaderCheck::truncated;
    std::uint32_t dataSize = ResEntry_GetDataSize(entry);
    std::uint32_t headerSize = ResEntry_GetHeaderSize(entry);
    if (headerSize > available || dataSize > available - headerSize)
        return ResHeaderCheck::truncated;
    if (headerSize < 8 + 4 + 4 + kTrailerSize)
        return ResHeaderCheck::badHeaderSize;
    std::uint32_t end = headerSize - kTrailerSize;
    std::uint32_t typeSize = FieldSize(entry, 8, end);
    if (typeSize == 0)
        return ResHeaderCheck::unterminated;
    std::uint32_t nameSize = FieldSize(entry, 8 + typeSize, end);
    if (nameSize == 0)
        return ResHeaderCheck::unterminated;
    shape->typeSize = typeSize;
    shape->nameSize = nameSize;
    return ResHeaderCheck::ok;
}
