// What a constructor has built is destroyed when a later part throws:
// parts without a constructor but with a destructor (a base, a member
// array, a member an implicit copy constructor copies), and the elements an
// implicit copy constructor has copied so far, of a short member array
// copied element by element and of a long one copied by a loop.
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
    C many[6];
    Copied() : first(1)
    {
        for (int i = 0; i < 3; ++i)
            elements[i].id = i + 2;
        for (int i = 0; i < 6; ++i)
            many[i].id = i + 5;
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
    for (failAt = 1; failAt <= 11; ++failAt) {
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
