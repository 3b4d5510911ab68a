// Forms of function-template deduction whose results the instances' bodies
// show: a reference to const bound to a function, to a function's address
// and to a pointer, called through a class object's operator template and
// through a plain template; template template parameters deduced from an
// instance, from a class derived from one (through a reference and a
// pointer, a base's base too) and with an argument written in the pattern;
// non-type arguments, written or deduced from an array's bound, that have
// their parameter's unsigned type; a parameter whose template parameters are
// all given explicitly; a default argument that names a member its template
// is a friend of; and the ordering of a reference to const against a
// pointer.
extern "C" int printf(const char *, ...);

int calls = 0;
void bump() { ++calls; }
int twice(int x) { return 2 * x; }

struct Caller {
    template <class T> int operator()(const T &f) { f(); return calls; }
};
template <class T> int callWith(const T &f, int x) { return f(x) + 1; }
template <class T> const char *kind(const T &) { return "other"; }
template <class T> const char *kind(T *) { return "pointer"; }

template <class T> struct Box {
    T v;
    Box(T x) : v(x) {}
};
template <class T> struct Pair {
    T first, second;
};
struct FromBox : Box<long> {
    FromBox() : Box<long>(40) {}
};
struct FromFromBox : FromBox {};
template <class T> struct Both : Pair<T> {
    Both(T a, T b) { this->first = a; this->second = b; }
};

template <template <class> class TT, class T> T held(const TT<T> &b) { return b.v + 1; }
template <template <class> class TT, class T> T heldAt(TT<T> *b) { return b->v + 2; }
template <template <class> class TT> int heldInt(TT<int> b) { return b.v * 3; }
template <template <class> class TT, class T> T sumOf(const TT<T> &p) { return p.first + p.second; }

template <unsigned N> int negatedIsLarge() { return -N > 1000u ? 1 : 0; }
template <unsigned M> int boundIsUnsigned(const char (&)[M]) { return -M > 1000u ? 1 : 0; }
template <class T> void same(T, T) { printf("same\n"); }
template <unsigned N, unsigned M> int bothUnsigned(const char (&)[M])
{
    same(N, M);
    return int(N + M);
}
template <class T> int inBox(Box<T> *b) { return b ? int(b->v) : -1; }

struct Secret;
extern Secret *theSecret;
template <class T> int peek(T *, int y = ((T *)theSecret)->hidden) { return y; }
struct Secret {
    Secret() : hidden(17) {}
private:
    int hidden;
    template <class U> friend int peek(U *, int);
};
Secret secret;
Secret *theSecret = &secret;

int main()
{
    Caller c;
    printf("%d ", c(bump));
    printf("%d\n", c(&bump));
    printf("%d %d\n", callWith(twice, 4), callWith(&twice, 5));
    int i = 0;
    printf("%s %s\n", kind(i), kind(&i));

    Box<short> b(5);
    FromBox d;
    FromFromBox dd;
    printf("%d %d %ld %ld\n", held(b), heldAt(&b), held(d), heldAt(&dd));
    Box<int> bi(7);
    printf("%d\n", heldInt(bi));
    Both<int> both(3, 4);
    printf("%d\n", sumOf(both));

    printf("%d %d %d\n", negatedIsLarge<3>(), boundIsUnsigned("abc"), bothUnsigned<10>("1234"));
    printf("%d %d\n", inBox<int>(0), inBox<int>(&bi));
    printf("%d\n", peek(theSecret));
    return 0;
}
