/* Calls whose arguments are stored into an area lowered once before them,
   as the PentiumPro's set-up chooses: bytes and words widened by their
   signedness, 64-bit integers, float, double and long double values from
   registers and from memory, structures of odd sizes, one above a page,
   register conventions with stack arguments left over, a result through a
   hidden pointer, calls through pointers, and calls whose arguments hold a
   call or a 64-bit division, which keep their pushes.
   qz-flags: -proc PentiumPro
   clang-flags: -march=pentiumpro */
int printf(const char *, ...);

struct S3 { char a, b, c; };
struct S16 { int a[4]; };
struct S40 { int a[10]; };
struct Big { char a[5000]; };
struct Pair { int x, y; double z; };

static int bytes(char c, short s, unsigned char uc, unsigned short us) { return c * 1000 + s * 100 + uc * 10 + us; }
static long long wide(long long a, int b, long long c) { return a * b + c; }
static double floats(float a, double b, long double c, int d) { return a * 2 + b * 3 + c * 5 + d; }
static int blocks(struct S3 a, struct S16 b, struct S40 c, int d) { return a.a + a.b * 3 + a.c * 5 + b.a[3] + c.a[9] + d; }
static int big(struct Big s, int k) { return s.a[0] + s.a[4999] + k; }
static int __fastcall fast(int a, int b, int c, int d) { return a - b + c * d; }
static int __stdcall standard(int a, char b) { return a + b; }
static int one(short x) { return x + 1; }
static struct Pair make(int x, int y, double z) {
    struct Pair p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}
static int pick(int (*f)(int, int, int, int), int a) { return f(a, a + 1, a + 2, a + 3); }
static int sum4(int a, int b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; }

int main(int argc, char **argv) {
    char c = -5;
    short s = -300;
    unsigned char uc = 200;
    unsigned short us = 60000;
    struct S3 s3 = {1, 2, 3};
    struct S16 s16 = {{1, 2, 3, 4}};
    struct S40 s40 = {{0}};
    static struct Big b;
    float fl = 1.5f;
    double d = 2.25;
    long double ld = 3.125;
    long long big64 = 1234567890123LL;
    struct Pair p;
    (void)argv;
    s40.a[9] = 90;
    b.a[0] = 7;
    b.a[4999] = 9;
    printf("%d\n", bytes(c, s, uc, us));
    printf("%d\n", bytes((char)(c * argc), (short)(s - argc), (unsigned char)(uc + argc), (unsigned short)(us + argc)));
    printf("%lld\n", wide(big64, argc + 2, -5LL));
    printf("%lld\n", wide(big64 / (argc + 1), argc, big64 % 1000));
    printf("%f\n", floats(fl, d, ld, argc));
    printf("%f\n", floats(fl * argc, d / argc, ld - argc, -argc));
    printf("%d\n", blocks(s3, s16, s40, 5));
    printf("%d\n", big(b, argc));
    printf("%d %d\n", fast(1, 2, 3, 4), fast(argc, argc + 1, 7, one(argc)));
    printf("%d\n", standard(10, c));
    printf("%d\n", one(s));
    p = make(argc, 2 * argc, d);
    printf("%d %d %f\n", p.x, p.y, p.z);
    printf("%d %d\n", pick(sum4, argc), bytes(c, (short)one(s), uc, us));
    printf("%s %d %f %lld %c %f\n", "x", 3, d, 5LL, 'q', (double)fl);
    return 0;
}
