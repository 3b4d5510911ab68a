/* Locals reused for unrelated values in separate stretches of a function,
   parameters among them, with loops and branches joining some stretches:
   each read must see the store it belongs to. */
int printf(const char *, ...);

static int values[8] = {4, 9, -3, 12, 7, 0, 5, 21};

static int three_regions(const int *a, int n) {
    int t, s = 0, i;
    t = a[0] * 3;
    s += t;
    for (i = 0; i < n; i++)
        s += a[i];
    t = a[1] + 7;
    s ^= t;
    for (i = 0; i < n; i++)
        s -= a[i];
    t = a[2] - 1;
    s += t * 5;
    return s;
}

static int parameter_reused(int p, int q) {
    int s = p * 2;
    p = q + 1;
    s += p;
    p = s - q;
    return s * 100 + p;
}

static int joined_by_branch(int c, int d) {
    int t = d, u;
    if (c)
        t = d * 3;
    u = t + 1;
    t = c - 4;
    u += t;
    t = u * 2;
    return t + u;
}

static int in_loop(int n) {
    int i, t = 0, s = 0;
    for (i = 0; i < n; i++) {
        t = i * 2;
        s += t;
        t = s + 1;
        s ^= t;
    }
    return s + t;
}

static int compound(int n) {
    int x = n, y;
    x += 5;
    y = x * 2;
    x = 3;
    x *= n;
    y += x;
    x = y - 1;
    return x + y;
}

int main(void)
{
    printf("three regions: %d %d\n", three_regions(values, 8), three_regions(values, 0));
    printf("parameter reused: %d %d\n", parameter_reused(3, 4), parameter_reused(-7, 2));
    printf("joined by branch: %d %d\n", joined_by_branch(0, 5), joined_by_branch(1, 5));
    printf("in loop: %d %d\n", in_loop(6), in_loop(0));
    printf("compound: %d %d\n", compound(4), compound(-9));
    return 0;
}
