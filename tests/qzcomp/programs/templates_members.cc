// Members of class templates: CRTP, static data members defined out of the
// class with constant and dynamic initialisers (one each per instance), a
// member class template of two instances, friends defined in the class,
// default arguments that use the instance's type, members of a dependent
// base reached through this->, a virtual base gained through an argument,
// a constructor and destructor defined outside the class, a base's virtual
// function called by its qualified name from the override, default
// arguments read where a call uses them, parameter defaults that name
// earlier arguments or compute from them, default arguments' names bound
// where the template is defined.
extern "C" int printf(const char *, ...);

template <class D> struct Shape {
    int area() { return ((D *)this)->doArea() * 2; }
};
struct Square : Shape<Square> {
    int s;
    int doArea() { return s * s; }
};

template <class T> struct Counter {
    static int made;
    Counter() { ++made; }
};
template <class T> int Counter<T>::made = 0;

int init(int v)
{
    printf("init %d\n", v);
    return v;
}
template <class T> struct Dyn { static int value; };
template <class T> int Dyn<T>::value = init(sizeof(T));

template <class T> struct Outer {
    template <class U> struct In {
        static int size() { return sizeof(T) * 100 + sizeof(U); }
    };
};

template <class T> struct Pair {
    T a, b;
    friend T sum(const Pair &p) { return p.a + p.b; }
};

template <class T> struct Scale {
    T by(T v, T f = T(3)) { return v * f; }
};

template <class T> struct Base {
    T base;
    T getBase() { return base; }
};
template <class T> struct Derived : Base<T> {
    T twice() { return this->base * 2 + this->getBase(); }
};

struct VB {
    int vb;
    VB() : vb(11) {}
};
template <class B> struct Mix : virtual B {
    int own;
    Mix() : own(3) {}
};
struct Diamond : Mix<VB> {
    int d;
    Diamond() : d(this->vb + own) {}
};

struct Shown {
    virtual int show() { return 1; }
};
template <class T> struct Override : Shown {
    int show() { return Shown::show() + 10; }
};

template <class T> struct Logged {
    T v;
    Logged(T x);
    ~Logged();
};
template <class T> Logged<T>::Logged(T x) : v(x) { printf("made %d\n", int(v)); }
template <class T> Logged<T>::~Logged() { printf("gone %d\n", int(v)); }

// Default arguments read where a call uses them: a template argument list
// with a comma in one, and one that names functions declared after the
// template, never read for the instance whose calls do not use it.
template <int A, int B> struct Larger { enum { value = A > B ? A : B }; };
struct Unit { int v; };
int valueOf(int k) { return k; }
template <class T> struct Holder {
    int pick(int k = Larger<sizeof(T), 3>::value, int j = (1, 2)) const { return k * 10 + j; }
    int make(const T &d = makeDefault(T())) const { return valueOf(d); }
};
Unit makeDefault(Unit) { Unit u; u.v = 7; return u; }

// Template parameter defaults that name earlier arguments in a template id
// and a function type.
template <class T> struct Wrap { T inner; };
template <class T, class U = Wrap<T>, class F = T (*)(U)> struct Apply {
    static T run(F f, U u) { return f(u); }
};
long unwrapTwice(Wrap<long> w) { return w.inner * 2; }

// A default argument's names that depend on no parameter are bound where
// the template is defined: the overload declared after it takes no part,
// in a default that also uses the instance's argument and in one that does
// not.
int pick(long) { return 1; }
char size(long);
template <class T> struct Early {
    int get(int k = pick(0) * 10 + int(sizeof(T)), int j = pick(0)) const { return k * 10 + j; }
    // So are those of the instance's constants: an enumerator, a bound and
    // a bit-field width.
    enum { fixed = sizeof(size(0)), mixed = sizeof(size(0)) * 100 + sizeof(T) };
    char bytes[sizeof(size(0)) + sizeof(T)];
    unsigned bits : sizeof(size(0)) + 2;
};
int pick(int) { return 2; }
double size(int);

// Parameter defaults computed from earlier arguments: arithmetic, a
// comparison, sizeof of an array of a parameter, a parameter's member
// constants, a cast and an array bound. An instance named with a default
// is the one named with its value (the static member is one object).
template <int N, int M = N * 2 + 1, bool Big = (M > 6)> struct Sized {
    static int uses;
    int v[M];
    enum { big = Big };
};
template <int N, int M, bool Big> int Sized<N, M, Big>::uses = 0;
struct Limits { enum { k = 3 }; static const int c = 4; };
template <class T, int N = sizeof(T[3]) / sizeof(T) + T::k * T::c, int K = static_cast<int>(sizeof(T)) - N,
          class A = char[N - 10]>
