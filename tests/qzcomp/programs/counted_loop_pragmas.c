/* Loops of known count under the counted-loop pragmas, which this target
   accepts and does not act on: its code generator runs no loop counter,
   so every induction update, read after the loop or not, must stay. */
#pragma opt_markcounterloops on
#pragma opt_markvariablecounterloops on
int printf(const char *, ...);

static int arr[64];

static int fill(int n)
{
    int i;
    for (i = 0; i < n; i++)
        arr[i] = i * 3;
    return i;
}

static int sum(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += arr[i];
    return s;
}

static int nest(void)
{
    int i, j, k, s = 0;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 5; j++)
            for (k = 0; k < 6; k++)
                s += i * 100 + j * 10 + k;
    return s;
}

static int leave(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += 7;
        if (s > 40)
            break;
    }
    return s * 1000 + i;
}

int main(void)
{
    printf("fill: %d\n", fill(50));
    printf("sum: %d\n", sum(50));
    printf("nest: %d\n", nest());
    printf("leave: %d %d\n", leave(3), leave(20));
    return 0;
}
