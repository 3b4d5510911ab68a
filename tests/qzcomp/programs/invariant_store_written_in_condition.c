/* A loop stores a constant into a variable that another write in the same
   pass changes inside a condition: an if's test, an operand of || or && or
   ?:, a while test, a switch's value, and an inner do-while's test that
   counts down the counter the outer loop sets. The constant store must stay
   in the loop, where each pass starts the variable afresh. */
int printf(const char *, ...);
int puts(const char *);

static int in_if(void)
{
    int i, sum = 0;
    for (i = 0; i < 3; i++) {
        int n = 0;
        if (n++ < 0)
            puts("never");
        sum = sum * 10 + n;
    }
    return sum;
}

static int in_or(int *flags)
{
    int i, sum = 0;
    for (i = 0; i < 3; i++) {
        int n = 0;
        if (flags[i] || n++ > 5)
            sum += 100;
        sum = sum * 10 + n;
    }
    return sum;
}

static int in_and(int *flags)
{
    int i, sum = 0;
    for (i = 0; i < 3; i++) {
        int n = 0;
        if (flags[i] && ++n > 5)
            sum += 100;
        sum = sum * 10 + n;
    }
    return sum;
}

static int in_conditional(int *flags)
{
    int i, sum = 0;
    for (i = 0; i < 3; i++) {
        int n = 1, v;
        v = flags[i] ? n++ : n--;
        sum = sum * 10 + n + v;
    }
    return sum;
}

static int in_while_test(void)
{
    int i, sum = 0;
    for (i = 0; i < 3; i++) {
        int n = 0;
        while (n++ < i)
            sum++;
        sum = sum * 10 + n;
    }
    return sum;
}

static int in_switch(void)
{
    int i, sum = 0;
    for (i = 0; i < 3; i++) {
        int n = 2;
        switch (n--) {
        case 2: sum += 5; break;
        default: sum += 7; break;
        }
        sum = sum * 10 + n;
    }
    return sum;
}

/* The counter of an inner loop, set in the outer one and counted down in
   the inner loop's test. */
static unsigned counted_down(unsigned len)
{
    unsigned s = 0, n;
    while (len >= 3) {
        len -= 3;
        n = 3;
        do {
            s++;
        } while (--n);
    }
    return s;
}

int main(void)
{
    int flags[3] = {0, 1, 0};
    printf("%d %d %d\n", in_if(), in_or(flags), in_and(flags));
    printf("%d %d %d\n", in_conditional(flags), in_while_test(), in_switch());
    printf("%u %u %u\n", counted_down(3), counted_down(6), counted_down(11));
    return 0;
}
