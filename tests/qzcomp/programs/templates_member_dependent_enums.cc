// Member bodies of class templates that read enumerators of the class's
// enumerations whose values depend on the parameters: each instance reads
// its own, typed by its own enumeration (a value below zero stays below).
// Under the ISO template rules such bodies are read once where the class is
// defined and each instance looks its enumerators up by name.
extern "C" int printf(const char *, ...);
template <class T, int K> struct Bits {
    enum { Base = 1, Width = int(sizeof(T)) * 8, Mask = Width - 1, Next };
    enum Kind { Small = K, Large = K * 1000 };
    T v;
    int width() const { return Width; }
    int mask() const { return v & Mask; }
    int next() const { return Next - 10; }
    int base() const { return Base + Width; }
    int kind(int n) const { switch (n) { case Small: return 1; case Large: return 2; default: return 0; } }
    int large() const { return Large; }
    int arr() const { int a[Width]; return int(sizeof(a)); }
};
int main()
{
    Bits<char, 1> c = {70};
    Bits<int, 300> i = {70};
    printf("%d %d %d %d %d\n", c.width(), c.mask(), c.next(), c.base(), c.large());
    printf("%d %d %d %d %d\n", i.width(), i.mask(), i.next(), i.base(), i.large());
    printf("%d %d %d %d %d %d\n", c.kind(1), c.kind(1000), i.kind(300), i.kind(300000), c.arr(), i.arr());
    return 0;
}
