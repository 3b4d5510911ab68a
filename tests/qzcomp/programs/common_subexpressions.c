/* Expressions computed again while their value is still available: in one
   block, in both arms of an if and after the join, on one path only, after
   a change of an operand, through pointers that may alias, around calls of
   const and of other functions, and in loops. */
int printf(const char *, ...);

static int calls_made;
int square(int x) __attribute__((const));
int square(int x) { return x * x; }
int counted(int x) { calls_made++; return x * 2; }
static int global_factor = 3;
static void change_global(void) { global_factor++; }
static volatile int volatile_one = 1;

static int same_block(int a, int b) { int x = a * b; int y = a * b; return x - y + a * b; }
static int assigned_between(int a, int b) { int x = a * b; a = a + 1; return x + a * b; }
static int both_arms(int a, int b, int c)
{
    int x;
    if (c)
        x = a * b + 1;
    else
        x = a * b - 1;
    return x + a * b;
}
static int one_path(int a, int b, int c)
{
    int x = 0;
    if (c)
        x = a * b;
    return x + a * b;
}
static int one_arm_changes(int a, int b, int c)
{
    int x = a * b;
    if (c)
        a = c;
    return x + a * b;
}
static int const_calls(int a) { return square(a + 1) + square(a + 1) * 2; }
static int other_calls(int a) { return counted(a) + counted(a); }
static int through_pointers(int *p, int *q) { int x = *p * 3; *q = 7; return x + *p * 3; }
static int around_call(int a) { int x = a * global_factor; change_global(); return x + a * global_factor; }
static int volatile_reads(int a) { return a * volatile_one + a * volatile_one; }
static int divisions(int a, int b) { if (b == 0) return 0; return a / b + a % b + a / b * (a % b); }
static int indexing(const int *t, int i, int j)
{
    return t[(i * 3 + j) & 15] + t[(i * 3 + j + 1) & 15] * t[(i * 3 + j) & 15] + t[((i * 3 + j) & 15) ^ 1];
}
static long long wide(long long a, long long b) { long long x = a * b + (a ^ b); return x * (a * b) - (a ^ b); }
static unsigned char narrow(unsigned char a, unsigned char b) { unsigned char x = a + b; return x * (unsigned char)(a + b) + (a - b); }

/* One value of either signedness: sums, products and shifts left agree,
   quotients and shifts right do not; the arms of an if computing it in
   the two types. */
static unsigned signedness(int a, int b)
{
    int x = a * b + (a << 3) - b;
    unsigned y = (unsigned)a * (unsigned)b + ((unsigned)a << 3) - (unsigned)b;
    int d = a / 3, sh = a >> 2;
    short narrow_product = (short)(a * b);
    unsigned short unsigned_product = (unsigned short)((unsigned)a * (unsigned)b);
    return ((unsigned)x ^ y) + (unsigned)d * 7 + (unsigned)a / 3u + (unsigned)sh + ((unsigned)a >> 2) +
           (unsigned)narrow_product + unsigned_product;
}
static unsigned signedness_arms(int a, int b, int c)
{
    unsigned x;
    if (c)
        x = (unsigned)(a * b) + 1;
    else
        x = (unsigned)a * (unsigned)b - 1;
    return x + (unsigned)(a * b) * 3;
}

/* Quotients and remainders by equal sums, one pair changing the divisor's
   variable between them, and in a loop whose unrolled copies divide by the
   counter plus a constant. */
static int sum_divisors(int a, int b)
{
    int q, m, later;
    unsigned uq, um;
    if (b == -1 || b == -2)
        return 0;
    q = a / (b + 1);
    m = a % (b + 1);
    uq = (unsigned)a / (unsigned)(b + 2);
    um = (unsigned)a % (unsigned)(b + 2);
    later = a / (b + 2);
    b = b * 2 + 1;
    return q * 3 + m + (int)(uq ^ um) + later + a % (b + 1);
}
static unsigned unrolled_divisions(int n)
{
    unsigned s = 0;
    int i;
    for (i = 1; i < 40; i++) {
        int v = n * 977 + i;
        s += (unsigned)(v / i ^ v % i) + (unsigned)v / (unsigned)i + (unsigned)v % (unsigned)i;
    }
    return s;
}

static int in_loop(int *v, int n, int k)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += v[i] * k + (k << 2);
        if (v[i] > 4)
            s -= (k << 2);
        else
            v[i] = s & 7;
        s ^= v[i] * k;
    }
    return s;
}

static int after_store(int *v, int i)
{
    int x = v[i] + v[i + 1];
    v[i + 1] = x;
    return x + v[i] + v[i + 1];
}

int main(void)
{
    int i, j;
    int table[16];
    for (i = 0; i < 16; i++)
        table[i] = i * 7 - 20;
    for (i = -4; i <= 4; i++) {
        int cell = i, other = i + 1;
        printf("%d: %d %d %d %d %d %d\n", i, same_block(i, i + 2), assigned_between(i, 3), both_arms(i, 5, i & 1),
               one_path(i, 4, i & 2), one_arm_changes(i, 6, i & 1 ? i : 0), const_calls(i));
        calls_made = 0;
        printf("  %d %d %d", other_calls(i), calls_made, through_pointers(&cell, &cell));
        printf(" %d %d %d", through_pointers(&cell, &other), around_call(i), volatile_reads(i));
        printf(" %d %d\n", divisions(i * 17, i - 1), divisions(-100, i));
        printf("  %u %u %u\n", signedness(i * 70001, i - 3), signedness(-i, 40000 + i),
               signedness_arms(i * 3, -7, i & 1));
        printf("  %d %d %u %u\n", sum_divisors(i * 1001, i), sum_divisors(-77777, i * 5),
               unrolled_divisions(i), unrolled_divisions(-i * 3333));
        for (j = -2; j <= 2; j++)
            printf("  %d %lld %u", indexing(table, i, j), wide(i * 100000ll, j - 3000000001ll),
                   (unsigned)narrow((unsigned char)(i * 60), (unsigned char)(j * 70)));
        printf("\n");
    }
    {
        int v[9] = {1, 5, 2, 8, 3, 9, 4, 6, 7};
        printf("loop %d", in_loop(v, 9, 3));
        printf(" %d", in_loop(v, 9, -5));
        for (i = 0; i < 9; i++)
            printf(" %d", v[i]);
        printf("\nstore %d %d %d\n", after_store(v, 2), v[3], after_store(v, 3));
    }
    return 0;
}
