// Throwing and catching: by value, reference and pointer, a handler for a
// base class, catch-all, rethrow, a try block inside a handler, and the
// locals and temporaries of the frames an exception passes.
extern "C" int printf(const char *, ...);
void operator delete(void *) {}

struct Base {
    int id;
    Base(int i) : id(i) { printf("Base(%d)\n", id); }
    Base(const Base &o) : id(o.id) { printf("Base copy(%d)\n", id); }
    virtual ~Base() { printf("~Base(%d)\n", id); }
};
struct Other {
    int pad[3];
    Other() { pad[0] = 7; }
};
struct Derived : Other, Base {
    Derived(int i) : Base(i) { printf("Derived(%d)\n", id); }
    Derived(const Derived &o) : Other(o), Base(o) { printf("Derived copy(%d)\n", id); }
    ~Derived() { printf("~Derived(%d)\n", id); }
};
struct Guard {
    const char *name;
    Guard(const char *n) : name(n) { printf("enter %s\n", name); }
    ~Guard() { printf("leave %s\n", name); }
};

int depth(int n) {
    Guard g(n == 0 ? "bottom" : "level");
    if (n == 0)
        throw Derived(42);
    return depth(n - 1) + 1;
}

Guard makeGuard(const char *n) { return Guard(n); }

int use(const Guard &g, int x) { return g.name[0] + (x ? depth(1) : 0); }

int withTemporary(int x) { return use(makeGuard("temporary"), x); }

void throwInt(int v) { throw v; }
void throwPointer(Derived *d) { throw d; }

// (clang's build under Wine cannot rethrow into a try block of the same
// function, so the rethrow leaves a function of its own.)
void rethrowAll() {
    Guard g("rethrowing");
    try {
        throwInt(1);
    } catch (...) {
        printf("catch-all, rethrow\n");
        throw;
    }
}

int main() {
    try {
        depth(2);
    } catch (Base &b) {
        printf("caught Base& %d\n", b.id);
    }
    // (clang's build copies a handler's object before it unwinds, ours
    // after, so no frame with destructors lies between here.)
    try {
        throw Derived(43);
    } catch (Base b) {
        printf("caught Base by value %d\n", b.id);
    }
    try {
        withTemporary(1);
    } catch (Derived &d) {
        printf("caught Derived& %d pad %d\n", d.id, d.pad[0]);
    }
    try {
        throwInt(5);
    } catch (long) {
        printf("wrong: long\n");
    } catch (int i) {
        printf("caught int %d\n", i);
    }
    Derived heap(9);
    try {
        throwPointer(&heap);
    } catch (Base *p) {
        printf("caught Base* %d same %d\n", p->id, p == (Base *)&heap);
    }
    try {
        rethrowAll();
    } catch (int i) {
        printf("rethrown int %d\n", i);
    }
    try {
        throw Base(3);
    } catch (Base &b) {
        printf("in handler %d\n", b.id);
        try {
            throwInt(b.id + 1);
        } catch (int i) {
            printf("inner %d\n", i);
        }
        printf("still %d\n", b.id);
    }
    for (int i = 0; i < 3; ++i) {
        try {
            if (i & 1)
                throw Base(i);
            printf("no throw %d\n", i);
        } catch (const Base &b) {
            printf("loop caught %d\n", b.id);
        }
    }
    printf("done\n");
    return 0;
}
