// Locals stored before a call that throws and stored again after it, which
// only the handler reads: the first stores reach the handler, for a scalar,
// a floating value, a pointer, a byte, a plain struct and a class whose
// constructor is inlined, in an inner and an outer try, in a loop, and
// where the value flows on past the handler to the code after the try.
extern "C" int printf(const char *, ...);

struct Fault { int code; };
struct Pair { int a; short b; };
struct Data {
    int nr;
    Data() : nr(66) {}
};

static int thrown;
static Data getData(int i)
{
    if (i) {
        Fault f = {i};
        ++thrown;
        throw f;
    }
    Data data;
    data.nr = i;
    return data;
}
static int mayThrow(int i)
{
    if (i > 2) {
        Fault f = {i};
        throw f;
    }
    return i * 3;
}

static int classLocal(int i)
{
    Data data;
    try {
        data = getData(i);
    } catch (Fault &) {
        return data.nr;
    }
    return data.nr + 1000;
}

static int scalars(int i)
{
    int n = 11;
    double d = 2.5;
    char c = 'x';
    int *p = &thrown;
    Pair pair = {7, 8};
    try {
        int r = mayThrow(i);
        n = r;
        d = r * 0.5;
        c = 'y';
        p = 0;
        pair.a = r;
        pair.b = 1;
    } catch (Fault &f) {
        return f.code * 100000 + n * 1000 + int(d * 10) + c + (p == &thrown) * 7 + pair.a * 10 + pair.b;
    }
    return n + int(d) + c + (p != 0) + pair.a + pair.b;
}

// The value stored first comes out of the try by the handler's way only.
static int pastHandler(int i)
{
    int kept = 5;
    Data data;
    try {
        kept = mayThrow(i);
        data = getData(i > 3);
    } catch (Fault &) {
    }
    return kept * 1000 + data.nr;
}

static int nested(int i)
{
    int outer = 1, inner = 2;
    try {
        try {
            inner = mayThrow(i);
            outer = inner + 1;
            inner = 40;
        } catch (Fault &) {
            outer += inner * 10;
        }
        inner = 3;
        mayThrow(i + 2);
        outer = 99;
    } catch (Fault &f) {
        return f.code * 1000 + outer;
    }
    return outer * 100 + inner;
}

static int inLoop(int n)
{
    int caught = 0, last = -1;
    for (int i = 0; i < n; ++i) {
        last = i;
        try {
            int v = mayThrow(i);
            last = v + 100;
        } catch (Fault &) {
            caught += last;
        }
    }
    return caught * 1000 + last;
}

int main()
{
    for (int i = 0; i < 6; ++i)
        printf("%d: %d %d %d %d\n", i, classLocal(i), scalars(i), pastHandler(i), nested(i));
    printf("%d %d\n", inLoop(6), thrown);
    return 0;
}
