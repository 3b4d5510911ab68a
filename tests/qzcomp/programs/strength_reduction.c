/* Loops whose products, sums and quotients of an induction variable become
   temporaries advanced with it: element addresses, scaled and invariant
   factors, quotients that do and do not round the same way on every step,
   and narrow inductions that wrap; loops entered from two places. */
int printf(const char *, ...);

static int a[64];
static unsigned char bytes[300];

static int elements(int *p, int n)
{
    int s = 0, i;
    for (i = 0; i < n; i++)
        s += *(int *)((char *)p + i * 4);
    return s;
}

static int shared(int *p, int n)
{
    int i;
    for (i = 0; i < n; i++)
        *(int *)((char *)p + i * 4) = *(int *)((char *)p + i * 4) * 3 + 1;
    return p[n - 1];
}

static long long scaled(int n)
{
    long long s = 0;
    int i;
    for (i = 0; i < n; i += 2)
        s += i * 8;
    return s;
}

static int invariant(int n, int k)
{
    int s = 0, i;
    for (i = 1; i < n; i += 3)
        s += i * k;
    return s;
}

static int shifted(int n)
{
    int s = 0, i;
    for (i = 0; i < n; i++)
        s ^= (i << 3) + 5;
    return s;
}

static int quotients(void)
{
    int s = 0, i;
    unsigned u;
    for (i = 0; i < 100; i += 8)
        s += i / 4;
    for (i = 0; i < 100; i += 6)
        s += i / 4 * 100;
    for (i = 0; i < 100; i += 2)
        s += i / 4 * 10000;
    for (u = 3; u < 200; u += 16)
        s += (int)(u / 8);
    return s;
}

/* Truncating division rounds toward zero, so an induction that crosses zero
   does not advance its quotient by a constant. */
static int crossing(void)
{
    int s = 0, i;
    for (i = -5; i < 5; i += 2)
        s += i / 2;
    for (i = -9; i < 9; i += 4)
        s += (i >> 1) * 3;
    return s;
}

/* A narrow induction wraps where its product would not. */
static int narrow(void)
{
    int s = 0, k;
    unsigned char c = 254;
    unsigned short h = 65534;
    for (k = 0; k < 4; k++) {
        s += c * 3;
        c++;
    }
    for (k = 0; k < 4; k++) {
        s += h * 5;
        h++;
    }
    return s;
}

static int downward(int *p, int n)
{
    int s = 0, i;
    for (i = n - 1; i >= 0; i--)
        s = s * 7 + *(int *)((char *)p + i * 4);
    return s;
}

static int variable_step(int n, int step)
{
    int s = 0, i;
    for (i = 0; i < n; i += step)
        s += i * 12 + a[i];
    return s;
}

static unsigned unsigned_wrap(void)
{
    unsigned s = 0, u;
    int k;
    for (u = 0xFFFFFFF0u, k = 0; k < 40; k++, u += 1)
        s += u * 3 + (u >> 2);
    return s;
}

static int nested(void)
{
    int s = 0, i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++)
            s += a[i * 8 + j] * (j + 1);
    return s;
}

static int bytes_sum(void)
{
    int s = 0, i;
    for (i = 0; i < 300; i++)
        s += bytes[i] + i * 2;
    return s;
}

/* An invariant factor over the induction moved by a constant: the
   product is advanced by the factor times the step. The unsigned sum
   wraps through zero before it is widened, which a wide temporary
   would not. */
static long long offset_factor(int n, int k)
{
    long long w = 0;
    int s = 0, i;
    unsigned t = 0, u;
    for (i = 0; i < n; i++)
        s += k * (i - 2);
    for (i = -10; i < n; i += 3)
        s += (i + 3) * k;
    for (i = n; i > 0; i -= 2)
        s += k * (i + 1) + a[i];
    for (u = 2; u < 40; u++)
        t += k * (u - 5);
    for (i = 0; i < n; i++)
        w += (long long)(i + 1) * k;
    for (u = 0xFFFFFFF8u; u != 4; u++)
        w += (long long)(u + 1) * k;
    return w + s + t;
}

