// An exception thrown by an override leaves a virtual call whose static
// callee cannot throw: the caller's locals are destroyed and its handler
// entered all the same.
extern "C" int printf(const char *, ...);

struct K {
    int n;
    K(int n) : n(n) {}
    ~K() { printf("~K%d\n", n); }
};
struct B {
    virtual int run(int x) { return x; }
};
struct D : B {
    int run(int x) {
        if (x > 1)
            throw x;
        return x + 10;
    }
};

int call(B &b, int x) {
    K k(x);
    return b.run(x);
}

int main() {
    D d;
    B b;
    for (int i = 1; i <= 2; ++i) {
        try {
            printf("base %d\n", call(b, i));
            printf("derived %d\n", call(d, i));
        } catch (int e) {
            printf("caught %d\n", e);
        }
    }
    return 0;
}
