// Statement expressions in C++ whose objects need destruction: the value
// statement is a full expression of its own, so its temporaries end with
// it; the block's objects end with the block, after the value is taken; a
// class value lives until the end of the full expression that uses it.
// Values of scalar and class type, void ones, a goto out of the block,
// nested statement expressions, returns and conditions.
extern "C" int printf(const char *, ...);

struct A {
    int I;
    A(int i) : I(i) { printf("make %d\n", I); }
    A(const A &a) : I(a.I) { printf("copy %d\n", I); }
    ~A() { printf("end %d\n", I); }
    A operator+(const A &a) const { return A(I + a.I); }
    int get() const { return I; }
};

int twice(int v)
{
    printf("twice %d\n", v);
    return 2 * v;
}
int sum(int a, int b) { return a + b; }

int scalar() { return ({ A a(1); a.I + 1; }); }
A object() { return ({ A a(2); A(a.I + 40); }); }

int jumps(int c)
{
    int v = ({
        A a(7);
        if (c)
            goto out;
        a.I;
    });
    return v;
out:
    return -1;
}

int main()
{
    ({ A a(10); a + A(11); });
    printf("-\n");
    int x = ({ A a(3); a.I * 3; });
    printf("x %d\n", x);
    A y = ({ A a(4); a; });
    printf("y %d\n", y.I);
    printf("-\n");
    printf("twice %d\n", twice(({ A b(5); b + A(6); }).get()));
    printf("nested %d\n", ({ A a(8); ({ A b(9); b.I; }) + a.I; }));
    printf("scalar %d\n", scalar());
    printf("object %d\n", object().I);
    printf("jumps %d %d\n", jumps(0), jumps(1));
    if (({ A a(12); a.I == 12; }))
        printf("condition\n");
    ({ A a(13); a.get(); (void)0; });
    printf("end of main\n");
    return 0;
}
