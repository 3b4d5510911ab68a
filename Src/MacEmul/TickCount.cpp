/*
 * Multiplies in 64 bits before dividing, so 1000 ms gives 60 ticks without overflow.
 */
#include "Src/MacEmul/TickCount.h"

#include "Src/OSLib/Posix.h"

uint32_t TickCount_FromMilliseconds(uint32_t ms)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 60 / 1000);
}

uint32_t TickCount() { return TickCount_FromMilliseconds(static_cast<uint32_t>(OS_GetMilliseconds())); }
