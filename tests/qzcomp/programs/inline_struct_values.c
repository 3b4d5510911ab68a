/* Small structures and unions passed by value to functions the build
   inlines, and returned from them: a structure of one double, of one float,
   of two floats, of a double and an int, of a long long, unions of a double
   and of a float with integers, and the member at offset 0 read as its own
   type while the argument is only read. */
int printf(const char *, ...);

struct D { double v; };
struct F { float v; };
struct FF { float a, b; };
struct DI { double d; int i; };
struct ID { int i; double d; };
struct LL { long long v; };
struct DD { struct D in; };
union UD { double d; unsigned int w[2]; };
union UF { float f; unsigned int w; };
union UL { long long l; double d; };

static struct D makeD(double x) { struct D r; r.v = x; return r; }
static double readD(struct D p, double x) { return p.v + x; }
static struct D passD(struct D p) { return p; }

static struct F makeF(float x) { struct F r; r.v = x; return r; }
static float readF(struct F p, float x) { return p.v * x; }
static struct F passF(struct F p) { return p; }

static struct FF makeFF(float a, float b) { struct FF r; r.a = a; r.b = b; return r; }
static float readFF(struct FF p) { return p.a - p.b; }
static float firstFF(struct FF p) { return p.a; }

static struct DI makeDI(double d, int i) { struct DI r; r.d = d; r.i = i; return r; }
static double readDI(struct DI p) { return p.d * p.i; }
static double firstDI(struct DI p) { return p.d; }
static int firstID(struct ID p) { return p.i; }

static struct LL makeLL(long long v) { struct LL r; r.v = v; return r; }
static long long readLL(struct LL p, long long k) { return p.v * k; }

static double innerDD(struct DD p) { return p.in.v; }
static struct D partDD(struct DD p) { return p.in; }

static unsigned int highUD(union UD u) { return u.w[1]; }
static double asDoubleUD(union UD u) { return u.d; }
static unsigned int lowUD(union UD u) { return u.w[0]; }
static unsigned int bitsUF(union UF u) { return u.w; }
static float asFloatUF(union UF u) { return u.f; }
static union UF makeUF(float f) { union UF u; u.f = f; return u; }
static double asDoubleUL(union UL u) { return u.d; }
static long long asLongUL(union UL u) { return u.l; }

int main(void)
{
    struct D d = makeD(1.5);
    struct F f = makeF(2.5f);
    struct FF ff = makeFF(4.0f, 1.25f);
    struct DI di = makeDI(0.75, 6);
    struct ID id;
    struct LL ll = makeLL(0x123456789LL);
    struct DD dd;
    union UD ud;
    union UF uf = makeUF(-3.0f);
    union UL ul;
    id.i = -9;
    id.d = 2.0;
    dd.in = makeD(8.25);
    ud.d = 1.0;
    ul.l = 0x4000000000000000LL;

    printf("double: %g %g %g\n", d.v, readD(d, 1.5), passD(d).v);
    printf("double temporary: %g\n", readD(makeD(3.0), 0.5));
    printf("float: %g %g %g\n", (double)f.v, (double)readF(f, 2.0f), (double)passF(f).v);
    printf("two floats: %g %g\n", (double)readFF(ff), (double)firstFF(ff));
    printf("double and int: %g %g %d\n", readDI(di), firstDI(di), firstID(id));
    printf("long long: %lld\n", readLL(ll, 3));
    printf("nested: %g %g\n", innerDD(dd), partDD(dd).v);
    printf("union of a double: %x %g %x\n", highUD(ud), asDoubleUD(ud), lowUD(ud));
    printf("union of a float: %x %g\n", bitsUF(uf), (double)asFloatUF(uf));
    printf("union of a long long: %g %llx\n", asDoubleUL(ul), asLongUL(ul));
    return 0;
}
