/* Member copies of part of a structure put back together into one copy of
   the bits they cover: bit-field runs inside a byte, byte runs of several
   members with the padding between them, a long run that does not end on
   a byte, a run of three bytes, runs from two sources, copies in a loop;
   and the bits that must keep their own stores: members set to other
   values around the run, and a member copied on one path only. */
#pragma opt_recomposeaggregates on
int printf(const char *, ...);

struct flags { unsigned a : 2, m : 3, c : 3, rest : 24; };
struct mixed { int x, y; short z; char q; double f; };
struct packed { unsigned lo : 4, mid : 28; unsigned hi : 8, tail : 24; };
struct pair { int a, b, c, d; };
struct chars { char a, b, c, d; };

static unsigned __declspec(noinline) weigh_flags(struct flags f)
{
    return f.a + f.m * 10u + f.c * 100u + f.rest * 1000u;
}
static double __declspec(noinline) weigh_mixed(struct mixed m)
{
    return m.x * 1e6 + m.y * 1e3 + m.z * 10 + m.q + m.f;
}
static unsigned __declspec(noinline) weigh_packed(struct packed p)
{
    return p.lo + p.mid * 7u + p.hi * 3u + p.tail * 11u;
}
static int __declspec(noinline) weigh_pair(struct pair p) { return p.a * 1000 + p.b * 100 + p.c * 10 + p.d; }
static int __declspec(noinline) weigh_chars(struct chars c) { return c.a * 1000 + c.b * 100 + c.c * 10 + c.d; }

/* The three bits at bit 2 copied; the bits around them set otherwise. */
static unsigned three_bits(struct flags *p, unsigned k)
{
    struct flags d, s = *p;
    d.a = 1;
    d.m = s.m;
    d.c = k;
    d.rest = k * 3;
    return weigh_flags(d);
}

/* x and y make one 8-byte run, q one byte; z and f are set otherwise. */
static double byte_runs(struct mixed *p, int k)
{
    struct mixed d, s = *p;
    d.x = s.x;
    d.y = s.y;
    d.z = (short)k;
    d.q = s.q;
    d.f = 0.5;
    return weigh_mixed(d);
}

/* mid and hi make a run of 36 bits from bit 4: only its whole bytes,
   hi's, are copied at once; mid keeps its own copy. */
static unsigned long_run(struct packed *p, int k)
{
    struct packed d, s = *p;
    d.lo = k;
    d.mid = s.mid;
    d.hi = s.hi;
    d.tail = -k;
    return weigh_packed(d);
}

/* Three bytes copied: a run no built-in type has the size of. */
static int three_bytes(struct chars *p, int k)
{
    struct chars d, s = *p;
    d.a = s.a;
    d.b = s.b;
    d.c = s.c;
    d.d = (char)k;
    return weigh_chars(d);
}

/* Two sources, each giving one run. */
static int two_sources(struct pair *p, struct pair *q)
{
    struct pair d, s = *p, t = *q;
    d.a = s.a;
    d.b = s.b;
    d.c = t.c;
    d.d = t.d;
    return weigh_pair(d);
}

/* Copies made in a loop, read after it; d.d set after the loop. */
static int in_loop(int n, struct pair *p)
{
    struct pair d, s = *p;
    int i = 0, t = 0;
    do {
        d.a = s.a;
        d.b = s.b;
        d.c = s.c;
        t += i;
    } while (++i < n);
    d.d = t;
    return weigh_pair(d);
}

/* b is copied on one path only: it keeps its stores, a and c may go. */
static int one_path(int c, struct pair *p)
{
    struct pair d, s = *p;
    d.a = s.a;
    d.b = 9;
    if (c)
        d.b = s.b;
    d.c = s.c;
    d.d = 4;
    return weigh_pair(d);
}

/* The source changes after the copy of a: only b's copy may move. */
static int source_changed(struct pair *p)
{
    struct pair d, s = *p;
    d.a = s.a;
    s.a = 77;
    d.b = s.b;
    d.c = 1;
    d.d = s.a;
    return weigh_pair(d);
}

int main(void)
{
    struct flags f = {3, 5, 6, 1234};
    struct mixed m = {12, 34, 5, 6, 7.25};
    struct packed k = {13, 0x2345678u, 200, 0xABCDEF};
    struct pair a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
    struct chars c = {1, -2, 3, 4};
    printf("bits %u %u\n", three_bits(&f, 2), three_bits(&f, 7));
    printf("bytes %.2f %.2f\n", byte_runs(&m, -1), byte_runs(&m, 300));
    printf("long %u %u\n", long_run(&k, 5), long_run(&k, 60));
    printf("three bytes %d %d\n", three_bytes(&c, 9), three_bytes(&c, -9));
    printf("sources %d %d\n", two_sources(&a, &b), two_sources(&b, &a));
    printf("loop %d %d\n", in_loop(1, &a), in_loop(4, &b));
    printf("path %d %d\n", one_path(0, &a), one_path(1, &b));
    printf("changed %d\n", source_changed(&a));
    return 0;
}
