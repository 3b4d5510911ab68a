// dynamic_cast from a base the object holds twice: from either copy it
// reaches the whole object and its public, unambiguous bases (across to the
// sibling base too), and from a base inside one copy it reaches that copy;
// to the twice-held class itself from outside either copy it fails.
extern "C" int printf(const char *, ...);

struct A {
    int a;
    virtual int which() { return a; }
};
struct B : A {
    int b;
};
struct C : A {
    int c;
};
struct D : B, C {
    int d;
};

struct Z {
    int z;
    virtual ~Z() {}
};
struct AZ : Z {
    int az;
};
struct BZ : AZ {};
struct CZ : AZ {};
struct DZ : BZ, CZ {};

void operator delete(void *) {}

static int at(const void *p, const void *whole) { return p ? int((const char *)p - (const char *)whole) : -1; }

int main()
{
    D d;
    A *fromB = static_cast<B *>(&d), *fromC = static_cast<C *>(&d);
    printf("across %d %d\n", at(dynamic_cast<C *>(fromB), &d), at(dynamic_cast<B *>(fromC), &d));
    printf("own side %d %d\n", at(dynamic_cast<B *>(fromB), &d), at(dynamic_cast<C *>(fromC), &d));
    printf("whole %d %d\n", at(dynamic_cast<D *>(fromB), &d), at(dynamic_cast<D *>(fromC), &d));
    printf("void %d %d\n", at(dynamic_cast<void *>(fromB), &d), at(dynamic_cast<void *>(fromC), &d));
    C &byReference = dynamic_cast<C &>(*fromB);
    printf("reference %d\n", at(&byReference, &d));

    DZ dz;
    Z *zB = static_cast<BZ *>(&dz), *zC = static_cast<CZ *>(&dz);
    printf("holder %d\n", at(dynamic_cast<AZ *>(zB), &dz));
#if !defined(__clang__)
    // From the second copy's base, the second copy (as a native build's run
    // time finds it); Wine's run time, which clang's build calls, gives
    // the first.
    if (dynamic_cast<AZ *>(zC) != static_cast<AZ *>(static_cast<CZ *>(&dz)))
        printf("holder of the second copy missed\n");
#endif
    printf("from inside %d %d %d\n", at(dynamic_cast<CZ *>(zB), &dz), at(dynamic_cast<DZ *>(zC), &dz),
           at(dynamic_cast<BZ *>(zC), &dz));
    BZ other;
    Z *alone = &other;
    printf("single copy %d %d\n", at(dynamic_cast<AZ *>(alone), &other), at(dynamic_cast<CZ *>(alone), &other));
    return 0;
}
