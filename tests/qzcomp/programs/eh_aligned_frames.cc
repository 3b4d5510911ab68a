// Functions whose locals ask for more alignment than the stack's 4 bytes and
// that have exception actions: a destructor to run when a call throws, a
// handler that reads and writes an aligned local and rethrows, and a frame
// that also allocates at run time. The unwinder must find those locals
// (below the frame's aligned base, not at a fixed place from EBP) to destroy
// them and to give the handler its exception, and the handler must find them
// again when it runs. Microsoft's tables cannot describe such a frame
// (qzcomp refuses it under them), so every build of ours takes its own.
// qz-flags: -exceptions qz
extern "C" void *_alloca(unsigned);

extern "C" int printf(const char *, ...);

typedef int aligned64 __attribute__((aligned(64)));

struct Thrown {
    int v;
    Thrown(int x) : v(x) {}
};

struct Counted {
    int *count;
    int add;
    Counted(int *c, int a) : count(c), add(a) {}
    ~Counted() { *count += add; }
};

int destroyed;

unsigned misaligned(const void *p) { return (unsigned)p & 63; }

void thrower(int n)
{
    if (n)
        throw Thrown(n);
}

// A clean-up action over an aligned local.
int cleanup(int n)
{
    __attribute__((aligned(64))) Counted c(&destroyed, 1);
    aligned64 i = n;
    unsigned bad = misaligned(&i) + misaligned(&c);
    thrower(n);
    return int(bad) + i;
}

// A handler in an aligned frame, which rethrows when n is large.
int handler(int n)
{
    aligned64 i = 5;
    Counted c(&destroyed, 10);
    try {
        thrower(n);
    } catch (Thrown &t) {
        i += t.v + int(misaligned(&i));
        if (n > 5)
            throw;
    }
    return i;
}

// Aligned locals beside an allocation made at run time.
int allocating(int n)
{
    char *p = (char *)_alloca(n + 1);
    aligned64 i = n;
    Counted c(&destroyed, 100);
    for (int k = 0; k <= n; ++k)
        p[k] = char(k);
    int bad = int(misaligned(&i));
    thrower(p[n] + bad);
    return i;
}

int main()
{
    int r1 = 0, r2 = handler(2), r3 = 0, r4 = 0;
    try {
        cleanup(3);
    } catch (Thrown &t) {
        r1 = t.v;
    }
    try {
        handler(7);
    } catch (Thrown &t) {
        r3 = t.v;
    }
    try {
        allocating(9);
    } catch (Thrown &t) {
        r4 = t.v;
    }
    printf("%d %d %d %d destroyed %d\n", r1, r2, r3, r4, destroyed);
    return r1 == 3 && r2 == 7 && r3 == 7 && r4 == 9 && destroyed == 121 ? 0 : 1;
}
