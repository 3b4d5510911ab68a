// Member types of a template template parameter's instance
// (`typename TT<int>::type`) named in a class template: as a data
// member's type, in a typedef, in a member body and in a function
// template, with a member class of the instance too.
extern "C" int printf(const char *, ...);

template <class T> struct Wide { typedef long long value_type; struct Inner { T a; value_type b; }; };
template <class T> struct Narrow { typedef short value_type; struct Inner { T a; value_type b; }; };

template <template <class> class TT, class U> struct Holder {
    typename TT<U>::value_type kept;
    typedef typename TT<int>::value_type counted;
    typedef typename TT<U>::Inner pair;
    counted twice(counted x) const { typename TT<U>::value_type local = x; return local * 2; }
    int widths() const { return (int)(sizeof kept * 100 + sizeof(counted) * 10 + sizeof(pair)); }
};

template <template <class> class TT> int sizeOfValue()
{
    typename TT<char>::value_type v = 0;
    return (int)sizeof v;
}

int main()
{
    Holder<Wide, char> w;
    Holder<Narrow, double> n;
    w.kept = 1LL << 40;
    n.kept = 1234;
    Holder<Wide, int>::pair p;
    p.a = 5;
    p.b = 7;
    printf("%lld %d %lld %d\n", w.kept, n.kept, w.twice(1LL << 33), n.twice(300));
    printf("%d %d %d %d\n", w.widths(), n.widths(), p.a + (int)p.b, sizeOfValue<Wide>() + sizeOfValue<Narrow>());
    return 0;
}
