// A function template's name passed where a function pointer is taken: to a
// plain function, a constructor, an operator, an array's initialiser, a
// return, and from template bodies where the call depends on a parameter
// through another argument, and to a function template whose pointer
// parameter its other argument deduces, also a name with explicit arguments
// that two templates take. Each resolves to the instance the pointer's type
// asks for.
extern "C" int printf(const char *, ...);

template <class T> int square(T x) { return (int)(x * x); }
template <class T> T negate(T x) { return -x; }

int applyInt(int (*f)(int), int v) { return f(v); }
double applyReal(double (*f)(double), double v) { return f(v); }

struct Holder {
    int (*f)(int);
    Holder(int (*g)(int)) : f(g) {}
    int operator()(int v) const { return f(v); }
};
struct Op {
    int operator()(int (*f)(int), int v) const { return f(v) + 1; }
    int operator<<(double (*f)(double)) const { return (int)(f(2.5) * 10); }
};
struct Maker {
    template <class T> static T twice(T x) { return x + x; }
};

typedef int (*IntFn)(int);
IntFn pick(bool b)
{
    if (b)
        return square;
    return &negate;
}

// The call is known at the definition; the instance only runs it.
template <class U> int fixedCalls() { return applyInt(square, 3) + applyInt(negate, 1) + (int)sizeof(U); }
// The call depends on the parameter through its other argument.
template <class U> int dependentCall(U u) { return applyInt(square, u) + applyInt(&negate, u); }
template <class U> double dependentReal(U u) { return applyReal(negate, u); }

// The name deduces nothing; `a` gives T.
template <class T> int applyRef(T &a, int (*f)(T &)) { return f(a); }
template <class T> int bump(T &a) { return int(++a); }

template <class T> int either(T *) { return 1; }
template <class T, class U> int either(T *, U u) { return 2 + int(u); }
template <class T, class U> int applyPair(int (*f)(T, U), U u) { return f(0, u); }

template <class T> struct Table {
    T base;
    int run(T v) { return applyInt(square, v + base) - applyInt(&Maker::twice, v); }
};

int main()
{
    Holder h(square);
    Holder n(negate);
    Op op;
    printf("%d %d %d %d\n", h(5), n(5), op(square, 4), op << negate);
    printf("%d %d %d\n", pick(true)(3), pick(false)(3), applyInt(square, 7));
    printf("%d %d %.1f\n", fixedCalls<char>(), dependentCall(6), dependentReal(1.5));
    printf("%d %d\n", applyInt(Maker::twice, 21), applyInt(&Maker::twice<int>, 4));
    IntFn table[] = {square, negate, Maker::twice};
    printf("%d %d %d\n", table[0](2), table[1](2), table[2](2));
    Table<int> t = {1};
    Table<short> s = {2};
    printf("%d %d\n", t.run(3), s.run(4));
    int counter = 4;
    char letter = 'a';
    printf("%d %d %d\n", applyRef(counter, bump), applyRef(letter, bump), counter);
    int (*one)(int *) = either<int>;
    int (*two)(int *, char) = &either<int>;
    printf("%d %d %d %d %d %d\n", applyPair<int *>(&either, 1), applyPair<int *>(&either<int>, 2),
           applyPair<int *>(either, 3), applyPair<int *>(either<int>, 4), one(0), two(0, 5));
    return 0;
}
