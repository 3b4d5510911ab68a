/* Division by a power of two becomes a product by its reciprocal only where
   the reciprocal is a number: dividing by a power below the least normal
   exponent must not multiply by infinity. The quotients stay inside the
   range of their types, so no build depends on where it rounds. */
int printf(const char *, ...);

static double byQuarter(double a) { return a / 0.25; }
static double byLargest(double a) { return a / 0x1p1023; }
static double byLeastNormal(double a) { return a / 0x1p-1022; }
static double bySubnormal(double a) { return a / (0x1p-1000 * 0x1p-23); }
static double byTinySubnormal(double a) { return a / (0x1p-1000 * 0x1p-24); }
static double byLeast(double a) { return a / (0x1p-1000 * 0x1p-74); }
static float fbySubnormal(float a) { return a / 0x1p-127f; }
static float fbyTiny(float a) { return a / 0x1p-149f; }

int main(void)
{
    volatile double values[5] = {0.0, 1e-300, -3.5e-310, 6e-20, 1e-250};
    volatile float fvalues[4] = {0.0f, 1e-40f, -2.5e-38f, 3e-10f};
    int i;
    for (i = 0; i < 5; ++i) {
        double v = values[i];
        printf("%d: %.17g %.17g %.17g %.17g %.17g %.17g\n", i, byQuarter(v), byLargest(v), byLeastNormal(v),
               bySubnormal(v), byTinySubnormal(v), byLeast(v));
    }
    for (i = 0; i < 4; ++i) {
        float v = fvalues[i];
        printf("%d: %.9g %.9g\n", i, (double)fbySubnormal(v), (double)fbyTiny(v));
    }
    return 0;
}
