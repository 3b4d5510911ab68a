// A thrown class rvalue (throw f(); throw S(x);) is built in the exception
// object: the copy constructor that would copy it takes it as an rvalue, so
// a private S(S &) beside a public S(const S &) is not in the way. (It is
// defined because clang's throw information names it; nothing calls it.)
extern "C" int printf(const char *, ...);

static int copies, destroyed;

struct S {
    int v;
    S(int x) : v(x) {}
    S(const S &o) : v(o.v + 100) { ++copies; }
private:
    S(S &o) : v(o.v + 1000) { ++copies; }
};

struct D {
    int v;
    D(int x) : v(x) {}
    D(const D &o) : v(o.v + 100) { ++copies; }
    ~D() { ++destroyed; }
private:
    D(D &o) : v(o.v + 1000) { ++copies; }
};

S makeS(int x) { return S(x + 1); }
D makeD(int x) { return D(x + 2); }

int main()
{
    try {
        throw makeS(1);
    } catch (const S &caught) {
        printf("S from a call %d copies %d\n", caught.v, copies);
    }
    try {
        throw S(2);
    } catch (const S &caught) {
        printf("S made %d copies %d\n", caught.v, copies);
    }
    try {
        throw makeD(3);
    } catch (const D &caught) {
        printf("D from a call %d copies %d destroyed %d\n", caught.v, copies, destroyed);
    }
    try {
        throw D(4);
    } catch (const D &caught) {
        printf("D made %d copies %d destroyed %d\n", caught.v, copies, destroyed);
    }
    printf("destroyed %d\n", destroyed);
    return 0;
}
