/* Running sums of shorts that the vectorizer turns into sums across a
   vector when MMX and SSE2 are both there: the vector then fills an XMM
   register, and every lane of it must reach the sum.
   qz-flags: -opt vectorize -inst mmx -inst sse2 */
int printf(const char *, ...);

short sa[200], sb[200];

static int up37(void) { int i; short s = 0; for (i = 0; i < 37; i++) s += sa[i]; return s + i; }
static int down64(void) { int i; short s = 0; for (i = 0; i < 64; i++) s -= sb[i]; return s + i; }
static int upto(int n) { int i; short s = 3; for (i = 0; i < n; i++) s += sa[i]; return s; }
static int products(int n) { int i; short s = 0; for (i = 0; i < n; i++) s += sa[i] * sb[i]; return s; }

int main(void) {
    int i, n;
    for (i = 0; i < 200; i++) {
        sa[i] = (short)(i * 1000 + 7);
        sb[i] = (short)(31 - i * 3);
    }
    printf("%d %d\n", up37(), down64());
    for (n = 0; n <= 200; n += 13)
        printf("%d: %d %d\n", n, upto(n), products(n));
    return 0;
}
