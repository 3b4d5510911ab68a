// Function templates: deduction from calls (by value, by reference, from
// arrays, pointers, bases that are instances), explicit arguments, partial
// ordering among overloads, explicit specialisation and instantiation,
// member, operator and conversion templates, recursion through instances,
// and addresses of instances.
extern "C" int printf(const char *, ...);

template <class T> T maxOf(T a, T b) { return a > b ? a : b; }
template <class T> void swapValues(T &a, T &b) { T t = a; a = b; b = t; }

template <class T> void sortArray(T *a, int n)
{
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && a[j] < a[j - 1]; --j)
            swapValues(a[j], a[j - 1]);
}

// N comes from the array's bound, T from its element type.
template <class T, int N> int lengthOf(T (&)[N]) { return N; }
template <class T, int N> T sumOf(const T (&a)[N])
{
    T s = 0;
    for (int i = 0; i < N; ++i)
        s += a[i];
    return s;
}

// Partial ordering picks the most specialised of the three.
template <class T> const char *kind(T) { return "value"; }
template <class T> const char *kind(T *) { return "pointer"; }
template <class T> const char *kind(const T *) { return "const pointer"; }
const char *kind(int) { return "plain int"; }

// A specialisation replaces the template's body for one argument list.
template <class T> int code(T) { return 1; }
template <> int code<int>(int) { return 2; }
template <> int code(char) { return 3; }

// Deduction through a base that is an instance.
template <class T> struct Box {
    T value;
    T get() const { return value; }
};
struct IntBox : Box<int> {};
template <class T> T unbox(const Box<T> &b) { return b.get() + 1; }

// Operator templates, members and not.
template <class T> bool operator==(const Box<T> &a, const Box<T> &b) { return a.value == b.value; }
template <class T> Box<T> operator-(const Box<T> &a)
{
    Box<T> r;
    r.value = -a.value;
    return r;
}
struct Total {
    double sum;
    template <class U> Total &operator+=(U u)
    {
        sum += u;
        return *this;
    }
};

// Recursion through instances: each instance calls the next one down.
template <int N> struct Depth {};
template <int N> int factorial(Depth<N>) { return N * factorial(Depth<N - 1>()); }
int factorial(Depth<0>) { return 1; }

// Member and conversion templates.
struct Scale {
    int by;
    template <class T> T apply(T v) const { return v * by; }
    template <class T> operator T *() const { return 0; }
    // A conversion named explicitly: the template's instance for T*.
    template <class T> bool noPointer() const { return operator T *() == 0; }
};

// Explicit arguments that cannot be deduced.
template <class To, class From> To convert(From f) { return To(f); }

template <class T> static int internalTwice(T v) { return v + v; }

// Members' addresses as explicit arguments: one instance for each member.
struct Counter {
    int c;
    void addOne() { c += 1; }
    void addSixteen() { c += 16; }
};
typedef void (Counter::*Step)();
template <Step P> void apply(Counter &k) { (k.*P)(); }

// Member templates as member pointers: the instance deduced from the
// target, named whole, or passed where a template deduces its type.
template <class P> long callMember(const Scale &s, P p, long v) { return (s.*p)(v); }
struct Maker {
    template <class T> static T twice(T v) { return v + v; }
};

template int maxOf<int>(int, int);

// An array or function argument makes the instance's parameter a pointer,
// as the explicit instantiations and the specialisation write it.
template <class T> int measure(T a) { return int(sizeof(a)) * 10 + int(a != 0); }
template int measure<int[2]>(int *);
template int measure<int(int)>(int (*)(int));
template <> int measure<char[3]>(char *a) { return a[1]; }
int negate(int v) { return -v; }

// Function types as arguments: a type-id in an argument list may be one.
template <class F> struct Callback {
    F *target;
};
template <class F> int pointerSize() { return int(sizeof(F *)); }
int nine() { return 9; }
int plusOne(int v) { return v + 1; }
void ignore(int, char *) {}

// An unnamed parameter of function type is a pointer to a function.
int callTwice(int());
template <class T> T callOnce(T());
int callTwice(int (*f)()) { return f() + f(); }
template <class T> T callOnce(T (*f)()) { return f(); }

int main()
{
    printf("%d %g %c\n", maxOf(3, 9), maxOf(2.5, -1.0), maxOf('a', 'z'));
    int pair[2] = {1, 2};
    char abc[3] = {'a', 'b', 'c'};
    printf("%d %d %d\n", measure<int[2]>(pair), measure<int(int)>(negate), measure<char[3]>(abc));
    int a = 1, b = 2;
    swapValues(a, b);
    double x = 0.5, y = 1.5;
    swapValues(x, y);
    printf("%d %d %g %g\n", a, b, x, y);

    int numbers[] = {5, 3, 9, 1, 7};
    double reals[] = {2.5, -1.0, 0.25};
    sortArray(numbers, lengthOf(numbers));
    sortArray(reals, lengthOf(reals));
    for (int i = 0; i < 5; ++i)
        printf("%d ", numbers[i]);
    printf("| %g %g %g | %d %g\n", reals[0], reals[1], reals[2], sumOf(numbers), sumOf(reals));

    const int c = 4;
    printf("%s %s %s %s %s\n", kind(2.0), kind(&a), kind(&c), kind(1), kind<int>(1));
    printf("%d %d %d %d\n", code(1.0), code(1), code('c'), code<long>(1));

    IntBox ib;
    ib.value = 41;
    Box<double> bd;
    bd.value = 1.5;
    printf("%d %g\n", unbox(ib), unbox(bd));
    Box<double> other = -bd;
    Total total;
    total.sum = 0;
    total += 2;
    total += 0.25;
    printf("%d %d %g %g\n", bd == bd, bd == other, other.get(), total.sum);

    printf("%d\n", factorial(Depth<6>()));

    Scale s;
    s.by = 3;
    int *none = s;
    printf("%d %g %d %d\n", s.apply(7), s.apply(0.5), none == 0, s.noPointer<double>());

    printf("%d %d %d\n", convert<int>(3.75), convert<char>(321), internalTwice(21));

    // Addresses of instances: deduced from the target, or named whole.
    int (*larger)(int, int) = maxOf;
    double (*largerReal)(double, double) = &maxOf<double>;
    printf("%d %g\n", larger(-3, -8), largerReal(0.25, 0.125));

    Counter k;
    k.c = 0;
    apply<&Counter::addOne>(k);
    apply<&Counter::addSixteen>(k);
    apply<&Counter::addOne>(k);
    printf("%d\n", k.c);

    int (Scale::*applyInt)(int) const = &Scale::apply<int>;
    double (Scale::*applyReal)(double) const = &Scale::apply;
    int (*twiceInt)(int) = &Maker::twice<int>;
    printf("%d %g %ld %d %g\n", (s.*applyInt)(5), (s.*applyReal)(1.25), callMember(s, &Scale::apply<long>, 9),
           twiceInt(8), (s.*(&Scale::apply<double>))(0.5));

    Callback<int()> empty;
    empty.target = nine;
    Callback<int(int)> one;
    one.target = plusOne;
    Callback<void(int, char *)> two;
    two.target = ignore;
    printf("%d %d %d %d\n", pointerSize<int()>(), empty.target(), one.target(4), two.target == ignore);
    printf("%d %d\n", callTwice(nine), callOnce(nine));
    return 0;
}
