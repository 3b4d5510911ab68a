/* Elements at an index plus or minus a constant, whose constant the
   address takes as displacement: int and unsigned indexes (an unsigned sum
   that wraps, u + 0xFFFFFFFF, is u - 1 in a 32-bit address), scaled
   elements, sums of two variables and a constant, stores, and char and
   short indexes, which are widened first. */
int printf(const char *, ...);

static unsigned char bytes[32];
static int words[32];
static short halves[32];

static int readInt(const unsigned char *b, int i) { return b[i + 1] + b[i - 1] * 3 + b[(i + 2) + 3]; }
static int readUnsigned(const unsigned char *b, unsigned u) { return b[u + 1] - b[u + 0xFFFFFFFFu] + b[u - 2u]; }
static int readScaled(const int *w, int i, int j) { return w[i + 2] + w[i + j + 1] * 2 - w[j - 1]; }
static int readNarrow(const short *h, short s, signed char c) { return h[s + 1] + h[c - 1] + h[(unsigned char)c + 2]; }

int main(void) {
    int i, sum = 0;
    unsigned u;
    for (i = 0; i < 32; ++i) {
        bytes[i] = (unsigned char)(i * 7 + 1);
        words[i] = i * i - 50;
        halves[i] = (short)(1000 - i * 33);
    }
    for (i = 1; i < 20; ++i)
        sum = sum * 3 + readInt(bytes, i);
    printf("%d\n", sum);
    for (u = 2; u < 25; u += 3)
        printf(" %d", readUnsigned(bytes, u));
    printf("\n");
    for (i = 1; i < 12; ++i)
        printf(" %d", readScaled(words, i, 12 - i));
    printf("\n");
    for (i = 1; i < 10; ++i) {
        words[i + 3] = i;
        bytes[i - 1] = (unsigned char)(words[i + 3] * 5);
        halves[i * 2 + 1] = (short)bytes[i - 1];
    }
    for (i = 0; i < 24; ++i)
        printf(" %d/%d/%d", bytes[i], words[i], halves[i]);
    printf("\n%d %d\n", readNarrow(halves, 4, 9), readNarrow(halves, 20, 3));
    return 0;
}
