/* Expressions a loop computes to the same value every pass: sums scaled by
   a constant with one invariant side, equal invariant trees, invariants in
   store addresses and in loop tests, next to expressions that only look
   invariant (a variable the loop changes, a call, a volatile read, a
   division that may trap when the loop does not run). */
int printf(const char *, ...);

static volatile int vol = 3;
int arr[400], gk = 2;
long long wide[64];

static int scaled(int n, int k) { int i, s = 0; for (i = 0; i < n; i++) s += arr[(i + k) * 4]; return s; }
static int scaled_sub(int n, int k) { int i, s = 0; for (i = 10; i < n; i++) s += arr[(i - k) * 3] ^ i; return s; }
static int invariant_left(int n, int k) { int i, s = 0; for (i = 0; i < n; i++) s += arr[(k - i + 50) * 2]; return s; }
static int shared(int n, int a, int b) {
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += (a * 7 + b) ^ i, s -= (a * 7 + b) >> 1;
    return s;
}
static void store_address(int *p, int n, int k) { int i; for (i = 0; i < n; i++) p[i + k * 2] = i << (k & 7); }
static int test_bound(int n, int m) { int i, s = 0; for (i = 0; i < n * m + 3; i++) s += i; return s; }
static int changes(int n, int k) { int i, s = 0; for (i = 0; i < n; i++) { s += (k * 5 + 1) & 0xff; k++; } return s; }
static int with_call(int n) {
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += gk * 9 + 4;
        store_address(arr + 300, 1, i & 3);
        gk = s & 3;
    }
    return s;
}
static int volatile_read(int n) { int i, s = 0; for (i = 0; i < n; i++) s += vol * 4 + 1; return s; }
static int maybe_trap(int n, int d) { int i, s = 0; for (i = 0; i < n; i++) s += 1000 / d + i; return s; }
static unsigned unsigned_wrap(unsigned n, unsigned k) {
    unsigned i, s = 0;
    for (i = 0; i < n; i++)
        s += (i + k) * 0x9e3779b1u;
    return s;
}
static long long wide_sum(int n, long long k) { int i; long long s = 0; for (i = 0; i < n; i++) s += (i + k) * 3; return s; }
static int nested(int n, int k) {
    int i, j, s = 0;
    for (j = 0; j < n; j++)
        for (i = 0; i < n; i++)
            s += arr[(i + j) * 2 + (k + j) * 4] + (k * 3 - 1);
    return s;
}
static char bytes[64];
static int narrow(int n, int k) {
    int i, s = 0;
    for (i = 0; i < n; i++) {
        bytes[(i + k) & 63] = (char)(k * 37 + i);
        s += bytes[(i + k * 2) & 63];
    }
    return s;
}

/* Addresses adding an invariant row to a changing column: the row's
   address leaves the loop in a temporary, the constant offsets stay. The
   local table is then reached through that temporary alone, so its
   stores before and in the loop must stay. */
static int grid[8][8];
struct rec { int x, y, z; };
static int local_rows(int n, int k) {
    int t[4][4], i, j, s = 0;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 4; j++)
            t[i][j] = i * 10 + j;
    for (i = 0; i < n; i++) {
        s += t[k][i & 3];
        t[1][2] = s & 15;
    }
    return s;
}
static int global_rows(int n, int k) {
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += grid[k][i & 7] - grid[k + 1][(i + 3) & 7];
    return s;
}
static int members(struct rec *r, int n, int k) {
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += r[k].z * i + r[k + 1].y;
    return s;
}
/* The inner loop stores through the row's moved address; the outer loop
   reads the table by name, and must see each pass's stores. */
static int escape_nest(int n, int m, int k) {
    int t[8] = {0}, i, j, s = 0;
    for (j = 0; j < n; j++) {
        for (i = 0; i < m; i++)
            t[k * 2 + 1] += i + j;
        s += t[3] * 3 + 1;
    }
    return s;
}
static void column_stores(int n, int k) { int i; for (i = 0; i < n; i++) grid[(i + 2) & 7][k] = i + k; }

int main(void) {
    int i, b[100];
    for (i = 0; i < 400; i++)
        arr[i] = i * 7 + 1;
    for (i = 0; i < 100; i++)
        b[i] = -1;
    for (i = 0; i < 64; i++)
        wide[i] = i;
    printf("%d %d %d\n", scaled(20, 7), scaled(0, 7), scaled_sub(40, 4));
    printf("%d %d\n", invariant_left(30, 20), shared(25, 3, -4));
    store_address(b, 20, 3);
    printf("%d %d %d\n", b[6], b[25], b[5]);
    printf("%d %d\n", test_bound(4, 5), test_bound(0, 9));
    printf("%d %d %d\n", changes(30, 1), with_call(10), volatile_read(7));
    printf("%d %d\n", maybe_trap(0, 0), maybe_trap(5, 7));
    printf("%u %lld\n", unsigned_wrap(100, 0xfffffff0u), wide_sum(40, 5000000000LL));
    printf("%d %d\n", nested(12, 5), narrow(40, 9));
    {
        struct rec r[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
        for (i = 0; i < 64; i++)
            grid[i / 8][i % 8] = i * 3 - 20;
        printf("%d %d %d\n", local_rows(9, 2), local_rows(7, 1), local_rows(0, 3));
        printf("%d %d\n", global_rows(20, 3), members(r, 6, 1));
        printf("%d %d\n", escape_nest(5, 4, 1), escape_nest(6, 3, 2));
        column_stores(12, 5);
        printf("%d %d %d\n", grid[2][5], grid[5][5], grid[1][5]);
    }
    return 0;
}
