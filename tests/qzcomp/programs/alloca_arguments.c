/* A run-time allocation made inside a call's arguments: the arguments
   pushed before it would end up inside the block, so it is made before the
   call pushes anything, for a direct call and for one through a pointer,
   beside arguments that call functions themselves. */
int printf(const char *, ...);
void *_alloca(unsigned);

static int triple(int k) { return k * 3; }

static int store(int *p, int v, int w)
{
    p[0] = v;
    p[1] = w;
    return p[0] * 100 + p[1];
}

static int (*viaPointer)(int *, int, int) = store;

static int direct(int k) { return store((int *)_alloca(16), k + 1, triple(k)); }

static int indirect(int k) { return viaPointer((int *)_alloca(8), triple(k), k - 1); }

/* The allocation as the last argument, and inside an expression. */
static int last(int k) { return store((int *)_alloca((unsigned)(k & 3) * 4 + 8), k, triple(k) + 1); }

static int nested(int k) { return triple(store((int *)_alloca(8) + 0, k, 2)); }

int main(void)
{
    int k;
    for (k = -2; k <= 3; k++)
        printf("%d %d %d %d\n", direct(k), indirect(k), last(k), nested(k));
    return 0;
}
