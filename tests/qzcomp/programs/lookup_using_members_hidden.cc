// Conversion functions named through a class template's parameter in its
// using-declarations (`using T::operator T *;`) are found with the types
// the instance gives; a member function declared after a using-declaration
// hides the base's function of the same signature that it named, and keeps
// the others.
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

struct Plain : Base {
    using Base::f;
    int f() { return 100; }
    using Base::g;
    int g() const { return 200; }
    int all() { return f() + f(5) + g(); }
};

template <class T> struct Derived : T {
    Derived() : self(0) {}
    Derived *self;
    using T::operator T *;
    operator T *() const { return (T *)self; }
    using T::operator int;
    using T::f;
    int f(int x) { return 1000 + x; }
    int all() { return this->f() + f(7) + int(*this); }
    int viaConversion() { return operator T *() == 0 ? 40 : 41; }
};

int main()
{
    Conv<Base> c;
    printf("%d %d\n", c.via(), int(c));
    Plain p;
    Derived<Base> d;
    const Derived<Base> &cd = d;
    printf("%d %d %d\n", p.all(), d.all(), d.viaConversion());
    d.self = &d;
    Base *b = cd;
    printf("%d %d\n", b == &d, d.viaConversion());
    return 0;
}
