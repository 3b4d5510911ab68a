// An aggregate member that is an aggregate itself takes a whole object of
// its type from the list without braces of its own (`{ s, 0 }`), at
// namespace scope and in a function, beside brace elision for a member
// whose value is not of its type.
extern "C" int printf(const char *, ...);

struct S {
    long long a, b, c;
};
struct T {
    S g;
    long long h[3];
};
struct Pair {
    S first;
    int second[2];
};

static const S s = {1, 2, 3};
static const T t = {s, 7};
Pair elided = {4, 5, 6, 8, 9};

int main()
{
    S local = {10, 20, 30};
    T u = {local, 1, 2, 3};
    T copy = t;
    printf("%lld %lld %lld %lld | %lld %lld %lld | %lld %lld %d %d\n", t.g.a, t.g.c, t.h[0], t.h[2], u.g.b, u.h[2],
           copy.g.b, elided.first.a, elided.first.c, elided.second[0], elided.second[1]);
    return 0;
}
