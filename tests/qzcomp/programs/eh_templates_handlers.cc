// Handlers in function-template instances: a handler's end destroys the
// exception object and goes on after the try block, also where the throw
// comes from another instance, where the handler returns, rethrows, or
// catches by value, and in whichever order the instances are made.
extern "C" int printf(const char *, ...);

struct Err {
    int code;
    Err(int c) : code(c) {}
    Err(const Err &o) : code(o.code) {}
    ~Err() { printf("~Err %d\n", code); }
};

template <class T> struct Guard {
    T *p;
    Guard(T *q) : p(q) {}
    ~Guard() { printf("release %d\n", (int)*p); }
};

template <class T> T checked(T v, T limit)
{
    if (v > limit)
        throw Err((int)v);
    return v;
}

// The throw comes from another instance, under a local with a destructor.
template <class T> int tryAll(const T *vals, int n, T limit)
{
    int ok = 0;
    for (int i = 0; i < n; ++i) {
        T copy = vals[i];
        Guard<T> g(&copy);
        try {
            checked(copy, limit);
            ++ok;
        } catch (const Err &e) {
            printf("caught %d\n", e.code);
        }
        printf("after %d\n", i);
    }
    return ok;
}

// The handler returns.
template <class T> int drain(T s)
{
    try {
        throw Err((int)s);
    } catch (Err &e) {
        return e.code * 10;
    }
}

// The handler takes a copy, then rethrows the original.
template <class T> void rethrower(T v)
{
    try {
        throw Err((int)v);
    } catch (Err x) {
        printf("inner %d\n", x.code);
        throw;
    }
}

template <class T> int nested(T v)
{
    int r = 0;
    try {
        try {
            checked(v, T(0));
        } catch (int) {
            r = -1;
        }
    } catch (...) {
        r = 1;
    }
    return r;
}

int main()
{
    int vals[] = {1, 9, 3};
    printf("ok %d\n", tryAll(vals, 3, 5));
    printf("drain %d\n", drain(4));
    double dv[] = {0.5, 7.5};
    printf("ok %d\n", tryAll(dv, 2, 1.0));
    try {
        rethrower('z');
    } catch (const Err &e) {
        printf("outer %d\n", e.code);
    }
    printf("nested %d %d\n", nested(2), nested(-2L));
    return 0;
}
