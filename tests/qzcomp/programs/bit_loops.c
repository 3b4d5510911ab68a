/* Loops that walk a bit array one bit a pass, `while (n--)` with a second
   index: set, cleared and flipped bits in 32-, 16- and 8-bit words, over
   ranges that start and end inside a word or on its boundary, counts of
   0, below a word, of whole words and of many blocks of words, and what
   the count and the index hold afterwards; loops of nearby forms that
   must stay as they are (a pre-decrement, overlapping bits, a signed
   count) compute the same. */
int printf(const char *, ...);

static unsigned w32[48];
static unsigned short w16[40];
static unsigned char w8[80];

static unsigned check(const void *p, int bytes) {
    const unsigned char *b = (const unsigned char *)p;
    unsigned h = 2166136261u;
    int k;
    for (k = 0; k < bytes; k++)
        h = (h ^ b[k]) * 16777619u;
    return h;
}

static void clear(unsigned v) {
    int k;
    for (k = 0; k < 48; k++)
        w32[k] = v ^ (unsigned)(k * 0x01010101u);
    for (k = 0; k < 40; k++)
        w16[k] = (unsigned short)(v ^ (unsigned)(k * 0x0101u));
    for (k = 0; k < 80; k++)
        w8[k] = (unsigned char)(v ^ (unsigned)k);
}

static unsigned last_n, last_i;

static void set32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] |= 1u << (i & 31); i++; } last_n = n; last_i = i; }
static void clear32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] &= ~(1u << (i & 31)); i++; } last_n = n; last_i = i; }
static void flip32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] ^= 1u << (i & 31); i += 1; } last_n = n; last_i = i; }
static void set16(unsigned short *p, unsigned i, unsigned n) { while (n--) { p[i >> 4] |= 1 << (i & 15); ++i; } last_n = n; last_i = i; }
static void set8(unsigned char *q, unsigned i, unsigned n) { while (n--) { q[i >> 3] |= 1 << (i & 7); i = i + 1; } last_n = n; last_i = i; }
static void clear8(unsigned char *q, unsigned i, unsigned n) { while (n--) { q[i >> 3] &= ~(1 << (i & 7)); i++; } last_n = n; last_i = i; }
static void flip8(unsigned char *q, unsigned i, unsigned n) { while (n--) { q[i >> 3] ^= 1 << (i & 7); i++; } last_n = n; last_i = i; }
static void global32(unsigned i, unsigned n) { while (n--) { w32[i >> 5] |= 1u << (i & 31); i++; } last_n = n; last_i = i; }
/* two bits of every index overlap their neighbours' */
static void pairs32(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 4] |= 3u << (i & 15); i++; } last_n = n; last_i = i; }
static void pre32(unsigned *p, unsigned i, unsigned n) { while (--n) { p[i >> 5] |= 1u << (i & 31); i++; } last_n = n; last_i = i; }
static void signed32(unsigned *p, unsigned i, int n) { while (n--) { p[i >> 5] |= 1u << (i & 31); i++; } last_n = (unsigned)n; last_i = i; }
static void reads_n(unsigned *p, unsigned i, unsigned n) { while (n--) { p[i >> 5] |= (n & 1u) << (i & 31); i++; } last_n = n; last_i = i; }

static void show(const char *what, unsigned i, unsigned n) {
    printf("%s %u %u: %u %u %08x %08x %08x\n", what, i, n, last_n, last_i, check(w32, sizeof w32), check(w16, sizeof w16),
           check(w8, sizeof w8));
}

int main(void)
{
    static const unsigned starts[] = {0, 1, 5, 31, 32, 33, 64, 100};
    static const unsigned counts[] = {0, 1, 2, 3, 7, 8, 31, 32, 33, 63, 64, 65, 255, 256, 257, 300, 511, 512, 513};
    unsigned s, c, k;
    for (s = 0; s < sizeof starts / sizeof *starts; s++)
        for (c = 0; c < sizeof counts / sizeof *counts; c++) {
            unsigned i = starts[s], n = counts[c];
            clear(0); set32(w32, i, n); show("set32", i, n);
            clear(0xFFFFFFFFu); clear32(w32, i, n); show("clear32", i, n);
            clear(0x5A5A5A5Au); flip32(w32, i, n); show("flip32", i, n);
            clear(0); pairs32(w32, i, n); show("pairs32", i, n);
            clear(0); reads_n(w32, i, n); show("reads_n", i, n);
            clear(0); set16(w16, i, n); show("set16", i, n);
            clear(0); set8(w8, i, n); show("set8", i, n);
            clear(0xFFFFFFFFu); clear8(w8, i, n); show("clear8", i, n);
            clear(0x5A5A5A5Au); flip8(w8, i, n); show("flip8", i, n);
            clear(0); global32(i, n); show("global32", i, n);
            clear(0); signed32(w32, i, (int)n); show("signed32", i, n);
            if (n) {
                clear(0);
                pre32(w32, i, n);
                show("pre32", i, n);
            }
        }
    /* bits [5, 305) of a zeroed array, nothing else */
    clear(0);
    set32(w32, 5, 300);
    for (k = 0; k < 24; k++)
        printf("%08x%c", w32[k] ^ (k * 0x01010101u), k % 8 == 7 ? '\n' : ' ');
    return 0;
}
