/* A definition whose parameters are themselves const declares the same
   function as a prototype without: the parameter's own qualifiers are no
   part of the function's type, while those of what a pointer points to
   are. */
int printf(const char *, ...);

static int sum(int *p, int n);
static int sum(int *const p, const int n)
{
    int s = 0, i;
    for (i = 0; i < n; ++i)
        s += p[i];
    return s;
}

static unsigned length(const char *s);
static unsigned length(const char *const s)
{
    const char *q = s;
    while (*q)
        ++q;
    return (unsigned)(q - s);
}

static int first(const void *const p);
static int first(const void *p) { return *(const unsigned char *)p; }

static char *skip(char *s, volatile int k);
static char *skip(char *volatile s, int k) { return s + k; }

static int twice(int (*const f)(int), int x);
static int twice(int (*f)(int), int x) { return f(f(x)); }

static int inc(int x) { return x + 1; }

int main(void)
{
    int a[4] = {1, 2, 3, 4};
    char text[] = "parameters";
    printf("%d %u %d %s %d\n", sum(a, 4), length(text), first(text), skip(text, 4), twice(inc, 5));
    return 0;
}
