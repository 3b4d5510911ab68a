// A member of a dependent type written without `typename` in parentheses,
// where a type could not stand, is a value: a template argument of a
// parameter type of a constructor template and of a function template, an
// operand of comparisons and logical operators, an array bound, an
// enumerator and an initialiser.
extern "C" int printf(const char *, ...);

template <class, class> struct Same { enum { value = 0 }; };
template <class T> struct Same<T, T> { enum { value = 1 }; };
template <class T> struct Size { static const int value = int(sizeof(T)); };

template <class T, bool> struct Pick { int got() const { return 10; } };
template <class T> struct Pick<T, true> { int got() const { return 20; } };

template <class Item, class Box> struct Iter {
    int from;
    Iter() : from(0) {}
    template <class Other>
    Iter(const Pick<Other, (Same<Other, typename Box::pointer>::value)> &p) : from(p.got()) {}
};

struct Box { typedef int *pointer; };

template <class T> int chosen(const Pick<T, (Size<T>::value > 2)> &p) { return p.got(); }

template <class T> struct Facts {
    enum { big = (Size<T>::value) };
    char table[(Size<T>::value) << 1];
    static int test()
    {
        int n = (Size<T>::value);
        bool wide = (Size<T>::value) >= 4 && (Same<T, double>::value) == 0;
        return n * 10 + wide + ((Size<T>::value) != 1 ? 100 : 0);
    }
};

int main()
{
    Iter<int, Box> a = Pick<int *, true>();
    Iter<int, Box> b = Pick<char *, false>();
    printf("%d %d\n", a.from, b.from);
    printf("%d %d\n", chosen<int>(Pick<int, true>()), chosen<char>(Pick<char, false>()));
    printf("%d %d %d\n", int(Facts<short>::big), int(sizeof(Facts<double>().table)), Facts<int>::test());
    printf("%d %d\n", Facts<char>::test(), Facts<double>::test());
    return 0;
}
