// Default arguments of class-template members that name the class's static
// data members and enumerators: the template's reading is built again for
// each instance, whose own members it reaches, so the instances keep their
// counts apart, a store through one is seen by its defaults only, and an
// enumerator counted from one that depends on the arguments has each
// instance's value; so do the members of classes nested in the template,
// which reach the enclosing instance's. Member bodies read the same members
// beside them.
extern "C" int printf(const char *, ...);

struct Pt {
    int x, y;
};

template <class T> struct Box {
    static int count;
    static T zero;
    static Pt origin;
    static const int size = sizeof(T);
    enum { W = sizeof(T), B = W * 8, C };
    int plain(int x = count) { return x; }
    int mixed(int x = count + size * 2 + B) { return x; }
    T same(T x = zero) { return x; }
    int through(int *p = &count) { return *p; }
    int field(int y = origin.y) { return y; }
    int after(int c = C) { return c; }
    int body() const { return count * 1000 + B * 10 + W; }
    struct In {
        static int own;
        int outer(int x = count * 3) { return x; }
        int both(int x = own + count) { return x; }
    };
    template <class U> struct Deep {
        static U u;
        int all(int x = u + count + In::own) { return x; }
    };
};
template <class T> int Box<T>::count = 7 * sizeof(T);
template <class T> T Box<T>::zero = T(3);
template <class T> Pt Box<T>::origin = {int(sizeof(T)), int(2 * sizeof(T))};
template <class T> int Box<T>::In::own = 100 * sizeof(T);
template <class T> template <class U> U Box<T>::Deep<U>::u = U(1000 * sizeof(U));

template <class T> struct Wrap {
    enum { W = sizeof(T), B = W * 8 };
    unsigned bits : B / 2;
    char buf[B];
    int width() { return B; }
};

int main()
{
    Box<char> c;
    Box<double> d;
    Box<int>::In in;
    printf("%d %d %d %d %d %d\n", c.plain(), c.mixed(), int(c.same()), c.through(), c.field(), c.after());
    printf("%d %d %d %d %d %d\n", d.plain(), d.mixed(), int(d.same()), d.through(), d.field(), d.after());
    Box<double>::count = 1;
    Box<char>::zero = 'A';
    printf("%d %d %d %d %d\n", d.plain(), d.through(), c.plain(), int(c.same()), in.outer());
    printf("%d %d\n", c.body(), d.body());
    Box<double>::In nd;
    Box<short>::Deep<char> dc;
    Box<char>::Deep<int> di;
    printf("%d %d %d %d\n", in.both(), nd.both(), dc.all(), di.all());
    Wrap<short> ws;
    Wrap<int> wi;
    printf("%d %d %d %d\n", ws.width(), int(sizeof ws.buf), wi.width(), int(sizeof wi.buf));
    return 0;
}
