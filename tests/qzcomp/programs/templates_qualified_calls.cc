// Members named through a template parameter and called (`T::f(x)`): a
// static member function, an overloaded one, a static object with a call
// operator, a function of a base, a member of a class-template instance,
// and a member type read as a conversion (`typename T::I(x)`).
extern "C" int printf(const char *, ...);

struct Base {
    static int scale(int v) { return v * 10; }
};

struct P : Base {
    typedef int I;
    static int make() { return 7; }
    static int make(int a) { return a * 3; }
};

struct Q {
    struct F {
        int bias;
        int operator()(int a) const { return a + bias; }
    };
    typedef double I;
    static F make;
};
Q::F Q::make = {100};

template <int N> struct R {
    typedef short I;
    static int make(int a) { return a - N; }
};

template <class T> int apply(int v)
{
    int total = 0;
    for (int i = 0; i < 3; ++i)
        total += T::make(v + i);
    return total + int(typename T::I(2.75) * 4);
}

template <class T> int pick(bool twice) { return twice ? T::make() * 2 : T::make(); }

template <class T> int viaBase(int v) { return T::scale(v) + T::make(v); }

int main()
{
    printf("%d %d %d\n", apply<P>(2), apply<Q>(3), apply<R<5> >(9));
    printf("%d %d\n", pick<P>(true), pick<P>(false));
    printf("%d\n", viaBase<P>(4));
    return 0;
}
