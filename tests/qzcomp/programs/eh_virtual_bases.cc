// Classes with virtual bases thrown and caught: a copy into a handler's
// object by value, again and again in a loop (the copy constructor takes
// the most-derived flag), and a virtual base caught by reference at its
// place in the thrown object. Copy constructors with further parameters
// that have defaults copy into handlers too, with and without virtual bases.
extern "C" int printf(const char *, ...);
void operator delete(void *) {}

struct V {
    int v;
    V(int x) : v(x) {}
    V(const V &o) : v(o.v) { printf("copy V %d\n", v); }
    virtual ~V() { printf("~V %d\n", v); }
};
struct W : virtual V {
    int w;
    W(int x) : V(x), w(x * 2) {}
    W(const W &o) : V(o), w(o.w) { printf("copy W %d\n", w); }
    ~W() { printf("~W %d\n", w); }
};
struct Pad {
    int pad[3];
    Pad() { pad[0] = 1; }
};
struct X : Pad, W {
    X(int x) : V(x + 100), W(x) {}
};

struct Extra {
    int e;
    Extra(int x) : e(x) {}
    Extra(const Extra &o, int add = 40, long long big = 1LL << 40, bool mark = true) : e(o.e + add) {
        printf("copy Extra %d %d %d\n", o.e, int(big >> 40), mark);
    }
    ~Extra() { printf("~Extra %d\n", e); }
};
struct ExtraW : virtual V {
    int w;
    ExtraW(int x) : V(x), w(x) {}
    ExtraW(const ExtraW &o, int add = 7) : V(o), w(o.w + add) { printf("copy ExtraW %d\n", w); }
    ~ExtraW() { printf("~ExtraW %d\n", w); }
};

int main() {
    for (int i = 0; i < 3; ++i) {
        try {
            throw Extra(i);
        } catch (Extra e) {
            printf("caught Extra %d\n", e.e);
        }
        try {
            throw ExtraW(i);
        } catch (ExtraW w) {
            printf("caught ExtraW %d %d\n", w.v, w.w);
        }
    }
    for (int i = 0; i < 3; ++i) {
        try {
            throw W(i);
        } catch (W w) {
            printf("caught W %d %d\n", w.v, w.w);
        }
    }
    for (int i = 0; i < 2; ++i) {
        try {
            throw X(i);
        } catch (V &v) {
            printf("caught V& %d\n", v.v);
        }
    }
    return 0;
}
