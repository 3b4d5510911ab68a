/* Values read straight from the registers of locals and then worked on:
   each operation below changes a copy of a variable's value, and the
   variable itself is read again afterwards. A generator that worked in the
   variable's own register would change what the later read sees. */
int printf(const char *, ...);
void *memset(void *, int, unsigned);
unsigned long _lrotl(unsigned long, int);
int abs(int);

struct Fields {
    unsigned low : 5, mid : 20, high : 7; /* mid spans four bytes */
    int sign : 30;
};

static int sink(int v) { return v & 0xFFFF; }

static int arithmetic(int a, int b) {
    unsigned acc = 0;
    int i;
    for (i = 0; i < 6; ++i) {
        acc += ((unsigned)a << 3) - a; /* shift and subtract */
        acc ^= -b + ~a;               /* negation and complement */
        acc += (a / 3) + (b % 5);     /* division in EAX/EDX */
        acc += a * 7 + b * 9;         /* multiplication by constants */
        acc += (unsigned)b >> 2;
        acc += (char)a + (short)b;    /* narrowing in a register */
        acc += !a + (b != 0);
        a += 3;
        b -= a;
    }
    return (int)(acc + (unsigned)(a + b));
}

static int increments(int n) {
    int i = n, j = n, total = 0;
    while (i > 0) {
        total += i--;      /* the old value, then the variable changes */
        total += ++j;
        total += j++ - i;
    }
    return total + i + j;
}

static int fields(unsigned x, unsigned y) {
    struct Fields f;
    int k, total = 0, d = (int)y - (int)x;
    memset(&f, 0, sizeof f);
    for (k = 0; k < 5; ++k) {
        f.low = x;     /* masked and shifted into place */
        f.mid = y;
        f.high = x + y;
        f.sign = d;
        total += f.low + f.mid + f.high + f.sign + (int)(x + y) + d;
        x = x * 5 + 1;
        y = y * 3 - 7;
        d = d * 3 - 1;
    }
    return total;
}

static int intrinsics(int v, int w) {
    unsigned total = 0;
    int k;
    for (k = 0; k < 4; ++k) {
        total += _lrotl((unsigned long)v, 5) + v;
        total += abs(w) + (unsigned)w;
        total += sink(v) + (unsigned)v;
        v = (int)((unsigned)v * 31u + 7u);
        w = (int)((unsigned)w * 17u - 100000u);
    }
    return (int)total;
}

static int selects(int a, int b) {
    int total = 0, k;
    for (k = 0; k < 8; ++k) {
        int m = a < b ? a : b;
        total += m + a + b;
        total += (a & 1) ? a + 1 : b - 1;
        a = a * 3 % 101;
        b = b * 7 % 89;
    }
    return total;
}

static int pointers(const char *s, int n) {
    const char *p = s, *q = s + n;
    int total = 0;
    while (p < q) {
        total = total * 3 + *p++;
        total += (int)(q - p);
    }
    return total + (int)(p - s);
}

int main(void) {
    printf("arithmetic %d %d\n", arithmetic(17, -23), arithmetic(-1000, 77));
    printf("increments %d %d\n", increments(9), increments(1));
    printf("fields %d %d\n", fields(3, 1000), fields(0xFFFFFFF9u, 31));
    printf("intrinsics %d %d\n", intrinsics(0x12345, -5), intrinsics(-77, 123456));
    printf("selects %d %d\n", selects(10, 20), selects(55, 3));
    printf("pointers %d\n", pointers("register reads", 14));
    return 0;
}
