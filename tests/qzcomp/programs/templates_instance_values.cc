// A function template's id with all its arguments given, used as a value
// (`!f<void>`, `f<int> == f<int>`, `+f<int>`, a condition): the one
// instance it names, as the address of that function.
extern "C" int printf(const char *, ...);

template <class T> int f() { return int(sizeof(T)); }
template <class T> T twice(T t) { return t + t; }

int main()
{
    bool none = !f<void *>;
    bool same = f<int> == f<int>;
    int (*fp)() = +f<double>;
    int (*other)() = f<char>;
    int picked = f<short> ? 1 : 2;
    if (f<long>)
        picked += 10;
    bool differ = other != +f<int>;
    long (*tp)(long) = +twice<long>;
    printf("%d %d %d %d %d %d %ld\n", none, same, fp(), other(), picked, differ, tp(21));
    return 0;
}
