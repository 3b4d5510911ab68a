// Temporaries live until the end of their full expression and are destroyed
// newest first; those in an operand of &&, || or ?: are built, and so
// destroyed, only when that operand is evaluated; a temporary bound to a
// reference lives as long as the reference. The arguments of one call are
// built last to first, so their temporaries are destroyed first to last.
extern "C" int printf(const char *, ...);

struct K {
    int id;
    K(int i) : id(i) { printf("K(%d)\n", id); }
    ~K() { printf("~K(%d)\n", id); }
    int get() const { return id; }
    bool ok() const { return id > 0; }
};

static int value(const K &k) { return k.id; }
static int both(const K &a, const K &b) { return a.id * 100 + b.id; }
static int sum(int a, int b, int c) { return a + b + c; }

static int pick(int c) {
    return c ? K(1).get() : K(2).get();
}

extern "C" int main() {
    int x = K(5).get() + K(6).get();
    printf("x %d\n", x);
    printf("value %d\n", value(K(7)));
    printf("both %d\n", both(K(8), K(9)));
    printf("sum %d\n", sum(K(11).get(), 12, K(13).get()));
    printf("nested %d\n", value(K(both(K(14), K(15)))));
    for (int i = -1; i <= 1; ++i) {
        if (K(i).ok() && K(10 + i).ok())
            printf("both %d\n", i);
        if (K(20 + i).get() > 20 || K(30 + i).ok())
            printf("either %d\n", i);
    }
    printf("pick %d %d\n", pick(1), pick(0));
    {
        const K &r = K(40);
        printf("bound %d\n", r.get());
    }
    int n = 0;
    while (K(50 + n).get() < 52)
        ++n;
    printf("n %d\n", n);
    return K(3).get() - 3;
}
