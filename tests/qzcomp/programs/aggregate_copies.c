/* Whole-structure assignments split into member copies: nested structures,
   pointers and wide integers among the members, copies in loops and
   between locals, globals and parameters, a copy whose value is used,
   structures that stay whole (floating members, unions, arrays), bit-fields
   copied field by field, and floating, union and array members moved with
   their bytes unchanged (signalling-NaN patterns survive). */
#pragma opt_decomposeaggregates on
int printf(const char *, ...);

struct inner { short y, z; };
struct outer { int x; struct inner s; };
/* The small members beside the wide integer leave padding, which a member-by-member copy need not
   carry over. */
struct mixed { char c; long long w; int *p; unsigned char u; };
struct floats { int n; float f; double d; };
union either { int i; float f; };
struct with_array { int n; char text[6]; };

static struct outer g1 = {1, {2, 3}}, g2;
static int target = 42;

static int nested(void)
{
    struct outer a, b = {7, {8, 9}};
    a = b;
    /* Changing the source after the copy must leave a alone: a.s.z stays 9, and the result is
       70000 + 800 + 9 + 9000000 = 9070809. */
    b.s.z = 100;
    g2 = a;
    return a.x * 10000 + a.s.y * 100 + a.s.z + g2.s.z * 1000000;
}

static long long mixed_members(void)
{
    struct mixed m = {'a', 0x123456789LL, &target, 200}, n;
    /* The pointer member is copied as an address, so n.p still leads to target and adds 42. */
    n = m;
    /* Cleared after the copy, so a late read of the source would lose the wide value from the sum. */
    m.w = 0;
    return n.w + n.c + *n.p + n.u;
}

static int in_loop(int count)
{
    struct outer acc = {0, {0, 0}}, step;
    int i, sum = 0;
    for (i = 0; i < count; i++) {
        step.x = i;
        step.s.y = (short)(i * 2);
        step.s.z = (short)(i * 3);
        /* acc is overwritten on each pass, so pass i adds i + 2i + 3i; a count of 5 gives 60 and a
           count of 0 gives 0. */
        acc = step;
        sum += acc.x + acc.s.y + acc.s.z;
    }
    return sum;
}

static int from_parameter(struct outer p)
{
    struct outer local;
    local = p;
    /* The parameter is a copy of the caller's structure, and local must already hold its old x: g1
       gives 1 + 3 = 4. */
    p.x = 0;
    return local.x + local.s.z;
}

static int value_used(void)
{
    struct outer a, b = {5, {6, 7}}, c;
    /* The inner assignment yields the value for the outer one, so c must get b's members too: 5 +
       7 = 12. */
    c = (a = b);
    return a.x + c.s.z;
}

static int stays_whole(void)
{
    struct floats f = {1, 2.5f, 3.25}, g;
    union either u, v;
    struct with_array w = {3, "abcde"}, x;
    g = f;
    u.i = 0x7fa00001;  /* a signalling NaN pattern: must survive the copy */
    v = u;
    x = w;
    /* The float parts are scaled to whole numbers, so the sum is 1 + 5 + 13 + 100 + 101 (the
       letter e) = 220. */
    return g.n + (int)(g.f * 2) + (int)(g.d * 4) + (v.i == 0x7fa00001) * 100 + x.text[4];
}

/* Unnamed fields take no initializer, and the zero-width one makes the next field start in a new
   unit. */
struct bits { unsigned a : 3, : 2, b : 5; int : 0; signed char c : 4; unsigned flag : 1; unsigned long long w : 40; };
struct carrier { int n; float f; double d; union either u; char tail[3]; struct bits in; };

static long long bit_fields(void)
{
    struct bits p = {5, 17, -3, 1, 0x123456789aULL}, q;
    q = p;
    p.b = 0;
    p.w = 0;
    /* Each field lands in its own decimal range; w leaves 0x9a = 154 after the subtraction, so the
       total is 154105167. */
    return q.a * 1000 + q.b * 10 + q.c + q.flag * 100000 + (long long)(q.w - 0x1234567800ULL) * 1000000;
}

/* Writes the patterns as bytes, since loading a signalling NaN into an x87 register as float or
   double would make it quiet. */
static void put_bytes(void *at, const unsigned char *bytes, int count)
{
    unsigned char *b = (unsigned char *)at;
    int i;
    for (i = 0; i < count; i++)
        b[i] = bytes[i];
}

/* Compares bytes because a NaN never equals itself; returns 1 or 0 so that callers can weight it
   as a bit. */
static unsigned same_bytes(const void *x, const void *y, int count)
{
    const unsigned char *a = (const unsigned char *)x, *b = (const unsigned char *)y;
    int i;
    for (i = 0; i < count; i++)
        if (a[i] != b[i])
            return 0;
    return 1;
}

static unsigned signalling_members(void)
{
    static const unsigned char single[4] = {1, 0, 0xa0, 0x7f};
    static const unsigned char dbl[8] = {1, 0, 0, 0, 0, 0, 0xf4, 0x7f};
    struct carrier s = {4, 0, 0, {0}, "xy", {1, 2, 3, 0, 7}}, t;
    put_bytes(&s.f, single, 4);
    put_bytes(&s.d, dbl, 8);
    put_bytes(&s.u.f, single, 4);
    t = s;
    s.n = 0;
    /* Each check owns one bit from 1 to 32, and t.n adds 4 * 64, so a full pass prints 319 and a
       lower value tells which member was damaged. */
    return same_bytes(&t.f, single, 4) + same_bytes(&t.d, dbl, 8) * 2 + same_bytes(&t.u, single, 4) * 4 +
           (t.tail[1] == 'y') * 8 + (t.in.b == 2) * 16 + (t.in.w == 7) * 32 + t.n * 64;
}

int main(void)
{
    printf("%d\n", nested());
    printf("%lld\n", mixed_members());
    printf("%d %d\n", in_loop(0), in_loop(5));
    printf("%d\n", from_parameter(g1));
    printf("%d\n", value_used());
    printf("%d\n", stays_whole());
    printf("%lld\n", bit_fields());
    printf("%u\n", signalling_members());
    return 0;
}
