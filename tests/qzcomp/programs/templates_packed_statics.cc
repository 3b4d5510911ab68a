// Static locals in function templates whose bodies are read where they are
// defined: each instance has its own objects, named as its own, kept across
// calls, initialised once (constants, brace lists, a class constructed on
// the first call and destroyed at exit), and one address per instance.
// qz-flags: -iso_templates on
// clang-flags: -fno-threadsafe-statics
extern "C" int printf(const char *, ...);
struct K {
    int v;
    K(int x) : v(x) { printf("K(%d)\n", v); }
    ~K() { printf("~K(%d)\n", v); }
};
template <class T> int counter(T step)
{
    static int calls;
    static T total = T(1);
    static int table[3] = {1, 2, 3};
    ++calls;
    total += step;
    table[calls % 3] += int(step);
    return calls * 1000 + int(total) + table[0] + table[1] + table[2];
}
template <class T> T &once(T v)
{
    static T kept(v);
    return kept;
}
template <int N> int *slot() { static int s = N; return &s; }
int main()
{
    printf("%d %d %d\n", counter(2), counter(3), counter(1.5));
    printf("%d %d\n", counter(4), counter(0.5));
    int first = once(K(5)).v;
    int second = once(K(6)).v;
    printf("%d %d\n", first, second);
    printf("%d %d %d\n", once(7), once(8), once('a'));
    *slot<1>() += 10;
    printf("%d %d %d\n", *slot<1>(), *slot<2>(), slot<1>() == slot<1>());
    return 0;
}
