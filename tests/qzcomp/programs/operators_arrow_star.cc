// operator->* declared by the program: a friend defined in the class (found
// through its argument), a namespace-scope function and a member of a
// handle class, beside the built-in ->* on plain pointers, which they leave
// alone.
extern "C" int printf(const char *, ...);

struct A {
    int value;
    int other;
    friend int operator->*(A &a, int A::*m) { return a.*m + 100; }
};

struct B {
    int value;
};
int operator->*(const B &b, int B::*m) { return b.*m * 2; }


struct Counter {
    int base;
    int add(int k) { return base + k; }
};

// A handle that hands calls through a member function pointer on.
struct Handle {
    Counter *target;
    int operator->*(int (Counter::*f)(int)) const { return (target->*f)(7); }
};

int main()
{
    A a = {1, 2};
    B b = {21};
    int A::*pv = &A::value;
    int A::*po = &A::other;
    int B::*pb = &B::value;
    A *pa = &a;
    printf("%d %d %d %d\n", a->*pv, a->*po, b->*pb, pa->*pv);
    Counter c = {5};
    Counter *pc = &c;
    int (Counter::*f)(int) = &Counter::add;
    Handle h = {pc};
    printf("%d %d\n", (pc->*f)(3), h->*f);
    return 0;
}
