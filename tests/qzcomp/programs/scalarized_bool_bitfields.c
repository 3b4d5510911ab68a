/* `_Bool` bit-fields of local structs beside integer ones: stores of values
   other than 0 and 1 (which become 1, not the low bit), increments and
   decrements in loops (an increment sets the field, a decrement of 0 gives
   1, as it does for plain `_Bool` objects), compound assignments, and a
   struct whose address is passed on.
   qz-flags: -dialect c99 */
int printf(const char *, ...);

struct mixed { _Bool on : 1; unsigned count : 3; _Bool seen : 1; int total; };
struct pair { _Bool a : 1, b : 1; };

static void flip(struct mixed *m) { m->on = !m->on; m->count += 2; }

/* Each pass steps both kinds of field: the unsigned one wraps at 8, the
   bool ones saturate or toggle. */
static int steps(int n)
{
    struct mixed m;
    int i, trace = 0;
    m.on = 0;
    m.seen = 0;
    m.count = 6;
    m.total = 0;
    for (i = 0; i < n; i++) {
        m.on++;
        m.seen--;
        m.count++;
        m.total += m.on + m.seen * 10 + m.count * 100;
        trace = trace * 3 + m.seen;
    }
    return m.total * 1000 + trace % 1000 + m.on + m.seen + m.count;
}

/* A value converts to 1 when it is not 0: 2 and 256 and a negative number
   all store 1, which the field's low bit alone would not give. */
static int stores(int x)
{
    struct mixed m;
    struct pair p;
    m.count = 0;
    m.total = 0;
    m.on = x;
    m.seen = x & 254;
    p.a = x * 128;
    p.b = x - x;
    m.on += 1;
    m.seen *= 3;
    m.total = m.on + m.seen * 2 + p.a * 4 + p.b * 8;
    return m.total;
}

/* A postfix form's value is the old one, a prefix decrement's the new
   one; their use in the same expression reads the field before it
   changes. */
static int values(int n)
{
    struct pair p;
    int r = 0, i;
    p.a = 0;
    p.b = 1;
    for (i = 0; i < n; i++) {
        r = r * 4 + p.a++ + 2 * p.b--;
        if (i == 2)
            p.b = 1;
        if (i == 3)
            r += 5 * --p.a + 7 * --p.a;
    }
    return r + p.a * 1000 + p.b * 2000;
}

/* The address escapes: the callee's changes must be read back. */
static int escaping(int n)
{
    struct mixed m = {1, 3, 0, 0};
    int i;
    for (i = 0; i < n; i++) {
        flip(&m);
        m.seen |= m.on;
        m.total += m.on * 7 + m.count;
    }
    return m.total * 10 + m.on + m.seen * 2 + m.count * 4;
}

/* Plain `_Bool` objects step the same way; an address with a side effect
   is computed once. */
static int plain(int n)
{
    _Bool v[4] = {0, 1, 0, 1}, *q = &v[3], one = 1;
    int k = 0, r = 0;
    while (k < 4) {
        r = r * 3 + v[k++]--;
        r += 2 * --*q;
    }
    r = r * 10 + --one + one;
    return r * 16 + v[0] + v[1] * 2 + v[2] * 4 + v[3] * 8 + n;
}

int main(void)
{
    int n;
    printf("sizes %d %d\n", (int)sizeof(struct mixed), (int)sizeof(struct pair));
    for (n = 0; n < 6; n++)
        printf("steps %d: %d\n", n, steps(n));
    for (n = -3; n < 4; n++)
        printf("stores %d: %d\n", n, stores(n));
    printf("stores 256: %d\n", stores(256));
    printf("plain %d\n", plain(3));
    for (n = 0; n < 5; n++)
        printf("values %d: %d escaping %d\n", n, values(n), escaping(n));
    return 0;
}
