/* The checking side of kernels.c: a freestanding 32-bit Linux program, built
   by clang with SSE arithmetic, that writes one line per wrong result and
   "all right" at the end. Division gets 1 ulp: the 3DNow! unit divides by a
   refined reciprocal. */
typedef unsigned u32;
typedef unsigned long long u64;

/* There is no C library here, so this finds the terminating zero itself and makes the Linux write
   call (4) on descriptor 1. */
static void out(const char *s)
{
    int n = 0;
    while (s[n])
        n++;
    /* The memory clobber has the string's bytes stored before the call; without it, digits hex has
       just put in its buffer could still be missing there. */
    __asm__ volatile("int $0x80" ::"a"(4), "b"(1), "c"(s), "d"(n) : "memory");
}

/* Prints a space and eight digits, highest first: 0x3F800000 gives " 3f800000", which with its
   zero fills b exactly. */
static void hex(u32 v)
{
    char b[10];
    int i;
    b[0] = ' ';
    for (i = 0; i < 8; i++)
        b[1 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
    b[9] = 0;
    out(b);
}

/* The asm label binds each name to a symbol with a leading underscore, so a call of add refers to
   _add. */
#define K(ret, name, ...) extern ret name(__VA_ARGS__) __asm__("_" #name)
K(float, add, float, float);
K(float, sub, float, float);
K(float, mul, float, float);
K(float, dv, float, float);
K(float, neg, float);
K(float, ab, float);
K(float, sq, float);
K(int, toi, float);
K(unsigned, tou, float);
K(float, fromu, unsigned);
K(float, fromi, int);
K(float, froms, short);
K(float, fromuc, unsigned char);
K(short, tos, float);
K(float, fromll, long long);
K(long long, toll, float);
K(double, widen, float, float);
K(float, narrow, double, float);
K(float, dot, const float *, const float *, int);
K(float, carried, const float *, int);
K(float, inRegister, float, const float *, int);
K(int, lt, float, float);
K(int, ge, float, float);
K(float, sel, float, float);
K(int, relations, float, float);
K(int, count, float, float);
K(float, poly, float);
K(float, call3, float);
K(void, store, float *, float, float);
K(float, cmin, float, float);
K(float, cne, float, float, float, float);
K(float, csel, int, float, float);
extern int ieeeCompares __asm__("_ieeeCompares");

/* Gives the encoding, not the value, so comparing two results tells -0 from +0. */
static u32 bits(float f)
{
    union { float f; u32 u; } x;
    x.f = f;
    return x.u;
}
static u64 dbits(double d)
{
    union { double d; u64 u; } x;
    x.d = d;
    return x.u;
}

/* Each relation has its own bit: 3.5 against -1.25 gives 1 + 8 + 16 = 25, the reverse 2 + 8 + 32 =
   42, and equal operands 2 + 4 + 16 = 22. */
static int relationsOf(float a, float b)
{
    return (a > b) + (a <= b) * 2 + (a == b) * 4 + (a != b) * 8 + (a >= b) * 16 + (a < b) * 32;
}

static int fails;
static void check(const char *what, u64 got, u64 want, u64 ulps)
{
    /* Taking the smaller from the larger keeps the unsigned difference from wrapping. Encodings of
       neighbouring floats of one sign differ by 1, so for them d counts ulps. */
    u64 d = got > want ? got - want : want - got;
    if (d > ulps) {
        fails++;
        out("wrong ");
        out(what);
        hex((u32)(got >> 32));
        hex((u32)got);
        hex((u32)(want >> 32));
        hex((u32)want);
        out("\n");
    }
}
#define EXACT(what, got, want) check(what, bits(got), bits(want), 0)
#define NEAR(what, got, want) check(what, bits(got), bits(want), 1)
/* Widening to u64 extends the sign of a signed argument, so got and want need the same signedness
   to match. */
#define INT(what, got, want) check(what, (u64)(got), (u64)(want), 0)

/* Reading these through volatile keeps the compiler from folding the expected results at build
   time. */
volatile float va = 3.5f, vb = -1.25f, v3e9 = 3e9f, vhalf = -0.5f, v25 = 2.5f, v2p31 = 2147483648.0f;
volatile unsigned vu = 0x80000081u, vmax = 4294967295u;
volatile long long vmin = -9223372036854775807LL - 1;
volatile u32 vnan = 0x7fc00000u;
/* Floats lie 1024 apart here and this value is 544 past one, so it rounds up to 12118612992.
   Rounding its low 32 bits to float first would drop 32, leave a tie at 512 and end at
   12118611968. */
volatile long long vll = 12118612512LL;

int main(void)
{
    float a = va, b = vb;
    float p[5] = {1.5f, 2.0f, -3.25f, 4.0f, 0.125f}, q[5] = {2.0f, -1.0f, 0.5f, 8.0f, 64.0f}, st[2];
    EXACT("add", add(a, b), a + b);
    EXACT("sub", sub(a, b), a - b);
    EXACT("mul", mul(a, b), a * b);
    NEAR("div", dv(a, b), a / b);
    NEAR("div 1/3", dv(1.0f, 3.0f), 1.0f / 3.0f);
    NEAR("div 7/0.1", dv(7.0f, 0.1f), 7.0f / 0.1f);
    EXACT("neg", neg(a), -a);
    EXACT("abs", ab(b), -b);
    EXACT("sqrt", sq(2.0f), 1.41421356f);
    INT("to int", toi(-2.75f), -2);
    INT("to int -0.5", toi(vhalf), 0);
    INT("to int 2.5", toi(v25), 2);
    INT("to unsigned 3e9", tou(v3e9), 3000000000u);
    INT("to unsigned 1e9", tou(1e9f), 1000000000u);
    INT("to unsigned 2^31", tou(v2p31), 2147483648u);
    /* From 2^31 on floats lie 256 apart; this value is 129 above 2^31, just past half, and rounds
       up. */
    EXACT("from unsigned 0x80000081", fromu(vu), 2147483904.0f);
    EXACT("from unsigned 2^32-1", fromu(vmax), 4294967296.0f);
    EXACT("from unsigned", fromu(12345u), 12345.0f);
    EXACT("from int", fromi(-7), -7.0f);
    EXACT("from short", froms(-300), -300.0f);
    EXACT("from unsigned char", fromuc(200), 200.0f);
    INT("to short", (u32)(int)tos(-123.9f), (u32)-123);
    EXACT("from LLONG_MIN", fromll(vmin), -9223372036854775808.0f);
    EXACT("from long long", fromll(123456789012345LL), 123456789012345.0f);
    EXACT("from long long, rounded once", fromll(vll), (float)12118612512LL);
    INT("to long long", toll(-3e9f), -3000000000LL);
    check("widen", dbits(widen(a, b)), dbits((double)(a * b) + 0.5), 0);
    EXACT("narrow", narrow(1.0 / 3.0, 3.0f), (float)(1.0 / 3.0) * 3.0f);
    /* Grouped in the loop's order, since another order of float additions may round differently. */
    EXACT("dot", dot(p, q, 5), (((1.5f * 2.0f + 2.0f * -1.0f) + -3.25f * 0.5f) + 4.0f * 8.0f) + 0.125f * 64.0f);
    EXACT("carried", carried(p, 5), (((1.0f + 1.5f * 2.0f) + 2.0f * -3.25f) + -3.25f * 4.0f) + 4.0f * 0.125f - 0.125f);
    EXACT("a parameter in a register", inRegister(2.0f, p, 5),
          ((((2.0f * 1.5f + 0.5f) * 2.0f + 0.5f) * -3.25f + 0.5f) * 4.0f + 0.5f) * 0.125f + 0.5f);
    INT("a < b", lt(a, b), 0);
    INT("b < a", lt(b, a), 1);
    INT("a >= a", ge(a, a), 7);
    INT("b >= a", ge(b, a), 3);
    INT("relations a, b", relations(a, b), relationsOf(a, b));
    INT("relations b, a", relations(b, a), relationsOf(b, a));
    INT("relations a, a", relations(a, a), relationsOf(a, a));
    INT("count", count(0.5f, 4.0f), 4);
    EXACT("select", sel(a, b), b);
    EXACT("select swapped", sel(b, a), b);
    NEAR("polynomial", poly(a), ((a * 0.5f + 1.25f) * a - 3.0f) / (a + 10.0f));
    EXACT("__3dcall results", call3(a), (a * 2.0f + 0.25f) + ((a * 3.0f) * 2.0f + 0.25f));
    store(st, a, b);
    EXACT("store", st[0], a * b);
    EXACT("store second", st[1], a - b);
    EXACT("min", cmin(a, b), b);
    EXACT("min swapped", cmin(b, a), b);
    EXACT("not equal", cne(a, b, 1.0f, 2.0f), 1.0f);
    EXACT("not equal, equal", cne(a, a, 1.0f, 2.0f), 2.0f);
    EXACT("int select", csel(2, a, b), a);
    EXACT("int select, else", csel(3, a, b), b);
    if (ieeeCompares) {
        union { u32 u; float f; } n;
        n.u = vnan;
        /* A NaN makes a < b false, so cmin must return its second operand. The kernels promise
           this only when built with IEEE_COMPARES. */
        EXACT("min of NaN", cmin(n.f, a), a);
        EXACT("NaN not equal", cne(n.f, n.f, 1.0f, 2.0f), 1.0f);
    }
    out(fails ? "failures\n" : "all right\n");
    return fails;
}

void finish(int r) { __asm__ volatile("int $0x80" ::"a"(1), "b"(r)); }
/* Aligns the stack for main, then stores main's result at the stack top, where finish takes its
   argument. The exit call in finish ends the program, so nothing follows. */
__asm__(".globl _start\n_start:\n andl $-16, %esp\n call main\n movl %eax, (%esp)\n call finish\n");
