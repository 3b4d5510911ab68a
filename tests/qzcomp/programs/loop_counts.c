/* Loops whose trip counts come from constant starts, steps and bounds,
   including the ones that wrap around a narrow induction's type before the
   test fails or that hit a != bound only through the wrap. */
int printf(const char *, ...);

static volatile int sink;

int main(void)
{
    unsigned char uc;
    signed char sc;
    unsigned u;
    int i, n;

    n = 0;
    for (uc = 250; uc < 254; uc += 3)   /* 250, 253, then 0 .. 252 again */
        n++;
    printf("unsigned char by 3 below 254: %d\n", n);

    n = 0;
    uc = 250;
    while (uc != 4) {
        uc++;
        n++;
    }
    printf("unsigned char 250 up to 4: %d\n", n);

    n = 0;
    for (sc = 100; sc < 120; sc += 7)
        n++;
    printf("signed char by 7 below 120: %d\n", n);

    n = 0;
    for (i = 0; i < 10; i++)
        n++;
    printf("i < 10: %d, i ends %d\n", n, i);

    n = 0;
    for (i = 0; i <= 10; i++)
        n++;
    printf("i <= 10: %d\n", n);

    n = 0;
    for (i = 0; i < 10; i += 3)
        n++;
    printf("by 3 below 10: %d, i ends %d\n", n, i);

    n = 0;
    i = 0;
    do {
        n++;
        i++;
    } while (i < 10);
    printf("do-while below 10: %d\n", n);

    n = 0;
    for (i = 10; i > 0; i--)
        n++;
    printf("down from 10: %d\n", n);

    n = 0;
    for (i = 10; i < 5; i++)
        n++;
    printf("10 below 5: %d\n", n);

    n = 0;
    for (i = 2; i != 10; i += 4)
        n++;
    printf("2 by 4 up to 10: %d\n", n);

    n = 0;
    i = 5;
    while (i--)
        n++;
    printf("while (i--) from 5: %d, i ends %d\n", n, i);

    n = 0;
    for (u = 4000000000u; u >= 3999999990u; u -= 3)
        n++;
    printf("unsigned down by 3: %d\n", n);

    n = 0;
    for (u = 0xfffffff0u; u != 4; u += 4)
        n++;
    printf("unsigned up through the wrap: %d\n", n);

    for (i = 0; i < 3; i++)
        sink = i;
    printf("sink %d\n", sink);
    return 0;
}
