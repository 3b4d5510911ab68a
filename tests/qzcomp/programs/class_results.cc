// Class objects made by converting constructors (K k = 2, an argument for
// a const K& parameter, return 2) and returned by value: a result built
// straight into the object it initializes, a result used and destroyed in
// one expression, calls chained on results, and a local returned from every
// return built in the caller's storage.
extern "C" int printf(const char *, ...);

struct K {
    int id;
    K(int i) : id(i) { printf("K(%d)\n", id); }
    K(const K &o) : id(o.id + 100) { printf("K(copy %d)\n", id); }
    ~K() { printf("~K(%d)\n", id); }
    int get() const { return id; }
    K next() const;
};

K K::next() const { return K(id + 1); }

struct Pair {
    K a, b;
    Pair(int x) : a(x), b(x + 1) { printf("Pair(%d)\n", x); }
    ~Pair() { printf("~Pair\n"); }
};

static int byRef(const K &k) { return k.get(); }
static K convert(int i) { return i; }
static K make(int i) { return K(i); }
static K named(int i) {
    K k(i);
    k.id += 5;
    if (i > 100)
        return k;
    printf("named body\n");
    return k;
}
static Pair pair(int x) { return Pair(x); }
static int early(int i) {
    K a(i);
    if (i)
        return make(i).get() + byRef(i + 1);
    return 0;
}

extern "C" struct Point {
    int x, y, z;
};

Point rotated(const Point &from) {
    Point r;
    r.x = from.y;
    r.y = from.z;
    r.z = from.x;
    return r;
}

int main() {
    K k = 2;
    printf("k %d\n", k.get());
    printf("byRef %d\n", byRef(3));
    K c = convert(4);
    printf("c %d\n", c.get());
    printf("made %d\n", make(5).get());
    printf("chain %d\n", make(6).next().next().get());
    K n = named(7);
    printf("n %d\n", n.get());
    printf("pair %d\n", pair(8).b.get());
    printf("early %d\n", early(9));
    // Assigned results of a class without a destructor: built in the target
    // unless the call also reads the target.
    Point p = {1, 2, 3}, q = {0, 0, 0};
    q = rotated(p);
    p = rotated(p);
    printf("q %d %d %d p %d %d %d\n", q.x, q.y, q.z, p.x, p.y, p.z);
    return 0;
}
