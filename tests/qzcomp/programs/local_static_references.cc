// A local static reference is bound on the first passage only: to the
// object its initializer names, or to a temporary that lives, with its
// destructor, until the program ends; also under a thread-safe guard, and
// when the function is inlined or the reference is its only local.
// clang-flags: -fno-threadsafe-statics
extern "C" int printf(const char *, ...);

int calls, k = 3;
int next() { return 42 + calls++; }

const int *seen;
int bindsOnce()
{
    static const int &i = next();
    int changed = seen && seen != &i;
    seen = &i;
    return i + 100 * changed;
}

struct S {
    int v;
    S(int x) : v(x) { printf("made %d\n", v); }
    ~S() { printf("gone %d\n", v); }
};
int temporary()
{
    static const S &s = S(next());
    return s.v;
}

int &toGlobal()
{
    static int &r = k;
    return r;
}

struct A {
    void *d;
};
static const A &staticA()
{
    static A s_static;
    return s_static;
}
A fromStatic()
{
    static const A &s = staticA();
    if (&s == 0)
        printf("null\n");
    return s;
}

#pragma thread_safe_init on
int guarded()
{
    static const long &l = next();
    return int(l);
}
#pragma thread_safe_init off

inline int inlined()
{
    static const int &i = k + 1;
    return i;
}

int main()
{
    int arr[] = {1, 1, 1, 1, 1, 1, 1};
    int first = bindsOnce();
    int second = bindsOnce() + arr[0];
    printf("once %d %d calls %d\n", first, second, calls);
    first = temporary();
    second = temporary();
    printf("temporary %d %d calls %d\n", first, second, calls);
    toGlobal() = 9;
    printf("global %d %d\n", k, toGlobal());
    fromStatic();
    first = guarded();
    second = guarded();
    printf("guarded %d %d calls %d\n", first, second, calls);
    first = inlined();
    second = inlined();
    printf("inlined %d %d\n", first, second);
    return 0;
}
