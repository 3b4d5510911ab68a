// A static member function, static data member or enumerator named through
// an object (`g().f()`, `p()->m`) still evaluates the object expression,
// once, and a temporary it makes is destroyed, while a class result is still
// built where it is wanted; named through a plain object or pointer nothing
// more happens.
extern "C" int printf(const char *, ...);

static int calls = 0, destroyed = 0;

struct S {
    enum { kTag = 5 };
    static int count;
    static int twice(int v) { return 2 * v; }
    static S make() { return S(); }
    int own;
    S() : own(1) {}
    ~S() { ++destroyed; }
};
int S::count = 0;

struct P {
    static int total;
    static int add(int v) { return total += v; }
};
int P::total = 0;

S value() { ++calls; return S(); }
P *pointer()
{
    static P p;
    calls += 10;
    return &p;
}
P &reference()
{
    static P p;
    calls += 100;
    return *(&p);
}

template <class T> int through(T (*source)()) { return source().twice(3) + source().kTag; }

int main()
{
    int r = value().twice(4);
    printf("call %d calls %d destroyed %d\n", r, calls, destroyed);
    value().count = 42;
    printf("data %d calls %d destroyed %d\n", S::count, calls, destroyed);
    int t = value().kTag;
    printf("enumerator %d calls %d destroyed %d\n", t, calls, destroyed);
    pointer()->add(3);
    pointer()->total += 4;
    printf("arrow %d calls %d\n", P::total, calls);
    reference().add(5);
    printf("reference %d calls %d\n", P::total, calls);
    int k = pointer()->total + value().count;
    printf("both %d calls %d\n", k, calls);
    int before = destroyed;
    S made = value().make();
    printf("class result %d calls %d destroyed %d\n", made.own, calls, destroyed - before);
    before = destroyed;
    {
        const S &bound = value().make();
        printf("bound %d calls %d destroyed %d\n", bound.own, calls, destroyed - before);
    }
    printf("after the reference destroyed %d\n", destroyed - before);
    int viaTemplate = through(value);
    printf("template %d calls %d\n", viaTemplate, calls);

    // Nothing to evaluate: a named object, a pointer variable, `*p`.
    S plain;
    P *p = pointer();
    before = calls;
    plain.count = plain.twice(plain.kTag);
    p->add(1);
    (*p).total += 1;
    printf("plain %d %d same %d\n", S::count, P::total, calls == before);
    return 0;
}
