// Members named through a template parameter and called (`T::f(x)`): a
// static member function, an overloaded one, a static object with a call
// operator, a function of a base, a member of a class-template instance,
// a member type read as a conversion (`typename T::I(x)`), and locals of
// member types, of a base's too, with a constructor and a destructor.
extern "C" int printf(const char *, ...);

struct Base {
    typedef long L;
    struct C {
        int v;
        C(int x) : v(x) {}
        ~C() { printf("~C %d\n", v); }
    };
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

template <class T> int locals(int k)
{
    typename T::L l = 5;
    typename T::I a[3] = {1, 2, typename T::I(k)};
    typename T::I *p = a + 1;
    typename T::C c(k * 10);
    for (typename T::I i = 0; i < 2; ++i)
        l += i * static_cast<typename T::L>(3) + a[1];
    return int(l) + a[2] + *p + c.v + int(sizeof(typename T::I)) * 1000;
}

int main()
{
    printf("%d %d %d\n", apply<P>(2), apply<Q>(3), apply<R<5> >(9));
    printf("%d %d\n", pick<P>(true), pick<P>(false));
    printf("%d\n", viaBase<P>(4));
    printf("%d\n", locals<P>(3));
    return 0;
}
