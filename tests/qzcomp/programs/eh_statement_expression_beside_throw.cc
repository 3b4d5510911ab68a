// A statement expression in one arm of a conditional whose other arm
// throws: it runs only when chosen, and the throw still happens otherwise.
extern "C" int printf(const char *, ...);

static int runs;

static int throwing(const int *p)
{
    try {
        return p ? ({ ++runs; *p + 1; }) : throw 7;
    } catch (int e) {
        return -e;
    }
}

static int throwingFirst(const int *p)
{
    try {
        return !p ? throw 8 : ({ ++runs; *p * 2; });
    } catch (int e) {
        return -e;
    }
}

int main()
{
    int four = 4;
    int a = throwing(&four), b = throwing(0);
    int c = throwingFirst(&four), d = throwingFirst(0);
    printf("%d %d %d %d runs %d\n", a, b, c, d, runs);
    return 0;
}
