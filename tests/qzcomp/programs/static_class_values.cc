// Objects with static storage of classes without constructors, initialized
// by a class value at start-up: a call's result (in registers and through
// the caller's storage), a value-initialized temporary, another object's
// copy, a conversion function's result, and local statics on first passage.
// clang-flags: -fno-threadsafe-statics
extern "C" int printf(const char *, ...);

struct Empty {};
struct Pair { int a, b; };
struct Wide { int v[5]; double d; };
struct Source {
    int n;
    operator Pair() const { Pair p = {n, n * 2}; return p; }
};

static int calls;
Pair makePair(int a) { ++calls; Pair p = {a, a + 1}; return p; }
Wide makeWide(int base) {
    Wide w;
    for (int i = 0; i < 5; ++i)
        w.v[i] = base + i;
    w.d = base * 0.5;
    return w;
}

Empty empty = Empty();
Pair zeroed = Pair();
Pair fromCall = makePair(3);
const Pair constant = makePair(10);
Wide wide = makeWide(7);
Pair copied = fromCall;
Source source = {21};
Pair converted = source;
Pair direct(makePair(40));

static int local(int a) {
    static Pair once = makePair(a);
    static Wide w = makeWide(a);
    return once.a * 100 + w.v[4];
}

int main() {
    printf("%d %d %d\n", int(sizeof empty), zeroed.a, zeroed.b);
    printf("%d %d %d %d\n", fromCall.a, fromCall.b, constant.a, constant.b);
    printf("%d %d %d %g\n", wide.v[0], wide.v[4], copied.b, wide.d);
    printf("%d %d %d %d\n", converted.a, converted.b, direct.a, direct.b);
    printf("%d %d\n", local(5), local(9));
    printf("calls %d\n", calls);
    return 0;
}
