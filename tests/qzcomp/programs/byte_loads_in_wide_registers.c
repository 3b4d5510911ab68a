// Bytes loaded with zero or sign extension into registers that have no byte
// form (ESI, EDI, EBP): the load writes the whole register, which the
// scheduler and the later passes must see as a write of that register, not
// of CH, DH or BH, the byte registers with the same number. The loops keep
// enough values live that the loads take those registers: a rolling 16-bit
// key built from two bytes (as a block sorter's bucket count does), and
// byte pairs compared one after another with the same two locals reused.
int printf(const char *, ...);

typedef unsigned char UChar;
typedef unsigned short UInt16;

static UChar block[600];
static int ftab[65537];
static int ptr[600];

#define BUCKET_STEP(k)                                  \
    s = (UInt16)((s >> 8) | (block[k] << 8));           \
    j = ftab[s] - 1;                                    \
    ftab[s] = j;                                        \
    ptr[j] = k;

static void buckets(int n) {
    int i, j;
    UInt16 s;
    for (i = 0; i <= 65536; ++i)
        ftab[i] = 0;
    s = (UInt16)(block[0] << 8);
    for (i = n - 1; i >= 0; --i) {
        s = (UInt16)((s >> 8) | (block[i] << 8));
        ftab[s]++;
    }
    for (i = 1; i <= 65536; ++i)
        ftab[i] += ftab[i - 1];
    s = (UInt16)(block[0] << 8);
    i = n - 1;
    for (; i >= 3; i -= 4) {
        BUCKET_STEP(i)
        BUCKET_STEP(i - 1)
        BUCKET_STEP(i - 2)
        BUCKET_STEP(i - 3)
    }
    for (; i >= 0; --i) {
        BUCKET_STEP(i)
    }
}

// One step of the comparison, as a macro so that every step reuses the two
// locals in a region of its own (each region a separate web of them).
#define PAIR_STEP(b, i1, i2)           \
    c1 = b[i1];                        \
    c2 = b[i2];                        \
    if (c1 != c2)                      \
        return c1 > c2;                \
    i1++;                              \
    i2++;

// Which of two positions starts the greater string, by up to six byte pairs.
static int greater(unsigned i1, unsigned i2, const UChar *b) {
    UChar c1, c2;
    PAIR_STEP(b, i1, i2)
    PAIR_STEP(b, i1, i2)
    PAIR_STEP(b, i1, i2)
    PAIR_STEP(b, i1, i2)
    PAIR_STEP(b, i1, i2)
    PAIR_STEP(b, i1, i2)
    return 0;
}

static int signedSum(const signed char *p, int n) {
    int a = 0, b = 0, c = 0, d = 0, i;
    for (i = 0; i + 3 < n; i += 4) {
        int w = p[i], x = p[i + 1], y = p[i + 2], z = p[i + 3];
        a += w * 3 - x;
        b ^= x + y;
        c += y * z;
        d -= z + w;
    }
    return a + b * 7 + c * 11 + d * 13;
}

int main(void) {
    unsigned x = 12345;
    int i, n = 512, check = 0, wins = 0;
    for (i = 0; i < 600; ++i) {
        x = x * 1103515245u + 12345u;
        block[i] = (UChar)("abcab"[(x >> 16) % 5]);
    }
    buckets(n);
    for (i = 0; i < n; ++i)
        check = check * 31 + ptr[i];
    printf("buckets %d %d %d %d\n", check, ptr[0], ptr[n / 2], ptr[n - 1]);
    for (i = 0; i + 8 < n; ++i)
        wins += greater((unsigned)i, (unsigned)(i * 7 % (n - 8)), block) * (i % 13 + 1);
    printf("greater %d\n", wins);
    printf("signed %d\n", signedSum((const signed char *)block, n));
    return 0;
}
