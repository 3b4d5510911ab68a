// Member bodies of class templates that name classes the class declares:
// each instance has its own, of its own layout. Under the ISO template
// rules such bodies are read once where the class is defined, a member
// class named as the class's own member (`List<T>::Node`), which each
// instance finds in itself; a result of such a class by value keeps the
// body to its tokens.
extern "C" int printf(const char *, ...);
template <class T> struct List {
    struct Node {
        T v;
        Node *next;
    };
    struct Stats {
        int count;
        T total;
    };
    Node pool[8];
    Node *head;
    int used;
    List() : head(0), used(0) {}
    void push(T x)
    {
        Node *n = &pool[used++];
        n->v = x;
        n->next = head;
        head = n;
    }
    Stats stats() const
    {
        Stats s;
        s.count = 0;
        s.total = T();
        for (const Node *p = head; p; p = p->next) {
            ++s.count;
            s.total = s.total + p->v;
        }
        return s;
    }
    int length() const
    {
        int k = 0;
        for (Node *p = head; p; p = p->next)
            ++k;
        return k;
    }
    T first() const { Node copy = *head; return copy.v; }
};
int main()
{
    List<int> a;
    List<double> d;
    a.push(3);
    a.push(4);
    d.push(0.5);
    d.push(2.25);
    d.push(1.0);
    List<int>::Stats s = a.stats();
    List<double>::Stats t = d.stats();
    printf("%d %d %d %g %d %d\n", s.count, s.total, t.count, t.total, a.length(), d.length());
    printf("%d %g\n", a.first(), d.first());
    return 0;
}
