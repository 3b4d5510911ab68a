/* Register colouring under pressure: more values live in deeply nested
   loops than there are registers, each use there weighing the most a use
   can, values connected by copies whose lifetimes touch or overlap,
   byte-sized values that need a register with a byte form, and values kept
   across calls that change the scratch registers. */
int printf(const char *, ...);

static int noise(int x) { return (x * 7 + 3) & 1023; }

/* Six loops deep, fourteen values live in the innermost. */
static unsigned deep(int n) {
    unsigned a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
    int i, j, k, l, m, o;
    for (i = 0; i < n; ++i)
        for (j = 0; j < n; ++j)
            for (k = 0; k < n; ++k)
                for (l = 0; l < n; ++l)
                    for (m = 0; m < n; ++m)
                        for (o = 0; o < n; ++o) {
                            a += b ^ (unsigned)o; b += c + (unsigned)m; c ^= d + (unsigned)l;
                            d += e * 3u; e ^= f + (unsigned)k; f += g + (unsigned)j;
                            g ^= h + (unsigned)i; h += a >> 3;
                            a = (a << 1) | (a >> 31); e = e * 5u + h;
                        }
    return a ^ b ^ c ^ d ^ e ^ f ^ g ^ h;
}

/* A rotation through copies: each copy's source is still needed after it,
   so none of them may share a register with its destination. */
static int rotate(int n) {
    int x = 1, y = 2, z = 3, t, i;
    for (i = 0; i < n; ++i) {
        t = x;
        x = y;
        y = z;
        z = t + x;
    }
    return x * 100 + y * 10 + z;
}

/* Copies whose source dies at the copy: the pair may share a register. */
static int chain(int v) {
    int a = v + 1;
    int b = a;
    int c = b * 3;
    int d = c;
    return d - b;
}

/* A byte-sized value copied from and into full-width values. */
static int bytes(const unsigned char *s, int n) {
    unsigned char acc = 0, last = 0;
    int i, sum = 0;
    for (i = 0; i < n; ++i) {
        unsigned char ch = s[i];
        acc = (unsigned char)(acc * 31 + ch);
        last = ch;
        sum += acc;
    }
    return sum * 256 + last + acc;
}

/* Values that live across calls cannot stay in the registers a call
   changes. */
static int across(int n) {
    int p = 3, q = 5, r = 7, s = 11, u = 13, i, total = 0;
    for (i = 0; i < n; ++i) {
        int got = noise(i + p);
        total += got * q - r + s * u;
        p += got & 3;
        q ^= i;
        r = r * 3 % 101;
        s += r;
        u = (u + got) % 97;
    }
    return total + p + q + r + s + u;
}

/* More values than registers, most used only before or after the loop:
   the loop's own values stay in registers. */
static int mostlyCold(const int *v, int n) {
    int a = noise(1), b = noise(2), c = noise(3), d = noise(4), e = noise(5), f = noise(6);
    int i, acc = 0;
    for (i = 0; i < n; ++i)
        acc += v[i] * 3;
    return acc + a * b + c * d + e * f;
}

int main(void) {
    static const unsigned char text[] = "colour the graph of live ranges";
    static const int values[] = {4, 8, 15, 16, 23, 42, -7, 9};
    printf("%u %u\n", deep(2), deep(3));
    printf("%d %d\n", rotate(5), rotate(12));
    printf("%d %d\n", chain(4), chain(-9));
    printf("%d\n", bytes(text, (int)sizeof text - 1));
    printf("%d\n", across(40));
    printf("%d\n", mostlyCold(values, 8));
    return 0;
}
