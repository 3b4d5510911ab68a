// Class templates that bring a dependent base's member types in with
// `using typename Base<T>::name;` and use them for members, member
// function results and locals, and in bodies that the instances read; the
// type named through an instance (`B<int>::type`) and through a member type
// that names the base itself.
extern "C" int printf(const char *, ...);

template <class T> struct Base {
    typedef T type;
    typedef T *pointer;
    typedef Base self;
    T value;
};

template <class T> struct Holder : Base<T> {
    using typename Base<T>::type;
    using typename Base<T>::pointer;
    using typename Base<T>::self;
    type first;
    pointer at;
    type twice() const { type t = first; return t + t; }
    pointer address() { at = &first; return at; }
    int width() const { return (int)sizeof(type); }
};

template <class T> struct Nested : Base<T> {
    using typename Base<T>::type;
    struct Pair { type a, b; };
    Pair make(type x) const { Pair p; p.a = x; p.b = x * 3; return p; }
};

int main()
{
    Holder<int>::type i = 4;
    Holder<double> d;
    d.first = 2.75;
    Holder<long long> l;
    l.first = 1LL << 40;
    Holder<short> s;
    s.first = 300;
    Holder<double>::self::type tt = 12.5;
    printf("%d %.2f %lld %d %.1f\n", i, d.twice(), l.twice(), s.twice(), tt);
    printf("%d %d %d %d\n", d.width(), l.width(), s.width(), *s.address() == 300);
    Nested<int>::Pair p = Nested<int>().make(7);
    Nested<char>::Pair q = Nested<char>().make(20);
    printf("%d %d %d %d\n", p.a, p.b, q.a, q.b);
    return 0;
}
