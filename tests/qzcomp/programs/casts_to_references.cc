// A cast written `(T &)x` is a static_cast where one applies and a
// reinterpret_cast of x's address otherwise: `(int &)u` of an unsigned long
// names u itself, a reference to const of another arithmetic type binds to
// a converted temporary, an unrelated class is reinterpreted. The functions
// that build class temporaries have their code generated late, after the
// declaration's own memory is gone.
extern "C" int printf(const char *, ...);

struct K { int a; };
struct Q {
    int b;
    Q() : b(0) {}
};

inline void bump(long &l) { ++(int &)l; }

template <class T> int low(T &v)
{
    (short &)v = 0x1234;
    return (int)v;
}

int main()
{
    unsigned long u = 7;
    (int &)u = 5;
    printf("unsigned long as int %lu\n", u);
    const int &c = (const int &)u;
    u = 9;
    printf("temporary %d, object %lu\n", c, u);
    float f = 1.5f;
    const int &fi = (const int &)f;
    (unsigned &)f = 0x3f800000u;
    printf("float converted %d, bits %g\n", fi, f);

    K k;
    k.a = 3;
    (Q &)k = Q();
    printf("class reinterpreted %d\n", k.a);
    ((Q &)k).b = 11;
    printf("member through it %d\n", k.a);

    const int ci = 4;
    int &w = (int &)ci;
    printf("const cast away %d\n", w == 4);
    int i = 0x100;
    (char &)i = 1;
    printf("low byte %x\n", i);
    long l = 3;
    ++(int &)l;
    bump(l);
    printf("incremented %ld\n", l);
    int same = 1;
    (int &)same += 2;
    printf("same type %d\n", same);
    int t = 0x7fff0000;
    printf("template %x\n", low(t));
    return 0;
}
