// Pointers and objects caught as a virtual base, or as a base of one: the
// handler sees the subobject the thrown object's own virtual-base pointers
// lead to, also when a pointer's target is part of a larger object (so the
// base lies elsewhere than in the thrown type's complete layout), a null
// pointer stays null, and a base met along two paths, one of them not
// virtual, is ambiguous and caught by no handler for it.
extern "C" int printf(const char *, ...);

struct A {
    int a;
    A() : a(1) {}
};
struct P {
    int p;
    P() : p(2) {}
    virtual ~P() {}
};
struct B : virtual A, virtual P {
    int b;
    B() : b(3) {}
};
struct C : virtual A {
    int c;
    C() : c(4) {}
};
struct AA : A {
    int aa;
    AA() : aa(5) {}
};
struct D : B, C {
    int d;
    D() : d(6) {}
};
struct E : virtual D {
    int e;
    E() : e(7) {}
};
struct F : D, AA {  // A twice: through B and C virtually, through AA not
    int f;
    F() : f(8) {}
};

template <class T> const char *where(T *p, T *expected) { return !p ? "null" : p == expected ? "same" : "moved"; }

template <class Thrown> void throwPointer(Thrown *p) { throw p; }

// One handler for `Caught *`: whether it takes the thrown pointer and sees
// the expected conversion of it.
template <class Caught, class Thrown> void catchAs(const char *name, const char *as, Thrown *p, Caught *expected)
{
    try {
        throwPointer(p);
    } catch (Caught *q) {
        printf("%s as %s: %s\n", name, as, where(q, expected));
    } catch (...) {
        printf("%s: %s not taken\n", name, as);
    }
}

template <class Thrown> void catchAll(const char *name, Thrown *p, A *a, P *pp, B *b, D *d)
{
    catchAs(name, "A", p, a);
    catchAs(name, "P", p, pp);
    catchAs(name, "B", p, b);
    catchAs(name, "D", p, d);
    try {
        throwPointer(p);
    } catch (A *q) {
        printf("%s: A reads %d\n", name, q ? q->a : -1);
    }
    try {
        throwPointer(p);
    } catch (P *q) {
        printf("%s: P reads %d\n", name, q ? q->p : -1);
    } catch (...) {
    }
}

template <class Thrown> void catchAsA(const char *name, Thrown *p, A *a) { catchAs(name, "A", p, a); }

int main()
{
    D d;
    E e;
    F f;
    d.a = 10;
    e.a = 20;
    catchAll("D", &d, &d, &d, &d, &d);
    catchAll("B in D", static_cast<B *>(&d), &d, &d, &d, &d);
    catchAll("C in D", static_cast<C *>(&d), &d, &d, &d, &d);
    catchAll("B in E", static_cast<B *>(&e), &e, &e, &e, &e);
    catchAll("D in E", static_cast<D *>(&e), &e, &e, &e, &e);
    catchAll("E", &e, &e, &e, &e, &e);
    catchAll("null B", static_cast<B *>(0), 0, 0, 0, 0);
    catchAll("null E", static_cast<E *>(0), 0, 0, 0, 0);
    catchAsA("C in F", static_cast<C *>(&f), static_cast<C *>(&f));
    catchAsA("AA in F", static_cast<AA *>(&f), static_cast<AA *>(&f));
    catchAsA("F", &f, 0);

    // A thrown object is the complete object; a reference to a virtual
    // base, or to a base of one, is bound to its subobject there.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i)
                throw E();
            throw D();
        } catch (P &q) {
            printf("object as P %d\n", q.p);
        }
        try {
            if (i)
                throw E();
            throw D();
        } catch (A &q) {
            printf("object as A %d\n", q.a);
        }
    }
    try {
        throw F();
    } catch (A &) {
        printf("F as A\n");
    } catch (C &q) {
        printf("F as C %d %d\n", q.c, q.a);
    }
    return 0;
}
