// Arguments with side effects on shared state. C leaves their order open;
// this compiler computes them in passing order (for __fastcall the stack
// arguments before the register ones; atan2, when expanded, first to last),
// and every optimization level must keep that order, also where parts of an
// argument are split off ahead of the call. clang computes every argument
// last to first, so its output differs in the rows that name a different
// order.
extern "C" {
#include <math.h>
int printf(const char *, ...);
}

static char trail[64];
static int used;
static int note(int k) { trail[used++] = char('0' + k); return k; }
static double noted(int k) { note(k); return k; }

static int __fastcall mixed(double d, int a, int b) { return int(d) * 100 + a * 10 + b; }
static int __fastcall later(int a, double d, int b) { return a * 100 + int(d) * 10 + b; }
static int plain(int a, int b, int c) { return a * 100 + b * 10 + c; }
static int va(int n, ...) { return n; }

struct Big { int v[4]; };
struct Obj {
    int m;
    Big make(int a) { Big b = {{m, a, 0, 0}}; return b; }
};
static Obj *object(Obj *o) { note(9); return o; }

static int shared;
static double store(int v) { shared = v; return v; }

static void show(const char *what, int value) {
    trail[used] = 0;
    printf("%s %d %s\n", what, value, trail);
    used = 0;
}

int main() {
    show("mixed", mixed((note(1), noted(1)), (note(2), 2), (note(3), 3)));
    show("later", later((note(1), 1), (note(2), noted(2)), (note(3), 3)));
    show("plain", plain((note(1), 1), (note(2), 2), (note(3), 3)));
    show("variadic", va((note(1), 1), (note(2), 2), (note(3), 3)));
    Obj o = {7};
    Big b = object(&o)->make((note(1), 1));
    show("member", b.v[0] + b.v[1]);
    show("atan2", int(100 * atan2((note(1), noted(1)), (note(2), noted(2)))));
    // the store happens before the read of `shared`: the read must not be
    // replaced by the value assigned before the call
    shared = 1;
    show("store first", mixed(store(5), shared, 0));
    shared = 1;
    show("store between", later(shared, store(6), shared));
    return 0;
}
