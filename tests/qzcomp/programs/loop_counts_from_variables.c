/* Loops whose start and bound are variables a constant apart, or whose
   start is changed before the loop, whose unsigned induction wraps through
   zero on its way to a != bound, and empty loops whose induction's final
   value depends on a variable start. */
int printf(const char *, ...);

int table[64];

int fromN(int n)   /* the bound a constant past the start: ten passes */
{
    int i, s = 0;
    for (i = n; i < n + 10; i++)
        s += table[i - n] * (i - n + 1);
    return s;
}

int byThreeInclusive(int n)
{
    int i, s = 0;
    for (i = n + 1; i <= n + 20; i += 3)
        s += i - n;
    return s;
}

int downward(int n)
{
    int i, s = 0;
    for (i = n + 9; i > n; i--)
        s = s * 3 + (i - n);
    return s;
}

int bottomTested(int n)
{
    int i = n, s = 0;
    do {
        s += table[i - n + 3];
        i++;
    } while (i < n + 7);
    return s;
}

int startChanged(int n)   /* n moves after i takes it: not n + 3 - n passes */
{
    int i = n, s = 0;
    n = n + 5;
    for (; i < n + 3; i++)
        s++;
    return s;
}

unsigned wrapsThroughZero(unsigned m)   /* m - 6, m - 3, m, m + 3 ... hits m + 12 */
{
    unsigned u, s = 0;
    for (u = m; u != m + 12; u += 3)
        s += u / 2;
    return s;
}

unsigned quotientAcrossTheWrap(void)
{
    unsigned i, s = 0;
    for (i = 0xFFFFFFF0u; i != 16; i += 4)
        s += i / 4;
    return s;
}

int emptyLoopFinal(int n)
{
    int i;
    for (i = n; i < n + 7; i++)
        ;
    return i;
}

int narrowInduction(int n)   /* compared after promotion: wraps first */
{
    short h;
    int s = 0;
    for (h = (short)n; h < n + 3; h += 20000)
        s++;
    return s;
}

int main(void)
{
    int k;
    for (k = 0; k < 64; k++)
        table[k] = k * 7 % 11;
    printf("from n: %d %d\n", fromN(5), fromN(-100));
    printf("by three inclusive: %d\n", byThreeInclusive(40));
    printf("downward: %d\n", downward(-3));
    printf("bottom tested: %d\n", bottomTested(12));
    printf("start changed: %d\n", startChanged(2));
    printf("wraps through zero: %u %u\n", wrapsThroughZero(0xFFFFFFFAu), wrapsThroughZero(100));
    printf("quotient across the wrap: %u\n", quotientAcrossTheWrap());
    printf("empty loop final: %d %d\n", emptyLoopFinal(30), emptyLoopFinal(-8));
    printf("narrow induction: %d %d\n", narrowInduction(4), narrowInduction(30000));
    return 0;
}
