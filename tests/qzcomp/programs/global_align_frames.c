/* Every frame kept aligned for the calls it makes (the pragma that asks for
   it): frames with and without saved registers, calls that pop their own
   arguments and calls whose caller pops them, structures by value, a
   variadic call and recursion all run as without it, with the pads of a
   16-byte alignment. */
#pragma global_align_stack_frame on
#pragma stack_alignment(16)
int printf(const char *, ...);

struct three { int a, b, c; };

static double mix(double a, int b, double c) { double t = a * b; return t + c; }
static int __stdcall popsOwn(int a, int b, struct three t) { return a * b + t.a + t.b * t.c; }
static int rec(int n) { int k = n * 3; return n ? rec(n - 1) + k : 0; }
static int saves(int *p, int n)
{
    int s = 0, i, j;
    for (i = 0; i < n; ++i)
        for (j = 0; j < i; ++j)
            s += p[i] * p[j] + (i ^ j);
    return s;
}
static void noLocals(void) { printf("-"); }

int main(void)
{
    int v[5] = {1, 2, 3, 4, 5};
    struct three t = {7, 8, 9};
    noLocals();
    printf("%.2f %d %d %d\n", mix(1.5, 3, 0.25), rec(10), saves(v, 5), popsOwn(2, 3, t));
    return 0;
}
