// The emulation's 60 Hz tick clock.
#pragma once

#include <cstdint>

uint32_t TickCount();

// Ticks of a millisecond clock reading, exact over the whole 32-bit range.
uint32_t TickCount_FromMilliseconds(uint32_t ms);
