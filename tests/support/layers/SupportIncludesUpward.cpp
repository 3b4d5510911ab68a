// Built against the support library alone, as one of its modules would be:
// the compiler's headers are above it and must not be found.
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/C/CError.h"
