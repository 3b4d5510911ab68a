// Class temporaries made while a brace list initializes an object: those
// an array element's constructor takes (a default argument's, a function's
// result) last until the whole list is done, and those bound to reference
// members of an aggregate last as long as the aggregate, each destroyed
// newest first: in a function body, in a local static (until exit) and in
// a global built before main.
// clang-flags: -fno-threadsafe-statics
extern "C" int printf(const char *, ...);

static int alive, serial;

struct A {
    int id;
    A() : id(++serial) { ++alive; }
    A(int i) : id(i) { ++alive; }
    A(const A &o) : id(o.id + 100) { ++alive; }
    ~A()
    {
        --alive;
        printf(" -A%d", id);
    }
};
static A make() { return A(50); }

struct B {
    int i;
    B(int i, const A &a = A()) : i(i) { printf(" B%d(A%d alive %d)", i, a.id, alive); }
    ~B() { printf(" -B%d", i); }
};

struct D {
    int i;
};
struct Derived : D, A {
    Derived(int i) : A(i) {}
};
struct Virtual : D, virtual A {
    Virtual(int i) : A(i) {}
};
struct Refs {
    const A &plain;
    const A &base;
    const A &virtualBase;
    const A &result;
    int n;
};
struct Owner {
    const A &r;
    ~Owner() { printf(" -Owner(A%d)", r.id); }
};

struct Traced {
    int id;
    Traced(int i) : id(i) { printf(" +T%d", i); }
    ~Traced() { printf(" -T%d\n", id); }
};
struct TracedRefs {
    const Traced &a;
    const Traced &b;
};
struct Wants {
    int i;
    Wants(int i, const Traced &t = Traced(0)) : i(i) { printf(" W%d(T%d)", i, t.id); }
};
static Traced makeTraced(int i) { return Traced(i); }
TracedRefs globalRefs = {Traced(1), makeTraced(2)};
Wants globalArray[] = {3, 4};

static void once()
{
    static TracedRefs refs = {Traced(5), makeTraced(6)};
    static Wants array[] = {7, 8};
    printf(" once %d %d %d\n", refs.a.id, refs.b.id, array[1].i);
}

int main()
{
    printf(" main %d %d %d\n", globalRefs.a.id, globalRefs.b.id, globalArray[1].i);
    once();
    once();
    {
        B b[] = {1, 2, B(3, make())};
        printf("\n body, alive %d\n", alive);
    }
    printf("\n");
    {
        B grid[2][2] = {{4, 5}, {6, 7}};
        printf("\n body, alive %d\n", alive);
    }
    printf("\n");
    {
        Refs r = {1, Derived(2), Virtual(3), make(), 9};
        printf(" body %d %d %d %d %d alive %d\n", r.plain.id, r.base.id, r.virtualBase.id, r.result.id, r.n,
               alive);
    }
    printf("\n");
    {
        Owner o[2] = {{A(7)}, {A(8)}};
        printf(" body %d %d alive %d\n", o[0].r.id, o[1].r.id, alive);
    }
    printf("\n alive %d\n", alive);
    return alive;
}
