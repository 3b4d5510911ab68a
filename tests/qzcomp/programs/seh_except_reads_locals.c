/* Locals stored before a call that raises and stored again after it, which
   only the __except block reads, or which reach the code after the __try
   only through the handler: the first stores reach it, for a scalar, a
   floating value and a struct.
   clang-flags: -fexceptions -fasync-exceptions */
int printf(const char *, ...);
__declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags, unsigned long count,
                                                    const unsigned long *arguments);

struct Pair { int a; short b; };

static int raiseIf(int i)
{
    if (i > 1)
        RaiseException(0xE0000001u, 0, 0, 0);
    return i * 3;
}

static int handlerReads(int i)
{
    int n = 11;
    double d = 2.5;
    struct Pair pair = {7, 8};
    __try {
        int r = raiseIf(i);
        n = r;
        d = r * 0.5;
        pair.a = r;
        pair.b = 1;
    } __except (1) {
        return 100000 + n * 1000 + (int)(d * 10) + pair.a * 10 + pair.b;
    }
    return n + (int)d + pair.a + pair.b;
}

static int pastHandler(int i)
{
    int kept = 5;
    __try {
        kept = raiseIf(i);
        kept = raiseIf(i + 1) + 40;
    } __except (1) {
    }
    return kept;
}

int main(void)
{
    int i;
    for (i = 0; i < 4; ++i)
        printf("%d: %d %d\n", i, handlerReads(i), pastHandler(i));
    return 0;
}
