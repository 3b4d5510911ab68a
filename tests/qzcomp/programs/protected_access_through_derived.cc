// A member or friend of a base reaches the base's protected and private
// members through a pointer or reference to a class derived from it: the
// member is accessible when named in the base, which is an accessible
// base of the class the access names.
extern "C" int printf(const char *, ...);

class Elem;
class Leaf;

class Node {
protected:
    int v;
    static int count;
    int twice() const { return v * 2; }
private:
    int hidden;
public:
    Node(int x) : v(x), hidden(x + 100) {}
    int take(Elem *e);
    int takeRef(const Elem &e);
    int takeHidden(Elem *e);
    int deep(Leaf *l);
    static int statics(Elem *e);
    friend int peek(Elem *e);
};

int Node::count = 7;

class Elem : public Node {
public:
    Elem(int x) : Node(x) {}
};

class Leaf : public Elem {
public:
    Leaf(int x) : Elem(x) {}
};

int Node::take(Elem *e) { return e->v + e->twice(); }
int Node::takeRef(const Elem &e) { return e.v; }
int Node::takeHidden(Elem *e) { return e->hidden; }
int Node::deep(Leaf *l) { return l->v + l->hidden + l->count; }
int Node::statics(Elem *e) { return e->v + e->count; }
int peek(Elem *e) { return e->v + e->hidden; }

extern "C" int main()
{
    Node n(1);
    Elem e(5);
    Leaf l(9);
    printf("take %d ref %d hidden %d\n", n.take(&e), n.takeRef(e), n.takeHidden(&e));
    printf("deep %d statics %d peek %d\n", n.deep(&l), Node::statics(&e), peek(&l));
    return 0;
}
