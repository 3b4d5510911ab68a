// A virtual call made through a virtual base while a base of a larger
// object is built or destroyed reaches the overrider with the overrider's
// own address, wherever the larger object put the virtual base: through a
// plain call, a non-virtual member of the virtual base, member pointers of
// both classes, from constructors and destructors, and for an overrider that
// itself lies in a virtual base.
extern "C" int printf(const char *, ...);
extern "C" void free(void *);

// The virtual destructors' deleting forms name it; nothing is deleted.
void operator delete(void *p) { free(p); }
inline void *operator new(unsigned, void *p) { return p; }

static const void *expected;
static int calls, wrong;

static void check(const void *self, int line)
{
    ++calls;
    if (self != expected) {
        ++wrong;
        printf("line %d: this %s\n", line, self ? "misplaced" : "null");
    }
}

struct A {
    int a;
    virtual void f() {}
    virtual ~A() {}
    void g() { f(); }
};

// The overrider in the class whose constructor runs.
struct B : virtual A {
    int b;
    B() : b(1) { probe(); }
    ~B() { probe(); }
    void probe()
    {
        expected = this;
        static_cast<A *>(this)->f();
        g();
        void (A::*pa)() = &A::f;
        (static_cast<A *>(this)->*pa)();
        void (B::*pb)() = &B::f;
        (this->*pb)();
    }
    void f() { check(this, __LINE__); }
};

struct C : B {
    int c;
};

// B twice: the second B and its A lie at other distances than in a B.
struct D : C, B {
    int d;
    void f() {}
};

struct E : virtual A, B {
    char e[5];
};

// The overrider lies in a virtual base of the class being built.
struct W : virtual A {
    int w;
    void f() { check(this, __LINE__); }
};

struct X : virtual W {
    int x[3];
    X()
    {
        expected = static_cast<W *>(this);
        static_cast<A *>(this)->f();
    }
    ~X()
    {
        expected = static_cast<W *>(this);
        static_cast<A *>(this)->f();
    }
};

struct Y : X {
    int y;
};

struct Z : virtual A, Y {
    double z;
};

// The overrider of a class two virtual edges above the virtual base.
struct P : virtual W {
    int p;
    void f() { check(this, __LINE__); }
    P()
    {
        expected = this;
        static_cast<A *>(this)->f();
        static_cast<W *>(this)->f();
    }
};

struct Q : virtual A, P {
    int q[2];
};

// A class read with the displacements off still holds the slots its bases'
// constructors store, or they overwrite the virtual base placed next.
#pragma vbase_ctor_offset off
struct Next {
    int n;
    Next() : n(5) {}
};

struct F : B, virtual Next {
    int tail;
    F() : tail(7) {}
};
#pragma vbase_ctor_offset on

// Packed classes whose constructor is made where the packing is back to
// normal: the slot lies where the packed layout put it, inside the object.
#pragma pack(push, 1)
struct PackedBase {
    char u;
    virtual int h() { return u; }
};
struct PackedUser : virtual PackedBase {
    char c;
    int w;
    int h() { return w; }
};
#pragma pack(pop)

int main()
{
    {
        D d;
        E e;
        B b;
        C c;
    }
    {
        X x;
        Y y;
        Z z;
    }
    {
        P p;
        Q q;
    }
    {
        F f;
        if (f.n != 5 || f.tail != 7) {
            ++wrong;
            printf("F: n %d tail %d\n", f.n, f.tail);
        }
    }
    {
        unsigned char bytes[sizeof(PackedUser) + 4];
        for (unsigned i = 0; i < sizeof bytes; ++i)
            bytes[i] = 0xAA;
        PackedUser *p = new (bytes) PackedUser;
        p->w = 9;
        for (unsigned i = sizeof(PackedUser); i < sizeof bytes; ++i)
            if (bytes[i] != 0xAA) {
                ++wrong;
                printf("PackedUser: byte %u after the object written\n", i - unsigned(sizeof(PackedUser)));
            }
        if (static_cast<PackedBase *>(p)->h() != 9) {
            ++wrong;
            printf("PackedUser: h %d\n", static_cast<PackedBase *>(p)->h());
        }
    }
    // Once built, every call reaches the most derived overrider.
    Z z;
    expected = static_cast<W *>(&z);
    static_cast<A &>(z).f();
    static_cast<A &>(z).g();
    printf("calls %d wrong %d\n", calls, wrong);
    return wrong;
}
