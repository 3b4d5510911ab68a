// clang's half of the mixed exception program: a frame that a qz throw
// passes on its way to a qz handler, and a try block that catches what a
// clang throw carries through a qz frame.
#include "eh_mixed.h"

void clangPasses(int what) {
    Noisy n("clang frame");
    qzThrows(what);
    printf("not reached\n");
}

static void clangThrows(int what) {
    Noisy n("clang thrower");
    if (what == 1)
        throw Shared(what * 100);
    throw what * 1000;
}

int clangCatches(int what) {
    try {
        Noisy n("clang try");
        qzPasses(what);
    } catch (Shared s) {
        printf("clang caught Shared %d\n", s.code);
        return s.code;
    } catch (int v) {
        printf("clang caught int %d\n", v);
        return v;
    }
    return 0;
}

void clangThrowsFor(int what) { clangThrows(what); }
