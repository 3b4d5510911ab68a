// Inline member bodies of class templates that use `this`, the class's data
// members and its member functions. Under the ISO template rules such a body
// of a class without dependent or virtual bases or virtual functions is read
// once where the class is defined; each instance finds its own members by
// name, so a member that follows one of the parameter's type lies where
// that instance puts it (a `double` moves it, a `char` does not), and the
// calls reach the instance's own functions. Classes whose members an
// instance would place differently (a dependent or virtual base, a virtual
// function) read such bodies again per instance.
extern "C" int printf(const char *, ...);

struct Pt {
    int x, y;
};

template <class T> class Vec {
    T *data;
    T front;
    int size, cap;
    Pt where;
    int hist[4];

public:
    void init(T *d, int c)
    {
        data = d;
        size = 0;
        cap = c;
        where.x = 1;
        where.y = 2;
        for (int i = 0; i < 4; ++i)
            hist[i] = i * i;
    }
    void push(T v)
    {
        if (size < cap)
            data[size++] = v;
        hist[size & 3] += 1;
        front = data[0];
    }
    T at(int i) const { return data[i]; }
    T first() const { return front; }
    int count() const { return size; }
    int room() const { return cap - count(); }
    bool full() const { return room() == 0; }
    int spot() const { return where.x * 10 + where.y + hist[2] + this->hist[3]; }
    T last() const { return this->data[this->size - 1]; }
    Vec *self() { return this; }
    T sum() const
    {
        T s = T();
        for (int i = 0; i < size; ++i)
            s = s + data[i];
        return s;
    }
    void fill(T v)
    {
        while (!full())
            push(v);
    }
    static int twice(int k) { return 2 * k; }
    int doubled() { return twice(size) + twice(cap); }
};

template <class U> int sizeOfArg(const U &u) { return int(sizeof(u)); }

// The member after the parameter's is not where the template alone would
// put it: each instance reads and writes its own place. The size of the
// object and a template deduced from it are the instance's too.
template <class T> struct Pair {
    T key;
    int weight;
    char tag;
    void set(T k, int w, char t)
    {
        key = k;
        weight = w;
        tag = t;
    }
    int heavier(int by) { return weight += by; }
    int code() const { return weight * 100 + tag; }
    T &keyRef() { return key; }
    int bytes() const { return int(sizeof(*this)) + weight * 0; }
    int deduced() const { return sizeOfArg(*this) + tag * 0; }
    // A member template's instances are each instance's own.
    template <class U, class V> static int pick(V v) { return int(v) * 2 + int(sizeof(U)); }
    int picked() const { return pick<T>(weight) + pick<char>(1.5); }
    int pickedChar() const { return pick<char>(1.5) + weight; }
};

// Bases that depend on nothing lie where the template puts them: their
// members are reached through them, the class's own after them.
struct Tally {
    int seen;
    int bump() { return ++seen; }
};
struct Pad {
    char pad[3];
    int extra;
};
template <class T> struct Counted : Pad, Tally {
    T last;
    int n;
    void see(T v)
    {
        bump();
        last = v;
        n = seen * 10;
        extra = n + 1;
    }
    int times() const { return seen + n; }
    int both() const { return extra + seen; }
};

template <class T> struct Shape {
    T scale;
    int sides;
    int scaled() const { return sides * int(scale); }
};
template <class T> struct Square : Shape<T> {
    int made;
    void make(T s)
    {
        this->scale = s;
        this->sides = 4;
        made = this->scaled();
    }
};

int main()
{
    int bi[8];
    double bd[3];
    Vec<int> vi;
    vi.init(bi, 8);
    vi.push(3);
    vi.push(4);
    vi.fill(7);
    Vec<double> vd;
    vd.init(bd, 3);
    vd.push(0.5);
    vd.fill(1.25);
    printf("%d %d %d %d %d %d %d\n", vi.count(), vi.sum(), vi.at(5), vi.spot(), vi.last(), vi.first(), vi.room());
    printf("%d %g %g %d %g %g %d\n", vd.count(), vd.sum(), vd.at(1), vd.spot(), vd.last(), vd.first(), vd.room());
    printf("%d %d %d\n", vi.self()->count(), vd.self()->full(), vi.doubled() + vd.doubled());

    Pair<double> pd;
    Pair<char> pc;
    Pair<long long> pl;
    pd.set(2.5, 7, 'd');
    pc.set('k', 3, 'c');
    pl.set(1LL << 40, 9, 'l');
    pd.heavier(2);
    pc.heavier(4);
    pl.keyRef() += 1;
    printf("%g %d %d | %c %d %d | %lld %d %d\n", pd.key, pd.weight, pd.code(), pc.key, pc.weight, pc.code(), pl.key,
           pl.weight, pl.code());
    printf("%d %d %d %d %d %d\n", pd.bytes(), pc.bytes(), pd.deduced(), pc.deduced(), pd.picked(), pc.picked());
    printf("%d %d\n", pd.pickedChar(), pc.pickedChar());

    Counted<double> cd;
    cd.seen = 0;
    cd.see(1.5);
    cd.see(2.5);
    Counted<char> cc;
    cc.seen = 5;
    cc.see('a');
    printf("%d %g %d %d %d %d\n", cd.times(), cd.last, cd.both(), cc.times(), cc.both(), int(cc.last));

    Square<double> sq;
    sq.make(3.0);
    printf("%d %d %d\n", sq.scaled(), sq.sides, sq.made);
    return 0;
}
