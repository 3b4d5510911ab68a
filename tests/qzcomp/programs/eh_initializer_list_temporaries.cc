// Class temporaries a brace list makes that outlive their element are
// destroyed when an exception leaves the list: a default argument's when
// the element's own constructor throws, and those bound to reference
// members when a later member's temporary throws as it is built.
extern "C" int printf(const char *, ...);

static int throwAt, built;

static void made(const char *kind, int id)
{
    printf(" +%s%d", kind, id);
    if (++built == throwAt) {
        printf(" throw");
        throw id;
    }
}

struct A {
    int id;
    A(int i = 0) : id(i) { made("A", id); }
    ~A() { printf(" -A%d", id); }
};
static A make(int i) { return A(i); }

struct B {
    int i;
    B(int i, const A &a = A(9)) : i(i) { made("B", i + a.id * 0); }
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
};

static void element() { B b[] = {1}; }
static void members()
{
    Refs r = {1, Derived(2), Virtual(3), make(4)};
    printf(" body");
}

static void run(const char *name, void (*body)())
{
    for (throwAt = 1;; ++throwAt) {
        built = 0;
        printf("%s %d:", name, throwAt);
        try {
            body();
            printf(" done\n");
            return;
        } catch (int i) {
            printf(" caught %d\n", i);
        }
    }
}

int main()
{
    run("element", element);
    run("members", members);
    return 0;
}
