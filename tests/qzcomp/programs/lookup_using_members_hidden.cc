// Conversion functions named through a class template's parameter in its
// using-declarations (`using T::operator T *;`) are found with the types
// the instance gives.
extern "C" int printf(const char *, ...);

struct Base {
    int f() { return 1; }
    int f(int x) { return 10 + x; }
    int g() const { return 2; }
    operator Base *() const { return 0; }
    operator int() const { return 3; }
};

template <class T> struct Conv : T {
    typedef int Number;
    using T::operator T *;
    using T::operator Number;
    int via() { return (operator T *() == 0 ? 40 : 41) + operator Number(); }
};

int main()
{
    Conv<Base> c;
    printf("%d %d\n", c.via(), int(c));
    return 0;
}
