// The second unit of eh_units.cc.
extern "C" int printf(const char *, ...);

struct Shared {
    int code;
    Shared(int c) : code(c) {}
};
struct Noisy {
    const char *name;
    Noisy(const char *n) : name(n) { printf("enter %s\n", name); }
    ~Noisy() { printf("leave %s\n", name); }
};

void back(int depth);

void thrower(int depth) {
    Noisy n("second unit");
    if (depth == 0)
        throw Shared(10);
    if (depth == 1)
        throw depth;
    back(depth - 2);
}
