// Classes declared in function bodies: member functions defined in them,
// called from the function and from each other; two functions with a class
// of one name each; a local static of a local class; a local class in a
// block, inside a member function of another class and inside a local
// class's member; local statics and enumerators seen from a member.
extern "C" int printf(const char *, ...);

int counter()
{
    static int calls;
    enum { Step = 3 };
    struct L {
        int v;
        void set(int q) { v = q * Step; }
        int get() const { return v + bump(); }
        static int bump() { return ++calls; }
    };
    L l;
    l.set(4);
    return l.get() + L::bump();
}

int other()
{
    struct L {
        int a, b;
        int sum() const { return a + b; }
    };
    static L l = {5, 6};
    l.a += 1;
    return l.sum();
}

int blocks(int k)
{
    int r = 0;
    {
        struct L {
            int m() { return 10; }
        };
        L x;
        r += x.m();
    }
    {
        struct L {
            int m(int q) { return q * 100; }
        };
        L y;
        r += y.m(k);
    }
    return r;
}

struct Outer {
    int base;
    int compute(int n)
    {
        struct Acc {
            int total;
            void add(int v) { total += v; }
            int inner() const
            {
                struct Deep {
                    int twice(int v) const { return 2 * v; }
                };
                Deep d;
                return d.twice(total);
            }
        };
        Acc acc = {base};
        for (int i = 1; i <= n; ++i)
            acc.add(i);
        return acc.inner();
    }
};

int main()
{
    int a = counter();
    int b = counter();
    int c = other();
    int d = other();
    Outer o = {7};
    printf("%d %d %d %d %d %d\n", a, b, c, d, blocks(3), o.compute(4));
    return a + c + blocks(1) % 7;
}
