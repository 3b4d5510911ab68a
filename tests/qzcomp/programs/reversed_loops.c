/* Counting loops that loop reversal may turn round, and loops it must leave
   alone because the order of their passes shows: each prints what it stored
   and the variable's value after the loop. */
#pragma opt_reverseloops on
int printf(const char *, ...);

int a[64], b[64];
unsigned char bytes[300];
signed char sc;
short sh[40];
int x;

static void show(const char *what, int v) {
    int k, sum = 0;
    for (k = 0; k < 64; k++)
        sum = sum * 7 + a[k];
    printf("%s %d %d\n", what, v, sum);
}

/* Gives each test the same starting arrays. It leaves x alone, so that value carries from one loop
   to the next. */
static void reset(void) {
    int k;
    for (k = 0; k < 64; k++) {
        a[k] = k * 3 + 1;
        b[k] = 100 - k;
    }
}

int main(void) {
    int i;
    unsigned u;
    reset();
    for (i = 0; i < 10; i++) a[i] = b[i];
    show("copy", i);
    reset();
    for (i = 1; i <= 40; i += 2) a[i] = b[i] + i;
    show("odd", i);
    reset();
    for (i = 0; i != 10; i++) a[i] = i;
    show("not equal", i);
    reset();
    /* The test is for inequality, so the steps must land on 33 exactly: 3, 6, up to 30, ten
       passes. */
    for (i = 3; i != 33; i += 3) a[i] = -i;
    show("not equal by 3", i);
    reset();
    /* Each pass reads the previous store, so a[0] = 1 spreads through a[19]. Run backwards, the
       loop would only shift the elements by one. */
    for (i = 1; i < 20; i++) a[i] = a[i - 1];
    show("carried", i);
    reset();
    for (i = 0; i < 20; i++) a[i] = a[i + 1];
    show("ahead", i);
    reset();
    /* The next pass overwrites the 6, leaving it only in a[20]; backwards, a[1] to a[20] would all
       end as 6. */
    for (i = 0; i < 20; i++) { a[i] = 5; a[i + 1] = 6; }
    show("two stores", i);
    reset();
    for (i = 0; i < 20; i++) { a[i] = b[i]; x = i; }
    show("scalar store", x * 100 + i);
    reset();
    /* x starts at 19, left by the loop before, and the elements add 590, giving 609. */
    for (i = 0; i < 20; i++) x = x + a[i];
    show("sum", x);
    reset();
    /* The indexes run from 60 down to 41, inside the array and without repeats. */
    for (i = 0; i < 20; i++) a[b[i] - 40] = i;
    show("index from memory", i);
    reset();
    for (u = 0; u < 20; u++) a[u] = (int)u;
    show("unsigned from 0", (int)u);
    reset();
    for (u = 2; u < 30; u += 4) a[u] = (int)u * 2;
    show("unsigned by 4", (int)u);
    reset();
    for (u = 1; u < 30; u += 4) a[u] = 9;
    show("unsigned from 1 by 4", (int)u);
    for (sc = -127; sc < 100; sc += 2) bytes[sc + 128] = (unsigned char)sc;
    for (i = 0, u = 0; i < 300; i++) u = u * 31 + bytes[i];
    printf("signed char near its minimum %d %u\n", sc, u);
    /* The last pass has sc = 118 and the loop ends at 125, which still fits a signed char; the
       indexes are 0 to 34. */
    for (sc = -120; sc < 120; sc += 7) sh[(sc + 120) / 7] = sc;
    for (i = 0, u = 0; i < 40; i++) u = u * 31 + (unsigned)sh[i];
    printf("signed char by 7 %d %u\n", sc, u);
    reset();
    for (i = -5; i <= 30; i++) a[i + 5] = b[i + 5] * 2;
    show("from -5", i);
    reset();
    i = 50;
    do { a[i - 40] = i; i++; } while (i < 60);
    show("do-while", i);
    reset();
    for (i = 10; i < 5; i++) a[i] = 0;
    show("never", i);
    return 0;
}
