// qz's half of the mixed exception program (built with `-exceptions ms`):
// a qz throw passes a clang frame into a qz handler, and a clang throw
// passes a qz frame into a clang handler; both frames' locals are
// destroyed on the way.
#include "eh_mixed.h"

void clangThrowsFor(int what);

void qzThrows(int what) {
    Noisy n("qz thrower");
    if (what == 1)
        throw Shared(what * 10);
    throw what;
}

void qzPasses(int what) {
    Noisy n("qz frame");
    clangThrowsFor(what);
    printf("not reached\n");
}

int main() {
    for (int what = 1; what <= 2; ++what) {
        try {
            Noisy n("qz try");
            clangPasses(what);
        } catch (Shared &s) {
            printf("qz caught Shared %d\n", s.code);
        } catch (int v) {
            printf("qz caught int %d\n", v);
        }
    }
    int sum = clangCatches(1) + clangCatches(2);
    printf("sum %d\n", sum);
    return 0;
}
