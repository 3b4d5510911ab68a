// New-expressions whose constructor throws give their memory back through
// the class's sized deallocation function, or through the placement one
// that matches the placement allocation (with its argument), and only then.
typedef unsigned int size_t;
extern "C" int printf(const char *, ...);

static char arena[8][16];
static int used;

struct Sized {
    int v;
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
    static void operator delete(void *, int tag) { printf("placement delete tag %d\n", tag); }
    static void operator delete(void *) { printf("delete\n"); }
};

int main() {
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
