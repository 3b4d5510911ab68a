// Member bodies of class templates that read static data members whose
// types or constant values depend on the parameters: each instance reads
// its own, of its own type, and folds its own constants. Under the ISO
// template rules such bodies are read once where the class is defined and
// each instance takes its own members by name (members of a template-id
// type keep their bodies to the tokens).
extern "C" int printf(const char *, ...);

template <class T> struct Box {
    T item;
    int tag;
};

template <class T> struct Pool {
    static T seed;
    static T ring[3];
    static Box<T> box;
    static const int width = int(sizeof(T)) * 8;
    static const T unit = 3;
    static const int twice = width * 2;
    T v;
    Pool(T x) : v(x) {}
    T seeded() const { return seed + v; }
    void store(int i) { ring[i % 3] = v; box.item = v; box.tag = width + i; }
    int sum() const { return int(ring[0] + ring[1] + ring[2]) + box.tag; }
    int bits() const { return width + twice; }
    T units() const { T u = unit; return u * v + unit; }
    int shifted() const { int a = width; return a - 100 + int(unit); }
    static T grow() { seed = T(seed + unit); return seed; }
    int picked(int n) const
    {
        switch (n) {
        case width: return 1;
        case twice: return 2;
        default: return width > 8 ? -width : width;
        }
    }
    int sized() const { int a[width]; return int(sizeof(a)); }
};
template <class T> T Pool<T>::seed = T(1);
template <class T> T Pool<T>::ring[3];
template <class T> Box<T> Pool<T>::box;

int main()
{
    Pool<int> a(5);
    Pool<char> c(2);
    Pool<short> d(7);
    a.store(1);
    a.store(2);
    c.store(0);
    printf("%d %d %d\n", a.seeded(), c.seeded(), d.seeded());
    printf("%d %d %d %d\n", a.sum(), c.sum(), a.bits(), c.bits());
    printf("%d %d %d %d\n", a.units(), int(c.units()), a.shifted(), c.shifted());
    printf("%d %d %d %d\n", Pool<int>::grow(), int(Pool<char>::grow()), Pool<short>::grow(), d.seeded());
    printf("%d %d\n", Pool<int>::box.tag, Pool<char>::ring[0]);
    printf("%d %d %d %d %d %d\n", a.picked(32), a.picked(64), a.picked(8), c.picked(8), c.picked(16), d.picked(0));
    printf("%d %d\n", a.sized(), c.sized());
    return 0;
}
