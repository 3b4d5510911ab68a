// Calls of inline functions, expanded inside expressions and at statement
// level: a statement body called in the right operand of && and of ?: runs
// only when it is reached, arguments with side effects are evaluated once
// even when the callee ignores them, arguments the callee assigns or takes
// the address of are copies, loops, switches and labels of a body work in
// every copy, and recursive and mutually recursive bodies end. Calls are
// made in the order of the build without inlining: arguments from the last.
extern "C" int printf(const char *, ...);

static int trace[32], traced;
static void note(int v) { trace[traced++ & 31] = v; }

inline int triple(int x) { return x * 3 + 1; }
inline int ignore(int) { return 5; }
inline int twiceNoted(int x) { note(x); return x * 2; }

// Statement bodies.
inline int clamp(int v, int lo, int hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}
inline int sumTo(int n)
{
    int s = 0;
    for (int i = 1; i <= n; ++i)
        s += i;
    return s;
}
inline int kind(int c)
{
    switch (c) {
    case 0: return 10;
    case 1: case 2: return 20;
    default: break;
    }
    return 30;
}
inline int countDown(int n)
{
    int steps = 0;
again:
    if (n > 0) {
        --n;
        ++steps;
        goto again;
    }
    return steps;
}
static int level;
inline int raise(int n)
{
    for (int i = 0; i < n; ++i)
        ++level;
    return level;
}
inline int sideEffect(int v)
{
    note(100 + v);
    if (v > 2)
        return v;
    return -v;
}
// Arguments assigned, incremented or addressed by the callee.
inline int bump(int x) { x += 10; return x; }
inline int viaPointer(int x) { int *p = &x; *p += 1; return x; }
inline void addTo(int &target, int v) { target += v; }
inline int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
inline int steps(int n) { if (n <= 0) return 0; return 1 + steps(n - 1); }
inline int isOdd(int n);
inline int isEven(int n) { if (n == 0) return 1; return isOdd(n - 1); }
inline int isOdd(int n) { if (n == 0) return 0; return isEven(n - 1); }
inline int counter() { static int calls; return ++calls; }

struct Vec {
    int x, y;
    int dot(const Vec &o) const { return x * o.x + y * o.y; }
    Vec &scale(int k) { x *= k; y *= k; return *this; }
    Vec &shift(int d) { x += d; y += d; return *this; }
    int sum() const { return x + y; }
};

int next = 0;
int take() { return ++next; }
int cells[4];
inline int shown(int v)
{
    printf("shown %d\n", v);
    if (v > 1)
        return v;
    return -v;
}

int main()
{
    int a = 3, b = 0;
    printf("triple %d %d\n", triple(2), triple(a));
    int w = ignore(take());
    printf("ignored %d next %d\n", w, next);
    int z = (a > 5) && sideEffect(a);
    int y = (a > 2) && sideEffect(a);
    int c = a < 0 ? sideEffect(1) : sideEffect(2);
    printf("and %d %d cond %d traced %d\n", z, y, c, traced);
    int r;
    r = clamp(a, 5, 9) + clamp(a * 10, 0, 9);
    printf("clamp %d %d %d\n", r, clamp(-4, -2, 2), clamp(a, 0, 9));
    printf("sum %d %d kind %d %d %d %d\n", sumTo(4), sumTo(sumTo(3)), kind(0), kind(2), kind(7), kind(-1));
    printf("count %d %d\n", countDown(5), countDown(-1));
    printf("bump %d a %d pointer %d a %d\n", bump(a), a, viaPointer(a), a);
    addTo(b, 4);
    addTo(b, a);
    printf("ref %d\n", b);
    printf("rec %d %d even %d %d\n", fact(6), steps(9), isEven(8), isEven(7));
    counter();
    counter();
    printf("static %d\n", counter());
    traced = 0;
    int t = twiceNoted(1) + twiceNoted(2);
    printf("order %d %d %d\n", t, trace[0], trace[1]);
    Vec v = {1, 2}, u = {3, 4};
    int dot = v.dot(u);
    printf("vec %d %d\n", dot, v.scale(2).shift(1).sum());
    int total = 0;
    for (int i = 0; i < 5; ++i)
        total += clamp(i * 3, 2, 8) + kind(i);
    printf("loop %d\n", total);
    int on = 1, *cell = cells;
    *cell++ = on && shown(7);
    *cell++ = shown(8) - (on || shown(9));
    // One call a statement: the order of a call's arguments is unspecified.
    int a1 = on && shown(1);
    int a2 = shown(2);
    int a3 = on ? shown(3) : 0;
    int a4 = shown(4);
    a4 *= on && shown(5);
    printf("%d %d %d %d\n", a1, a2, a3, a4);
    printf("%d %d %d\n", cells[0], cells[1], int(cell - cells));
    // A body expanded in front of the statement still runs after the
    // arguments evaluated before its call (the last first, as both builds
    // push them): they see the counter as it was.
    printf("raised %d %d %d %d\n", raise(2), level, raise(3), level + 1);
    return 0;
}
