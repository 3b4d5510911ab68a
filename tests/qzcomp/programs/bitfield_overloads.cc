// Overload resolution, template deduction and __typeof__ see a bit-field
// with its declared type, not the smaller unit it is read through: fields
// of int, unsigned, short, long long, bool and enumeration type, narrow and
// filling a whole byte or half, read plainly and through the results of
// ++, compound assignment, assignment, the comma and ?: of two fields; a
// const reference bound to a field, or to those results, is bound to a
// copy; the promotions of a field (int for a narrow unsigned one) stay as
// they were.
extern "C" int printf(const char *, ...);

enum Colour { Red, Green, Blue };

struct S {
    int a : 3;
    unsigned b : 5;
    int c : 8;         // a whole byte: read as a plain byte
    unsigned d : 16;   // a whole half
    short e : 4;
    long long f : 6;
    long long g : 40;
    bool h : 1;
    Colour i : 2;
    int j : 32;        // the whole unit
    unsigned k : 20;
};

const char *g(int) { return "int"; }
const char *g(unsigned) { return "unsigned"; }
const char *g(signed char) { return "signed char"; }
const char *g(unsigned char) { return "unsigned char"; }
const char *g(short) { return "short"; }
const char *g(unsigned short) { return "unsigned short"; }
const char *g(long long) { return "long long"; }
const char *g(bool) { return "bool"; }
const char *g(Colour) { return "Colour"; }

// Without an exact match: a narrow field promotes to int, which beats the
// conversion to long; a field wider than int converts.
const char *p(int) { return "int"; }
const char *p(long) { return "long"; }

template <class T> struct Name { static const char *get() { return "other"; } };
template <> struct Name<int> { static const char *get() { return "int"; } };
template <> struct Name<unsigned> { static const char *get() { return "unsigned"; } };
template <> struct Name<signed char> { static const char *get() { return "signed char"; } };
template <> struct Name<unsigned char> { static const char *get() { return "unsigned char"; } };
template <> struct Name<short> { static const char *get() { return "short"; } };
template <> struct Name<unsigned short> { static const char *get() { return "unsigned short"; } };
template <> struct Name<long long> { static const char *get() { return "long long"; } };
template <> struct Name<bool> { static const char *get() { return "bool"; } };
template <> struct Name<Colour> { static const char *get() { return "Colour"; } };

template <class T> const char *byRef(const T &) { return Name<T>::get(); }
int bySmall(const signed char &x) { return x; }
template <class T> int sizeByValue(T) { return int(sizeof(T)); }
template <class T> const char *byValue(T) { return Name<T>::get(); }

struct Row {
    const char *form, *overload, *deducedRef, *deducedValue;
    int size;
};

