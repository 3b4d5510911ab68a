// Parts without a constructor but with a destructor are built all the
// same: when a later part of the constructor throws, a base, a member array
// of them and a member copied by an implicit copy constructor are
// destroyed, as are the elements of a member array copied so far.
extern "C" int printf(const char *, ...);

int e = 0;
struct A {
    ~A() { printf("~A %d\n", --e); }
};
struct B : A {
    B()
    {
        ++e;
        throw 1;
    }
};
struct Thrower {
    Thrower() { throw 2; }
};
struct Arrays {
    A parts[2];
    Thrower t;
};
int copies = 0, failAt = -1;
struct C {
    int id;
    C(int id = 0) : id(id) {}
    C(const C &o) : id(o.id + 10)
    {
        if (++copies == failAt)
            throw 3;
        printf("copied %d\n", id);
    }
    ~C() { printf("~C %d\n", id); }
};
struct Copied {
    A a;
    C first;
    C elements[3];
    Copied() : first(1)
    {
        for (int i = 0; i < 3; ++i)
            elements[i].id = i + 2;
    }
};

int main()
{
    try {
        B b;
    } catch (int n) {
        printf("caught %d\n", n);
    }
    try {
        Arrays a;
    } catch (int n) {
        printf("caught %d\n", n);
    }
    for (failAt = 1; failAt <= 5; ++failAt) {
        copies = 0;
        try {
            Copied original;
            copies = 0;
            Copied copy(original);
        } catch (int n) {
            printf("caught %d at %d\n", n, failAt);
        }
    }
    return 0;
}
