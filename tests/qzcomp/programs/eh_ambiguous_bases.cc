// A handler for a base takes a thrown class or class pointer only when the
// base is one subobject of it: a non-virtual base of two virtual bases is
// two subobjects, so its handler is passed over.
extern "C" int printf(const char *, ...);

struct A {
    int a;
};
struct B : A {
    int b;
};
struct C : A {
    int c;
};
struct TwoVirtual : virtual B, virtual C {
    int d;
};
struct Twice : B, C {
    int e;
};

static int pointerToTwo(TwoVirtual *thrown)
{
    try {
        throw thrown;
    } catch (A *) {
        return 1;
    } catch (...) {
        return 2;
    }
}

static int objectOfTwo()
{
    try {
        throw TwoVirtual();
    } catch (A &) {
        return 1;
    } catch (...) {
        return 2;
    }
}

static int objectTwice()
{
    Twice thrown;
    thrown.b = 5;
    try {
        throw thrown;
    } catch (A &) {
        return 1;
    } catch (B &b) {
        return b.b == 5 ? 2 : 3;
    }
}

int main()
{
    TwoVirtual two;
    printf("%d %d %d %d\n", pointerToTwo(&two), pointerToTwo(0), objectOfTwo(), objectTwice());
    return 0;
}
