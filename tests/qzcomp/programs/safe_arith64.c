/* 64-bit arithmetic guarded against overflow, as generated test programs
   write it: long chains of conditions branching to a few shared labels. */
int printf(const char *, ...);

typedef long long int64_t;
typedef unsigned long long uint64_t;
#define INT64_MAX 9223372036854775807LL
/* Built by subtraction because the positive number 9223372036854775808 does not fit a long long
   and so could not be negated. */
#define INT64_MIN (-INT64_MAX - 1)

/* One test per pair of signs, each dividing the limit so that the check cannot overflow; si1 comes
   back when the product would. With both arguments 3037000500 the limit divided by si2 is
   3037000499, so si1 is returned, while 3037000499 squared still fits. The si1 != 0 test must
   precede the last division. */
static int64_t safe_mul(int64_t si1, int64_t si2)
{
    return (((si1 > 0) && (si2 > 0) && (si1 > (INT64_MAX / si2))) ||
            ((si1 > 0) && (si2 <= 0) && (si2 < (INT64_MIN / si1))) ||
            ((si1 <= 0) && (si2 > 0) && (si1 < (INT64_MIN / si2))) ||
            ((si1 <= 0) && (si2 <= 0) && (si1 != 0) && (si2 < (INT64_MAX / si1))))
               ? si1
               : si1 * si2;
}

static int64_t safe_add(int64_t si1, int64_t si2)
{
    return (((si1 > 0) && (si2 > 0) && (si1 > (INT64_MAX - si2))) ||
            ((si1 < 0) && (si2 < 0) && (si1 < (INT64_MIN - si2))))
               ? si1
               : si1 + si2;
}

static int64_t safe_div(int64_t si1, int64_t si2)
{
    /* The smallest value divided by -1 would be one above INT64_MAX; the remainder below needs the
       same guard. */
    return ((si2 == 0) || ((si1 == INT64_MIN) && (si2 == -1))) ? si1 : si1 / si2;
}

static int64_t safe_mod(int64_t si1, int64_t si2)
{
    return ((si2 == 0) || ((si1 == INT64_MIN) && (si2 == -1))) ? si1 : si1 % si2;
}

/* The range test on n must come first, as shifting by a count outside 0 to 63 is undefined. */
static uint64_t safe_shl(uint64_t u, int n) { return (n < 0 || n >= 64 || u > (~0ULL >> n)) ? u : u << n; }

int main(void)
{
    static const int64_t values[] = {0, 1, -1, 2, -3, 7, 1000003, -999999937, 4294967296LL, -4294967297LL,
                                     3037000499LL, 3037000500LL, INT64_MAX, INT64_MIN, INT64_MAX / 3, INT64_MIN / 5};
    const int count = sizeof values / sizeof values[0];
    uint64_t sum = 0;
    int i, j;
    for (i = 0; i < count; i++) {
        for (j = 0; j < count; j++) {
            int64_t a = values[i], b = values[j];
            int64_t m = safe_mul(a, b), s = safe_add(a, b), d = safe_div(a, b), r = safe_mod(a, b);
            /* Summed as unsigned, where wrapping is defined. */
            sum = sum * 31 + (uint64_t)m;
            sum = sum * 31 + (uint64_t)s;
            sum = sum * 31 + (uint64_t)d;
            sum = sum * 31 + (uint64_t)r;
            sum ^= safe_shl((uint64_t)a, j);
        }
        printf("%d %08x%08x\n", i, (unsigned)(sum >> 32), (unsigned)sum);
    }
    /* Seven bits keep the exit status within 0 to 127. */
    return (int)(sum & 0x7f);
}
