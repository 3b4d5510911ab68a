/* Addresses read and written through one memory operand: a pointer plus a
   constant (also negative, and through a subtraction), an index scaled by
   1, 2, 4 and 8 (as a product and as a shift), a constant index into a
   global, a local array indexed by a variable, nested sums, members of
   structures behind pointers, and compound updates through folded
   operands. */
int printf(const char *, ...);

struct item { short tag; char kind; int value; double weight; struct item *next; };

static int g[32];
static short gs[32];
static long long gl[8];

static int reads(const int *p, int i) {
    /* *(p + c), p[i], p[i + 1], p[i * 2], p[i << 1] */
    return p[1] + p[2] + p[i] + p[i + 1] + p[i * 2] + p[i << 1] + *(p + 31 - i) + *(p - -3);
}

int i_const(void) { return 3; }
static int through_end(const int *end) { return end[-1] + *(end - 2) + end[-i_const()]; }

static unsigned sum_items(const struct item *it) {
    unsigned s = 0;
    for (; it; it = it->next)
        s += (unsigned)(it->tag * 7 + it->kind + it->value) + (unsigned)it->weight;
    return s;
}

static int local_array(int n) {
    int a[16], i, s = 0;
    short b[16];
    for (i = 0; i < 16; i++) {
        a[i] = i * n;
        b[i] = (short)(i - n);
    }
    for (i = 0; i < 15; i++)
        s += a[i] - a[i + 1] + b[i] * 3 + a[15 - i];
    return s + a[3] + b[2];
}

static int writes(int n) {
    int i = 1, k, s = 0;
    g[i] = i * 100;
    for (k = 0; k < 32; k++)
        g[k] += k;
    for (k = 0; k < 31; k++) {
        g[k + 1] ^= g[k] << 1;
        gs[k] = (short)(gs[k + 1] + g[k]);
        gs[k] += (short)k;
        gs[k * 1]--;
    }
    for (k = 0; k < 8; k++)
        gl[k] = (long long)g[k] * 1000003 + gl[(k + 7) & 7];
    for (k = 0; k < 32; k++)
        s += g[k] + gs[k] + (int)(gl[k & 7] >> 7);
    return s + n + i;
}

static int matrix(int n) {
    static int m[6][7];
    int i, j, s = 0;
    for (i = 0; i < 6; i++)
        for (j = 0; j < 7; j++)
            m[i][j] = i * 10 + j + n;
    for (i = 1; i < 6; i++)
        for (j = 1; j < 7; j++)
            s += m[i][j] - m[i - 1][j - 1] + m[i][6 - j];
    return s;
}

int main(void) {
    int data[32], i;
    struct item items[3] = {{1, 'a', 10, 1.5, 0}, {-2, 'b', 20, 2.5, 0}, {300, 'c', -30, 3.5, 0}};
    for (i = 0; i < 32; i++)
        data[i] = i * i - 7;
    items[0].next = &items[1];
    items[1].next = &items[2];
    printf("%d %d %d\n", reads(data, 3), reads(data, 9), through_end(data + 32));
    printf("%u\n", sum_items(items));
    printf("%d %d\n", local_array(2), local_array(-5));
    printf("%d\n", writes(4));
    printf("%d\n", matrix(3));
    return 0;
}
