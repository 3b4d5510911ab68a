// Local statics under a thread-safe guard: an initialiser that throws
// leaves the guard free, so the next passage builds the object; one that
// finished is built once and destroyed at exit.
// clang-flags: -fno-threadsafe-statics
#pragma thread_safe_init on
extern "C" int printf(const char *, ...);

static int attempts;

struct S {
    int v;
    S(int v) : v(v) {
        printf("S(%d) attempt %d\n", v, ++attempts);
        if (attempts < 3)
            throw attempts;
    }
    ~S() { printf("~S(%d)\n", v); }
};

int get(int v) {
    static S s(v);
    return s.v;
}

int counted(int v) {
    static int n = get(v) * 2;
    return n;
}

int main() {
    for (int i = 0; i < 4; ++i) {
        try {
            printf("got %d\n", counted(10 + i));
        } catch (int e) {
            printf("caught %d\n", e);
        }
    }
    printf("again %d\n", get(99));
    return 0;
}
