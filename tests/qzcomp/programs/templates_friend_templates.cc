// Function templates defined as friends: in a class template each instance
// declares its own, whose declaration names the instance and whose body
// reads the instance's arguments, private members, enumerators and static
// members; one in a plain class; one that combines two instances of
// different arguments; one a member template of the class calls; one in
// a class nested in a class template; one
// befriended in a class and defined outside it, whose instances read the
// class's private member.
extern "C" int printf(const char *, ...);

template <int N> class Tag {
    int secret;
    enum { twice = 2 * N };
    static int made;

public:
    Tag(int s) : secret(s) { ++made; }
    template <int M> friend int combine(const Tag &a, const Tag<M> &b) { return N * 10000 + M * 10 + a.secret; }
    template <class U> friend long scaled(const Tag &t, U u) { return long(u) * twice + t.secret + made; }
    template <class U> int viaFriend(U u) const { return int(scaled(*this, u)); }
};
template <int N> int Tag<N>::made = 0;

template <class T> struct Box {
    T value;
    template <class U> friend bool same(const Box &b, const U &u) { return sizeof(T) == sizeof(U) && b.value == T(u); }
    template <class U> friend Box<U> rebox(const Box &b, U *) {
        Box<U> r;
        r.value = U(b.value) + U(sizeof(T));
        return r;
    }
};

template <class T> struct Outer {
    struct In {
        T v;
        template <class U> friend U pick(const In &i, U u) { return U(i.v) + u; }
    };
};

class Plain {
    int k;

public:
    explicit Plain(int v) : k(v) {}
    template <class T> friend T peek(const Plain &p, T add) { return T(p.k) + add; }
};

template <class T> T reveal(const class Hidden &, T);
class Hidden {
    int k;

public:
    explicit Hidden(int v) : k(v) {}
    template <class T> friend T reveal(const Hidden &, T);
};
template <class T> T reveal(const Hidden &h, T t) { return T(h.k) * t; }

int main()
{
    Tag<12> a(7);
    Tag<34> b(8);
    Tag<34> c(9);
    printf("combine %d %d %d\n", combine(a, b), combine(b, a), combine(c, c));
    printf("scaled %ld %ld %d\n", scaled(a, 3), scaled(b, 2.5), c.viaFriend('A'));
    Box<int> bi = {5};
    Box<char> bc = {'x'};
    printf("same %d %d %d %d\n", same(bi, 5), same(bi, 5L), same(bi, 6), same(bc, 'x'));
    Box<double> bd = rebox(bi, (double *)0);
    Box<int> bk = rebox(bc, (int *)0);
    printf("rebox %g %d\n", bd.value, bk.value);
    Outer<int>::In oi = {3};
    Outer<char>::In oc = {'a'};
    printf("pick %d %g\n", pick(oi, 4), pick(oc, 0.5));
    Plain p(40);
    printf("peek %d %g\n", peek(p, 2), peek(p, 0.5));
    Hidden h(6);
    printf("reveal %d %g\n", reveal(h, 7), reveal(h, 0.25));
    return 0;
}
