// Defaults of template template parameters that name an earlier parameter:
// the instance takes the argument given for it, so `C<int, One>` and
// `C<int, One, One>` are one class, and one with the default overridden is
// another. A class template befriending every instance of itself lets one
// instance read another's private members.
extern "C" int printf(const char *, ...);

template <class T> struct One { T v; int tag() const { return 1; } };
template <class T> struct Two { T v, w; int tag() const { return 2; } };

template <class T, template <class> class A, template <class> class B = A, class U = B<T> >
struct C {
    A<T> a;
    B<T> b;
    U u;
    int tags() const { return a.tag() * 100 + b.tag() * 10 + u.tag(); }
};

int which(C<int, One, One> *) { return 1; }
int which(C<int, One, Two> *) { return 2; }

template <class T> class Box {
    template <class U> friend class Box;
    T secret;
public:
    explicit Box(T v) : secret(v) {}
    template <class U> T plus(const Box<U> &other) const { return secret + T(other.secret); }
};

int main()
{
    Box<int> i(40);
    Box<char> c(2);
    printf("%d %d\n", i.plus(c), int(c.plus(i)));
    C<int, One> same;
    C<int, One, Two> other;
    C<char, Two> chars;
    printf("%d %d\n", which(&same), which(&other));
    printf("%d %d %d\n", same.tags(), other.tags(), chars.tags());
    printf("%d %d %d\n", int(sizeof same), int(sizeof other), int(sizeof chars));
    return 0;
}
