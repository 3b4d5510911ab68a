// What the two halves of the mixed program share: one half is compiled by
// qzcomp, the other by clang, and each calls the other's functions and uses
// its data through their decorated names.
extern "C" int printf(const char *, ...);

namespace geo {
struct Vec {
    int x, y;
    bool operator==(const Vec &o) const;   // clang half
    int dot(const Vec &o) const;           // clang half
    Vec &operator+=(int k);                // qz half
    Vec scaled(int k) const;               // qz half: an 8-byte class from a member
    Vec swapped() const;                   // clang half
    static Vec of(int x, int y);           // qz half: a static member in another unit
    static Vec diagonal(int d);            // clang half
    static int made;                       // qz half
    static int seen;                       // clang half
};
Vec operator+(const Vec &a, const Vec &b);   // qz half
int scale(int v, int k);   // qz half
int scale(int v);          // clang half
short scale(short v);      // clang half
extern int shared_qz;      // qz half
extern int shared_clang;   // clang half
namespace inner {
long total(const Vec *v, int n, long start);   // clang half
unsigned char mix(unsigned char a, double b);  // qz half
}
}  // namespace geo

int __stdcall weigh(int a, char b);   // clang half
int __fastcall halve(int a);          // qz half
int from_clang(void (*report)(int, const char *));   // clang half
void report(int n, const char *what);               // qz half

// Instances of templates whose arguments point to members of a class with
// several bases and of one with a virtual base, defined by one half and
// named by the other.
struct Base1 { int p; };
struct Base2 { int q; };
struct Multi : Base1, Base2 { int m, n; };
struct Virt : virtual Base1 { int v, w; };
template <int Multi::*F> int readMulti(const Multi &o);   // clang half, for &Multi::n
template <int Virt::*F> int tagVirt();                    // clang half, for &Virt::v and &Virt::w
template <int Virt::*F> struct VirtField {
    int tag() const;                                       // qz half, for &Virt::v and &Virt::w
};
int fields_from_clang(const Multi &m);                     // clang half

// Instances of templates whose arguments point to member functions of a
// class with several bases and of one with a virtual base, null among them.
struct Twice : Base1, Base2 {
    int t;
    int sum();       // qz half
    int doubled();   // qz half
};
struct Shared : virtual Base1 { int s; int get(); };     // qz half
template <int (Twice::*F)()> int callTwice(Twice &o);   // clang half, for &Twice::sum and &Twice::doubled
template <int (Shared::*F)()> struct SharedTag {
    int tag() const;                                     // qz half, for &Shared::get and null
};
int members_from_clang(Twice &t);                        // clang half

// Instances of templates whose arguments point to virtual functions (the
// thunk that calls through the table word names them), to members of
// classes with an empty base, packed bases or a covariant overrider, and
// null ones of a class only declared, defined by one half and named by the
// other; none calls through its argument.
struct Empty {};
struct Poly { int k; virtual int pv(); };
struct Spread : Empty, Poly, Base2 { int e; int pv(); virtual int sv(); int own(); };
#pragma pack(push, 1)
struct Tight { char t; virtual int tv(); };
struct TightPair : Tight, Poly { char u; int x; int pv(); };
#pragma pack(pop)
struct Res1 { int r1; };
struct Res2 { int r2; };
struct ResBoth : Res1, Res2 { int rb; };
struct Maker { virtual Res2 *make(); };
struct MakerBoth : Maker { ResBoth *make(); virtual int id(); };
struct Unseen;
template <int (Spread::*F)()> int spreadTag();                       // clang half, for &Spread::pv, ::sv, ::own
template <int Spread::*M> struct SpreadField { int tag() const; };   // qz half, for &Spread::e
template <int (TightPair::*F)()> int tightTag();                     // qz half, for &TightPair::pv
template <int TightPair::*M> int tightField();                       // clang half, for &TightPair::x
template <ResBoth *(MakerBoth::*F)()> int makerTag();                // clang half, for &MakerBoth::make
template <int (MakerBoth::*F)()> int makerId();                      // qz half, for &MakerBoth::id
template <int (Unseen::*F)()> struct UnseenTag { int tag() const; }; // clang half, for null
template <int Unseen::*M> int unseenField();                         // qz half, for null
int virtuals_from_clang();                                           // clang half
