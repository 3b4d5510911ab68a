/* A statement expression runs only when its operand is evaluated: in the arm
   of a conditional that is chosen, on the right of && and || when the left
   does not decide, and after the left side of a comma. */
int printf(const char *, ...);

static int runs;
static char trace[64];
static int traced;

static void note(char c) {
    if (traced < 63)
        trace[traced++] = c;
}

struct pair { int a, b; };

static int chosen(int c, int *p) {
    return c ? ({ int t = *p; ++runs; t + 1; }) : ({ ++runs; -1; });
}

static double floating(int c) { return c ? 2.5 : ({ double d = c; ++runs; d - 0.5; }); }

static const char *pointer(const char *s) {
    return s ? ({ const char *q = s; while (*q) ++q; q - 1; }) : "none";
}

static struct pair aggregate(int c, struct pair x) {
    struct pair r = c ? ({ struct pair t = x; t.a += 10; t; }) : x;
    return r;
}

static void voids(int c) {
    c ? ({ note('v'); }) : (void)0;
    c ? (void)0 : ({ note('w'); (void)0; });
}

static int logical(int *p) {
    int both = p && ({ note('&'); *p > 3; });
    int either = !p || ({ note('|'); *p > 3; });
    if (p && ({ note('i'); *p == 4; }))
        note('I');
    return both * 10 + either;
}

static int nested(int a, int b, int *p) {
    return a ? (b ? ({ note('1'); *p; }) : ({ note('2'); *p + 1; }))
             : (b && ({ note('3'); *p > 0; })) ? ({ note('4'); 40; }) : 50;
}

static int ordered(void) {
    int i = 0;
    int r = (i = 5, ({ int t = i; t * 2; }));
    int s = (note('a'), note('b'), ({ note('c'); 7; }));
    return r + s;
}

static int conditionRuns(int c) {
    /* The condition itself is always evaluated. */
    return ({ note('k'); c; }) ? ({ note('y'); 1; }) : ({ note('n'); 0; });
}

static int inLoops(int n) {
    int i = 0, sum = 0;
    while (i < n && ({ int t = i * i; t < 50; }))
        sum += i++;
    for (i = 0; i < n; i = i & 1 ? ({ int s = i; s + 3; }) : i + 1)
        sum += 100;
    switch (n > 2 ? ({ int t = n; t % 3; }) : 9) {
    case 0: sum += 1000; break;
    case 1: sum += 2000; break;
    default: sum += 3000; break;
    }
    return sum;
}

static int withControl(int c, int n) {
    /* Loops, jumps and labels inside a statement expression in an arm. */
    return c ? ({
        int k, acc = 0;
        for (k = 0; k < n; ++k) {
            if (k == 3)
                goto out;
            acc += k;
        }
    out:
        acc;
    }) : -n;
}

static int argument(int x) { return x * 3; }

/* Arguments are not evaluated in a fixed order, so every call that notes
   what ran has a statement of its own. */
int main(void) {
    int four = 4, seven = 7;
    int *none = 0;
    struct pair x = {1, 2}, y;
    int a, b, c, d;
    const char *s;
    a = chosen(1, &four);
    b = chosen(0, none);
    printf("chosen %d %d\n", a, b);
    printf("floating %.2f %.2f\n", floating(1), floating(0));
    s = pointer("abc");
    printf("pointer %c %s\n", *s, pointer(0));
    y = aggregate(1, x);
    printf("aggregate %d %d", y.a, y.b);
    y = aggregate(0, x);
    printf(" %d %d\n", y.a, y.b);
    voids(1);
    voids(0);
    a = logical(&four);
    b = logical(none);
    printf("logical %d %d\n", a, b);
    a = nested(1, 1, &seven);
    b = nested(1, 0, &seven);
    c = nested(0, 1, &seven);
    d = nested(0, 0, none);
    printf("nested %d %d %d %d\n", a, b, c, d);
    printf("ordered %d\n", ordered());
    a = conditionRuns(1);
    b = conditionRuns(0);
    printf("condition %d %d\n", a, b);
    printf("loops %d %d\n", inLoops(6), inLoops(10));
    printf("control %d %d\n", withControl(1, 10), withControl(0, 10));
    printf("argument %d %d\n", argument(four ? ({ int t = four; t; }) : *none),
           argument(none ? *none : ({ 5; })));
    trace[traced] = 0;
    printf("trace %s runs %d\n", trace, runs);
    return 0;
}
