/* Bit-field members of local structs and of struct parameters, read and
   written around plain members, in loops, by increments and compound
   assignments, at the edges of their widths; and the uses that keep such a
   struct in memory (its address passed on, a whole copy, a volatile
   field). */
int printf(const char *, ...);

struct flags { unsigned lo : 3, mid : 5; int count; signed top : 4; };
struct wide { long long big : 40; unsigned long long rest : 24; int k; };
struct packs { unsigned char a : 2, b : 6; short s : 9; char c; };
struct vol { volatile unsigned v : 4; int plain; };

static void touch(struct flags *f) { f->mid += 7; f->count -= 1; }

/* Increments past the width wrap; the plain member beside them becomes a
   scalar of its own. */
static int increments(int n)
{
    struct flags f;
    int i;
    f.lo = 0;
    f.mid = 30;
    f.top = -8;
    f.count = 0;
    for (i = 0; i < n; i++) {
        f.lo++;
        f.mid--;
        f.top++;
        f.count += f.lo;
    }
    return f.lo * 1000000 + f.mid * 10000 + (f.top + 8) * 100 + f.count;
}

/* Values stored wider than the field read back truncated, also when the
   stored value is known to the compiler. */
static int truncation(int x)
{
    struct flags f;
    int r;
    f.lo = 13;
    f.mid = x;
    f.top = 9;
    r = f.lo + f.mid * 10 + f.top * 1000;
    f.lo = (f.lo = x + 5) + 2;
    return r * 10 + f.lo;
}

/* A value of an assignment to a field, and prefix forms whose value is
   read. */
static int values(int x)
{
    struct flags f;
    int a, b, c;
    f.lo = 6;
    f.mid = 2;
    a = (f.lo = x);
    b = ++f.lo;
    c = f.mid--;
    return a * 10000 + b * 100 + c * 10 + f.mid + f.lo;
}

/* Read and written in loop tests and bodies. */
static int loops(int n)
{
    struct flags f;
    int sum = 0;
    for (f.lo = 0; f.lo < 7 && n > 0; f.lo++, n--)
        sum += f.lo;
    f.mid = 0;
    while (f.mid != 20) {
        f.mid += 3;
        sum += f.mid;
    }
    f.count = 0;
    f.top = -5;
    do {
        f.top++;
        f.count++;
    } while (f.top != 0 && f.count < 40);
    return sum * 100 + f.count;
}

/* Wide and narrow units, a signed field of a long long, neighbours in
   the same bytes. */
static long long units(int x)
{
    struct wide w;
    struct packs p;
    w.big = (long long)x * 100000000LL;
    w.rest = 0xFFFFFF;
    w.rest++;
    w.k = 5;
    w.big -= 3;
    p.a = x;
    p.b = x * 5;
    p.s = x * -40;
    p.c = 'q';
    p.a++;
    p.b += 60;
    return w.big + (long long)w.rest + w.k + p.a * 1000 + p.b * 10 + p.s + p.c;
}

/* A struct parameter's fields start with the argument's values. */
static int parameter(struct flags f, int k)
{
    int i;
    for (i = 0; i < k; i++) {
        f.lo += 3;
        f.mid++;
    }
    return f.lo * 10000 + f.mid * 100 + f.count + f.top;
}

/* These keep the struct in memory: its address passed on, a whole copy,
   a volatile field. */
static int kept(int x)
{
    struct flags f, g;
    struct vol v;
    f.lo = x;
    f.mid = 1;
    f.count = x;
    touch(&f);
    g = f;
    g.lo++;
    v.v = x;
    v.v++;
    v.plain = v.v * 2;
    return f.mid * 1000 + f.count * 100 + g.lo * 10 + v.v + v.plain;
}

int main(void)
{
    static const int inputs[] = {0, 1, 3, 7, 8, 31, 33, -1, -9, 100};
    int i;
    for (i = 0; i < (int)(sizeof inputs / sizeof inputs[0]); i++) {
        int x = inputs[i];
        struct flags f;
        f.lo = x;
        f.mid = x * 3;
        f.count = x - 4;
        f.top = x;
        printf("%d: %d %d %d %d %lld %d %d\n", x, increments(x < 0 ? 0 : x * 7), truncation(x), values(x),
               loops(x < 0 ? 3 : x), units(x), parameter(f, x & 15), kept(x));
    }
    return 0;
}