struct Computed {
    A a;
    enum { n = N, k = K };
};

// A class nested in a class template whose inline member's default argument
// calls a function returning a class: only the instances' copies are code.
template <class T> struct Nest {
    struct Op {
        int get(const T &d = makeDefault(T())) const { return valueOf(d) + int(sizeof(d)); }
    };
};
int valueOf(const Unit &u) { return u.v; }

// Static constants of a parameter's type initialised in the class: each
// instance has its own value, usable in its bounds, arguments and ids.
template <int I> struct Tag { enum { v = I }; };
template <class T> struct Top {
    static const T top = T(100) + T(sizeof(T));
    char pad[top % 7 + 1];
    Tag<Top<T>::top> tag;
};
template <typename T, T N> struct Step {
    static const T value = N;
    typedef Step<T, value + 1> next;
};
struct IntTraits { typedef int type; static const int j = 3; };
template <typename T> struct Via {
    typedef typename T::type type;
    static const type j = T::j * 2;
    Tag<j> b;
};

// A member named through an object of a parameter's type: in a parameter's
// default, computed for each instance, and in a body.
struct Getter { double get() const { return 1.5; } short s; };
template <class T, int N = sizeof(T().get())> struct ByMember {
    char a[N];
    static int twice(const T &t) { return int(t.get() * 2) + N; }
};

int main()
{
    Square sq;
    sq.s = 4;
    printf("crtp %d\n", sq.area());
    Counter<int> c1, c2;
    Counter<char> c3;
    printf("counter %d %d %d\n", Counter<int>::made, Counter<char>::made, Counter<long>::made);
    printf("dyn %d %d\n", Dyn<int>::value, Dyn<short>::value);
    printf("outer %d %d\n", Outer<int>::In<char>::size(), Outer<double>::In<char>::size());
    Pair<int> p;
    p.a = 3;
    p.b = 4;
    Pair<double> q;
    q.a = 0.5;
    q.b = 0.25;
    printf("friend %d %g\n", sum(p), sum(q));
    Scale<int> s;
    Scale<double> sd;
    printf("default %d %d %g\n", s.by(4), s.by(4, 5), sd.by(1.5));
    Derived<int> d;
    d.base = 5;
    printf("derived %d\n", d.twice());
    Mix<VB> m;
    Diamond dm;
    printf("virtual base %d %d %d\n", m.vb, m.own, dm.d);
    Override<int> o;
    Shown *shown = &o;
    printf("qualified %d\n", shown->show());
    {
        Logged<int> a(7);
        Logged<char> b('A');
    }
    Holder<int> hi;
    Holder<Unit> hu;
    Unit given;
    given.v = 3;
    printf("late %d %d %d %d %d\n", hu.make(), hu.make(given), hi.make(9), hi.pick(), hu.pick(5));
    Wrap<long> w;
    w.inner = 21;
    printf("apply %ld\n", Apply<long>::run(unwrapTwice, w));
    Nest<Unit>::Op op;
    printf("nested %d\n", op.get());
    Early<double> early;
    early.bits = 255;
    printf("early %d %d %d %d %d %u\n", early.get(), early.get(5), int(Early<short>::fixed), int(Early<short>::mixed),
           int(sizeof(early.bytes)), unsigned(early.bits));
    Sized<3>::uses += 1;
    Sized<3, 7>::uses += 10;
    Sized<3, 7, true>::uses += 100;
    Sized<3, 7, false>::uses += 1000;
    printf("computed %d %d %d %d %d %d %d\n", Sized<3>::uses, int(sizeof(Sized<2>)), int(Sized<2>::big),
           int(Sized<3>::big), int(Computed<Limits>::n), int(Computed<Limits>::k), int(sizeof(Computed<Limits>)));
    printf("constants %d %d %d %d %d %d %d\n", int(Top<char>::top), int(Top<short>::top), int(sizeof(Top<char>)),
           int(sizeof(Top<int>)), int(Top<long>().tag.v), int(Step<int, 4>::next::next::value), int(Via<IntTraits>::j));
    printf("by member %d %d %d\n", int(sizeof(ByMember<Getter>)), int(sizeof(ByMember<Getter, 3>)),
           ByMember<Getter>::twice(Getter()));
    return 0;
}
