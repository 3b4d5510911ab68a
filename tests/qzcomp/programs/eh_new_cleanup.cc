// New-expressions whose constructor throws give their memory back through
// the class's sized deallocation function, or through the placement one
// that matches the placement allocation (with its argument), and only then;
// also where the new-expression runs under a condition, after other
// effects or among a call's arguments.
typedef unsigned int size_t;
extern "C" int printf(const char *, ...);

static char arena[8][16];
static int used;

// The allocation size passed to both operators is sizeof(Sized), one int, so the sizes printed are
// 4.
struct Sized {
    int v;
    // The message comes before the throw, so a failed construction still shows its argument. No
    // object exists after the throw, so ~Sized() does not run for it.
    Sized(int v) : v(v) {
        printf("Sized(%d)\n", v);
        if (v < 0)
            throw v;
    }
    ~Sized() { printf("~Sized(%d)\n", v); }
    static void *operator new(size_t n) {
        printf("new %u\n", n);
        return arena[used++];
    }
    // With no one-argument form beside it, this is the usual deallocation function: a
    // delete-expression and a throwing constructor both end here.
    static void operator delete(void *, size_t n) { printf("sized delete %u\n", n); }
};

struct Placed {
    int v;
    Placed(int v) : v(v) {
        printf("Placed(%d)\n", v);
        if (v < 0)
            throw v;
    }
    static void *operator new(size_t n, int tag) {
        printf("new %u tag %d\n", n, tag);
        return arena[used++];
    }
    // Called only when a constructor throws after the allocation above; its int parameter matches
    // that operator's, and it receives the same tag.
    static void operator delete(void *, int tag) { printf("placement delete tag %d\n", tag); }
    // Serves ordinary delete-expressions, and no Placed is deleted that way here, so its message
    // in the output would mean the wrong function was picked.
    static void operator delete(void *) { printf("delete\n"); }
};

int note(int v) {
    printf("note %d\n", v);
    return v;
}

int take(int a, Placed *p) {
    printf("take %d %d\n", a, p ? p->v : 0);
    return a;
}

void elsewhere(int i) {
    for (int c = 0; c < 2; ++c) {
        try {
            // With c == 0 nothing is allocated and "made 0" is printed even for i == -1.
            Sized *s = c ? new Sized(i) : 0;
            printf("made %d\n", s ? s->v : 0);
        } catch (int e) {
            printf("caught %d\n", e);
        }
        try {
            // The comma operator puts note(c) before the allocation. The tag is 8 for i == 1 and 6
            // for i == -1.
            Placed *p = (note(c), new (7 + i) Placed(i));
            printf("made %d\n", p->v);
        } catch (int e) {
            printf("caught %d\n", e);
        }
        try {
            // The two arguments may be evaluated in either order, but a throwing constructor keeps
            // take() from being entered.
            int r = take(note(c), new (c) Placed(i));
            printf("took %d\n", r);
        } catch (int e) {
            printf("caught %d\n", e);
        }
        try {
            // c == 0 short-circuits to "ok 0" with no allocation, so there is nothing to give
            // back.
            bool ok = c && new (5) Placed(i);
            printf("ok %d\n", ok);
        } catch (int e) {
            printf("caught %d\n", e);
        }
    }
}

int main() {
    elsewhere(1);
    elsewhere(-1);
    // Visits 1, then -1. Only the first pass reaches the delete; in the second the new-expression
    // itself returns the memory.
    for (int i = 1; i >= -1; i -= 2) {
        try {
            Sized *s = new Sized(i);
            printf("made %d\n", s->v);
            delete s;
        } catch (int e) {
            printf("caught %d\n", e);
        }
        try {
            Placed *p = new (7 + i) Placed(i);
            printf("made %d\n", p->v);
        } catch (int e) {
            printf("caught %d\n", e);
        }
    }
    return 0;
}
