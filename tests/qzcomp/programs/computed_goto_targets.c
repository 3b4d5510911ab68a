/* Computed gotos under the pointer analysis, which gives a goto whose
   target it knows only the edges to those labels: a pointer set on two
   paths, one changed in a loop, a table the analysis cannot follow, and a
   label reached only through its own goto. */
#pragma opt_pointer_analysis on
int printf(const char *, ...);

static int __declspec(noinline) chosen(int k)
{
    void *p;
    int t = 0;
    p = k ? &&one : &&two;
    if (k == 7)
        p = &&three;
    goto *p;
one:
    t += 1;
    return t;
two:
    t += 2;
three:
    t += 3;
    return t;
}

static int __declspec(noinline) stepped(int n)
{
    void *next = &&start;
    int t = 0, i = 0;
again:
    goto *next;
start:
    t += 10;
    next = &&middle;
    goto again;
middle:
    t += i;
    if (++i < n)
        goto again;
    next = &&end;
    goto *next;
end:
    return t;
}

static int __declspec(noinline) tabled(int k)
{
    static void *const table[] = {&&a, &&b, &&c};
    int t = 100;
    goto *table[k % 3];
a:
    t -= 1;
b:
    t -= 2;
c:
    return t - 3;
}

static int __declspec(noinline) own_loop(int k)
{
    void *p = &&round;
    int t = 0;
round:
    t += k;
    if (--k > 0)
        goto *p;
    return t;
}

int main(void)
{
    printf("chosen %d %d %d\n", chosen(0), chosen(1), chosen(7));
    printf("stepped %d %d\n", stepped(1), stepped(5));
    printf("tabled %d %d %d\n", tabled(0), tabled(1), tabled(5));
    printf("own loop %d %d\n", own_loop(1), own_loop(4));
    return 0;
}
