// The half of the mixed program that clang compiles.
#include "mixed.h"

namespace geo {
// Static, so the const members operator== and dot can still count their calls in it; main makes
// one call of each before printing it, which gives 2.
int Vec::seen = 0;
int shared_clang = 7;
bool Vec::operator==(const Vec &o) const { ++seen; return x == o.x && y == o.y; }
int Vec::dot(const Vec &o) const { ++seen; return x * o.x + y * o.y; }
Vec Vec::swapped() const { Vec r = {y, x}; return r; }
Vec Vec::diagonal(int d) { Vec r = {d, d}; return r; }
// A const at namespace scope is private to its unit unless declared extern, so both this line and
// the definition need the keyword to link.
extern const int limit_qz;   // qz half, declared only here
// The two-argument call picks the overload in the other half, which adds shared_clang: scale(7) is
// 21 + 7 + 40 + 11 = 79.
int scale(int v) { return scale(v, 3) + shared_qz + limit_qz; }
short scale(short v) { return (short)(v * 10); }
namespace inner {
// The by-value start doubles as the accumulator, so an n of zero or less returns it unchanged.
long total(const Vec *v, int n, long start)
{
    for (int i = 0; i < n; ++i)
        start += v[i].x + v[i].y;
    return start;
}
}  // namespace inner
}  // namespace geo

// The sum in mix wraps to a byte, 200 + 60 = 260 giving 4, so weigh(10, 'a') is 1000 + 97 + 4 =
// 1101.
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

template <int Multi::*F> int readMulti(const Multi &o) { return o.*F; }
// The template's body is in this unit alone, so this instantiation emits the function that the
// other half links to.
template int readMulti<&Multi::n>(const Multi &);
template <> int tagVirt<&Virt::v>() { return 1; }
template <> int tagVirt<&Virt::w>() { return 2; }
int fields_from_clang(const Multi &m)
{
    // Each tag gets its own decimal place, so a call bound to the wrong instance shows: 31, 32 and
    // m.m = 2 give 31322.
    return VirtField<&Virt::v>().tag() * 1000 + VirtField<&Virt::w>().tag() * 10 + m.m;
}

template <int (Twice::*F)()> int callTwice(Twice &o) { return (o.*F)(); }
template int callTwice<&Twice::sum>(Twice &);
template int callTwice<&Twice::doubled>(Twice &);
int members_from_clang(Twice &t)
{
    return SharedTag<&Shared::get>().tag() * 1000 + SharedTag<(int (Shared::*)())0>().tag() * 100 + t.t;
}

template <> int spreadTag<&Spread::pv>() { return 1; }
template <> int spreadTag<&Spread::sv>() { return 2; }
template <> int spreadTag<&Spread::own>() { return 3; }
template <int TightPair::*M> int tightField() { return 4; }
template int tightField<&TightPair::x>();
template <> int makerTag<&MakerBoth::make>() { return 5; }
// The result depends on F itself, so the null instance below must see its argument as null to
// return 6.
template <int (Unseen::*F)()> int UnseenTag<F>::tag() const { return F ? 0 : 6; }
template struct UnseenTag<(int (Unseen::*)())0>;
int virtuals_from_clang()
{
    return SpreadField<&Spread::e>().tag() * 1000 + tightTag<&TightPair::pv>() * 100 + makerId<&MakerBoth::id>() * 10 +
           unseenField<(int Unseen::*)0>();
}
