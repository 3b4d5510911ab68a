// Classes with virtual bases thrown and caught: a copy into a handler's
// object by value, again and again in a loop (the copy constructor takes
// the most-derived flag), and a virtual base caught by reference at its
// place in the thrown object.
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

int main() {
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
