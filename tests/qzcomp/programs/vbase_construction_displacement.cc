// With the construction displacements on, a virtual call made through a
// virtual base while a base of a larger object is built or destroyed
// reaches the base's overrider with the base's own address, wherever the
// larger object put the virtual base.
#pragma vbase_ctor_offset on
extern "C" int printf(const char *, ...);
extern "C" void free(void *);

// The virtual destructors' deleting forms name it; nothing is deleted.
void operator delete(void *p) { free(p); }

struct B;
static B *building;
static int wrong;

struct A {
    virtual void f() {}
    virtual ~A() {}
};

struct B : virtual A {
    int b;
    B() : b(1)
    {
        building = this;
        static_cast<A *>(this)->f();
    }
    ~B()
    {
        building = this;
        static_cast<A *>(this)->f();
    }
    void f()
    {
        if (this != building)
            ++wrong;
    }
};

struct C : B {
    int c;
};

struct D : C, B {
    int d;
    void f() {}
};

struct E : virtual A, B {
    char e[5];
};

int main()
{
    {
        D d;
        E e;
        B b;
    }
    printf("wrong %d\n", wrong);
    return wrong;
}
