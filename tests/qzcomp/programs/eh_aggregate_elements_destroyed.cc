// When a part of a brace-initialized aggregate throws, every part already
// built is destroyed, newest first: whole elements of an array of
// aggregates whose members have destructors, the members of a plain
// aggregate, and the inner aggregates of nested ones, in automatic and
// local static objects.
// clang-flags: -fno-threadsafe-statics
extern "C" int printf(const char *, ...);

struct A {
    int v;
    A(int v) : v(v) { printf("A%d\n", v); }
    A(const A &o) : v(o.v) { printf("copy A%d\n", v); }
    ~A() { printf("~A%d\n", v); }
};
int failAt = -1;
A make(int v)
{
    if (v == failAt)
        throw v;
    return A(v);
}

struct Whole {
    A a;
    int n;
};
struct Pair {
    A first;
    A second;
};
struct Nested {
    Pair p;
    Whole w;
    A last;
};
struct Deep {
    Whole rows[2][2];
};

void arrayOfAggregates()
{
    Whole w[3] = {{make(1), 1}, {make(2), 2}, {make(3), 3}};
    printf("built %d\n", w[2].n);
}
void plainAggregate()
{
    Pair p = {make(1), make(2)};
    printf("built %d\n", p.second.v);
}
void nestedAggregate()
{
    Nested n = {{make(1), make(2)}, {make(3), 3}, make(4)};
    printf("built %d\n", n.last.v);
}
void arrayOfNested()
{
    Pair p[2] = {{make(1), make(2)}, {make(3), make(4)}};
    printf("built %d\n", p[1].second.v);
}
void arrayInAggregate()
{
    Deep d = {{{{make(1), 1}, {make(2), 2}}, {{make(3), 3}, {make(4), 4}}}};
    printf("built %d\n", d.rows[1][1].n);
}
void staticArray()
{
    static Whole w[2] = {{make(1), 1}, {make(2), 2}};
    printf("built %d\n", w[1].n);
}
void staticAggregate()
{
    static Nested n = {{make(1), make(2)}, {make(3), 3}, make(4)};
    printf("built %d\n", n.last.v);
}
void staticClassArray()
{
    static A a[3] = {make(1), make(2), make(3)};
    printf("built %d\n", a[2].v);
}
template <int N> void staticInTemplate()
{
    static Whole w[2] = {{make(N), 1}, {make(N + 1), 2}};
    static A a[2] = {make(N + 2), make(N + 3)};
    printf("built %d %d\n", w[1].n, a[1].v);
}

void run(const char *name, void (*f)(), int from, int to)
{
    for (int fail = from; fail <= to; ++fail) {
        failAt = fail;
        printf("%s fail at %d\n", name, fail);
        try {
            f();
        } catch (int v) {
            printf("caught %d\n", v);
        }
    }
}

int main()
{
    run("array", arrayOfAggregates, 1, 4);
    run("plain", plainAggregate, 1, 3);
    run("nested", nestedAggregate, 1, 5);
    run("array of nested", arrayOfNested, 1, 5);
    run("array in aggregate", arrayInAggregate, 1, 5);
    // The static is built on its first call that completes; those that throw
    // leave it unbuilt and the next call tries again.
    run("static", staticArray, 2, 3);
    run("static aggregate", staticAggregate, 2, 5);
    run("static class array", staticClassArray, 2, 4);
    run("static in template", staticInTemplate<1>, 2, 5);
    return 0;
}
