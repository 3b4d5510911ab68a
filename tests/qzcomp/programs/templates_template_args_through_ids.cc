// Template template arguments named through a qualifier with arguments:
// the class's own member template as `D<T>::template B`, another class
// template's member template, also as a default argument, and one reached
// through a template parameter's member.
extern "C" int printf(const char *, ...);

template <template <class> class TT> struct Holder {
    TT<int> held;
    int get() const { return held.value() + int(sizeof held); }
};

template <class T> struct Outer {
    template <class U> struct Box {
        U u;
        int value() const { return int(u) * 3; }
    };
    T base;
    Holder<Outer<T>::template Box> own;
    int total() const { return int(base) + own.get(); }
};

template <template <class> class P> struct Adapt {
    template <class U> struct Type {
        P<U> inner;
        int value() const { return inner.value() + 100; }
    };
};

template <class U> struct Plain {
    U u;
    int value() const { return int(u) + 1; }
};

template <class R, template <class> class P1, template <class> class P2 = Adapt<P1>::template Type>
struct Host {
    P1<R> first;
    P2<R> second;
    int value() const { return first.value() * 10 + second.value(); }
};

struct Source {
    template <class U> struct Wide {
        U u[2];
        int value() const { return int(u[0] + u[1]); }
    };
};

template <class S> struct Through {
    Holder<S::template Wide> h;
};

int main()
{
    Outer<char> o;
    o.base = 2;
    o.own.held.u = 5;
    printf("%d\n", o.total());
    Host<short, Plain> h;
    h.first.u = 4;
    h.second.inner.u = 6;
    Host<long, Plain, Plain> k;
    k.first.u = 1;
    k.second.u = 2;
    printf("%d %d %d\n", h.value(), k.value(), int(sizeof h + sizeof k));
    Through<Source> t;
    t.h.held.u[0] = 7;
    t.h.held.u[1] = 8;
    printf("%d\n", t.h.get());
    return 0;
}
