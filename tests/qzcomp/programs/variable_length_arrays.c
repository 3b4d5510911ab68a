/* Variable-length arrays: sizes computed at run time (0, 1, 1000 and
   100000 bytes), two-dimensional arrays, parameters, typedefs evaluated once,
   arrays inside loops (which must not grow the stack), and the ways out of
   an array's scope: return and goto from inside a loop, a jump back to
   before the declaration, and a release inside a loop of an array declared
   outside it.
   qz-flags: -dialect c99 */
int printf(const char *, ...);

static long sum(int n)
{
    int a[n];
    long s = 0;
    for (int i = 0; i < n; i++)
        a[i] = i * 3 - 7;
    for (int i = n - 1; i >= 0; i--)
        s += a[i];
    return s * 10 + (long)(sizeof a == n * sizeof *a) + (long)sizeof a;
}

static double transpose(int r, int c)
{
    double m[r][c], t[c][r];
    for (int i = 0; i < r; i++)
        for (int j = 0; j < c; j++)
            m[i][j] = i * 0.25 + j;
    for (int i = 0; i < r; i++)
        for (int j = 0; j < c; j++)
            t[j][i] = m[i][j];
    double h = 0;
    for (int j = 0; j < c; j++)
        for (int i = 0; i < r; i++)
            h = h * 0.5 + t[j][i];
    return h + sizeof m + sizeof m[0] + sizeof t[0][0] + (double)(&m[r - 1][c - 1] - &m[0][0]);
}

static int diagonal(int n, int a[n][n], int b[static 2])
{
    int s = 0;
    for (int i = 0; i < n; i++)
        s += a[i][i] * 100 + (int)sizeof a[0];
    return s + b[1];
}

static int inLoop(int n)
{
    int t = 0;
    for (int k = 0; k < 100000; k++) {
        int v[n];
        v[0] = k;
        v[n - 1] = 1;
        t += (v[0] & 1) + v[n - 1];
    }
    return t;
}

static int returnFromLoop(int n)
{
    int s = 0;
    for (int k = 0; k < 10; k++) {
        int v[n];
        v[0] = k;
        if (k == 7)
            return v[0] * 1000 + s;
        s += v[0];
    }
    return s;
}

static int gotoOutOfLoop(int n)
{
    int s = 0;
    for (int k = 0; k < 10; k++) {
        {
            int v[n];
            v[n - 1] = k;
            if (k == 5)
                goto out;
            s += v[n - 1];
        }
    }
out:
    return s;
}

static int use(const int *p, int i) { return p[i] == i; }

/* Declared once, released at the return inside the loop. */
static int releaseInLoop(int n)
{
    int a[n];
    for (int i = 0; i < n; i++)
        a[i] = i;
    for (int i = 0;; i++)
        if (use(a, i) && i == n - 1)
            return i;
}

/* A jump back to before the declaration runs it again: each pass must get
   rid of the last one's array. */
static int jumpBack(int n)
{
    int passes = 0, total = 0;
again:;
    int x[n % 1000 + 1];
    x[0] = passes;
    x[n % 1000] = 2;
    total += (x[0] & 7) + x[n % 1000];
    n += 7;
    if (++passes < 200000)
        goto again;
    return total;
}

static int typedefOnce(int n)
{
    typedef int T[n + 2];
    n = 100;
    T x, y;
    for (int i = 0; i < 5; i++)
        x[i] = y[i] = i;
    T *p = &x;
    return (int)sizeof(T) * 100 + (int)(sizeof x + sizeof y) + (*p)[4] + y[3] + (int)sizeof *p;
}

int main(void)
{
    int m[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    int b[2] = {5, 6};
    printf("%ld %ld %ld %ld\n", sum(0), sum(1), sum(250), sum(25000));
    printf("%.3f %.3f %.3f\n", transpose(1, 1), transpose(3, 4), transpose(100, 125));
    printf("%d %d\n", diagonal(3, m, b), inLoop(5));
    printf("%d %d %d\n", returnFromLoop(4), gotoOutOfLoop(3), releaseInLoop(1000));
    printf("%d %d\n", jumpBack(1), typedefOnce(3));
    return 0;
}
