// The half of the mixed program that clang compiles.
#include "mixed.h"

namespace geo {
int Vec::seen = 0;
int shared_clang = 7;
bool Vec::operator==(const Vec &o) const { ++seen; return x == o.x && y == o.y; }
int Vec::dot(const Vec &o) const { ++seen; return x * o.x + y * o.y; }
Vec Vec::swapped() const { Vec r = {y, x}; return r; }
Vec Vec::diagonal(int d) { Vec r = {d, d}; return r; }
extern const int limit_qz;   // qz half, declared only here
int scale(int v) { return scale(v, 3) + shared_qz + limit_qz; }
short scale(short v) { return (short)(v * 10); }
namespace inner {
long total(const Vec *v, int n, long start)
{
    for (int i = 0; i < n; ++i)
        start += v[i].x + v[i].y;
    return start;
}
}  // namespace inner
}  // namespace geo

int __stdcall weigh(int a, char b) { return a * 100 + b + geo::inner::mix(200, 60.5); }

int from_clang(void (*report)(int, const char *))
{
    using geo::Vec;
    Vec v = {5, 6};
    v += 1;
    report(halve(v.x + v.y), "halved");
    Vec s = v.scaled(3), o = Vec::of(8, 9);
    report(s.x * 100 + s.y, "scaled");
    report(o.x * 100 + o.y, "of");
    return (v + v).x;
}
