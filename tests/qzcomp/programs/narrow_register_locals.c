/* char and short locals that live in registers: sums that wrap, stores of
   every width into them (from calls, conversions of floating values, mixed
   floating updates, 64-bit values, conditional assignments, bit-fields),
   reads that need the value widened (right shifts, divisions, comparisons,
   conversions to floating and 64-bit values, switch values, arguments), the
   value of an assignment, increments whose value is read, unsigned ones,
   and char and short stores into memory whose value is then read. */
int printf(const char *, ...);

struct bits { int low : 5; unsigned high : 11; };

static short half(short v) { return (short)(v / 2); }
static unsigned char byte_of(int v) { return (unsigned char)v; }
static int widen(short v) { return v; }

static int wraps(const short *p, int n) {
    short t = 0;
    signed char c = 0;
    unsigned short u = 65530;
    unsigned char b = 250;
    int i;
    for (i = 0; i < n; i++) {
        t += p[i];
        c += (signed char)p[i];
        u += 3;
        b++;
    }
    return t * 1000 + c * 10 + (u >> 1) + (b >> 2) + (t >> 3) + (t / 7) + (t < 0) + (c < -3);
}

static int stores(double d, long long ll, struct bits bf, int k) {
    short s = 1, r;
    signed char c = 2;
    unsigned short u = 3;
    int total = 0;
    for (; k > 0; k--) {
        s = half(s + 1000);           /* a call's result */
        total += s;
        c = (signed char)(d * k);      /* a floating value converted */
        total += c;
        u += 1.75;                     /* a mixed floating update */
        total += u;
        s = (short)(ll >> (k & 15));   /* a 64-bit value narrowed */
        total += s;
        if (k & 1)                     /* a conditional assignment */
            c = (signed char)k;
        total += c;
        s = (short)bf.low;             /* a bit-field */
        total += s + bf.high;
        r = s = (short)(s * 3000);     /* the value of an assignment */
        total += r + widen(s);
        total += ++s;
        total += s++;
        total += --c;
        total += c--;
        u = byte_of(total) * 300;
        total += (int)u * 3 + (u > 60000);
        total += (int)(s * 1.5) + (int)((long long)s * 100000);
        switch (c) {
        case -1: total += 11; break;
        case 0: total += 13; break;
        default: total += c % 5;
        }
        s >>= 1;
        c <<= 2;
        u ^= 0x8001;
        total += s + c + u;
    }
    return total;
}

static int memory_stores(int n) {
    short a[8];
    signed char b[8];
    int i, s = 0;
    for (i = 0; i < 8; i++) {
        a[i] = (short)(n * 5000 + i * 7000);
        b[i] = (signed char)(n * 100 + i * 60);
        s += (a[i] = (short)(a[i] + 30000)) + (b[i] += 100);
        s += (short)(a[i] * 3 + b[i]) >> 2;
    }
    for (i = 0; i < 8; i++)
        s += a[i] + b[i];
    return s;
}

int main(void) {
    static const short data[12] = {30000, 20000, -5, 7, -32768, 12345, 100, -100, 250, -250, 32767, 1};
    struct bits bf;
    bf.low = -7;
    bf.high = 1500;
    printf("%d %d\n", wraps(data, 12), wraps(data + 3, 7));
    printf("%d\n", stores(12.75, 0x123456789abLL, bf, 9));
    printf("%d %d\n", memory_stores(3), memory_stores(-4));
    return 0;
}
