/* Compound literals at file and block scope: structures and arrays, their
   addresses, literals inside other literals' braces, as arguments, as
   pointer values in static data, and a fresh value at each loop turn. */
#pragma c99 on
int printf(const char *, ...);

struct s { int a, b; };
struct t { struct s in; const char *name; int *p; };

static struct s gs = (struct s){ 3, 4 };
/* At file scope a compound literal has static storage duration, so its address is a constant that
   may initialize a static pointer. */
static int *gp = (int[]){ 10, 20, 30 };
static struct s *gsp = &(struct s){ 5, 6 };
static struct t gt = { (struct s){ 7, 8 }, "gt", (int[]){ 1, 2 } };
static struct t gu = (struct t){ { 9, 10 }, "gu", (int[]){ 11 } };

union u { int i; char c[4]; };
struct named { const char *s; int n; };
static const char *gstr = (char[]){ "file" };
/* The entry with a null s ends the table; the walk in main stops there and needs no count. */
static struct named *gnamed = (struct named[]){ { "a", 1 }, { "b", 2 }, { 0, 0 } };

static int sum(struct s v) { return v.a + v.b; }
static int first(const int *p) { return p[0]; }

int main(void)
{
    int i = 2, x = 9;
    struct s *p = &(struct s){ 1, 2 };
    /* The designators reverse the member order: a gets i, which is 2, and b gets x, which is 9. */
    struct s v = (struct s){ .b = x, .a = i };
    struct t w = (struct t){ (struct s){ x, i }, "w", (int[]){ i, x } };
    int k = (int[]){ 1, 2, 3 }[i];
    int d = (int){ 41 } + 1;
    /* Only a has an initializer; b is zeroed implicitly, so both print as 0. */
    struct s z = (struct s){ 0 };
    printf("%d %d %d %d\n", gs.a, gs.b, gp[2], gsp->b);
    printf("%d %d %s %d | %d %d %s %d\n", gt.in.a, gt.in.b, gt.name, gt.p[1], gu.in.a, gu.in.b, gu.name, gu.p[0]);
    printf("%d %d %d %d %d %d\n", p->a, p->b, v.a, v.b, z.a, z.b);
    printf("%d %d %s %d %d\n", w.in.a, w.in.b, w.name, w.p[0], w.p[1]);
    printf("%d %d %d %d\n", k, d, sum((struct s){ i, x }), first((int[]){ x, i }));
    /* The literal behind p is a modifiable object that lives until main's block ends, so a goes
       from 1 to 6 and is still readable below. */
    p->a += 5;
    (&(struct s){ 0, 0 })->b = 3;
    printf("%d %d\n", p->a, ((struct s){ x, 1 }).a);
    {
        const char *str = (const char[]){ "abc" };
        /* On a little-endian target c[0] is the lowest byte, 0x44, which prints as D. */
        union u un = (union u){ .i = 0x41424344 };
        struct named *q;
        int t = 0;
        printf("%d %d %s %c\n", (int)sizeof (int[]){ 1, 2, 3 }, (int)sizeof((struct named){ 0 }), str, un.c[0]);
        for (q = gnamed; q->s; q++)
            printf("%s%d ", q->s, q->n);
        /* The limit is element 1 of the literal, 4, so the body adds 5 + 6 + 7 + 8 and t ends at
           26. */
        for (i = 0; i < (int[]){ 2, 4 }[1]; i++)
            t += ((const int[]){ 5, 6, 7, 8 })[i];
        printf("%s %d\n", gstr, t);
    }
    /* Each turn must store the current i in the literal again, giving 3 * i: 0, 3, 6. An array
       filled only once would repeat the first sum. */
    for (i = 0; i < 3; i++) {
        int *q = (int[]){ i, i * 2 };
        printf("%d ", q[0] + q[1]);
    }
    printf("\n");
    return 0;
}
