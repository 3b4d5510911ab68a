// A division and a remainder of the same operands, and the sine and cosine
// of one variable, in functions of a namespace: at -O3 and above each pair
// becomes one combined operation, which is expanded inline whatever
// namespace its first use comes in (it was left a call to a routine that
// no library has).
extern "C" int printf(const char *, ...);
extern "C" __declspec(dllimport) double sin(double);
extern "C" __declspec(dllimport) double cos(double);

namespace digits {
void split(unsigned value, unsigned base, unsigned *high, unsigned *low)
{
    *high = value / base;
    *low = value % base;
}
int signedSplit(int value, int base)
{
    int q = value / base, r = value % base;
    return q * 1000 + r;
}
}  // namespace digits

namespace turns {
double both(double angle)
{
    double s = sin(angle), c = cos(angle);
    return s * 10 + c;
}
}  // namespace turns

int main()
{
    unsigned q, r;
    digits::split(4711, 10, &q, &r);
    printf("%u %u\n", q, r);
    digits::split(0xFFFFFFFFu, 7, &q, &r);
    printf("%u %u\n", q, r);
    printf("%d %d\n", digits::signedSplit(-4711, 100), digits::signedSplit(4711, -3));
    printf("%.6f %.6f\n", turns::both(0.5), turns::both(-2.0));
    return 0;
}
