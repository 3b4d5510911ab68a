// Member functions of class templates defined outside the class under
// other parameter names than the class's: the definition's names stand for
// the class's parameters, type and non-type alike, in the signature and in
// the body. Under the ISO template rules such a body is read once where the
// definition stands.
extern "C" int printf(const char *, ...);

template <class T, int N> struct Buf {
    T items[N];
    int used;
    Buf();
    void add(T v);
    T sum() const;
    T &at(int i);
    const T &at(int i) const;
    static int capacity();
};
template <class U, int M> Buf<U, M>::Buf() : used(0) {}
template <class U, int M> void Buf<U, M>::add(U v)
{
    if (used < M)
        items[used++] = v;
}
template <class E, int K> E Buf<E, K>::sum() const
{
    E total = E();
    for (int i = 0; i < used; ++i)
        total += items[i];
    return total;
}
template <class V, int L> V &Buf<V, L>::at(int i) { return items[i % L]; }
template <class V, int L> const V &Buf<V, L>::at(int i) const { return items[(i + 1) % L]; }
template <class W, int Z> int Buf<W, Z>::capacity() { return Z * int(sizeof(W)); }

int main()
{
    Buf<int, 3> a;
    Buf<double, 5> b;
    for (int i = 1; i <= 4; ++i) {
        a.add(i * 10);
        b.add(i * 0.5);
    }
    const Buf<int, 3> &ca = a;
    a.at(4) = 7;
    printf("%d %g %d %d %d\n", a.sum(), b.sum(), a.used, b.used, ca.at(0));
    printf("%d %d %g\n", Buf<int, 3>::capacity(), Buf<double, 5>::capacity(), b.at(1));
    return 0;
}
