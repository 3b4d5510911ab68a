// Conversion functions called by name where only a conversion template
// gives the type: `x.operator int()`, through a pointer, through `this`,
// in a function template's body and a class template's member, and the
// address of such a member; a plain conversion beside a template is still
// the one its name finds. Explicit specialisations of conversion templates
// (`template <> S::operator int()`) name the instance the result deduces.
extern "C" int printf(const char *, ...);

template <class T> struct Box { T v; };

char marker;
struct Special {
    template <class T> operator T *();
    template <class T> operator T();
};
template <> Special::operator int() { return 2; }
template <> Special::operator char *() { return &marker; }

struct Any {
    int n;
    template <class T> operator T() const { return T(n + 1); }
    operator char() const { return 'c'; }
    int twice() const { return this->operator int() * 2; }
};
struct Boxes {
    int n;
    template <class T> operator Box<T>() const { Box<T> b; b.v = T(n * 2); return b; }
};

template <class T> T convert(const Any &a) { return a.operator T(); }
template <class T> struct Holder {
    Boxes b;
    Box<T> boxed() const { return b.operator Box<T>(); }
};

int main()
{
    Any a = {4};
    const Any *p = &a;
    Boxes b = {5};
    printf("%d %g %c\n", a.operator int(), p->operator double(), a.operator char());
    printf("%d %ld\n", a.twice(), convert<long>(a));
    Holder<short> h;
    h.b.n = 21;
    printf("%d %g\n", int(h.boxed().v), b.operator Box<double>().v);
    int (Any::*pm)() const = &Any::operator int;
    printf("%d\n", (a.*pm)());
    Special sp;
    int si = sp;
    char *sc = sp;
    printf("%d %d\n", si, sc == &marker);
    return 0;
}
