/* Compound assignments with 64-bit operands where the target is narrower
   (int, short, signed and unsigned char, unsigned, a 32-bit bit-field) or a
   64-bit bit-field: every operator over a table of values, among them ones
   above 32 bits, negative ones and unsigned ones above the signed range. */
int printf(const char *, ...);

static const long long values[] = { 3, -5, 0x100000003LL, -0x100000007LL, 0x123456789ABLL, 1 };
static const unsigned long long uvalues[] = { 7, 0x8000000000000001ULL, 0xFFFFFFFF00000002ULL };
/* The cast keeps comparisons with the int loop counters signed. It counts elements only for a real
   array, not for a pointer. */
#define COUNT(a) (int)(sizeof a / sizeof a[0])

/* A start of -100 fits narrow, but unarrow keeps its low 11 bits and reads back as 1948. full is a
   plain member next to the bit-fields, so it can show a store that touches more than its own
   field. */
struct fields {
    int narrow : 20;
    unsigned unarrow : 11;
    long long wide : 40;
    unsigned long long uwide : 50;
    long long full;
};

static long long lcall(long long v) { return v; }

/* Needs a variable named start in scope, and v must not be zero because of /= and %=. The target
   is reset before each operator, so results don't build on each other. The arithmetic is done in
   64 bits and only the result is cut: for an int at -100 and v = 0x100000003, /= gives 0 and %=
   gives -100, where a divisor cut to 3 would give -33 and -1. */
#define ALL_OPERATORS(target, v)                                                                     \
    do {                                                                                             \
        target = start; target += (v); printf(" %d", (int)target);                                   \
        target = start; target -= (v); printf(" %d", (int)target);                                   \
        target = start; target *= (v); printf(" %d", (int)target);                                   \
        target = start; target /= (v); printf(" %d", (int)target);                                   \
        target = start; target %= (v); printf(" %d", (int)target);                                   \
        target = start; target &= (v); printf(" %d", (int)target);                                   \
        target = start; target |= (v); printf(" %d", (int)target);                                   \
        target = start; target ^= (v); printf(" %d", (int)target);                                   \
    } while (0)

static void narrow(long long v)
{
    int start = -100, i;
    short s;
    signed char c;
    unsigned char uc;
    unsigned u;
    struct fields f;
    printf("%08x%08x:", (unsigned)(v >> 32), (unsigned)v);
    ALL_OPERATORS(i, v);
    ALL_OPERATORS(s, v);
    ALL_OPERATORS(c, v);
    ALL_OPERATORS(uc, v);
    /* Here start becomes 4294967196, which widens as a positive number, so /= 3 gives 1431655732
       and not -33. */
    ALL_OPERATORS(u, v);
    ALL_OPERATORS(f.narrow, v);
    ALL_OPERATORS(f.unarrow, v);
    /* the operand is a call: its value is in registers, not memory */
    ALL_OPERATORS(i, lcall(v));
    printf("\n");
}

/* The unsigned operand turns the int target into an unsigned 64-bit value first. With v = 7, i %=
   v works on 2^64 - 100 and leaves 0, where a signed remainder would be -2. */
static void unsignedNarrow(unsigned long long v)
{
    int start = -100, i;
    unsigned u;
    short s;
    printf("%08x%08x:", (unsigned)(v >> 32), (unsigned)v);
    ALL_OPERATORS(i, v);
    ALL_OPERATORS(u, v);
    ALL_OPERATORS(s, v);
    printf("\n");
}

/* A shift keeps the promoted type of its left side, whatever the width of the count, so counts
   must stay below 32. The first line gives 8000, 2048 and 16. */
static void shifts(void)
{
    int i = 1000, k;
    short s = 1;
    unsigned char uc = 0x81;
    long long count = 3, big = 0x100000002LL;
    i <<= count;
    s <<= count + 8;
    uc >>= count;
    printf("shift %d %d %d", i, s, uc);
    i = -1000;
    i >>= count;
    k = 1;
    /* The mask is applied to the 64-bit value and leaves 2, so k becomes 4. */
    k <<= big & 31;
    printf(" %d %d\n", i, k);
}

#define PRINT64(x) printf(" %08x%08x", (unsigned)((long long)(x) >> 32), (unsigned)(x))

static void wide(long long v, long long start)
{
    struct fields f;
    printf("wide %d:", (int)v);
    f.full = 0x123456789ALL;
    f.wide = start; f.wide += v; PRINT64(f.wide);
    f.wide = start; f.wide -= v; PRINT64(f.wide);
    /* The product is cut to 40 bits and bit 39 becomes the sign: 0x7FFFFF times 0x4000000001 reads
       back as ffffffc0007fffff. */
    f.wide = start; f.wide *= v; PRINT64(f.wide);
    f.wide = start; f.wide /= v; PRINT64(f.wide);
    f.wide = start; f.wide %= v; PRINT64(f.wide);
    /* The mask holds the count to 0 to 7 even for a negative v: -7 & 7 is 1. */
    f.wide = start; f.wide <<= v & 7; PRINT64(f.wide);
    f.wide = start; f.wide >>= v & 7; PRINT64(f.wide);
    f.uwide = start; f.uwide *= v; PRINT64(f.uwide);
    f.uwide = start; f.uwide /= v; PRINT64(f.uwide);
    f.uwide = start; f.uwide %= v; PRINT64(f.uwide);
    f.uwide = start; f.uwide >>= v & 7; PRINT64(f.uwide);
    f.uwide = start; f.uwide <<= v & 7; PRINT64(f.uwide);
    /* a negative int constant reaches the high word too */
    f.wide = start; f.wide += -3; PRINT64(f.wide);
    f.uwide = start; f.uwide &= -16; PRINT64(f.uwide);
    /* the value of the assignment is the stored, truncated one */
    f.wide = start;
    PRINT64(f.wide *= 0x10000);
    /* Nothing has assigned full since the top, so it must still print 000000123456789a. */
    PRINT64(f.full);
    printf("\n");
}

int main(void)
{
    int k;
    for (k = 0; k < COUNT(values); k++)
        narrow(values[k]);
    for (k = 0; k < COUNT(uvalues); k++)
        unsignedNarrow(uvalues[k]);
    shifts();
    wide(3, 0x12345678LL);
    wide(-7, 0x3456789ALL);
    wide(0x4000000001LL, 0x7FFFFFLL);
    {
        /* u makes both operations unsigned: -6 / 4 gives 3ffffffffffffffe and the remainder is 2,
           not -1 and -2. */
        long long x = -6;
        unsigned long long u = 4;
        x /= u;
        PRINT64(x);
        x = -6;
        x %= u;
        PRINT64(x);
        printf("\n");
    }
    return 0;
}
