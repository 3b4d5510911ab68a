// Member pointers into a class that a template parameter gives: function
// templates deduce the member's type and the class from `&C::m` and `&C::f`
// (`T C::*`, `T (C::*)()`, `T (C::*)(A) const`, `F C::*` with F a member
// function's type, and a parameter that is a template parameter alone,
// from inside the class too), a class template holds
// `int C::*` for its argument, traits tell member pointers apart by partial
// specialisation, and a member pointer into an instance of another template
// (`int Box<T>::*`) is formed for each instance.
extern "C" int printf(const char *, ...);

struct S {
    int a, b;
    char c;
    int f() { return a + 1; }
    int g(int k) const { return b + k; }
    int h(int k) { return a * k; }
};

template <class T, class C> T get(C &c, T C::*p) { return c.*p; }
template <class T, class C> T call(C &c, T (C::*p)()) { return (c.*p)(); }
template <class T, class C, class A> T callWith(const C &c, T (C::*p)(A) const, A a) { return (c.*p)(a); }
template <class C> int sizeOfClass(int C::*) { return sizeof(C); }
template <class F, class C> int through(C &c, F C::*p) { return (c.*p)(3); }
template <class C, class M> int whole(C &c, M m) { return (c.*m)(4); }
template <class C, class M> int wholeField(C &c, M m) { return c.*m; }

struct Caller {
    int base;
    int twice(int k) { return base + 2 * k; }
    int run() { return whole(*this, &Caller::twice); }
};

template <class C> struct Holder {
    int C::*field;
    int read(C &c) { return c.*field; }
};

template <class T> struct Kind {
    enum { value = 0 };
};
template <class T, class C> struct Kind<T C::*> {
    enum { value = sizeof(T) };
};
template <class T, class C> struct Kind<T (C::*)()> {
    enum { value = 100 };
};

template <class T> struct Box {
    char pad;
    T t;
};
template <class T> struct Reader {
    int Box<T>::*unused;
    T Box<T>::*where;
    T read(Box<T> &b) { return b.*where; }
};

int main()
{
    S s = {1, 2, 'x'};
    Holder<S> h;
    h.field = &S::b;
    printf("%d %d %c %d %d %d %d\n", get(s, &S::a), get(s, &S::b), get(s, &S::c), call(s, &S::f),
           callWith(s, &S::g, 10), h.read(s), sizeOfClass(&S::a));
    printf("%d %d\n", through(s, &S::h), through(s, &S::g));
    Caller caller = {10};
    printf("%d %d %d\n", whole(s, &S::h), wholeField(s, &S::b), caller.run());
    printf("%d %d %d %d\n", int(Kind<int>::value), int(Kind<char S::*>::value), int(Kind<double S::*>::value),
           int(Kind<int (S::*)()>::value));
    Box<double> bd;
    bd.t = 2.5;
    Reader<double> r;
    r.where = &Box<double>::t;
    Box<short> bs;
    bs.t = 7;
    Reader<short> q;
    q.where = &Box<short>::t;
    printf("%d %d\n", int(r.read(bd) * 2), q.read(bs));
    return 0;
}