int main()
{
    S s;
    s.a = -3;
    s.b = 29;
    s.c = -100;
    s.d = 60000;
    s.e = -5;
    s.f = -20;
    s.g = 1000000000000LL;
    s.h = true;
    s.i = Blue;
    s.j = -7;
    s.k = 1000000;
    const Row rows[] = {
        {"a", g(s.a), byRef(s.a), byValue(s.a), sizeByValue(s.a)},
        {"b", g(s.b), byRef(s.b), byValue(s.b), sizeByValue(s.b)},
        {"c", g(s.c), byRef(s.c), byValue(s.c), sizeByValue(s.c)},
        {"d", g(s.d), byRef(s.d), byValue(s.d), sizeByValue(s.d)},
        {"e", g(s.e), byRef(s.e), byValue(s.e), sizeByValue(s.e)},
        {"f", g(s.f), byRef(s.f), byValue(s.f), sizeByValue(s.f)},
        {"g", g(s.g), byRef(s.g), byValue(s.g), sizeByValue(s.g)},
        {"h", g(s.h), byRef(s.h), byValue(s.h), sizeByValue(s.h)},
        {"i", g(s.i), byRef(s.i), byValue(s.i), sizeByValue(s.i)},
        {"j", g(s.j), byRef(s.j), byValue(s.j), sizeByValue(s.j)},
        {"k", g(s.k), byRef(s.k), byValue(s.k), sizeByValue(s.k)},
        {"++a", g(++s.a), byRef(++s.a), byValue(++s.a), sizeByValue(++s.a)},
        {"--c", g(--s.c), byRef(--s.c), byValue(--s.c), sizeByValue(--s.c)},
        {"a++", g(s.a++), byRef(s.a++), byValue(s.a++), sizeByValue(s.a++)},
        {"b += 1", g(s.b += 1), byRef(s.b += 1), byValue(s.b += 1), sizeByValue(s.b += 1)},
        {"e *= 1", g(s.e *= 1), byRef(s.e *= 1), byValue(s.e *= 1), sizeByValue(s.e *= 1)},
        {"a = 1", g(s.a = 1), byRef(s.a = 1), byValue(s.a = 1), sizeByValue(s.a = 1)},
        {"0, c", g((0, s.c)), byRef((0, s.c)), byValue((0, s.c)), sizeByValue((0, s.c))},
        {"?: a a", g(s.h ? s.a : s.a), byRef(s.h ? s.a : s.a), byValue(s.h ? s.a : s.a),
         sizeByValue(s.h ? s.a : s.a)},
        {"?: d d", g(s.h ? s.d : s.d), byRef(s.h ? s.d : s.d), byValue(s.h ? s.d : s.d),
         sizeByValue(s.h ? s.d : s.d)},
        {"a + 0", g(s.a + 0), byRef(s.a + 0), byValue(s.a + 0), sizeByValue(s.a + 0)},
        {"b + 0", g(s.b + 0), byRef(s.b + 0), byValue(s.b + 0), sizeByValue(s.b + 0)},
        {"f + 0", g(s.f + 0), byRef(s.f + 0), byValue(s.f + 0), sizeByValue(s.f + 0)},
    };
    for (unsigned n = 0; n < sizeof rows / sizeof rows[0]; ++n)
        printf("%-7s %-14s %-14s %-14s %d\n", rows[n].form, rows[n].overload, rows[n].deducedRef,
               rows[n].deducedValue, rows[n].size);

    const char *promoted[] = {p(s.a), p(s.b), p(s.c), p(s.d), p(s.e), p(s.f), p(s.h)};
    for (unsigned n = 0; n < sizeof promoted / sizeof promoted[0]; ++n)
        printf("%s ", promoted[n]);
    printf("\n");

    __typeof__(s.a) ta = 0;
    __typeof__(s.b) tb = 0;
    __typeof__(s.c) tc = 0;
    __typeof__(s.d) td = 0;
    __typeof__(s.f) tf = 0;
    printf("typeof %s %s %s %s %s\n", byValue(ta), byValue(tb), byValue(tc), byValue(td), byValue(tf));
    printf("sizes %d %d %d %d %d\n", int(sizeof ta), int(sizeof tb), int(sizeof tc), int(sizeof td), int(sizeof tf));

    // A const reference is bound to a copy: later stores leave it alone.
    const int &ra = s.a, &rc = s.c, &rj = s.j;
    const unsigned &rb = s.b;
    const int &rCond = s.h ? s.j : s.j, &rCondNarrow = s.h ? s.a : s.c;
    const unsigned &rAssigned = (s.d += 1);
    const int &rIncremented = ++s.j;
    int viaSmall = bySmall(s.h ? s.a : s.a);
    s.a = 2;
    s.b = 3;
    s.c = 4;
    s.d = 5;
    s.j = 6;
    printf("refs %d %u %d %d %d %d %u %d %d\n", ra, rb, rc, rj, rCond, rCondNarrow, rAssigned, rIncremented,
           viaSmall);

    // The values the fields hold and their promotions stay as they were.
    printf("values %d %u %d %u %d %d %d %d\n", s.a, s.b, s.c, s.d, s.e, int(s.f), int(s.h), int(s.i));
    printf("signs %d %d\n", s.b - 10 < 0, s.d - 70000 < 0);
    printf("sizeofs %d %d %d %d\n", int(sizeof(s.a + 0)), int(sizeof(s.b + 0)), int(sizeof(s.f + 0)),
           int(sizeof(s.h + 0)));
    return 0;
}
