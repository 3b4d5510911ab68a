// Loops that compute nothing but their own inductions go, their inductions'
// final values stored where they are read afterwards; a top-tested loop
// that runs no time and a bottom-tested one that runs once lose their loop
// branch.
#pragma once

#include <cstdint>

// 1 when some loop or loop branch went.
uint8_t IRO_RemoveAllEmptyLoops();
