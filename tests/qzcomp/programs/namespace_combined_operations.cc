// A division with its modulo, and a sine with its cosine, of the same
// operands in functions of namespaces (named, nested, unnamed, a class's
// members inside one): the combined operation the optimizer forms is
// expanded as it is at file scope, and no helper is left to link.
extern "C" int printf(const char *, ...);
extern "C" __declspec(dllimport) double sin(double);
extern "C" __declspec(dllimport) double cos(double);

namespace digits {
void split(unsigned c, char *o)
{
    o[0] = char(c / 10);
    o[1] = char(c % 10);
}
namespace inner {
int signedPair(int a, int b) { return (a / b) * 1000 + a % b; }
}
struct Clock {
    int seconds;
    int minutesAndRest() const { return (seconds / 60) * 100 + seconds % 60; }
    static double rotate(double x, double *c)
    {
        double s = sin(x);
        *c = cos(x);
        return s;
    }
};
double polar(double angle, double r, double *y)
{
    *y = r * sin(angle);
    return r * cos(angle);
}
}  // namespace digits

namespace {
unsigned hidden(unsigned a, unsigned b) { return (a / b) ^ (a % b) << 8; }
}  // namespace

int main()
{
    const unsigned values[] = {0, 7, 10, 47, 99, 255, 1000, 65535};
    for (unsigned k = 0; k < sizeof values / sizeof values[0]; ++k) {
        char o[2];
        unsigned v = values[k];
        digits::split(v % 256, o);
        digits::Clock clock = {int(v)};
        printf("%u: %d %d %d %d %d %u\n", v, o[0], o[1], digits::inner::signedPair(int(v) - 500, 7),
               digits::inner::signedPair(int(v), -3), clock.minutesAndRest(), hidden(v, 6));
        double c, y, x = digits::polar(v * 0.01, 2.0, &y);
        double s = digits::Clock::rotate(v * 0.02, &c);
        printf("%.6f %.6f %.6f %.6f\n", x, y, s, c);
    }
    return 0;
}
