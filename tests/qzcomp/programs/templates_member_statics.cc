// Member bodies of class templates that use the class's static data
// members: each instance has its own, so the instances count apart. Under
// the ISO template rules such bodies are read once where the class is
// defined and each instance reaches its own members by name; members of a
// dependent type keep their bodies to the tokens.
extern "C" int printf(const char *, ...);

struct Pt {
    int x, y;
};

template <class T> struct Counted {
    static int live, made;
    static long history[4];
    static Pt last;
    static const int step = 2;
    static T seed;
    T v;
    Counted(T x) : v(x)
    {
        ++live;
        made += 1;
        history[made % 4] = long(made);
        last.x = made;
    }
    ~Counted() { --live; }
    static int alive() { return live; }
    int total() const { return made * 10 + live; }
    void mark(int y) { last.y = y + history[1]; }
    int stepped() const { return made * step; }
    T seeded() const { return seed + v; }
};
template <class T> int Counted<T>::live = 0;
template <class T> int Counted<T>::made = 0;
template <class T> long Counted<T>::history[4];
template <class T> Pt Counted<T>::last;
template <class T> T Counted<T>::seed = T(1);

int main()
{
    {
        Counted<int> a(1), b(2);
        Counted<char> c('x');
        {
            Counted<int> d(3);
            printf("%d %d %d\n", Counted<int>::alive(), Counted<char>::alive(), d.total());
        }
        a.mark(5);
        c.mark(7);
        printf("%d %d %d %d\n", a.total(), c.total(), Counted<int>::last.x, Counted<int>::last.y);
        printf("%d %d %ld %ld\n", Counted<char>::last.x, Counted<char>::last.y, Counted<int>::history[3],
               Counted<char>::history[1]);
        printf("%d %d %d\n", a.stepped(), b.seeded(), c.seeded());
    }
    printf("%d %d\n", Counted<int>::live, Counted<char>::live);
    return 0;
}
