// Members split into their live ranges: each web of stores and the reads
// they reach gets a scalar of its own, apart from the stores a whole copy,
// a call or a store at a variable index sees.
#pragma opt_scalarizeliveranges on
#pragma opt_decomposeaggregates on
extern "C" int printf(const char *, ...);

struct Point { int x, y; };
struct Base { int id; short tag; };
struct Shape : Base { Point at; char kind; long long area; };
struct Pair { int a, b; };

static Pair saved;

// A copy of a class with a base: its member copies name nested members at
// sums of two offsets.
static long long shapes(int rounds)
{
    Shape a, b;
    a.id = 1; a.tag = 2; a.at.x = 3; a.at.y = 4; a.kind = 'k'; a.area = 0x500000006LL;
    long long sum = 0;
    for (int i = 0; i < rounds; ++i) {
        b = a;
        a.at.x += b.id;
        a.area += b.at.y;
        sum += b.at.x + b.tag + b.kind + (b.area >> 32);
    }
    return sum + a.area + b.at.y;
}

// The copy reads the first stores; the later ones are a web of their own.
static int after_copy(int k)
{
    Pair s;
    s.a = k;
    s.b = 2;
    saved = s;
    s.a = k * 3;
    if (k > 1)
        s.a += 4;
    else
        s.b = -1;
    return s.a * 10 + s.b + saved.a;
}

// A store at a variable index may be the one a constant index reads.
static int indexed(int i, int k)
{
    int a[4];
    a[0] = k;
    a[1] = 1;
    a[2] = 2;
    a[3] = 3;
    a[i & 3] = 30;
    int r = a[0] * 100 + a[1] * 10 + a[2];
    a[0] = r;
    return a[0] + a[3 - (i & 1)];
}

static void bump(Pair *p) { p->b += 100; }

// A member read before its first store starts from the parameter; a local
// whose address a call takes keeps every member in memory.
static int parameter(Pair p, int k)
{
    int r = p.a;
    p.a = k;
    for (int i = 0; i < k; ++i)
        p.a += p.b;
    Pair q;
    q.a = r;
    q.b = p.a;
    bump(&q);
    return r + p.a * 3 + p.b + q.b;
}

// Stores on two paths meet at one read.
static int paths(int k)
{
    Pair s;
    if (k & 1)
        s.a = k;
    else
        s.a = -k;
    s.b = s.a * 2;
    while (s.b > 10)
        s.b -= 7;
    return s.a + s.b;
}

int main()
{
    printf("%lld\n", shapes(5));
    for (int k = -3; k < 6; ++k) {
        Pair p = {k * 2, k + 5};
        printf("%d %d %d %d %d\n", after_copy(k), indexed(k, k * 7), parameter(p, k), paths(k), saved.b);
    }
    return 0;
}
