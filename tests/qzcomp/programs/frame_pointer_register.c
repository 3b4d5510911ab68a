/* Optimized functions without a frame pointer hold values in EBP too:
   pointers in it address memory that is no frame slot (stores through
   them stay, and they may reach a local whose address is taken), values
   in it survive calls, byte values never land in it, and every caller
   gets its own EBP back. */
int printf(const char *, ...);

int table[64];

static int noise(int x) { return (x * 7 + 3) & 1023; }

/* Seven values live across the loop, one of them a pointer into a global
   array that each pass stores through. */
static unsigned crowded(int n) {
    unsigned a = 1, b = 2, c = 3, d = 4, e = 5;
    int *p = table, i;
    for (i = 0; i < n; ++i) {
        a += b ^ (unsigned)i; b += c; c ^= d + a; d += e * 3u; e ^= a >> 2;
        *p++ = (int)(a + e);
        if (p == table + 64)
            p = table;
    }
    return a ^ b ^ c ^ d ^ e ^ (unsigned)(p - table);
}

/* A pointer into a local array, under pressure: the stores through it
   change the slots the loop then reads by name. */
static int through_local(int n) {
    int buf[8], i, s = 0, t = 1, u = 2, v = 3, w = 4;
    int *q;
    for (i = 0; i < 8; ++i)
        buf[i] = i;
    q = &buf[n & 7];
    for (i = 0; i < n; ++i) {
        s += t * u; t ^= v + i; u += w; v ^= s; w += t;
        *q += s & 15;
        s += buf[(i + n) & 7];
    }
    return s ^ t ^ u ^ v ^ w ^ buf[n & 7];
}

/* Values kept across calls, each call's callee using every register it
   may. */
static int across_calls(int n) {
    int a = n, b = n * 2, c = n * 3, d = n * 4, e = n * 5, i;
    for (i = 0; i < n; ++i) {
        a += noise(b + i);
        b ^= noise(c) + a;
        c += noise(d ^ i);
        d ^= noise(e) - c;
        e += a ^ b ^ c ^ d;
    }
    return a ^ b ^ c ^ d ^ e;
}

/* Byte and short values among many live words. */
static int narrow(const unsigned char *s, int n) {
    unsigned char x = 0, y = 1;
    short h = 3;
    int a = 1, b = 2, c = 3, i;
    for (i = 0; i < n; ++i) {
        x = (unsigned char)(x * 31 + s[i]);
        y ^= x;
        h = (short)(h * 3 + x);
        a += x; b ^= a + y; c += b ^ h;
    }
    return a ^ b ^ c ^ x ^ (y << 8) ^ (h << 4);
}

/* Deep recursion through a function that keeps a value in EBP across the
   call. */
static unsigned nest(unsigned depth, unsigned seed) {
    unsigned a = seed, b = seed * 3u, c = seed ^ 0x55u, d = seed + 9u, e = seed >> 1;
    if (depth == 0)
        return a ^ b ^ c ^ d ^ e;
    a += nest(depth - 1, b ^ c);
    return a + b * c + d * e;
}

/* A callback called with many values live. */
static int apply(int (*f)(int), const int *v, int n) {
    int s = 0, t = 1, u = 2, w = 3, k;
    for (k = 0; k < n; ++k) {
        s += f(v[k]) ^ t;
        t += u; u ^= w; w += s;
    }
    return s ^ t ^ u ^ w;
}

int main(void) {
    static const unsigned char text[] = "the quick brown fox jumps over the lazy dog";
    int i, sum = 0;
    printf("%u\n", crowded(200));
    for (i = 0; i < 64; ++i)
        sum += table[i] & 0xFFFF;
    printf("%d\n", sum);
    printf("%d %d\n", through_local(13), through_local(40));
    printf("%d\n", across_calls(30));
    printf("%d\n", narrow(text, (int)sizeof text - 1));
    printf("%u\n", nest(40, 7));
    printf("%d\n", apply(noise, table, 64));
    return 0;
}
