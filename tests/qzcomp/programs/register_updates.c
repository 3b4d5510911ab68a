/* Variables updated in their own registers: `v op= x`, `v = v op x`,
   `v = x op v`, shifts by constants and steps, with the value of the
   update itself used, the variable read right after, a pointer stepped by
   its element size and updates beside calls that keep values across. */
int printf(const char *, ...);

static int twice(int v) { return v * 2 + 1; }

static int updates(const int *a, int n, int k) {
    int s = 7, t = -3, i, r = 0;
    unsigned u = 0x80000001u;
    for (i = 0; i < n; ++i) {
        s += a[i];
        s = s - k;
        s = k ^ s;
        s = a[i] - s;     /* not an update of s: its old value is subtracted */
        s &= 0xFFFFF;
        s <<= 1;
        t = t + twice(s); /* a call between the read and the update */
        t >>= 2;          /* arithmetic: t may be negative */
        u = u >> 3;
        u |= (unsigned)k << 28;
        u = 5 + u;
        r += (s += 3) * 2;  /* the update's value */
        r ^= (t -= 1) + 4;  /* and the variable right after it */
        r += t;
        r += s++ + ++t;
        r -= --s;
        s &= 0x7FFFF;
        t = t | 9;
        u ^= u >> 1;
    }
    return r + s + t + (int)(u % 1000003u);
}

static long walk(const short *p, int n) {
    long sum = 0;
    const short *end = p + n;
    while (p != end) {
        sum += *p++;
        if (p != end) {
            sum -= *p;
            p += 1;
        }
    }
    return sum;
}

int main(void) {
    int a[9] = {5, -8, 13, 1024, -77, 3, 0, 65535, -1};
    short h[11] = {1, 2, -3, 400, 5, -600, 7, 8, -9, 10, 11};
    int k;
    for (k = -2; k <= 3; ++k)
        printf("%d %d\n", k, updates(a, 9, k));
    printf("%ld %ld\n", walk(h, 11), walk(h, 10));
    return 0;
}
