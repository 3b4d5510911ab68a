// A class value made for a return (return S(x);) is built in the result:
// no copy constructor is chosen for it, so a private S(S &) beside a public
// S(const S &) is not in the way, with or without a destructor.
extern "C" int printf(const char *, ...);

static int copies, destroyed;

struct S {
    int v;
    S(int x) : v(x) {}
    S(const S &o) : v(o.v + 100) { ++copies; }
private:
    S(S &);
};

struct D {
    int v;
    D(int x) : v(x) {}
    D(const D &o) : v(o.v + 100) { ++copies; }
    ~D() { ++destroyed; }
private:
    D(D &);
};

S makeS(int x)
{
    int result = x * 2;
    return S(result + 1);
}

D makeD(int x) { return D(x + 3); }

int main()
{
    int v = makeS(5).v;
    printf("S %d copies %d\n", v, copies);
    v = makeD(4).v;
    printf("D %d copies %d destroyed %d\n", v, copies, destroyed);
    return 0;
}
