/* Member copies put back together into whole-structure copies before a
   whole use: copies in a loop used after it, copies used in a loop, and
   the cases that must keep their member copies — the source or the
   destination changed or read between the copy and the use, copies from
   two sources, a source stepped inside the loop, a loop that may not run;
   and two uses of one destination, of which the copies in the loop win. */
#pragma opt_decomposeaggregates on
#pragma opt_recomposeaggregates on
int printf(const char *, ...);

struct inner { short y, z; };
struct outer { int x; struct inner s; };
struct wide { char c; long long w; int *p; unsigned char u; };

static int target = 42;
static struct outer seen;

/* Taking the structure by value, without inlining, makes each call a use of the whole object; {4,
   {5, 6}} weighs 40506. */
static int __declspec(noinline) weigh(struct outer o) { return o.x * 10000 + o.s.y * 100 + o.s.z; }
static long long __declspec(noinline) weigh_wide(struct wide w) { return w.c + w.w + *w.p + w.u; }

/* The casts narrow y and z to the short members; main's values all fit. */
static struct outer make(int x, int y, int z)
{
    struct outer o;
    o.x = x;
    o.s.y = (short)y;
    o.s.z = (short)z;
    return o;
}

static int copied_in_loop(int n, struct outer *p)
{
    struct outer a, b = *p;
    int i = 0, t = 0;
    do {
        /* The same copy on every pass, and a do loop runs at least once, so a equals b at the use
           below even for n = 1. */
        a = b;
        t += i;
    } while (++i < n);
    return weigh(a) + t;
}

static int used_in_loop(int n, struct outer *p)
{
    struct outer a, b = *p;
    int i, t = 0;
    /* Made once before the loop, while the whole uses repeat inside it; three passes over {4, {5,
       6}} give 121518. */
    a = b;
    for (i = 0; i < n; i++)
        t += weigh(a);
    return t;
}

static int straight(struct outer *p)
{
    struct outer a, b = *p;
    a = b;
    /* A second whole use of a, this one a store to a global instead of an argument. */
    seen = a;
    return weigh(a);
}

static int source_changed(struct outer *p)
{
    struct outer a, b = *p;
    a = b;
    /* From here b no longer matches a, so passing b in place of a would be wrong: the weights are
       40506 and 90508. */
    b.x = 9;
    b.s.z = 8;
    return weigh(a) + weigh(b);
}

static int source_changed_on_one_path(int c, struct outer *p)
{
    struct outer a, b = *p;
    a = b;
    if (c)
        b.s.y = 77;
    return weigh(a) * 2 + b.s.y;
}

static int destination_read(struct outer *p)
{
    struct outer a, b = *p;
    int before;
    a = b;
    /* Reads a member of a before the whole use, so the copy has to be complete by this point. */
    before = a.s.y;
    return weigh(a) + before;
}

static int destination_changed(struct outer *p)
{
    struct outer a, b = *p;
    a = b;
    /* Overrides one copied member, so a later whole copy from b would lose the 7; {4, {5, 6}} must
       weigh 40706. */
    a.s.y = 7;
    return weigh(a);
}

static int two_sources(struct outer *p, struct outer *q)
{
    struct outer a, b = *p, c = *q;
    a = b;
    /* Replaces the nested part from c, so a matches neither source: 4 from p with 300 and -2 from
       q weighs 69998. */
    a.s = c.s;
    return weigh(a);
}

static int source_stepped_in_loop(int n, struct outer *p)
{
    struct outer a, b = *p;
    int i = 0;
    do {
        b.x = i * 3;
        a = b;
        /* Spoils the source after each copy, so a must keep the x set before it: with n = 4 that
           is 9, while b.x ends as -1. */
        b.x = -1;
    } while (++i < n);
    return weigh(a) + b.x;
}

static int may_not_run(int n, struct outer *p)
{
    /* With n of 0 these values must survive and weigh 10203, so the copy cannot be moved past the
       loop unconditionally. */
    struct outer a = make(1, 2, 3), b = *p;
    int i;
    for (i = 0; i < n; i++)
        a = b;
    return weigh(a);
}

static int on_both_paths(int c, struct outer *p)
{
    struct outer a, b = *p;
    if (c) {
        /* Both branches make the same copy, so a equals b where they meet, whichever way c goes. */
        a = b;
        c = 3;
    } else {
        a = b;
        c = 5;
    }
    return weigh(a) + c;
}

static long long wide_members(struct wide *p)
{
    struct wide a, b = *p;
    int i = 0;
    do
        a = b;
    while (++i < 2);
    /* Changes the source before the whole use of a, so a must already hold the old w; wide_padded
       makes the same store after the use. */
    b.w = 1;
    return weigh_wide(a) + b.w;
}

static long long wide_padded(struct wide *p)
{
    struct wide a, b = *p;
    long long r;
    int i = 0;
    do
        a = b;
    while (++i < 3);
    /* Here b is still unchanged at the whole use, so a and b agree in every member though the
       padding may differ. */
    r = weigh_wide(a);
    b.w = 1;
    return r + b.w;
}

static int shared_destination(int n, struct outer *p, struct outer *q)
{
    struct outer a, b = *p, c = *q;
    int i = 0, t;
    a = b;
    /* This use must see b's values, while the one after the loop sees c's, so the two copies into
       a cannot be merged. */
    t = weigh(a);
    do
        a = c;
    while (++i < n);
    return weigh(a) + t;
}

int main(void)
{
    struct outer p = make(4, 5, 6), q = make(-7, 300, -2);
    struct wide w = {'a', 0x123456789LL, &target, 200};
    printf("loop %d %d %d\n", copied_in_loop(1, &p), copied_in_loop(5, &q), used_in_loop(3, &p));
    printf("straight %d seen %d %d %d\n", straight(&q), seen.x, seen.s.y, seen.s.z);
    printf("changed %d %d %d\n", source_changed(&p), source_changed_on_one_path(0, &p),
           source_changed_on_one_path(1, &q));
    printf("destination %d %d\n", destination_read(&q), destination_changed(&p));
    printf("sources %d\n", two_sources(&p, &q));
    printf("stepped %d %d\n", source_stepped_in_loop(1, &p), source_stepped_in_loop(4, &q));
    printf("may not run %d %d\n", may_not_run(0, &p), may_not_run(2, &q));
    printf("paths %d %d\n", on_both_paths(0, &p), on_both_paths(1, &q));
    printf("wide %lld %lld\n", wide_members(&w), wide_padded(&w));
    /* The weights 40506 and -40002 add up to 504 in either order, so both calls print the same
       number. */
    printf("shared %d %d\n", shared_destination(1, &p, &q), shared_destination(3, &q, &p));
    return 0;
}
