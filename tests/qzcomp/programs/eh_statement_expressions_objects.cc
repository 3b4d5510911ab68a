// Exceptions through C++ statement expressions whose objects need
// destruction: a throw inside the block destroys its objects built so far;
// a throw later in the full expression that uses a class value destroys the
// value held for it, and the objects the block made are already gone.
extern "C" int printf(const char *, ...);

struct A {
    int I;
    A(int i) : I(i) { printf("make %d\n", I); }
    A(const A &a) : I(a.I) { printf("copy %d\n", I); }
    ~A() { printf("end %d\n", I); }
};

int fail(int v)
{
    if (v)
        throw v;
    return 0;
}
int use(const A &a, int b) { return a.I + b; }

int main()
{
    try {
        int v = ({
            A a(1);
            A b(2);
            fail(3);
            a.I + b.I;
        });
        printf("not reached %d\n", v);
    } catch (int e) {
        printf("caught %d\n", e);
    }
    try {
        printf("%d\n", (use(({ A a(4); A(a.I + 1); }), 0), fail(6)));
    } catch (int e) {
        printf("caught %d\n", e);
    }
    try {
        A y = ({ A a(7); if (a.I) fail(8); a; });
        printf("not reached %d\n", y.I);
    } catch (int e) {
        printf("caught %d\n", e);
    }
    printf("%d\n", use(({ A a(9); A(a.I + 1); }), fail(0)));
    return 0;
}
