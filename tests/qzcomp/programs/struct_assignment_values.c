/* The value of a structure assignment is the whole structure: chained
   assignments (a = b = c), of call results that come back in registers or
   through a hidden argument, through volatile pointers, and returned. Each
   outer copy must carry every byte, not the first word only. */
int printf(const char *, ...);

struct big { int f0; int f1; long long f2; };
struct pair { int a; int b; };
struct word { short lo; short hi; };
struct odd { char c[3]; };

static struct big global, *volatile where = &global;
static int calls;

static struct big makeBig(int k) {
    struct big s;
    s.f0 = k;
    s.f1 = k * 2;
    s.f2 = 0x123456789LL * k;
    ++calls;
    return s;
}
static struct pair makePair(int k) {
    struct pair p;
    p.a = k;
    p.b = -k;
    ++calls;
    return p;
}
static struct word makeWord(int k) {
    struct word w;
    w.lo = (short)k;
    w.hi = (short)(k + 1);
    return w;
}
static struct pair keep(struct pair *to, struct pair from) { return *to = from; }
static struct pair keepCall(struct pair *to) { return *to = makePair(11); }

int main(void) {
    struct big a, b, c = {9, 8, 7};
    struct pair p, q, r = {4, 5};
    struct word w, v;
    struct odd x, y, z = {{'x', 'y', 'z'}};
    struct pair list[3];
    int i = 0;

    a = (*where = makeBig(3));
    printf("big from a call: %X %X %llX / %X %X %llX\n", a.f0, a.f1, a.f2, global.f0, global.f1, global.f2);
    a = b = c;
    printf("big chained: %X %X %llX / %X %X %llX\n", a.f0, a.f1, a.f2, b.f0, b.f1, b.f2);
    p = q = r;
    printf("pair chained: %d %d %d %d\n", p.a, p.b, q.a, q.b);
    p = (q = makePair(6));
    printf("pair from a call: %d %d %d %d\n", p.a, p.b, q.a, q.b);
    w = (v = makeWord(20));
    printf("word from a call: %d %d %d %d\n", w.lo, w.hi, v.lo, v.hi);
    x = y = z;
    printf("odd chained: %.3s %.3s\n", x.c, y.c);
    p = keep(&q, r);
    printf("returned: %d %d %d %d\n", p.a, p.b, q.a, q.b);
    p = keepCall(&q);
    printf("returned from a call: %d %d %d %d\n", p.a, p.b, q.a, q.b);
    list[2] = list[i++] = r;
    printf("side effects once: %d %d %d %d %d\n", i, list[0].a, list[0].b, list[2].a, list[2].b);
    printf("calls: %d\n", calls);
    return 0;
}
