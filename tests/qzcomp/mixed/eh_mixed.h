// What both halves of the mixed exception program share: the thrown class
// (matched by its type descriptor's name, copied by its copy constructor)
// and a local whose destructor shows that a frame was unwound.
extern "C" int printf(const char *, ...);

struct Shared {
    int code;
    Shared(int c) : code(c) {}
    Shared(const Shared &o) : code(o.code) { printf("copy Shared %d\n", code); }
    ~Shared() { printf("~Shared %d\n", code); }
};

struct Noisy {
    const char *name;
    Noisy(const char *n) : name(n) { printf("enter %s\n", name); }
    ~Noisy() { printf("leave %s\n", name); }
};

void qzThrows(int what);     // the qz half
void qzPasses(int what);
void clangPasses(int what);  // clang's half
int clangCatches(int what);
