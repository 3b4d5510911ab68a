// Pointers to members as template arguments: data members read and written
// through the parameter, member functions called through it, an overloaded
// or template member chosen by the parameter's type, parameters whose
// member-pointer type depends on earlier parameters, and one instance per
// member named.
extern "C" int printf(const char *, ...);

struct S {
    int i;
    int j;
    char c;
    int f(int k) { return i + k; }
    int f() { return i * 10; }
    int g() const { return j - 1; }
    int k() { return 0; }
    template <class T> int h() { return int(sizeof(T)) + i; }
    virtual int v() { return 100; }
};

struct D : S {
    int v() { return 200; }
};

template <int S::*M> struct Field {
    static int count;
    static int get(S &s) { return s.*M; }
    static void set(S &s, int value) { s.*M = value; }
    static void bump() { ++count; }
};
template <int S::*M> int Field<M>::count = 0;

template <int (S::*F)()> struct Call {
    static int run(S &s) { return (s.*F)(); }
};

template <int (S::*F)(int)> struct Call1 {
    static int run(S &s, int k) { return (s.*F)(k); }
};

template <int (S::*F)() const> struct CallConst {
    static int run(const S &s) { return (s.*F)(); }
};

// The parameter of the class template body used as an argument again.
template <int S::*M> struct Outer {
    typedef Field<M> Inner;
    static int twice(S &s) { return 2 * Inner::get(s); }
};

// A member pointer whose class and type are earlier parameters, and a
// partial specialisation for members that are functions.
template <class C, class T, T C::*M> struct Closure {
    T operator()(C &c) const { return c.*M; }
};
template <class C, class T, T (C::*M)()> struct Closure<C, T(), M> {
    T operator()(C &c) const { return (c.*M)(); }
};

// Specialisations chosen by a member argument; the pattern names an
// overloaded member, the parameter's type picks one.
template <class T, int (S::*F)()> struct Which {
    static int which() { return 0; }
};
template <class T> struct Which<T, &S::f> {
    static int which() { return 1; }
};
template <> struct Which<char, &S::k> {
    static int which() { return 2; }
};

template <class C, class T, T C::*M> struct Setter {
    static void put(C &c, T value) { c.*M = value; }
};

// A default naming an instance of a member template.
template <class T, int (S::*F)() = &S::h<T> > struct ByDefault {
    static int run(S &s) { return (s.*F)(); }
};

// A function template given the member explicitly.
template <int S::*M> int readTwice(S &s) { return s.*M + s.*M; }
template <int (S::*F)(int)> int callWith(S &s, int k) { return (s.*F)(k) * 2; }

// Member-pointer arguments deduced from a class template's instance.
template <int S::*M> struct Tag {};
template <class C, int C::*M> struct ClassTag {};
template <int (S::*F)()> struct CallTag {};
template <int S::*M> int byTag(S &s, Tag<M>) { return s.*M; }
template <class C, int C::*M> int byClassTag(C &c, ClassTag<C, M>) { return c.*M + 1; }
template <int (S::*F)()> int byCallTag(S &s, CallTag<F>) { return (s.*F)() + 2; }

// A non-type parameter whose type is a function or array type an earlier
// argument gives: a pointer to the function, to the first element.
template <class T, T f> struct Fn {
    static int call() { return f(); }
};
int seven() { return 7; }
int table[3] = {4, 5, 6};
template <class T, T p> struct Elem {
    static int at(int k) { return p[k]; }
};

template <int (S::*F)()> struct Virtual {
    static int run(S &s) { return (s.*F)(); }
};

int main()
{
    S s;
    s.i = 3;
    s.j = 8;
    s.c = 'x';
    printf("read %d %d\n", Field<&S::i>::get(s), Field<&S::j>::get(s));
    Field<&S::i>::set(s, 5);
    Field<&S::j>::set(s, Field<&S::j>::get(s) + 1);
    printf("written %d %d\n", s.i, s.j);

    // Two uses of one member are one instance; two members two.
    Field<&S::i>::bump();
    Field<&S::i>::bump();
    Field<&S::j>::bump();
    printf("counts %d %d\n", Field<&S::i>::count, Field<&S::j>::count);
    printf("one instance %d, two instances %d\n", &Field<&S::i>::count == &Field<&S::i>::count,
           &Field<&S::i>::count != &Field<&S::j>::count);
    printf("nested %d %d\n", Outer<&S::j>::twice(s), &Outer<&S::i>::Inner::count == &Field<&S::i>::count);

    printf("call %d\n", Call<&S::f>::run(s));
    printf("overload %d\n", Call1<&S::f>::run(s, 4));
    printf("const %d\n", CallConst<&S::g>::run(s));
    printf("template member %d\n", Call<&S::h<double> >::run(s));
    printf("default %d %d\n", ByDefault<char>::run(s), ByDefault<int>::run(s));

    Closure<S, int, &S::j> data;
    Closure<S, int(), &S::f> function;
    printf("closures %d %d\n", data(s), function(s));
    printf("specialised %d %d %d %d\n", Which<int, &S::f>::which(), Which<int, &S::k>::which(),
           Which<char, &S::k>::which(), Which<char, &S::f>::which());
    Setter<S, char, &S::c>::put(s, 'y');
    printf("setter %c\n", s.c);

    printf("function template %d %d %d\n", readTwice<&S::i>(s), readTwice<&S::j>(s), callWith<&S::f>(s, 1));
    printf("deduced %d %d %d %d\n", byTag(s, Tag<&S::i>()), byTag(s, Tag<&S::j>()), byClassTag(s, ClassTag<S, &S::j>()),
           byCallTag(s, CallTag<&S::f>()));
    printf("function parameter %d\n", Fn<int(), seven>::call());
    printf("array parameter %d %d\n", Elem<int[3], table>::at(0), Elem<int[3], table>::at(2));

    D d;
    printf("virtual %d %d\n", Virtual<&S::v>::run(s), Virtual<&S::v>::run(d));
    return 0;
}
