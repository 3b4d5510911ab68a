/* A 64-bit result, or an 8-byte structure, returned from memory through a
   pointer that a busy loop pushed out of its register: the low half goes
   into EAX, and the pointer's reload for the high half must not take EAX. */
int printf(const char *, ...);

struct pair {
    int lo, hi;
};
struct holder {
    int tag;
    unsigned long long value;
    struct pair both;
};

static unsigned long long through_pointer(unsigned long long *p, int *a, int *b, int *c, int *d, int n)
{
    int j;
    *p = 0x1122334455667788ULL;
    for (j = 0; j < n; j++) {
        a[j] += b[j];
        c[j] ^= d[j];
        b[j] += c[j];
        d[j] -= a[j];
    }
    return *p;
}

static long long member(struct holder *h, int *a, int *b, int *c, int *d, int n)
{
    int j;
    h->value += 0x100000001ULL;
    for (j = 0; j < n; j++) {
        a[j] += b[j];
        c[j] ^= d[j];
        b[j] += c[j];
        d[j] -= a[j];
    }
    return h->value;
}

static struct pair structure(struct holder *h, int *a, int *b, int *c, int *d, int n)
{
    int j;
    h->both.lo++;
    for (j = 0; j < n; j++) {
        a[j] += b[j];
        c[j] ^= d[j];
        b[j] += c[j];
        d[j] -= a[j];
    }
    return h->both;
}

int main(void)
{
    unsigned long long v;
    int a[2] = {1, 5}, b[2] = {2, 6}, c[2] = {3, 7}, d[2] = {4, 8};
    struct holder h = {9, 0x0102030405060708ULL, {-11, 22}};
    struct pair s;
    printf("%llx\n", through_pointer(&v, a, b, c, d, 1));
    printf("%llx\n", (unsigned long long)member(&h, a, b, c, d, 2));
    s = structure(&h, a, b, c, d, 2);
    printf("%d %d\n", s.lo, s.hi);
    printf("%d %d %d %d %d %d %d %d\n", a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]);
    return 0;
}
