// Initializers and data definitions.
#pragma once

#include <cstdint>

struct Object;

// ---- stand-in until data definitions land --------------------------------
// Defines `object` with `size` bytes of data (null: zero data) and its
// relocations; until data output is built it reports that it is not
// implemented (CInit.cpp).
void CInit_DeclareData(Object *object, const void *data, void *relocations, uint32_t size);
// ---- end of the stand-in -------------------------------------------------
