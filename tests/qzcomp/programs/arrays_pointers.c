/* Arrays, pointer arithmetic, pointers to pointers, and subscripts of both sides. */
static int sum(const int *p, int n)
{
    int s = 0;
    const int *end = p + n;
    while (p < end)
        s += *p++;
    return s;
}

static void fill(int *a, int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = i * i;
}

/* Unnamed parameters of function type are pointers to functions. */
static int applyTo(int(), int(int));
static int seven(void) { return 7; }
static int twice(int v) { return v + v; }
static int applyTo(int (*f)(), int (*g)(int)) { return g(f()); }

int main(void)
{
    int a[10];
    int *q = a;
    int **pp = &q;
    char text[] = "hello";
    fill(a, 10);
    (*pp)[3] = 100;
    return sum(a, 10) - 200 + 2[a] + (text[1] - 'e') + (int)(&a[7] - &a[2]) + applyTo(seven, twice) - 14;
}
