/* Automatic structures whose flexible array member is initialized, with
   constant and computed elements. clang refuses such automatic objects, so
   its build makes them static with the computed values as constants. */
#pragma gcc_extensions on
int printf(const char *, ...);
#ifdef __clang__
#define BLOCK static
#define X 7
#else
#define BLOCK
#define X x
#endif
struct v { int n; short tail[]; };
struct d { char tag; double vals[]; };
static int total(const struct v *p) { int i, t = 0; for (i = 0; i < p->n; i++) t += p->tail[i]; return t; }
int main(void)
{
    int x = 7, k;
    BLOCK struct v a = { 3, { 1, 2, 3 } };
    BLOCK struct v b = { 4, { X, X + 1, 0, 5 } };
    BLOCK struct d c = { 'c', { 1.5, 2.5 } };
    BLOCK struct v e = { 0 };
    printf("%d %d %d %d\n", a.n, a.tail[2], total(&a), total(&b));
    printf("%c %d %d %d %d\n", c.tag, (int)(c.vals[0] + c.vals[1]), (int)sizeof a, (int)sizeof c, e.n);
    a.tail[0] = 10;
    printf("%d %d\n", total(&a), x);
    for (k = 0; k < 2; k++) {
        BLOCK struct v f = { 2, { 4, 5 } };
        f.tail[1] += k;
        printf("%d ", total(&f));
    }
    printf("\n");
    return 0;
}
