// Pointer arithmetic in function templates whose bodies are read where they
// are defined: indexing, offsets, steps and distances over pointers to and
// arrays of a parameter type take the instance's element size.
// qz-flags: -iso_templates on
extern "C" int printf(const char *, ...);

struct Big {
    int a, b, c;
};

template <class T> T total(const T *p, int n)
{
    // The sum is kept in T, so a narrow type wraps: the chars 97, 98 and 99 add up to 294, which
    // comes back as 38 in an 8-bit char.
    T s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    return s;
}
// The result counts elements and is signed: from s + 4 to s + 1 gives -3.
template <class T> int distance(const T *from, const T *to) { return int(to - from); }
template <class T> T lastOf(T *p, int n)
{
    T *end = p + n;
    end -= 1;
    return *end;
}
template <class T> T walk(T *p)
{
    T *q = p;
    q++;
    ++q;
    q += 2;
    q--;
    --q;
    // The steps above leave q at p + 2, so this reads p[1] to p[4] and needs at least five
    // elements; for the shorts 1 to 5 it gives 3 + 4 + 5 + 5 - 2 = 15.
    T r = *q + q[1] + *(q + 2) + *(2 + q) - q[-1];
    return r;
}
template <class T> int squares(int n)
{
    T a[4];
    int i = 0;
    while (i < 4) {
        a[i] = T(i * n);
        ++i;
    }
    T s = a[0] + a[1] + a[2] + a[3];
    return int(s) + int(&a[3] - &a[0]) * 100;
}
template <class T> int reverse(T *p, int n)
{
    T *lo = p, *hi = p + n - 1;
    while (lo < hi) {
        T t = *lo;
        *lo++ = *hi;
        *hi-- = t;
    }
    // With six elements the pointers cross and hi stops at index 2; with five they meet there, so
    // both calls return 2.
    return int(hi - p);
}
template <class T> int found(T *p, int n, T v)
{
    // Null means no match yet: it ends the loop at the first hit and selects -1 afterwards.
    T *at = 0;
    for (int i = 0; i < n && at == 0; ++i)
        if (p[i] == v)
            at = p + i;
    return at ? int(at - p) : -1;
}
template <class T> int bigSum(T *p, int n)
{
    int s = 0;
    for (T *q = p + n - 1; q >= p; --q)
        s = s * 7 + q->a + q[0].b * 3 + (*q).c * 5;
    return s;
}
template <class T> int pointers(T **pp, int n)
{
    // A pointer to a pointer has its size already.
    T **last = pp + n - 1;
    return int(last - pp) * 10 + int(**last);
}

int main()
{
    double d[6] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    short s[5] = {1, 2, 3, 4, 5};
    long long l[4] = {1, 1LL << 40, 3, 4};
    char c[3] = {'a', 'b', 'c'};
    printf("%g %d %lld %d\n", total(d, 6), total(s, 5), total(l, 4), total(c, 3));
    printf("%d %d %d %d\n", distance(d, d + 5), distance(s + 4, s + 1), distance(l, l + 3), distance(c, c + 2));
    printf("%g %d %lld\n", lastOf(d, 6), lastOf(s, 5), lastOf(l, 2));
    printf("%g %d\n", walk(d), walk(s));
    printf("%d %d %d\n", squares<int>(3), squares<double>(2), squares<char>(1));
    // This reverses d and s in place, so the later searches see the new order: 2.5 is found at
    // index 4, not 1.
    int r = reverse(d, 6) * 10 + reverse(s, 5);
    printf("%d %g %g %d %d\n", r, d[0], d[5], s[0], s[4]);
    printf("%d %d %d\n", found(d, 6, 2.5), found(l, 4, 3LL), found(s, 5, (short)9));
    Big b[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    printf("%d\n", bigSum(b, 3));
    double *dp[3] = {d, d + 1, d + 2};
    // Here d[2] is 4.5 after the reversal, giving 2 * 10 + 4 = 24.
    printf("%d\n", pointers(dp, 3));
    return 0;
}
