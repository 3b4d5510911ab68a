// A statement expression runs only when its operand is evaluated, in C++:
// class members, bool results, templates, member functions, references.
extern "C" int printf(const char *, ...);

static char trace[64];
static int traced;

static void note(char c)
{
    // Recording stops at 63 characters so that main can still write the terminating zero at
    // trace[traced].
    if (traced < 63)
        trace[traced++] = c;
}

struct Point {
    int x, y;
    Point(int a, int b) : x(a), y(b) {}
    int sum() const { return x + y; }
};

static int pick(bool c, const Point *p)
{
    // The block doubles a copy, so *p keeps its values: (3, 4) gives 6 + 4 = 10. With c false, p
    // may be null because the block never runs, and the result is -1.
    return c ? ({ Point t = *p; note('p'); t.x *= 2; t.sum(); }) : Point(0, -1).sum();
}

template <class T> T guarded(const T *p, T fallback)
{
    return p ? ({ T v = *p; note('g'); v + v; }) : fallback;
}

struct Counter {
    int n;
    // The addition changes n before the comparison: n = 3 and *p = 4 leave n at 7 and yield true.
    // A null p leaves n alone.
    bool bump(const int *p) { return p && ({ note('b'); n += *p; n > 5; }); }
    bool either(const int *p) const { return !p || ({ note('e'); *p == n; }); }
};

static int reference(bool c, const int *p)
{
    // The conditional yields an int value, not *p itself, and binding it to r keeps that temporary
    // alive until the return.
    const int &r = c ? ({ note('r'); *p; }) : 0;
    return r;
}

// Temporaries with destructors beside the statement expression, in the
// same arm and in the other: each is destroyed once, when it was made.
static int made, gone;

struct Counted {
    int v;
    Counted(int x) : v(x) { ++made; }
    Counted(const Counted &o) : v(o.v) { ++made; }
    ~Counted() { ++gone; }
    int get() const { return v; }
};

static int temporaries(bool c, const int *p)
{
    // The arm taken makes one Counted, so the two calls in main leave made and gone both at 2.
    return c ? Counted(5).get() + ({ note('c'); *p; }) : Counted(7).get();
}

static void voids(bool c)
{
    c ? ({ note('v'); }) : void();
    (c ? (void)0 : ({ note('w'); }));
}

int main()
{
    int four = 4, *none = 0;
    Point base(3, 4);
    int a = pick(true, &base);
    int b = pick(false, 0);
    printf("pick %d %d\n", a, b);
    double half = 1.25;
    double g1 = guarded(&half, 0.0);
    // A literal 0 gives nothing to deduce T from, so T is named here.
    double g2 = guarded<double>(0, 9.0);
    int g3 = guarded(&four, 0);
    printf("guarded %.2f %.2f %d\n", g1, g2, g3);
    Counter counter = {3};
    bool c1 = counter.bump(&four);
    bool c2 = counter.bump(0);
    bool c3 = counter.either(0);
    bool c4 = counter.either(&four);
    printf("counter %d %d %d %d %d\n", c1, c2, c3, c4, counter.n);
    a = reference(true, &four);
    b = reference(false, none);
    printf("reference %d %d\n", a, b);
    a = temporaries(true, &four);
    b = temporaries(false, none);
    printf("temporaries %d %d made %d gone %d\n", a, b, made, gone);
    voids(true);
    voids(false);
    trace[traced] = 0;
    // Skipped operands leave no letter, so the expected trace is pggbercvw.
    printf("trace %s\n", trace);
    return 0;
}
