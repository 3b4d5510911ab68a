// Checking a header read from a .res file before the ResEntry getters are
// used on it: the getters trust their buffer, a file from outside must not
// be trusted.
#pragma once

#include <cstdint>

// The sizes of one entry's TYPE and NAME fields, with their terminators.
struct ResHeaderShape {
    std::uint32_t typeSize;
    std::uint32_t nameSize;
};

// Result of ResEntry_CheckHeader.
enum class ResHeaderCheck {
    ok,
    truncated,      // fewer bytes than the sizes, the header or the data need
    badHeaderSize,  // HeaderSize cannot hold TYPE, NAME and the trailer
    unterminated,   // a TYPE or NAME string without its NUL inside the header
};

// Checks the entry at `entry`, of which `available` bytes exist: both sizes
// readable, the header and its data inside them, TYPE and NAME ending before
// the 16-byte trailer. Fills `shape` when it answers ok.
ResHeaderCheck ResEntry_CheckHeader(const std::uint8_t *entry, std::uint32_t available, ResHeaderShape *shape);
