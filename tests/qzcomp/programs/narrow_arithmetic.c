/* Small-integer arithmetic whose result is stored back into a small
   integer, computed in the narrow type where the result allows it; the
   divisions, right shifts and comparisons keep C's wide arithmetic. */
#pragma opt_unpromotetypes on
int printf(const char *, ...);

typedef enum { RED = 1, GREEN = 200, BLUE = 250 } colour;

unsigned char ua[8] = {0, 1, 127, 128, 200, 255, 17, 99};
signed char sa[8] = {0, 1, -1, 127, -128, 64, -65, 33};
unsigned short us[6] = {0, 1, 0x7fff, 0x8000, 0xfffe, 0x1234};
short ss[6] = {0, -1, 32767, -32768, 300, -301};
int iv[5] = {0, 1, -1, 0x12345678, -0x7fffffff};
long long lv[3] = {0x123456789abcdefLL, -5, 0x100000001LL};

static unsigned sum;
/* The fold depends on order and wraps modulo 2^32, so adding, dropping or moving a mix call
   changes the printed number. */
static void mix(unsigned v) { sum = sum * 31u + v; }

/* Only the low byte survives: 200 + 255 = 455 is stored as 199. */
static unsigned char add_uc(unsigned char a, unsigned char b) { unsigned char c = a + b; return c; }
static unsigned char mul_uc(unsigned char a, unsigned char b) { unsigned char c = a * b; return c; }
static signed char mul_sc(signed char a, signed char b) { signed char c = a * b; return c; }
static unsigned char sub_uc(unsigned char a, unsigned char b) { return a - b; }
static unsigned char shl_uc(unsigned char a, int n) { unsigned char c = a << n; return c; }
static unsigned char shr_uc(unsigned char a, int n) { unsigned char c = a >> n; return c; }
static signed char shr_sc(signed char a, int n) { signed char c = a >> n; return c; }
static unsigned char div_uc(unsigned char a, unsigned char b) { unsigned char c = a / b; return c; }
static short div_s(short a, short b) { short c = a / b; return c; }
static short mod_s(short a, short b) { short c = a % b; return c; }
static unsigned char neg_uc(unsigned char a) { unsigned char c = -a; return c; }
/* ~a + 3 equals 2 - a, so -128 gives 130, which is stored as -126. */
static signed char not_sc(signed char a) { signed char c = ~a + 3; return c; }
static unsigned char bits_uc(unsigned char a, unsigned char b) { unsigned char c = (a & 0xf0) | (b ^ 0x5a); return c; }
static short mixed_s(unsigned char a, short b) { short c = a * 3 + b; return c; }
static signed char from_unsigned(unsigned char a, unsigned char b) { signed char c = a + b; return c; }
static unsigned char from_int(int x, int y) { unsigned char c = x * y + 7; return c; }
static unsigned char from_ll(long long x) { unsigned char c = x + 1; return c; }
/* The sum must stay in int: 32767 + 32767 is positive there, but would be -2 in 16 bits. */
static short cmp_s(short a, short b) { short c = (a < b) + (a + b > 0); return c; }
static colour next_colour(colour c) { colour d = c + 1; return d; }
static unsigned char enum_uc(colour c) { unsigned char d = c * 2; return d; }
/* The cast makes the product unsigned. 0xfffe * 0xfffe is 0xfffc0004, too big for int, and the
   high half 0xfffc is returned. */
static unsigned short wide_mul(unsigned short a, unsigned short b) { unsigned int p = (unsigned)a * b; return (unsigned short)(p >> 16); }
static int short_product(short a, short b) { int p = a * b; return p; }

static struct { unsigned f : 3; signed g : 5; } bf;

int main(void) {
    int i, j;
    for (i = 0; i < 8; i++)
        for (j = 0; j < 8; j++) {
            mix(add_uc(ua[i], ua[j]));
            mix(mul_uc(ua[i], ua[j]));
            /* The cast sign-extends before folding, so a result of -1 enters mix as 0xffffffff. */
            mix((unsigned)mul_sc(sa[i], sa[j]));
            mix(sub_uc(ua[i], ua[j]));
            mix(shl_uc(ua[i], j));
            mix(shr_uc(ua[i], j));
            mix((unsigned)shr_sc(sa[i], j));
            /* ua[0] is zero, and div_uc does not check its divisor. */
            if (ua[j])
                mix(div_uc(ua[i], ua[j]));
            mix(bits_uc(ua[i], ua[j]));
            mix((unsigned)from_unsigned(ua[i], ua[j]));
            /* ss has six elements while j runs to 7, hence the modulo. */
            mix((unsigned)mixed_s(ua[i], ss[j % 6]));
        }
    for (i = 0; i < 6; i++)
        for (j = 0; j < 6; j++) {
            /* Skips zero divisors and -32768 / -1, whose quotient 32768 does not fit in a short. */
            if (ss[j] && !(ss[i] == -32768 && ss[j] == -1)) {
                mix((unsigned)div_s(ss[i], ss[j]));
                mix((unsigned)mod_s(ss[i], ss[j]));
            }
            mix((unsigned)cmp_s(ss[i], ss[j]));
            mix(wide_mul(us[i], us[j]));
            mix((unsigned)short_product(ss[i], ss[j]));
        }
    for (i = 0; i < 8; i++) {
        mix(neg_uc(ua[i]));
        mix((unsigned)not_sc(sa[i]));
    }
    for (i = 0; i < 5; i++)
        for (j = 0; j < 5; j++)
            mix(from_int(iv[i], iv[j]));
    for (i = 0; i < 3; i++)
        mix(from_ll(lv[i]));
    mix(next_colour(RED));
    /* BLUE + 1 is 251, a value with no enumerator. */
    mix(next_colour(BLUE));
    /* 200 * 2 = 400 is stored as 144. */
    mix(enum_uc(GREEN));
    mix(enum_uc(BLUE));
    {
        unsigned char c = 250, d = 9;
        short s = 32000;
        /* c goes 250 + 9 = 259, kept as 3, then 3 * 9 = 27, then 27 - 27 = 0. */
        c += d;
        mix(c);
        c *= d;
        mix(c);
        c -= 3 * d;
        mix(c);
        /* 33000 wraps to -32536 (bits 0x80e8), and the exclusive or below then leaves 0xffe7,
           which is -25. */
        s += 1000;
        mix((unsigned)s);
        s ^= 0x7f0f;
        mix((unsigned)s);
        /* Three bits keep 455 as 7. The signed five-bit field turns 127 + 127 = 254 into -2. */
        bf.f = ua[4] + ua[5];
        bf.g = sa[3] + sa[3];
        mix(bf.f);
        mix((unsigned)bf.g);
        /* The field is read as 7, and the sum 14 is cut back to three bits, giving 6. */
        bf.f = bf.f + 7;
        mix(bf.f);
    }
    printf("%u\n", sum);
    return 0;
}
