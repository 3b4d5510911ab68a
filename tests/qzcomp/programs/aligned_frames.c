/* Frames whose slots gain from an alignment: 8-byte doubles and long longs
   in memory, in frames addressed from ESP, from EBX (beside a run-time
   allocation), and left unaligned (an asm block that names EBX), entered
   at each stack residue through calls of one to three argument words and
   through recursion. Built with -DSHOW_MISALIGNMENT the program also
   prints how far its 8-byte slots lie off their alignment.
   clang-flags: -fasm-blocks */
int printf(const char *, ...);
void *_alloca(unsigned);

static unsigned misaligned;
static void check(const void *p) { misaligned += (unsigned)p & 7; }

static int (*volatile hop)(int, int);

static void twice(double *d, long long *v) { *d *= 2; *v = *v * 3 + 1; }

/* addressed from ESP: the depth of the stack is known everywhere */
static int plain(int n, int word)
{
    double d = n + 0.25;
    char c = (char)word;
    long long v = n;
    double a[3];
    int r;
    a[0] = d;
    a[1] = -d;
    a[2] = c;
    twice(&d, &v);
    check(&d);
    check(&v);
    check(a);
    r = (int)(d + a[1] * 4 + a[2]) + (int)v;
    if (n > 0)
        r += hop(n - 1, word + 1);
    return r;
}

/* a run-time allocation: the locals are addressed from EBX */
static int allocating(int n, int word)
{
    double d = n * 1.5;
    long long v = word;
    int *block = (int *)_alloca((unsigned)(n % 5 + 1) * 4u);
    int i, s = 0;
    for (i = 0; i <= n % 5; ++i)
        block[i] = i * word;
    twice(&d, &v);
    check(&d);
    check(&v);
    for (i = 0; i <= n % 5; ++i)
        s += block[i];
    return s + (int)d + (int)v + (n > 0 ? allocating(n - 1, word + 2) : 0);
}

/* EBX belongs to the asm block: the frame stays as the caller left it */
static int namesEBX(int n)
{
    double d = n * 0.5;
    long long v = -n;
    int r;
    __asm {
        mov ebx, n
        add ebx, 3
        mov r, ebx
    }
    twice(&d, &v);
    return r + (int)d + (int)v;
}

static int one(int a) { return hop(a, 7); }
static int two(int a, int b) { return hop(a, b); }
static int three(int a, int b, int c) { return hop(a, b - c); }

int main(void)
{
    hop = plain;
    printf("%d %d %d %d\n", plain(3, 1), one(2), two(4, 5), three(1, 9, 4));
    hop = allocating;
    printf("%d %d %d %d\n", allocating(6, 2), one(3), two(2, 8), three(7, 1, 1));
    printf("%d\n", namesEBX(11));
#ifdef SHOW_MISALIGNMENT
    printf("misaligned %u\n", misaligned);
#endif
    return 0;
}
