// Member bodies of class templates that read the class's constant static
// data members. A constant whose value depends on nothing folds to the same
// value in every instance; one given by an enumerator or a query of the
// parameter has each instance's own value; a constant taken by address is
// the instance's object. Under the ISO template rules the bodies are read
// once where the class is defined, also when they qualify the members by
// the class's name.
extern "C" int printf(const char *, ...);

template <class T> struct Consts {
    enum { W = sizeof(T) };
    static const int step = 3;
    static const int wide = W;
    static const int size = sizeof(T) * 2;
    static const unsigned char small = 200;
    static const long big = -7;
    T v;
    Consts(T x) : v(x) {}
    int stepped() const { return step * 10 + int(v); }
    int widened() const { return wide + v; }
    int sized() const { return size + step; }
    int addressed() const
    {
        const int *p = &step;
        return *p + small + big;
    }
    static int twice() { return step * 2 + small; }
    // The class's name only as the qualifier of its own members.
    int qualified() const { return Consts::step + Consts::twice() + Consts::stepped(); }
    Consts copy() const { return Consts(v + 1); }
};
template <class T> const int Consts<T>::step;

int main()
{
    Consts<char> c(1);
    Consts<double> d(2);
    printf("%d %d %d %d %d\n", c.stepped(), c.widened(), c.sized(), c.addressed(), Consts<char>::twice());
    printf("%d %d %d %d %d\n", d.stepped(), d.widened(), d.sized(), d.addressed(), Consts<double>::twice());
    printf("%d %d %d %d\n", c.qualified(), d.qualified(), c.copy().stepped(), d.copy().stepped());
    return 0;
}