/* Loops entered from two places, which get a preheader of their own: a
   bottom-tested loop after a join, and an outer loop whose inner loop is
   entered by a jump from outside. */
static int joined(int n, int c)
{
    int i = 0, s;
    if (c)
        s = 1;
    else
        s = 2;
    do
        s += a[(i * 3) & 63] + i * 5;
    while (++i < n);
    return s;
}
static int joined_nest(int n, int c)
{
    int i = 0, j = 0, s = 0;
    if (c)
        s = 7;
    else
        s = -7;
    do {
        if (c > 1)
            goto inner;
        s += 3;
        for (j = 0; j < 4; j++) {
inner:
            s += a[(j * 2 + i) & 63];
        }
    } while (++i < n);
    return s;
}
/* The inner loop is entered from both arms of the choice before it. */
static int joined_inner(int n, int c)
{
    int i = 0, j, s = 0;
    do {
        j = i & 15;
        if (c)
            s += 1;
        else
            s -= 2;
        do
            s += a[(j * 3) & 63] + j * 5;
        while (++j < 20);
    } while (++i < n);
    return s;
}

/* An element's subscript scaled again by its size, over an invariant
   offset that may be negative, inside a nest: the two constant factors
   become one step of a single pointer. */
static unsigned scaled_subscript(int rounds, int k)
{
    unsigned s = 0;
    int r, j, i;
    for (r = 0; r < rounds; r++)
        for (j = 0; j < 3; j++)
            for (i = 1; i < 12; i++)
                s += (unsigned)a[(i + k) * 4 + j] * (unsigned)(r + 1);
    return s;
}

/* A statement stores an element and the next ones read it back, in a local
   array and in a static one whose row the inner loop reads too. */
static int grid2[6][9];
static int stored_rows(int rounds)
{
    int local[5][7];
    int r, i, j, s = 0;
    for (r = 0; r < rounds; r++)
        for (i = 0; i < 5; i++)
            for (j = 1; j < 7; j++) {
                local[i][j] = a[i * 7 + j] + r;
                grid2[i + 1][j] = local[i][j] * 3 - grid2[i][j - 1];
                s += local[i][j] ^ grid2[i + 1][j];
            }
    return s;
}

int main(void)
{
    int i;
    for (i = 0; i < 64; i++)
        a[i] = i * i - 20;
    for (i = 0; i < 300; i++)
        bytes[i] = (unsigned char)(i * 7);
    printf("elements %d\n", elements(a, 64));
    printf("shared %d\n", shared(a, 10));
    printf("scaled %lld\n", scaled(101));
    printf("invariant %d\n", invariant(50, 7));
    printf("shifted %d\n", shifted(77));
    printf("quotients %d\n", quotients());
    printf("crossing %d\n", crossing());
    printf("narrow %d\n", narrow());
    printf("downward %d\n", downward(a, 20));
    printf("variable step %d %d\n", variable_step(60, 3), variable_step(64, 7));
    printf("unsigned wrap %u\n", unsigned_wrap());
    printf("nested %d\n", nested());
    printf("bytes %d\n", bytes_sum());
    printf("offset factor %lld %lld\n", offset_factor(50, 7), offset_factor(33, -100003));
    printf("joined %d %d %d\n", joined(1, 0), joined(9, 1), joined(40, 0));
    printf("joined nest %d %d %d\n", joined_nest(1, 0), joined_nest(6, 1), joined_nest(6, 2));
    printf("joined inner %d %d %d\n", joined_inner(1, 0), joined_inner(7, 1), joined_inner(30, 0));
    printf("scaled subscript %u %u %u %u\n", scaled_subscript(1, 0), scaled_subscript(3, 2), scaled_subscript(2, -1), scaled_subscript(1, 4));
    printf("stored rows %d %d\n", stored_rows(1), stored_rows(4));
    return 0;
}
