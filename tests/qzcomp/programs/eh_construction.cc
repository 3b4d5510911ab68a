// Exceptions from constructors: the parts already built are destroyed in
// reverse (bases, members, array elements), a new-expression frees its
// memory, a function-try block sees the exception and passes it on (also
// one around a base and a member, after both are gone), and a static whose
// initialiser throws is initialised again on the next call.
// clang-flags: -fno-threadsafe-statics
extern "C" int printf(const char *, ...);

extern "C" void *malloc(unsigned);
extern "C" void free(void *);
void *operator new(unsigned n) {
    printf("new\n");
    return malloc(n);
}
void operator delete(void *p) {
    printf("delete\n");
    free(p);
}

int failAt = -1, built = 0;

struct Part {
    int id;
    Part(int i = 10) : id(i) {
        if (built++ == failAt) {
            printf("Part(%d) throws\n", id);
            throw id;
        }
        printf("Part(%d)\n", id);
    }
    ~Part() { printf("~Part(%d)\n", id); }
};

struct Base : Part {
    Base() : Part(1) { printf("Base body\n"); }
    ~Base() { printf("~Base\n"); }
};

struct Whole : Base {
    Part a, b;
    Part array[3];
    Whole() : a(2), b(3) {
        printf("Whole body\n");
        if (failAt == 99)
            throw 99;
    }
    ~Whole() { printf("~Whole\n"); }
};

struct Wrapped {
    Part p;
    Wrapped() try : p(20) {
        printf("Wrapped body\n");
    } catch (int e) {
        printf("Wrapped handler sees %d\n", e);
    }
};

struct Guarded : Part {
    Part member;
    Guarded() try : Part(40), member(41) {
        printf("Guarded body\n");
        if (failAt == 99)
            throw 99;
    } catch (int e) {
        printf("Guarded handler sees %d\n", e);
    }
};

int calls = 0;
int initial() {
    ++calls;
    printf("initial call %d\n", calls);
    if (calls == 1)
        throw -1;
    return 7;
}

int useStatic() {
    static int value = initial();
    return value;
}

void attempt(int at) {
    failAt = at;
    built = 0;
    printf("-- fail at %d\n", at);
    try {
        Whole w;
        printf("built whole\n");
    } catch (int e) {
        printf("caught %d\n", e);
    }
}

int main() {
    for (int at = 0; at <= 7; ++at)
        attempt(at);
    attempt(99);
    failAt = 0;
    built = 0;
    try {
        Wrapped w;
    } catch (int e) {
        printf("rethrown from the handler: %d\n", e);
    }
    for (int at = 0; at <= 2; ++at) {
        failAt = at == 2 ? 99 : at;
        built = 0;
        try {
            Guarded g;
        } catch (int e) {
            printf("rethrown from the base's handler: %d\n", e);
        }
    }
    failAt = 0;
    built = 0;
    try {
        Part *p = new Part(30);
        printf("wrong: built %d\n", p->id);
    } catch (int e) {
        printf("the new-expression's constructor threw %d\n", e);
    }
    failAt = -1;
    delete new Part(31);
    for (int i = 0; i < 2; ++i) {
        try {
            printf("static %d\n", useStatic());
        } catch (int e) {
            printf("static initialiser threw %d\n", e);
        }
    }
    return 0;
}
