/* Members of local aggregates that may live in scalars, struct parameters
   among them, and the uses that keep an aggregate in memory: overlapping
   views, variable indices, an escaping address, whole copies, bit-fields,
   a parameter's member passed on as an argument. */
int printf(const char *, ...);

struct pair { int a, b; };
struct mixed { char c; short s; double d; int *p; unsigned char u; };
struct outer { struct pair in; int tail[2]; };
/* The three members share the same four bytes, so a store to one changes what the others read. */
union view { int i; short h[2]; unsigned char b[4]; };
struct bits { unsigned lo : 3, hi : 5; int whole; };

static void bump(struct pair *p) { p->a += 10; p->b += 20; }

/* Works out to -2 * x, since s.a becomes 4 * x and 6 * x is taken away. */
static int members(int x)
{
    struct pair s;
    s.a = x;
    s.b = x * 3;
    s.a += s.b;
    return s.a - s.b * 2;
}

static double mixedMembers(int x)
{
    struct mixed m;
    int k = x + 1;
    m.c = (char)(x * 37);
    m.s = (short)(x * 1000);
    m.d = x / 4.0;
    /* Taking the address of k ties it to memory, while the pointer member itself may still be a
       scalar. */
    m.p = &k;
    m.u = (unsigned char)(x + 250);
    return m.c + m.s + m.d + *m.p + m.u;
}

static int constantIndices(int x)
{
    int a[3];
    struct outer o;
    a[0] = x;
    a[1] = x + 1;
    a[2] = a[0] * a[1];
    o.in.a = a[2];
    o.in.b = a[1];
    /* For x = 2: a[2] is 6, o.in.b is 3, and the result is 6 + 3 * 7 = 27. */
    o.tail[0] = o.in.a - o.in.b;
    o.tail[1] = 7;
    return a[2] + o.tail[0] * o.tail[1];
}

static int variableIndex(int x)
{
    int a[4];
    int i;
    for (i = 0; i < 4; i++)
        a[i] = x + i;
    a[1] = 100;
    /* The mask keeps the index within 0 to 3 for negative x too. For x = 5 it picks a[1], so the
       store of 100 after the loop must be seen and the result is 200. */
    return a[x & 3] + a[1];
}

static int overlap(int x)
{
    union view v;
    v.i = x;
    /* Replaces the upper half of i on a little-endian machine: x = 2 makes it 0x50002, and adding
       b[0] gives 327684. */
    v.h[1] = 5;
    return v.i + v.b[0];
}

static int escapes(int x)
{
    struct pair s;
    s.a = x;
    s.b = 1;
    /* The callee writes through the pointer, so both members must be reloaded: x = 3 gives 13 *
       100 + 21 = 1321. */
    bump(&s);
    return s.a * 100 + s.b;
}

static int copies(int x)
{
    struct pair s, t;
    s.a = x;
    s.b = -x;
    t = s;
    /* Must leave s.a alone; the sum is then x + 3. */
    t.a += 3;
    return t.a + t.b + s.a;
}

static int initialized(int x)
{
    struct pair s = {4, 9};
    /* The element without an initializer starts at 0, so the result is x + 16. */
    int a[3] = {1, 2};
    s.a += x;
    a[2] += s.b;
    return s.a + a[0] + a[1] + a[2];
}

static unsigned bitFields(int x)
{
    struct bits b;
    b.whole = x;
    b.lo = (unsigned)x;
    b.hi = (unsigned)x >> 2;
    /* Wraps within three bits: for x = -1 the field goes from 7 to 0. */
    b.lo++;
    return b.lo + b.hi * 8u + (unsigned)b.whole;
}

static int inLoop(int n)
{
    struct pair acc;
    int i;
    acc.a = 0;
    acc.b = 1;
    for (i = 0; i < n; i++) {
        acc.a += i;
        if (acc.a & 1)
            acc.b = acc.b * 3 % 1000;
    }
    return acc.a + acc.b;
}

static int parameter(struct pair p, int k)
{
    int i;
    for (i = 0; i < k; i++) {
        p.a += p.b;
        /* Uses the p.a just updated: for {3, 4} and k = 1 the members become 7 and 4, giving 25. */
        p.b = p.a - 3;
    }
    return p.a * 3 + p.b;
}

static int passedOn(struct pair p) { return members(p.a) + p.b; }

static int jumpedBack(struct pair p)
{
/* The label opens the body, so the jump returns to where the parameter arrives, yet its incoming
   value must be taken only once. The decrement runs at least once; {3, 4} gives 4. */
again:
    p.a--;
    if (p.a > 0)
        goto again;
    return p.a + p.b;
}

int main(void)
{
    struct pair p;
    int x;
    p.a = 3;
    p.b = 4;
    for (x = 0; x < 4; x++)
        printf("%d %d %d\n", parameter(p, x), passedOn(p), jumpedBack(p));
    /* Still 3 4, as each callee changed its own copy. */
    printf("%d %d\n", p.a, p.b);
    for (x = -3; x < 6; x++)
        printf("%d %g %d %d %d %d %d %d %u %d\n", members(x), mixedMembers(x), constantIndices(x), variableIndex(x),
               overlap(x), escapes(x), copies(x), initialized(x), bitFields(x), inLoop(x + 5));
    return 0;
}
