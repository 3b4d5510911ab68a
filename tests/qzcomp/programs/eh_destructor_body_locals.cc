// A destructor's own locals are destroyed before its members and bases:
// at the end of the body, after a return, after a return from a nested
// block, and in a function-try block.
extern "C" int printf(const char *, ...);

struct A {
    int n;
    A(int n) : n(n) {}
    ~A() { printf("~A%d\n", n); }
};
struct B {
    ~B() { printf("~B\n"); }
};
struct Plain {
    B x;
    ~Plain() { A y(0); }
};
struct Returns {
    B x;
    ~Returns()
    {
        A y(1);
        printf("body\n");
        return;
    }
};
int flag = 1;
struct Nested {
    B x;
    ~Nested()
    {
        A y(2);
        if (flag) {
            A z(3);
            return;
        }
        printf("not here\n");
    }
};
struct Tried {
    B x;
    ~Tried() try { A y(4); } catch (...) {
        printf("caught\n");
    }
};
struct Derived : B {
    A a;
    Derived() : a(5) {}
    ~Derived()
    {
        A y(6);
        {
            A w(7);
        }
    }
};

int main()
{
    { Plain p; }
    { Returns r; }
    { Nested n; }
    { Tried t; }
    { Derived d; }
    return 0;
}
