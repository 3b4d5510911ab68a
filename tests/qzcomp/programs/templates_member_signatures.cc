// Member bodies of class templates whose parameters and results are types
// the class declares: a nested class by value (with a copy constructor, so
// passed through the caller's copy, and one holding a parameter's type,
// returned through the caller's storage) or by pointer, and an enumeration
// of the class whose values depend on nothing, as parameter, result, local
// and switch operand. Under the ISO template rules such bodies are read
// once where the class is defined; each instance passes its own nested
// classes and reads its own enumeration, whose values are the same.
extern "C" int printf(const char *, ...);

int copies = 0;

template <class T> struct Box {
    enum Status { empty, full, spilled = 7 };
    struct Tag {
        int id;
        Tag(int i) : id(i) {}
        Tag(const Tag &o) : id(o.id + 1) { ++copies; }
    };
    struct Plain {
        T v;
    };
    T item;
    Status state;
    Box(T x) : item(x), state(full) {}
    Status status() const { return state; }
    void set(Status s) { state = s; }
    bool is(Status s) const { return status() == s; }
    int weight() const
    {
        Status now = state;
        switch (now) {
        case empty: return 0;
        case full: return 1;
        default: return 2;
        }
    }
    int mark(Tag t) const { return t.id * 10 + int(state); }
    Tag tag() const
    {
        Tag t = Tag(static_cast<int>(item));
        return t;
    }
    Plain plain() const
    {
        Plain p;
        p.v = item + item;
        return p;
    }
    T unwrap(Plain p) const { return p.v + item; }
    int through(const Tag *t) const { return t->id; }
};

int main()
{
    Box<int> b(3);
    Box<int>::Tag t(4);
    int m = b.mark(t), w = b.weight();
    b.set(Box<int>::spilled);
    int s = b.status(), is = b.is(Box<int>::spilled), w2 = b.weight();
    Box<int>::Tag u = b.tag();
    int through = b.through(&u);
    printf("%d %d %d %d %d %d %d %d\n", m, w, s, is, w2, u.id, through, copies);
    Box<short> d(5);
    Box<short>::Plain p = d.plain();
    d.set(Box<short>::empty);
    printf("%d %d %d %d\n", p.v, d.unwrap(p), int(d.status()), d.weight());
    return 0;
}
