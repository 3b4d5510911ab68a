/* Compares of char and short variables with each other, read at their
   width where they are: register variables under the pressure of a
   block-sorting comparison (eight values live, four byte registers), stack
   and global ones, signed against unsigned (promoted, so 200 > -56),
   against constants, volatile ones, and parameters. */
int printf(const char *, ...);

typedef unsigned char UChar;
typedef unsigned short UShort;

static UChar block[64];
static UShort quadrant[64];
static signed char gs = -56;
static UChar gu = 200;
static volatile UChar vu = 7;

/* The shape of bzip2's mainGtU: byte pairs, then word pairs, compared. */
static int greater(unsigned i1, unsigned i2, int n) {
    UChar c1, c2;
    UShort s1, s2;
    int k;
    for (k = 0; k < 3; ++k) {
        c1 = block[i1]; c2 = block[i2];
        if (c1 != c2) return c1 > c2;
        i1++; i2++;
    }
    for (k = 0; k < n; ++k) {
        c1 = block[i1]; c2 = block[i2];
        if (c1 != c2) return (c1 > c2) + 10;
        s1 = quadrant[i1]; s2 = quadrant[i2];
        if (s1 != s2) return (s1 > s2) + 20;
        i1++; i2++;
        if (i1 >= 60) i1 -= 60;
        if (i2 >= 60) i2 -= 60;
    }
    return 30;
}

static int mixed(signed char a, UChar b, short c, UShort d) {
    int r = 0;
    r = r * 2 + (a < b);
    r = r * 2 + (a == (signed char)b);
    r = r * 2 + (c < d);
    r = r * 2 + (c >= a);
    r = r * 2 + (b > d);
    r = r * 2 + (a != -1);
    r = r * 2 + (b == 255);
    r = r * 2 + (c <= -300);
    return r;
}

int main(void) {
    int i, j;
    UChar x = 3, y = 250;
    signed char p = -3, q = 100;
    UChar stack[4];
    for (i = 0; i < 64; ++i) {
        block[i] = (UChar)(i < 32 ? i / 16 : i * 37);
        quadrant[i] = (UShort)(i % 5 ? 1000 + i / 3 : 65000);
    }
    for (i = 0; i < 6; ++i) {
        for (j = 0; j < 6; ++j)
            printf(" %d", greater(i * 5, j * 5 + (i == j), 40));
        printf("\n");
    }
    block[10] = block[20] = block[11] = block[21] = block[12] = block[22] = 5;
    printf("%d %d\n", greater(10, 20, 2), greater(20, 10, 50));
    printf("%d %d %d %d\n", x < y, p < q, p < x, (UChar)p > y);
    printf("%d %d %d\n", gs < gu, gs == (signed char)gu, gu > 199);
    stack[0] = 1; stack[1] = 255; stack[2] = 0; stack[3] = 255;
    for (i = 0; i < 4; ++i) {
        UChar s = stack[i];
        printf("%d%d%d", s == stack[(i + 2) % 4], s < vu, vu <= s);
    }
    printf("\n");
    printf("%d %d %d\n", mixed(-56, 200, -300, 65000), mixed(-1, 255, 5, 5), mixed(100, 100, -1, 0));
    return 0;
}
