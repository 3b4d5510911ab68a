// A class value made for a return (return S(x);) is built in the result:
// no copy constructor is chosen for it, so a private S(S &) beside a public
// S(const S &) is not in the way, with or without a destructor.
//
// The same holds wherever an object is copy-initialised from a class
// rvalue: the copy is left out, and the copy constructor that would make
// it must take the value as an rvalue, which S(S &) cannot bind.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);

void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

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

static int byValue(S s) { return s.v; }
static int byValueD(D d) { return d.v; }

struct Holder {
    S fromCall, fromCast;
    D withDtor;
    Holder() : fromCall(makeS(1)), fromCast(S(2)), withDtor(makeD(3)) {}
};

int main()
{
    int v = makeS(5).v;
    printf("S %d copies %d\n", v, copies);
    v = makeD(4).v;
    printf("D %d copies %d destroyed %d\n", v, copies, destroyed);

    // Declarations and arguments copy-initialised from rvalues are built
    // in place, as clang's build does.
    S fromCall = makeS(6), fromCast = S(7), direct(makeS(8));
    printf("declared %d %d %d copies %d\n", fromCall.v, fromCast.v, direct.v, copies);
    printf("argument %d %d copies %d\n", byValue(makeS(10)), byValue(S(11)), copies);
    {
        D d = makeD(12), e = D(13);
        printf("declared D %d %d %d copies %d\n", d.v, e.v, byValueD(makeD(14)), copies);
    }
    printf("destroyed %d\n", destroyed);

    // A cast, a new-expression and a member initialiser from an rvalue may
    // copy it where clang's build does not: only the values without the
    // copy's mark are compared.
    S castOfCall = S(makeS(9));
    S *made = new S(makeS(15));
    D *madeD = new D(D(16));
    Holder h;
    printf("copied %d %d %d %d %d %d\n", castOfCall.v % 100, made->v % 100, madeD->v % 100, h.fromCall.v % 100,
           h.fromCast.v % 100, h.withDtor.v % 100);
    delete made;
    delete madeD;
    return 0;
}
