/* A 64-bit compound assignment whose value is converted from floating
   point adds into its target: the converted value is not stored over it.
   The values come from an opaque function too, so that no level folds
   them away, and the targets are locals, a global and an element. */
typedef long long i64;
typedef unsigned long long u64;
int printf(const char *, ...);

static double opaque(double v) { return v; }

i64 gx = 7;
u64 cells[2] = {7, 7};

int main(void)
{
    double r = 1000.0;
    float f = 1000.0f;
    long double ld = 1000.0;
    i64 x;
    u64 u;
    x = 7; x += (i64)r; printf("%lld ", x);
    x = 7; x -= (i64)r; printf("%lld ", x);
    x = 7; x *= (i64)r; printf("%lld ", x);
    x = 7; x += (i64)f; printf("%lld ", x);
    x = 7; x += (i64)ld; printf("%lld ", x);
    u = 7; u += (u64)r; printf("%llu ", u);
    u = 7; u -= (u64)f; printf("%llu ", u);
    x = 7; x += r; printf("%lld ", x);
    u = 7; u += r; printf("%llu\n", u);

    gx += (i64)opaque(-2.5);
    cells[1] -= (u64)opaque(3.75);
    x = 1; x |= (i64)opaque(6.0);
    u = 100; u /= (u64)opaque(7.9);
    printf("%lld %llu %lld %llu\n", gx, cells[1], x, u);
    return 0;
}
