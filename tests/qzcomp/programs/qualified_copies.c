/* Whole structures and unions read through pointers to const or volatile:
   every byte of the value must be copied, assigned, initialized from and
   returned, whatever the size. The tagged value is the shape an
   interpreter keeps its values in (a union of a pointer, a 64-bit integer
   and a double, and a tag byte). */
int printf(const char *, ...);

typedef union Value { void *p; long long i; double n; unsigned char b; } Value;
typedef struct TValue { Value value_; unsigned char tt_; } TValue;

struct two { int a, b; };
struct three { int a, b, c; };
struct odd { char c[7]; };
struct wide { int a[6]; };

static void setobj(TValue *to, const TValue *from)
{
    to->value_ = from->value_;
    to->tt_ = from->tt_;
}

static void copyTwo(struct two *to, const struct two *from) { *to = *from; }
static void copyThree(struct three *to, volatile struct three *from) { *to = *from; }
static void copyOdd(struct odd *to, const struct odd *from) { *to = *from; }
static void copyWide(struct wide *to, const volatile struct wide *from) { *to = *from; }

static struct two returnTwo(const struct two *p) { return *p; }
static struct three returnThree(const struct three *p) { return *p; }

int main(void)
{
    TValue x, y;
    struct two t2 = {11, 22}, u2 = {0, 0};
    struct three t3 = {1, 2, 3}, u3 = {0, 0, 0};
    struct odd o = {{'q', 'z', 'c', 'o', 'm', 'p', 0}}, p;
    struct wide w = {{1, 2, 3, 4, 5, 6}}, v;
    const struct three *c3 = &t3;
    int i, sum = 0;

    x.value_.i = 0x0123456789abcdefLL;
    x.tt_ = 3;
    setobj(&y, &x);
    printf("integer %08x%08x tag %d\n", (unsigned)(y.value_.i >> 32), (unsigned)y.value_.i, y.tt_);
    x.value_.p = &x;
    x.tt_ = 2;
    setobj(&y, &x);
    printf("pointer %d tag %d\n", y.value_.p == &x, y.tt_);

    copyTwo(&u2, &t2);
    copyThree(&u3, &t3);
    copyOdd(&p, &o);
    copyWide(&v, &w);
    for (i = 0; i < 6; i++)
        sum += v.a[i];
    printf("%d %d / %d %d %d / %s / %d\n", u2.a, u2.b, u3.a, u3.b, u3.c, p.c, sum);

    {
        struct three init = *c3;  /* an initializer read through the pointer */
        printf("init %d %d %d\n", init.a, init.b, init.c);
    }
    u2 = returnTwo(&t2);
    u3 = returnThree(&t3);
    printf("returned %d %d / %d %d %d\n", u2.a, u2.b, u3.a, u3.b, u3.c);
    return 0;
}
