/* `double` locals kept on the x87 stack while optimizing: accumulators over
   loops with branches, breaks, continues, a switch and gotos; more variables
   than the stack keeps; values across calls inside loops and across
   recursion; early returns from inside loops; conditional and compound
   assignments, increments, conversions from and to integers, comparisons
   of two variables, variables passed to a variadic call, a switch through
   a jump table, computed gotos, an expression deeper than the stack
   leaves room for, and a branch to where a variable the fall-through
   still reads is dead. Every call finds the x87 stack empty: a probe counts the
   empty registers in the tag word from inside the loops.
   clang-flags: -fasm-blocks */
int printf(const char *, ...);

static int busy;

/* Notes a call made with values on the x87 stack. */
static void x87_probe(void)
{
    unsigned short env[14];
    int empty = 0, k;
    __asm {
        fnstenv env
        fldenv env
    }
    for (k = 0; k < 8; ++k)
        empty += ((env[4] >> (2 * k)) & 3) == 3;
    busy += empty != 8;
}

static double data[16] = {1.5, -2.25, 3.0, 0.5, 7.75, -1.0, 2.0, 4.5, -3.5, 6.25, 0.125, 9.0, -0.75, 5.5, 8.0, -6.0};

static double twice(double x) { return x * 2; }

static double sums(int n)
{
    double pos = 0, neg = 0, all = 0, sq = 0, last = 0;
    int i;
    for (i = 0; i < n; ++i) {
        double v = data[i & 15];
        if (v > 0)
            pos += v;
        else
            neg -= v;
        all += v;
        sq += v * v;
        last = v;
    }
    return pos * 1000 + neg * 100 + all * 10 + sq + last;
}

static double with_calls(int n)
{
    double s = 0, p = 1;
    int i;
    for (i = 0; i < n; ++i) {
        s += twice(data[i]);
        x87_probe();
        p *= 1.5;
        if (i == 3)
            printf("midway %.3f %.3f\n", s, p);
    }
    return s + p;
}

static double flow(int n)
{
    double acc = 0.5, best = -1e300;
    int i;
    for (i = 0; i < n; ++i) {
        double v = data[i % 16];
        if (v < 0)
            continue;
        if (v > 8.5)
            break;
        switch (i % 3) {
        case 0: acc += v; break;
        case 1: acc *= v > 1 ? v : 1; break;
        default: acc -= v / 4; break;
        }
        best = v > best ? v : best;
        x87_probe();
        if (acc > 1000)
            goto done;
    }
done:
    return acc + best;
}

static double first_over(double limit)
{
    double s = 0;
    int i;
    for (i = 0; i < 16; ++i) {
        s += data[i];
        if (s > limit)
            return s;
    }
    return -s;
}

static double depth(int n)
{
    double here = n * 0.5, t = 0;
    int k;
    for (k = 0; k < 2; ++k)
        t += here;
    if (n > 0)
        t += depth(n - 1);
    return t + here;
}

static int conversions(int n)
{
    double d = 0, e = 3;
    int i, r = 0;
    unsigned u = 0;
    for (i = 0; i < n; ++i) {
        d += i;
        d++;
        e = e * 0.5 + d;
        r += (int)d;
        u += (unsigned)e;
        if (d == e || d > e)
            r += 1000;
    }
    return r + (int)u;
}

/* Variables whose lives end at different places: one dies before a loop
   with a call, one lives on only along one arm of a branch, one is born
   after the first loop; a jump to a label where fewer of them live, and a
   loop back edge where more do. */
static double staggered(int n)
{
    double a = 1, b = 2, c, r = 0;
    int i;
    for (i = 0; i < n; ++i) {
        a += data[i & 15];
        b *= 0.5;
    }
    if (a > 4)
        goto done;
    r = b;
    for (i = 0; i < n; ++i) {
        r += twice(data[i & 15]);
        x87_probe();
    }
done:
    c = a * 2;
    for (i = 0; i < n; ++i) {
        if (i & 1)
            c -= data[i & 15];
        else
            continue;
        c *= 0.75;
    }
    return r + c;
}

/* A switch dense enough for a jump table, inside a loop: the case labels
   share one layout, while the later loop, whose call empties the stack,
   keeps only what lives there; one variable dies at the switch's end, one
   is given its value in a case, one is kept by some cases only. */
static double tabled(int n)
{
    double a = 0.5, b = 1, c = 0, s = 0;
    int i;
    for (i = 0; i < n; ++i) {
        switch (i % 7) {
        case 0: a += data[i & 15]; break;
        case 1: b *= 1.25; break;
        case 2: c = a - b; break;
        case 3: a -= c; /* fall through */
        case 4: b += a; break;
        case 5: continue;
        default: a *= 0.5; break;
        }
        c += 1;
    }
    s = a + b;
    for (i = 0; i < n; ++i) {
        s += twice(data[i & 15]);
        x87_probe();
    }
    return s + c;
}

/* Computed gotos: each label whose address is taken is entered with the
   same layout, from the goto and from the code above it; the variable
   chosen there lives on in a loop, another dies before the loop with a
   call. */
static double computed(int n)
{
    static void *steps[] = {&&add, &&scale, &&done};
    double acc = 1, keep = 0.25, s;
    int i = 0;
    goto *steps[0];
add:
    acc += data[i & 15];
    keep += acc;
    if (++i < n)
        goto *steps[i & 1];
    goto *steps[2];
scale:
    acc *= 0.5;
    if (++i < n)
        goto *steps[(i & 3) == 3];
done:
    s = keep;
    for (i = 0; i < n; ++i) {
        s += twice(data[i & 15]);
        x87_probe();
    }
    return s + acc;
}

/* An expression that needs more slots than the kept variables leave: its
   partial results go to memory and come back, the variables stay. */
#define P1(k) data[((k) + i) & 15]
#define P2(k) (P1(k) + P1(k + 1))
#define P4(k) (P2(k) * P2(k + 2))
#define P8(k) (P4(k) - P4(k + 4))
#define P16(k) (P8(k) + P8(k + 8))
#define P32(k) (P16(k) * 0.001 - P16(k + 16) * 0.002)
#define P64(k) (P32(k) + P32(k + 32) / (P1(k + 5) * P1(k + 5) + 1))
static double crowded(int n)
{
    double a = 1, b = 2, c = 3;
    int i;
    for (i = 0; i < n; ++i) {
        a += P64(0) * b;
        b = b * 0.5 + c * 0.25;
        c -= a * 0.001;
    }
    return a + b + c;
}

/* A branch to a label where the middle variable is dead, though the way
   that falls through still reads it: its slot is a placeholder there. */
static double skipping(const double *a, int k)
{
    double x = a[0] + 1, y = a[1] + 2, z = a[2] + 3;
    if (k)
        goto out;
    x += y * y;
out:
    return x + z;
}

int main(void)
{
    printf("%.4f %.4f\n", sums(16), sums(40));
    printf("%.4f\n", with_calls(10));
    printf("%.4f %.4f\n", flow(16), flow(5));
    printf("%.4f %.4f\n", first_over(10), first_over(1000));
    printf("%.4f\n", depth(6));
    printf("%d\n", conversions(12));
    printf("%.4f %.4f\n", staggered(3), staggered(12));
    printf("%.4f %.4f\n", tabled(6), tabled(30));
    printf("%.4f %.4f\n", computed(1), computed(9));
    printf("%.6f %.6f\n", crowded(3), crowded(17));
    printf("%.4f %.4f\n", skipping(data, 0), skipping(data + 3, 1));
    printf("calls with x87 values on the stack: %d\n", busy);
    return 0;
}
