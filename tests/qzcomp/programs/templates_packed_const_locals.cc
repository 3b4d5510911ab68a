// Constant locals whose initialisers depend on the template's parameters,
// read whole and through their address, in function templates read where
// they are defined; and an ordinary inline function's constant whose
// address is taken. Such a local becomes a file-level static once its
// value is known, and must outlive the function that instantiated it.
// qz-flags: -iso_templates on
// clang-flags: -fno-delayed-template-parsing
extern "C" int printf(const char *, ...);

template <class T> int width(T *) {
    const int w = sizeof(T);
    return w + 1;
}

template <class T> int through(T *p) {
    const int w = sizeof(T) * 2;
    const int *q = &w;
    return *q + int(*p);
}

template <class T> long scaled(T v) {
    const long step = sizeof(T) + 3;
    long sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += v * step;
    return sum;
}

inline int addressed(int x) {
    const int k = 7;
    const int *p = &k;
    return *p * x;
}

int useInts(int *g) { return width(g) + through(g); }
int useChars(char *g) { return width(g) + through(g); }

int main() {
    int i = 5;
    char c = 3;
    double d = 1.5;
    printf("%d %d\n", useInts(&i), useChars(&c));
    printf("%d %d\n", width(&d), through(&d));
    printf("%ld %ld\n", scaled(2), scaled((short)3));
    printf("%d\n", addressed(6));
    return 0;
}
