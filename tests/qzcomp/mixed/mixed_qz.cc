// The half of the mixed program that qzcomp compiles; it holds main.
#include "mixed.h"

namespace geo {
// Starts at 3 and grows by one with each operator+, including the one from_clang runs; main prints
// it before that call, as 4.
int Vec::made = 3;
int shared_qz = 40;
// Defined here with nothing declared before: `extern` keeps the constant
// visible to the other half.
extern const int limit_qz = 11;
Vec operator+(const Vec &a, const Vec &b) { Vec r = {a.x + b.x, a.y + b.y}; ++Vec::made; return r; }
Vec &Vec::operator+=(int k) { x += k; y += k; return *this; }
Vec Vec::scaled(int k) const { Vec r = {x * k, y * k}; return r; }
Vec Vec::of(int x, int y) { Vec r = {x, y}; return r; }
// The addend lives in the other half, so the result also checks access to its data: scale(5, 2) is
// 10 + 7 = 17.
int scale(int v, int k) { return v * k + shared_clang; }
namespace inner {
// The double loses its fraction first, then the int sum is cut to its low eight bits.
unsigned char mix(unsigned char a, double b) { return (unsigned char)(a + (int)b); }
}
}  // namespace geo

int __fastcall halve(int a) { return a / 2; }
void report(int n, const char *what) { printf("report %d %s\n", n, what); }

template <int Virt::*F> int VirtField<F>::tag() const { return 31; }
// Instantiates the general body, which returns 31; the other half sees just the declaration and
// needs this symbol.
template struct VirtField<&Virt::v>;
// Replaces the general body for this one argument, so 32 instead of 31 shows that the two members
// gave distinct instances.
template <> int VirtField<&Virt::w>::tag() const { return 32; }

int Twice::sum() { return p + q + t; }
int Twice::doubled() { return 2 * t; }
int Shared::get() { return s; }
// Tests the template argument, not an object: &Shared::get gives 4 and the null pointer 5, so
// members_from_clang returns 4000 + 500 + t.
template <int (Shared::*F)()> int SharedTag<F>::tag() const { return F ? 4 : 5; }
template struct SharedTag<&Shared::get>;
template struct SharedTag<(int (Shared::*)())0>;

template <int Spread::*M> int SpreadField<M>::tag() const { return 7; }
template struct SpreadField<&Spread::e>;
template <> int tightTag<&TightPair::pv>() { return 8; }
template <> int makerId<&MakerBoth::id>() { return 9; }
template <> int unseenField<(int Unseen::*)0>() { return 1; }

using geo::Vec;

int main()
{
    Vec a = {1, 2}, b = {3, 4};
    Vec c = a + b;
    c += 2;
    // These two calls are what raise Vec::seen to 2; a.dot(b) is 1 * 3 + 2 * 4 = 11.
    printf("c %d %d eq %d dot %d\n", c.x, c.y, c == c, a.dot(b));
    Vec s = b.swapped(), d = Vec::diagonal(6);
    printf("swapped %d %d diagonal %d %d\n", s.x, s.y, d.x, d.y);
    // The cast selects the short overload, which gives 90; a plain 9 would go to scale(int).
    printf("scale %d %d %d\n", geo::scale(5, 2), geo::scale(7), geo::scale((short)9));
    Vec list[3] = {a, b, c};
    // The elements add 3, 7 and 14 to the start of 100, giving 124.
    printf("total %ld\n", geo::inner::total(list, 3, 100));
    printf("weigh %d made %d seen %d\n", weigh(10, 'a'), geo::Vec::made, geo::Vec::seen);
    // Arguments are evaluated before printf runs, so the three report lines come out ahead of this
    // one.
    printf("from clang %d shared %d %d\n", from_clang(report), geo::shared_qz, geo::shared_clang);
    Multi m;
    m.m = 2;
    m.n = 13;
    printf("fields %d %d %d %d\n", readMulti<&Multi::n>(m), tagVirt<&Virt::v>(), tagVirt<&Virt::w>(),
           fields_from_clang(m));
    Twice tw;
    tw.p = 1;
    tw.q = 20;
    tw.t = 30;
    printf("members %d %d %d\n", callTwice<&Twice::sum>(tw), callTwice<&Twice::doubled>(tw), members_from_clang(tw));
    // The last value packs four tags from this half, 7, 8, 9 and 1, into 7891.
    printf("virtuals %d %d %d %d %d %d %d\n", spreadTag<&Spread::pv>(), spreadTag<&Spread::sv>(),
           spreadTag<&Spread::own>(), tightField<&TightPair::x>(), makerTag<&MakerBoth::make>(),
           UnseenTag<(int (Unseen::*)())0>().tag(), virtuals_from_clang());
    return 0;
}
