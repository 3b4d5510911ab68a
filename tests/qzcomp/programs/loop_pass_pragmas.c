/* Loop passes asked for by their pragmas alone: at -O0, where no other pass
   runs, rotation, strength reduction and unrolling still run over loops
   tested at the top, at the bottom, left early, nested and over arrays. */
#pragma opt_rotateloops on
#pragma opt_strength_reduction on
#pragma opt_unroll_loops on
int printf(const char *, ...);

static int table[40];

static int sum_to(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += table[i] * 3;
    return s;
}

static int first_over(int limit, int n)
{
    int i;
    for (i = 0; i < n; i++)
        if (table[i] > limit)
            break;
    return i;
}

static int skip_odd(int n)
{
    int i = 0, s = 0;
    do {
        if (i & 1)
            continue;
        s += table[i];
    } while (++i < n);
    return s;
}

static long nested(int rows, int cols)
{
    long s = 0;
    int r, c;
    for (r = 0; r < rows; r++)
        for (c = 0; c < cols; c++)
            s += (long)table[(r * cols + c) % 40] * (r + 1);
    return s;
}

static int fixed_count(void)
{
    int i, s = 0;
    for (i = 0; i < 8; i++)
        s = s * 2 + table[i * 4];
    return s;
}

int main(void)
{
    int i;
    for (i = 0; i < 40; i++)
        table[i] = (i * 7) % 11 - 3;
    printf("%d %d %d\n", sum_to(0), sum_to(1), sum_to(40));
    printf("%d %d %d\n", first_over(6, 40), first_over(100, 40), first_over(6, 0));
    printf("%d %d %d\n", skip_odd(1), skip_odd(2), skip_odd(39));
    printf("%ld %ld %ld\n", nested(0, 5), nested(3, 0), nested(6, 7));
    printf("%d\n", fixed_count());
    return 0;
}
