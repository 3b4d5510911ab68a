// The second unit of eh_units.cc.
extern "C" int printf(const char *, ...);

#include "eh_units.h"

void back(int depth);

void thrower(int depth) {
    Noisy n("second unit");
    if (depth == 0)
        throw Shared(10);
    if (depth == 1)
        throw depth;
    // n is still alive here, so anything back throws destroys it on the way.
    back(depth - 2);
}
