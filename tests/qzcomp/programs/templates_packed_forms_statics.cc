// Member bodies of class templates that read static data members of the
// class's own type and of a class it declares: through a member
// (`zero.x`), by address, returned by value and by reference, copied into
// a local and compared. Each instance reads its own objects, of its own
// layout.
extern "C" int printf(const char *, ...);

struct Noisy {
    int id;
    Noisy(int i = 3) : id(i) {}
    Noisy(const Noisy &o) : id(o.id + 10) { printf("copy Noisy %d\n", o.id); }
    ~Noisy() { printf("~Noisy %d\n", id); }
    bool operator==(const Noisy &o) const { return id == o.id; }
};

template <class T> struct Point {
    struct Tag {
        int n;
    };
    T x;
    int y;
    static Point zero;
    static const Point *origin;
    static Tag tag;

    Point() : x(), y(0) {}
    Point(T a, int b) : x(a), y(b) {}

    int zeroY() const { return zero.y + origin->y * 10; }
    bool isZero() const { return this == &zero || &zero == origin; }
    static Point first() { return zero; }
    static Point &firstRef() { return zero; }
    static const Point *firstPtr() { return &zero; }
    int tagged() const { return tag.n + Point::tag.n; }
    void bump() { zero.y += y; ++tag.n; }
    int copyOf() const
    {
        Point p = zero;
        p.y += 5;
        return p.y + zero.y;
    }
    bool sameX() const { return x == zero.x; }
};
template <class T> Point<T> Point<T>::zero(T(), 1);
template <class T> const Point<T> *Point<T>::origin = &Point<T>::zero;
template <class T> typename Point<T>::Tag Point<T>::tag = {4};

template <class T> void show(const char *name, T v)
{
    Point<T> p(v, 6);
    printf("%s zeroY %d isZero %d/%d tagged %d\n", name, p.zeroY(), p.isZero(), Point<T>::zero.isZero(), p.tagged());
    p.bump();
    Point<T> f = Point<T>::first();
    printf("%s first %d ref %d ptr %d copy %d same %d/%d\n", name, f.y, Point<T>::firstRef().y,
           Point<T>::firstPtr()->y, p.copyOf(), p.sameX(), f.sameX());
    printf("%s tag %d size %u\n", name, p.tagged(), unsigned(sizeof(Point<T>)));
}

int main()
{
    show<char>("char", 'a');
    show<int>("int", 0);
    show<double>("double", 2.5);
    show<Noisy>("Noisy", Noisy(8));
    return 0;
}
