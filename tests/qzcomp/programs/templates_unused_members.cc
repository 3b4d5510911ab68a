// A class template instance's member functions are instantiated when they
// are used: members that its arguments cannot take (a call of a member the
// argument lacks, a constructor from a type without the member it reads, a
// result of a class only declared, a class that is incomplete where the
// instance is made) are no error while nothing uses them, written in the
// class or outside it. What is used is instantiated: members called
// directly, through another member, by address, and every member of an
// explicit instantiation.
extern "C" int printf(const char *, ...);

struct HasA {
    int a() const { return 1; }
};
struct HasB {
    int b() const { return 2; }
};

template <class T> struct Caller {
    T t;
    int callA() const { return t.a(); }
    int callB() const;
    int both() const { return callA() + 10; }
};
template <class T> int Caller<T>::callB() const { return t.b(); }

template <class T> struct Wrap {
    int v;
    Wrap(int x) : v(x) {}
    Wrap(const T &t) : v(t.missing) {}
    struct Later;
    Later later() { return Later(*this); }
};

struct Node;
template <class V> struct List {
    V *first;
    List() : first(0) {}
    int linked(V *x) { return x->next != 0; }
};
struct Holder {
    List<Node> nodes;
};
struct Node {
    Node *next;
};

template <class T> struct Every {
    T value;
    T get() const { return value; }
    T twice() const;
};
template <class T> T Every<T>::twice() const { return value + value; }
template struct Every<int>;

int main()
{
    Caller<HasA> ca;
    Caller<HasB> cb;
    int (Caller<HasB>::*pb)() const = &Caller<HasB>::callB;
    Wrap<HasA> w(5);
    Holder h;
    Node n = {0};
    Every<int> e = {4};
    int (Every<int>::*pt)() const = &Every<int>::twice;
    printf("%d %d %d %d %d %d %d\n", ca.callA(), ca.both(), (cb.*pb)(), w.v, h.nodes.linked(&n), e.get(), (e.*pt)());
    return 0;
}
