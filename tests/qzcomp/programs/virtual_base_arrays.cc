// Arrays of classes with a virtual base, whose constructors take the
// most-derived flag: new[] and delete[], a member array, a static array and
// local arrays long enough for the run-time helpers, which pass each
// element alone (its constructor is reached through a wrapper).
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
extern "C" void free(void *);
void *operator new(unsigned n) { return malloc(n); }
void operator delete(void *p) { free(p); }
void *operator new[](unsigned n) { return malloc(n); }
void operator delete[](void *p) { free(p); }

int made, destroyed;
struct Foo {
    int f;
    Foo() : f(3) { ++made; }
    ~Foo() { ++destroyed; }
};
struct Bar : virtual Foo {};
struct Baz : virtual Foo {
    int b;
    Baz(int x = 4) : b(x) {}
};
struct P {
    int q;
    P() : q(2) {}
};
struct Q : virtual P {
    int r;
    Q() : r(1) {}
};
struct Holder {
    int pad;
    Bar bars[3];
    Q qs[12];
};
Baz statics[10];

int main()
{
    printf("%d %d %d\n", statics[9].b, statics[9].f, made);
    delete[] new Bar[2];
    printf("%d %d\n", made, destroyed);
    {
        Holder h;
        printf("%d %d %d\n", h.bars[2].f, h.qs[11].r, h.qs[11].q);
    }
    printf("%d %d\n", made, destroyed);
    {
        Baz local[10];
        Q plain[11];
        printf("%d %d %d %d\n", local[9].b, local[9].f, plain[10].r, plain[10].q);
    }
    Q *pq = new Q[5];
    Baz *pb = new Baz[5];
    printf("%d %d %d %d\n", pq[4].r, pq[4].q, pb[4].b, pb[4].f);
    delete[] pq;
    delete[] pb;
    printf("%d %d\n", made, destroyed);
    return 0;
}
