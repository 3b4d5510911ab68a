// An exception thrown in one unit passes frames of both on its way to a
// handler in this one: the units' tables and type identifiers agree.
extern "C" int printf(const char *, ...);

#include "units/eh_units.h"

void thrower(int depth);  // the other unit: calls back() at depth 0

void back(int depth) {
    Noisy n("first unit");
    thrower(depth);
}

int main() {
    for (int i = 0; i < 3; ++i) {
        try {
            back(i);
        } catch (Shared &s) {
            printf("caught Shared %d\n", s.code);
        } catch (int v) {
            printf("caught int %d\n", v);
        }
    }
    return 0;
}
