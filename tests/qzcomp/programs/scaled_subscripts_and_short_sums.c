/* Loops whose subscripts scale a sum with an invariant part, (i + k) * c
   over int, unsigned and negative offsets, the unrolled copies' (i + 1)
   under the same scaling, stores as well as loads; and short sums kept in
   registers that add, subtract, and, or and xor shorts from arrays, from a
   pointer and from another short local, wrapping, with the sum read back
   widened, as signed and as unsigned; chars and shorts tested for zero
   and narrowed from wider ones, in registers and in memory; subscripts
   that add several registers and constants, and subtract constants; loops
   stepped by a variable over chars (up and down, from an outer loop's
   counter) and over shorts. */
int printf(const char *, ...);

static int a[4096];
static unsigned ua[4096];
static short sy[1024];
static unsigned short us[1024];
static int out[2048];

static unsigned scaled(int rounds, int x, int k) {
    unsigned s = 0;
    int r, i, j;
    for (r = 0; r < rounds; r++)
        for (j = 0; j < 8; j++) {
            int y = j + 1;
            for (i = 0; i < 200; i++)
                s += (unsigned)(x * y) + (unsigned)a[(i + k) * 4] + (unsigned)(r * k);
        }
    return s;
}

/* A negative invariant, a subtraction, an unsigned index, and a store. */
static unsigned offsets(int k, unsigned u, int n) {
    unsigned s = 0;
    int i;
    for (i = 0; i < n; i++) {
        s += (unsigned)a[(i - k) * 2 + 40];
        s ^= ua[(u + (unsigned)i) * 3];
        out[(k + i) * 2] = i * 5 - k;
        out[(i + k) * 2 + 1] = (int)s;
    }
    for (i = 0; i < n; i++)
        s += (unsigned)out[(i + k) * 2] * 7u + (unsigned)out[(k + i) * 2 + 1];
    return s;
}

static int shorts(const short *p, int n) {
    short t = 0, d = 100, m = -1;
    int i;
    for (i = 0; i < n; i++) {
        t += sy[i];
        d -= sy[i & 511];
        m &= p[i];
    }
    return t * 3 + (t >> 2) + (t / 5) + (t < 0) + d + (d >> 1) + m;
}

static int shortsOr(const short *p, short q, int n) {
    short o = 0, x = 0;
    unsigned short u = 65000;
    int i;
    for (i = 0; i < n; i++) {
        o |= p[i & 15];
        x ^= p[i];
        x += q;
        u += us[i];
        u -= us[(i + 3) & 1023];
    }
    return o + (x >> 3) + (int)u + (u >> 4) + (u > 30000);
}

static const char text[] = "a\xe9\x80z\xff!";
static short marks[8] = {0, -1, 256, 0, 255, -256, 0, 1};
static int wide[8] = {0x1ff, -1, 0x180, 0x7f, -129, 0x10000, 65535, 0};

static unsigned narrowed(const char *p, int n) {
    unsigned h = 5381, z = 0;
    int i;
    const char *q;
    for (q = p; *q; q++)
        h = h * 33 + (unsigned char)*q + (unsigned)(signed char)*q;
    for (i = 0; i < n; i++) {
        short m = marks[i];
        int w = wide[i];
        if (marks[i])
            z += 1u << i;
        if (m)
            z += 0x100u << i;
        z += (unsigned char)m + (unsigned)(signed char)m * 3u + (unsigned short)w + (unsigned)(short)w * 5u;
        z += (unsigned char)wide[i] + (unsigned)(signed char)wide[i] * 7u + (unsigned short)marks[i];
    }
    return h ^ z;
}

static int grid[10][12];

static int terms(int i, int j, int k) {
    int s = 0, r;
    for (r = 0; r < 3; r++) {
        grid[i + r][j + k - 2] = r * 11 + i;
        s += grid[i + r][(j + k) - 2] + grid[i + 1][j - 1 + k] * 2 + *(&grid[i][0] + j + k + r - 3);
    }
    return s;
}

static char marks2[5000];
static short halves[3000];

static unsigned stepped(int limit, int down) {
    int i, j;
    unsigned n = 0, z = 0;
    for (i = 2; i < limit; i++)
        marks2[i] = 1;
    for (i = 2; i < limit; i++)
        if (marks2[i]) {
            n += (unsigned)i;
            for (j = i + i; j < limit; j += i)
                marks2[j] = 0;
        }
    for (i = 1; i < 40; i += 3) {
        int k = i + down;
        for (j = limit - 1; j >= 0; j -= k) {
            marks2[j] += (char)i;
            halves[j % 3000] += (short)j;
        }
    }
    for (i = 0; i < limit; i++)
        z = z * 31u + (unsigned char)marks2[i];
    for (i = 0; i < 3000; i++)
        z += (unsigned short)halves[i];
    return n ^ z;
}

int main(void) {
    int i;
    for (i = 0; i < 4096; i++) {
        a[i] = i * 7 % 113 - 50;
        ua[i] = (unsigned)i * 2654435761u;
    }
    for (i = 0; i < 1024; i++) {
        sy[i] = (short)(i * 331 - 7000);
        us[i] = (unsigned short)(i * 977 + 12345);
    }
    printf("%u %u %u\n", scaled(3, 3, 5), scaled(2, -7, 0), scaled(1, 11, 37));
    printf("%u %u\n", offsets(9, 17u, 300), offsets(0, 300u, 900));
    printf("%d %d %d\n", shorts(sy + 5, 1000), shorts(sy + 100, 17), shorts(sy, 0));
    printf("%d %d %d\n", shortsOr(sy + 5, 1234, 1000), shortsOr(sy + 100, -3, 17), shortsOr(sy, 0, 0));
    printf("%u %u\n", narrowed(text, 8), narrowed(text + 3, 5));
    printf("%d %d\n", terms(2, 3, 4), terms(5, 6, 1));
    printf("%u %u\n", stepped(5000, 0), stepped(4321, 2));
    return 0;
}
