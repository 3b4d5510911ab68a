/* A double held on the x87 stack is compared with zero in a condition that
   goes on to take its address, in functions inlined into the caller: the
   compare's way that falls through to the next block has to bring the stack
   to that block's depth, and gets a jump to an adjustment of its own, as a
   conditional jump's does. */
int printf(const char *, ...);
int memcmp(const void *, const void *, unsigned);

static __inline int same_as_integer(double r1, long long i)
{
    double r2 = (double)i;
    return r1 == 0.0 || memcmp(&r1, &r2, sizeof r1) == 0;
}

static __inline long long to_integer(double r) { return (long long)r; }

static int integral(const double *p) { return same_as_integer(*p, to_integer(*p)); }

int main(void)
{
    static const double values[] = {0.0, -0.0, 3.0, 3.5, -7.0, -7.25, 1e15, 0.1, 4503599627370495.5};
    unsigned i;
    for (i = 0; i < sizeof values / sizeof values[0]; ++i)
        printf("%d", integral(&values[i]));
    printf("\n");
    return 0;
}
