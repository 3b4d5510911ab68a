// A conditional whose other branch is a throw designates the object of the
// branch that does not throw: it is copied from, bound to references and
// has its address taken, and the throw still happens when it is chosen.
extern "C" int printf(const char *, ...);

struct S {
    int v;
    S() : v(0) {}
    explicit S(int v_) : v(v_) {}
    S(const S &o) : v(o.v) {}
};

S pick(bool b, int v)
{
    const S m(v);
    return b ? m : throw v;
}

S pickOther(bool b, S &s) { return b ? throw 1 : s; }

void show(const S &s) { printf("show %d\n", s.v); }

int main()
{
    S s = pick(true, 40);
    printf("%d\n", s.v);
    try {
        pick(false, 9);
    } catch (int e) {
        printf("caught %d\n", e);
    }
    S t;
    t.v = 5;
    printf("%d\n", pickOther(false, t).v);
    show(true ? t : throw 2);
    int i = 3;
    int &r = i > 0 ? i : throw 3;
    r += 4;
    S *p = &(i > 0 ? t : throw 4);
    p->v = 11;
    printf("%d %d\n", i, t.v);
    try {
        int &q = i < 0 ? i : throw 5;
        printf("not reached %d\n", q);
    } catch (int e) {
        printf("caught %d\n", e);
    }
    return 0;
}
