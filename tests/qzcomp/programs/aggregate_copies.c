/* Whole-structure assignments split into member copies: nested structures,
   pointers and wide integers among the members, copies in loops and
   between locals, globals and parameters, a copy whose value is used, and
   structures that stay whole (floating members, unions, arrays). */
#pragma opt_decomposeaggregates on
int printf(const char *, ...);

struct inner { short y, z; };
struct outer { int x; struct inner s; };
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
    b.s.z = 100;
    g2 = a;
    return a.x * 10000 + a.s.y * 100 + a.s.z + g2.s.z * 1000000;
}

static long long mixed_members(void)
{
    struct mixed m = {'a', 0x123456789LL, &target, 200}, n;
    n = m;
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
        acc = step;
        sum += acc.x + acc.s.y + acc.s.z;
    }
    return sum;
}

static int from_parameter(struct outer p)
{
    struct outer local;
    local = p;
    p.x = 0;
    return local.x + local.s.z;
}

static int value_used(void)
{
    struct outer a, b = {5, {6, 7}}, c;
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
    return g.n + (int)(g.f * 2) + (int)(g.d * 4) + (v.i == 0x7fa00001) * 100 + x.text[4];
}

int main(void)
{
    printf("%d\n", nested());
    printf("%lld\n", mixed_members());
    printf("%d %d\n", in_loop(0), in_loop(5));
    printf("%d\n", from_parameter(g1));
    printf("%d\n", value_used());
    printf("%d\n", stays_whole());
    return 0;
}
