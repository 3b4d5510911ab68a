// The first member of a class temporary lies at the temporary's address but
// is a subobject: passing it by value or initializing an object from it
// copies it through the copy constructor, and the temporary's constructor
// builds the whole temporary, not the copy.
extern "C" int printf(const char *, ...);

static int made, copied;

struct A {
    int v;
    A() : v(1) { ++made; }
    A(const A &o) : v(o.v + 10) { ++copied; }
};

struct B {
    A a;
    int tail[4];
    B() { tail[0] = tail[1] = tail[2] = tail[3] = 7; }
};

struct Outer {
    B b;
    char c;
};

static int take(A a) { return a.v; }

int main()
{
    int guard[4] = {3, 3, 3, 3};
    int got = take(B().a);
    printf("by value %d made %d copied %d\n", got, made, copied);
    A x = B().a;
    printf("init %d made %d copied %d\n", x.v, made, copied);
    got = take(Outer().b.a);
    printf("nested %d made %d copied %d\n", got, made, copied);
    printf("guard %d %d %d %d\n", guard[0], guard[1], guard[2], guard[3]);
    return 0;
}
