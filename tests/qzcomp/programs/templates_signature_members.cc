// Function templates and class templates whose signatures name another
// template's members through their own parameters: in a result, in a
// parameter, in a non-type parameter's type and its default, and through a
// value as an argument. The arguments choose the specialisation whose
// member is meant, whether the primary template declares it or not.
extern "C" int printf(const char *, ...);

template <class U> struct Traits { typedef char R; static const int i = 1; };
template <> struct Traits<int> { typedef long long R; static const int i = 2; };
template <class U> struct Only;
template <> struct Only<int> { typedef short R; };
template <> struct Only<char> { typedef double R; };
template <class T> struct IsInt { static const bool value = false; };
template <> struct IsInt<int> { static const bool value = true; };
template <bool> struct Pick;
template <> struct Pick<true> { typedef int R; };
template <> struct Pick<false> { typedef char R; };

template <class T> typename Traits<T>::R traits(T v) { return v + 1; }
template <class T> typename Only<T>::R only(T v) { return v * 2; }
template <class T> int param(typename Only<T>::R v, T) { return (int)(v * 4); }
template <class T> typename Pick<IsInt<T>::value>::R pick(T v) { return (typename Pick<IsInt<T>::value>::R)(v + 3); }
template <class T, int N = Traits<T>::i> struct Count { static int n() { return N; } };
template <class T, typename Only<T>::R V> struct Holds { static int get() { return (int)V * 10; } };

int main()
{
    printf("traits %d %d, %d %d\n", (int)sizeof(traits(1)), (int)sizeof(traits('a')), (int)traits(40), traits('a'));
    printf("only %d %d, %d %d\n", (int)sizeof(only(1)), (int)sizeof(only('a')), only(21), (int)(only('b') * 10));
    printf("param %d %d\n", param(2.75, 'c'), param<int>(5, 0));
    printf("pick %d %d, %d %d\n", (int)sizeof(pick(1)), (int)sizeof(pick(1.5)), pick(4), pick(62.5));
    printf("count %d %d\n", Count<int>::n(), Count<char>::n());
    printf("holds %d\n", Holds<int, 7>::get());
    return 0;
}
