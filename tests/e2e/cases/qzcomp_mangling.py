import os
import subprocess

from e2e import Case

# Decorated link names: one unit of declarations compiled by qzcomp under
# "-mangling ms", by qzcomp with its own decoration (the default) and by
# clang for the same target. Every row is a name qzcomp writes under
# "-mangling ms"; clang must write it too, llvm-undname must decode it and
# qzunmangle must print the row's text. Under the default decoration a row
# with a second spelling shows where qzcomp's own names depart: the own
# const of a pointer parameter (and of an array parameter's pointer) is not
# written, nor the const of the object in a member-function pointer.

SOURCE = r"""namespace N { int x; namespace In { void f(int) {} } }
struct Out { struct In { void g(); }; };
void Out::In::g() {}
struct Acc { static int pub; void m(); void mc() const; void mv() volatile; void mcv() const volatile;
  static void sm(); virtual void vm();
private: static int priv; void pm(); static void psm(); virtual void pvm();
protected: static int prot; void tm(); static void tsm(); virtual void tvm(); };
int Acc::pub; int Acc::priv; int Acc::prot;
void Acc::m() {} void Acc::mc() const {} void Acc::mv() volatile {} void Acc::mcv() const volatile {}
void Acc::sm() {} void Acc::vm() {} void Acc::pm() {} void Acc::psm() {} void Acc::pvm() {}
void Acc::tm() {} void Acc::tsm() {} void Acc::tvm() {}
void ov(int) {} void ov(double) {} void ov(char, long) {} void ov(unsigned char, unsigned short, unsigned int) {}
void ov(signed char, short, unsigned long, long long, unsigned long long, float, long double, bool, wchar_t) {}
struct Ops {
  int operator=(int); int operator>>(int); int operator<<(int); int operator!(); int operator==(int);
  int operator!=(int); int operator[](int); int operator->(); int operator*(); int operator++(); int operator--();
  int operator-(int); int operator+(int); int operator&(int); int operator->*(int); int operator/(int);
  int operator%(int); int operator<(int); int operator<=(int); int operator>(int); int operator>=(int);
  int operator,(int); int operator()(int); int operator~(); int operator^(int); int operator|(int);
  int operator&&(int); int operator||(int); int operator*=(int); int operator+=(int); int operator-=(int);
  int operator/=(int); int operator%=(int); int operator>>=(int); int operator<<=(int); int operator&=(int);
  int operator|=(int); int operator^=(int);
  static void *operator new(unsigned int); static void operator delete(void *);
  static void *operator new[](unsigned int); static void operator delete[](void *);
  operator int(); operator const char *(); Ops(); Ops(int); ~Ops();
};
int Ops::operator=(int) { return 0; } int Ops::operator>>(int) { return 0; } int Ops::operator<<(int) { return 0; }
int Ops::operator!() { return 0; } int Ops::operator==(int) { return 0; } int Ops::operator!=(int) { return 0; }
int Ops::operator[](int) { return 0; } int Ops::operator->() { return 0; } int Ops::operator*() { return 0; }
int Ops::operator++() { return 0; } int Ops::operator--() { return 0; } int Ops::operator-(int) { return 0; }
int Ops::operator+(int) { return 0; } int Ops::operator&(int) { return 0; } int Ops::operator->*(int) { return 0; }
int Ops::operator/(int) { return 0; } int Ops::operator%(int) { return 0; } int Ops::operator<(int) { return 0; }
int Ops::operator<=(int) { return 0; } int Ops::operator>(int) { return 0; } int Ops::operator>=(int) { return 0; }
int Ops::operator,(int) { return 0; } int Ops::operator()(int) { return 0; } int Ops::operator~() { return 0; }
int Ops::operator^(int) { return 0; } int Ops::operator|(int) { return 0; } int Ops::operator&&(int) { return 0; }
int Ops::operator||(int) { return 0; } int Ops::operator*=(int) { return 0; } int Ops::operator+=(int) { return 0; }
int Ops::operator-=(int) { return 0; } int Ops::operator/=(int) { return 0; } int Ops::operator%=(int) { return 0; }
int Ops::operator>>=(int) { return 0; } int Ops::operator<<=(int) { return 0; } int Ops::operator&=(int) { return 0; }
int Ops::operator|=(int) { return 0; } int Ops::operator^=(int) { return 0; }
void *Ops::operator new(unsigned int) { return 0; } void Ops::operator delete(void *) {}
void *Ops::operator new[](unsigned int) { return 0; } void Ops::operator delete[](void *) {}
Ops::operator int() { return 0; } Ops::operator const char *() { return 0; }
Ops::Ops() {} Ops::Ops(int) {} Ops::~Ops() {}
void fp(void (*)(int), int (*)(char, ...), void (*)(void (*)(int *), int *)) {}
struct Cls { int d; void f(int) const; };
void mp(int Cls::*, void (Cls::*)(int) const, const int Cls::*) {}
void rf(int &, const int &, volatile int &, Cls &, const Cls &) {}
void ptr(int *, const int *, volatile int *, int **, const int *const *, int *const, const char *const) {}
void arr(int a[3][4], char b[][2][5]) {}
enum Small { S1 }; enum Wide { W1 = 0x7FFFFFFF, W2 = -1 };
enum Big { B1 = 0xFFFFFFFFu };
void en(Small, Wide, Big) {}
union Un { int a; float b; };
void un(Un, Un *) {}
Cls rc() { return Cls(); } const int ci() { return 0; } Small re() { return S1; }
namespace A1 { namespace A2 { namespace A3 { namespace A4 { namespace A5 { namespace A6 {
struct T1 {}; struct T2 {}; struct T3 {}; struct T4 {}; struct T5 {}; struct T6 {};
void many(T1, T2, T3, T4, T5, T6, T1, T2, T3, T4, T5, T6, Cls, Un, Cls, Un) {} } } } } } }
void args11(Cls *, Un *, Small *, Wide *, Big *, Ops *, Acc *, Out *, int *, char *, double *, float *, Cls *, float *) {}
int lstat() { static int a; a++; { static int a; a++; } return a; }
int __stdcall sfree(int, char) { return 0; } int __fastcall ffree(int, double) { return 0; } int __cdecl cfree(int) { return 0; }
struct Conv { int __stdcall sm(int); int __fastcall fm(int); int __cdecl cm(int); int vm(int, ...); };
int __stdcall Conv::sm(int) { return 0; } int __fastcall Conv::fm(int) { return 0; } int __cdecl Conv::cm(int) { return 0; }
int Conv::vm(int, ...) { return 0; }
void va(...) {} void va1(int, ...) {} void none() {} void voided(void) {}
extern "C" int __stdcall csf(char, double) { return 0; }
extern "C" int __fastcall cff(int, int) { return 0; }
extern "C" int cplain(int) { return 0; }
extern "C" int __stdcall sv(int a, ...) { return a; }
extern "C" int __fastcall fv(int a, ...) { return a; }
int __stdcall csv(int a, ...) { return a; }
int gs() { static int s = lstat(); return s; }
void makeAcc() { Acc a; a.m(); }
void lcf() { struct L { int x; }; static L l; }
void lcg() { struct L { int x; }; static L l; }
struct P { int v; };
int lch(P &, P *p) { struct L { int v; int get() const { return v; } void set(P *q) { v = q->v; } };
  static P s; L l; l.set(p); return l.get() + s.v; }
int *lck() { static int L; { struct L { int m() { return 1; } }; L a; a.m(); } return &L; }
void lcv() { struct L { virtual void m() {} }; L l; l.m(); }
template <class T> struct TX { static int n() { return 1; } };
template <int K> struct Sc { template <class U, int N> int with(const Sc<N> &, U); };
template <int K> template <class U, int N> int Sc<K>::with(const Sc<N> &, U u) { return K + N + int(u); }
template <class T> int tf(T) { return 0; }
int tuse() { Sc<5> s; return TX<const char **>::n() + TX<const int &>::n() + TX<void(int)>::n() +
  TX<const int[3]>::n() + TX<volatile int>::n() + s.with(s, 'c') + tf<const int>(1); }
struct MP { int a; int b; int f(); };
template <int MP::*M> struct MD { static int n() { return 1; } };
template <int (MP::*F)()> struct MF { static int n() { return 1; } };
template <int MP::*M> int md() { return 0; }
int mpuse() { return MD<&MP::a>::n() + MD<&MP::b>::n() + MD<(int MP::*)0>::n() + MF<&MP::f>::n() + md<&MP::b>(); }
struct MB { int c; }; struct MM : MP, MB { int m; }; struct MV : virtual MP { int v; int w; };
template <int MM::*M> struct MDM { static int n() { return 1; } };
template <int MV::*M> struct MDV { static int n() { return 1; } };
template <int MV::*M> int mdv() { return 0; }
int mvuse() { return MDM<&MM::m>::n() + MDV<&MV::v>::n() + MDV<&MV::w>::n() + MDV<(int MV::*)0>::n() + mdv<&MV::w>(); }
struct FA { int a; virtual int va(); }; struct FB { int b; virtual int vb(); };
struct FM : FA, FB { int fm(); int vb(); virtual int vm(); };
struct FV : virtual FA { int fv(); virtual int vv(); int va(); };
struct FW : FB, FV { int fw(); };
struct FS { virtual int v1(); virtual int v2(); };
template <int (FM::*F)()> struct PM { static int n() { return 1; } };
template <int (FV::*F)()> struct PV { static int n() { return 1; } };
template <int (FW::*F)()> struct PW { static int n() { return 1; } };
template <int (FS::*F)()> struct PS { static int n() { return 1; } };
template <int (FM::*F)()> int pm() { return 0; }
template <int (FV::*F)()> int pv() { return 0; }
template <int FV::*M> int dv() { return 0; }
int pmuse() { return PM<&FM::fm>::n() + PM<&FM::vb>::n() + PM<&FM::vm>::n() + PM<(int (FM::*)())0>::n() +
  PV<&FV::fv>::n() + PV<&FV::va>::n() + PV<&FV::vv>::n() + PV<(int (FV::*)())0>::n() + PW<&FW::fw>::n() +
  PS<&FS::v2>::n() + PS<(int (FS::*)())0>::n() + pm<&FM::fm>() + pm<&FM::vb>() + pm<(int (FM::*)())0>() +
  pv<&FV::va>() + dv<(int FV::*)0>(); }
struct FO { virtual int o(int); virtual int p(); virtual int o(double); };
template <int (FO::*F)()> struct PO { static int n() { return 1; } };
int pouse() { return PO<&FO::p>::n(); }
struct DS : FA { int s; }; struct DX : virtual FA, virtual MP { char c; int x; }; struct DW : FB, DX { int w; };
template <int DS::*M> struct QS { static int n() { return 1; } };
template <int DX::*M> struct QX { static int n() { return 1; } };
template <int DW::*M> struct QW { static int n() { return 1; } };
template <int DX::*M> int qx() { return 0; }
int dsuse() { return QS<&DS::s>::n() + QS<(int DS::*)0>::n() + QX<&DX::x>::n() + QW<&DW::w>::n() +
  qx<(int DX::*)0>() + qx<&DX::x>(); }
#pragma pack(push, 1)
struct DP { virtual int v(); char c; int p; };
#pragma pack(pop)
template <int DP::*M> struct QP { static int n() { return 1; } };
int dpuse() { return QP<&DP::p>::n(); }
struct GE {}; struct GE2 {};
struct GV : GE, virtual FA { int x; virtual int g(); int va(); };
struct GS : GE, GE2, virtual FA { int x; };
struct GT : FA, GE, GE2, FB { int x; int vb(); };
struct GB : virtual FA { char c1; int b1 : 3; int : 0; char c2; short s1 : 4; int b2 : 4; char c3; int y; };
struct GU : FA { char c; union { int u1; char u2; }; int y; };
template <int GV::*M> struct RV { static int n() { return 1; } };
template <int (GV::*F)()> struct SV { static int n() { return 1; } };
template <int GS::*M> struct RS { static int n() { return 1; } };
template <int GT::*M> struct RT { static int n() { return 1; } };
template <int (GT::*F)()> struct ST { static int n() { return 1; } };
template <int GB::*M> struct RB { static int n() { return 1; } };
template <char GB::*M> struct CB { static int n() { return 1; } };
template <int GU::*M> struct RU { static int n() { return 1; } };
struct GC : virtual FA { char c; }; struct GF : virtual FA { GC in; int y; };
template <int GF::*M> struct RF { static int n() { return 1; } };
int gfuse() { return RF<&GF::y>::n(); }
int geuse() { return RV<&GV::x>::n() + SV<&GV::g>::n() + SV<&GV::va>::n() + RS<&GS::x>::n() + RT<&GT::x>::n() +
  ST<&GT::vb>::n() + RB<&GB::y>::n() + CB<&GB::c3>::n() + RU<&GU::y>::n() + RU<&GU::u1>::n(); }
struct HR1 { int r1; }; struct HR2 { int r2; }; struct HRD : HR1, HR2 { int rd; }; struct HRV : virtual HR1 { int rv; };
struct HX { virtual HR2 *f(); virtual HR1 *g(); virtual HR1 *h(); virtual int k(); };
struct HY : HX { HRD *f(); HRD *g(); HRV *h(); virtual int m(); };
struct HZ : HY { HRD *f(); virtual int z(); };
struct HQ : FA, HX { HRD *f(); virtual int q(); };
template <HRD *(HY::*F)()> struct CY { static int n() { return 1; } };
template <HRV *(HY::*F)()> struct CH { static int n() { return 1; } };
template <int (HY::*F)()> struct CM { static int n() { return 1; } };
template <HRD *(HZ::*F)()> struct CZ { static int n() { return 1; } };
template <int (HZ::*F)()> struct CW { static int n() { return 1; } };
template <HRD *(HQ::*F)()> struct CQ { static int n() { return 1; } };
struct HB { virtual HB *clone(); }; struct HD : HB { HD *clone(); }; struct HM : FA, HB { HM *clone(); };
template <HD *(HD::*F)()> struct CD { static int n() { return 1; } };
template <HM *(HM::*F)()> struct CC { static int n() { return 1; } };
int hruse() { return CY<&HY::f>::n() + CY<&HY::g>::n() + CH<&HY::h>::n() + CM<&HY::m>::n() + CZ<&HZ::f>::n() +
  CW<&HZ::z>::n() + CQ<&HQ::f>::n() + CD<&HD::clone>::n() + CC<&HM::clone>::n(); }
#pragma pack(push, 1)
struct KA { char a; virtual int va(); }; struct KB { char b; virtual int vb(); };
struct KM : KA, KB { char c; int x; int vb(); };
struct KV : KA, virtual KB { char c; int x; int vb(); };
#pragma pack(pop)
struct KU : KA, KB { char c; int x; int vb(); };
template <int (KM::*F)()> struct PKM { static int n() { return 1; } };
template <int KM::*M> struct DKM { static int n() { return 1; } };
template <int KV::*M> struct DKV { static int n() { return 1; } };
template <int (KU::*F)()> struct PKU { static int n() { return 1; } };
template <int KU::*M> struct DKU { static int n() { return 1; } };
int kuse() { return PKM<&KM::vb>::n() + DKM<&KM::x>::n() + DKV<&KV::x>::n() + PKU<&KU::vb>::n() + DKU<&KU::x>::n(); }
struct JL;
template <int (JL::*F)()> struct JF { static int n() { return 1; } };
template <int JL::*M> struct JD { static int n() { return 1; } };
template <int (JL::*F)()> int jf() { return 0; }
template <int JL::*M> int jd() { return 0; }
int juse() { return JF<(int (JL::*)())0>::n() + JD<(int JL::*)0>::n() + jf<(int (JL::*)())0>() + jd<(int JL::*)0>(); }
struct LA; int LA::*lpa; struct LB; unsigned lsb = sizeof(int LB::*);
struct LA { int x; int y; int f(); virtual int g(); }; struct LB { int b; };
template <int LA::*M> struct LD { static int n() { return 1; } };
template <int (LA::*F)()> struct LF { static int n() { return 1; } };
template <int LB::*M> struct LE { static int n() { return 1; } };
template <int LA::*M> int ld() { return 0; }
template <int (LA::*F)()> int lf() { return 0; }
int luse() { return LD<&LA::y>::n() + LD<(int LA::*)0>::n() + LF<&LA::f>::n() + LF<&LA::g>::n() +
  LF<(int (LA::*)())0>::n() + LE<&LB::b>::n() + ld<&LA::y>() + ld<(int LA::*)0>() + lf<&LA::f>(); }
struct LS { int LS::*p; int x; };
template <int LS::*M> struct LT { static int n() { return 1; } };
int lsuse() { return LT<&LS::x>::n(); }
struct OQ { int o(char); virtual int p(); virtual int o(int); };
template <int (OQ::*F)()> struct PQ { static int n() { return 1; } };
template <int (OQ::*F)(int)> struct QQ { static int n() { return 1; } };
int oquse() { return PQ<&OQ::p>::n() + QQ<&OQ::o>::n(); }
struct VR { int a; virtual int va(); };
struct VT : virtual VR { VT(); int va(); char c; }; struct VU : virtual VR { int va(); char c; };
struct VN2 : VR { int n; }; struct VS : virtual VN2 { ~VS(); int va(); char c; }; struct VQ : VT { char f; };
struct YW1 : GE { VT b; int y; }; struct YW2 : GE { VU b; int y; }; struct YW3 : GE { VS b; int y; };
struct YW4 : GE { VQ b; int y; }; struct YW5 { VU b; int y; };
template <int YW1::*M> struct YX1 { static int n() { return 1; } };
template <int YW2::*M> struct YX2 { static int n() { return 1; } };
template <int YW3::*M> struct YX3 { static int n() { return 1; } };
template <int YW4::*M> struct YX4 { static int n() { return 1; } };
template <int YW5::*M> struct YX5 { static int n() { return 1; } };
int ywuse() { return YX1<&YW1::y>::n() + YX2<&YW2::y>::n() + YX3<&YW3::y>::n() + YX4<&YW4::y>::n() +
  YX5<&YW5::y>::n(); }
extern const char ca[2] = {1, 2}; extern volatile int va2[2] = {1, 2};
extern const char *const cpa[2] = {0, 0}; const char *pa[2];
int main() { return 0; }
"""

# (name under -mangling ms and clang's, name under the default when it
# differs, qzunmangle's text of the first and, when it differs, of the
# second)
ROWS = [
    ('?makeAcc@@YAXXZ', None, 'void makeAcc(void)'),
    # C linkage, and main with C++ linkage; __stdcall and __fastcall with
    # "..." are __cdecl.
    ('_csf@12', None, '__stdcall(12) csf'),
    ('@cff@8', None, '__fastcall(8) cff'),
    ('_cplain', None, 'cplain'),
    ('_main', None, 'main'),
    ('_sv', None, 'sv'),
    ('_fv', None, 'fv'),
    ('?csv@@YAHHZZ', None, 'int csv(int, ...)'),
    ('??0Ops@@QAE@H@Z', None, 'Ops::Ops(int)'),
    ('??0Ops@@QAE@XZ', None, 'Ops::Ops(void)'),
    ('??1Ops@@QAE@XZ', None, 'Ops::~Ops(void)'),
    ('??2Ops@@SAPAXI@Z', None, 'void * Ops::operator new(unsigned int)'),
    ('??3Ops@@SAXPAX@Z', None, 'void Ops::operator delete(void *)'),
    ('??4Ops@@QAEHH@Z', None, 'int Ops::operator=(int)'),
    ('??5Ops@@QAEHH@Z', None, 'int Ops::operator>>(int)'),
    ('??6Ops@@QAEHH@Z', None, 'int Ops::operator<<(int)'),
    ('??7Ops@@QAEHXZ', None, 'int Ops::operator!(void)'),
    ('??8Ops@@QAEHH@Z', None, 'int Ops::operator==(int)'),
    ('??9Ops@@QAEHH@Z', None, 'int Ops::operator!=(int)'),
    ('??AOps@@QAEHH@Z', None, 'int Ops::operator[](int)'),
    ('??BOps@@QAEHXZ', None, 'Ops::operator int(void)'),
    ('??BOps@@QAEPBDXZ', None, 'Ops::operator char const *(void)'),
    ('??COps@@QAEHXZ', None, 'int Ops::operator->(void)'),
    ('??DOps@@QAEHXZ', None, 'int Ops::operator*(void)'),
    ('??EOps@@QAEHXZ', None, 'int Ops::operator++(void)'),
    ('??FOps@@QAEHXZ', None, 'int Ops::operator--(void)'),
    ('??GOps@@QAEHH@Z', None, 'int Ops::operator-(int)'),
    ('??HOps@@QAEHH@Z', None, 'int Ops::operator+(int)'),
    ('??IOps@@QAEHH@Z', None, 'int Ops::operator&(int)'),
    ('??JOps@@QAEHH@Z', None, 'int Ops::operator->*(int)'),
    ('??KOps@@QAEHH@Z', None, 'int Ops::operator/(int)'),
    ('??LOps@@QAEHH@Z', None, 'int Ops::operator%(int)'),
    ('??MOps@@QAEHH@Z', None, 'int Ops::operator<(int)'),
    ('??NOps@@QAEHH@Z', None, 'int Ops::operator<=(int)'),
    ('??OOps@@QAEHH@Z', None, 'int Ops::operator>(int)'),
    ('??POps@@QAEHH@Z', None, 'int Ops::operator>=(int)'),
    ('??QOps@@QAEHH@Z', None, 'int Ops::operator,(int)'),
    ('??ROps@@QAEHH@Z', None, 'int Ops::operator()(int)'),
    ('??SOps@@QAEHXZ', None, 'int Ops::operator~(void)'),
    ('??TOps@@QAEHH@Z', None, 'int Ops::operator^(int)'),
    ('??UOps@@QAEHH@Z', None, 'int Ops::operator|(int)'),
    ('??VOps@@QAEHH@Z', None, 'int Ops::operator&&(int)'),
    ('??WOps@@QAEHH@Z', None, 'int Ops::operator||(int)'),
    ('??XOps@@QAEHH@Z', None, 'int Ops::operator*=(int)'),
    ('??YOps@@QAEHH@Z', None, 'int Ops::operator+=(int)'),
    ('??ZOps@@QAEHH@Z', None, 'int Ops::operator-=(int)'),
    ('??_0Ops@@QAEHH@Z', None, 'int Ops::operator/=(int)'),
    ('??_1Ops@@QAEHH@Z', None, 'int Ops::operator%=(int)'),
    ('??_2Ops@@QAEHH@Z', None, 'int Ops::operator>>=(int)'),
    ('??_3Ops@@QAEHH@Z', None, 'int Ops::operator<<=(int)'),
    ('??_4Ops@@QAEHH@Z', None, 'int Ops::operator&=(int)'),
    ('??_5Ops@@QAEHH@Z', None, 'int Ops::operator|=(int)'),
    ('??_6Ops@@QAEHH@Z', None, 'int Ops::operator^=(int)'),
    ('??_UOps@@SAPAXI@Z', None, 'void * Ops::operator new[](unsigned int)'),
    ('??_VOps@@SAXPAX@Z', None, 'void Ops::operator delete[](void *)'),
    ('?a@?1??lstat@@YAHXZ@4HA', None, 'int lstat(void)::2::a'),
    ('?a@?2??lstat@@YAHXZ@4HA', None, 'int lstat(void)::3::a'),
    ('?args11@@YAXPAUCls@@PATUn@@PAW4Small@@PAW4Wide@@PAW4Big@@PAUOps@@PAUAcc@@PAUOut@@PAHPADPANPAM0PAM@Z', None, 'void args11(struct Cls *, union Un *, enum Small *, enum Wide *, enum Big *, struct Ops *, struct Acc *, struct Out *, int *, char *, double *, float *, struct Cls *, float *)'),
    ('?arr@@YAXQAY03HQAY114D@Z', '?arr@@YAXPAY03HPAY114D@Z', 'void arr(int [4] * const, char [2][5] * const)',
     'void arr(int [4] *, char [2][5] *)'),
    # Arrays of qualified elements: the pointer Microsoft's decoration
    # writes for the array carries the elements' qualifiers.
    ('?ca@@3QBDB', '?ca@@3PBDB', 'char const * const ca'),
    ('?va2@@3RCHC', '?va2@@3PCHC', 'int volatile * volatile va2'),
    ('?cpa@@3QBQBDB', None, 'char const * const * const cpa'),
    ('?pa@@3PAPBDA', None, 'char const * * pa'),
    ('?cfree@@YAHH@Z', None, 'int cfree(int)'),
    ('?ci@@YA?BHXZ', None, 'int const ci(void)'),
    ('?cm@Conv@@QAAHH@Z', None, 'int Conv::cm(int)'),
    ('?en@@YAXW4Small@@W4Wide@@W4Big@@@Z', None, 'void en(enum Small, enum Wide, enum Big)'),
    ('?f@In@N@@YAXH@Z', None, 'void N::In::f(int)'),
    ('?ffree@@YIHHN@Z', None, 'int ffree(int, double)'),
    ('?fm@Conv@@QAIHH@Z', None, 'int Conv::fm(int)'),
    ('?fp@@YAXP6AXH@ZP6AHDZZP6AXP6AXPAH@Z2@Z@Z', None, 'void fp(void (*)(int), int (*)(char, ...), void (*)(void (*)(int *), int *))'),
    ('?g@In@Out@@QAEXXZ', None, 'void Out::In::g(void)'),
    ('?lstat@@YAHXZ', None, 'int lstat(void)'),
    ('?m@Acc@@QAEXXZ', None, 'void Acc::m(void)'),
    ('?many@A6@A5@A4@A3@A2@A1@@YAXUT1@123456@UT2@123456@UT3@123456@UT4@123456@UT5@123456@UT6@123456@012345UCls@@TUn@@67@Z', None, 'void A1::A2::A3::A4::A5::A6::many(struct A1::A2::A3::A4::A5::A6::T1, struct A1::A2::A3::A4::A5::A6::T2, struct A1::A2::A3::A4::A5::A6::T3, struct A1::A2::A3::A4::A5::A6::T4, struct A1::A2::A3::A4::A5::A6::T5, struct A1::A2::A3::A4::A5::A6::T6, struct A1::A2::A3::A4::A5::A6::T1, struct A1::A2::A3::A4::A5::A6::T2, struct A1::A2::A3::A4::A5::A6::T3, struct A1::A2::A3::A4::A5::A6::T4, struct A1::A2::A3::A4::A5::A6::T5, struct A1::A2::A3::A4::A5::A6::T6, struct Cls, union Un, struct Cls, union Un)'),
    ('?mc@Acc@@QBEXXZ', None, 'void Acc::mc(void) const'),
    ('?mcv@Acc@@QDEXXZ', None, 'void Acc::mcv(void) const volatile'),
    ('?mp@@YAXPQCls@@HP81@BEXH@ZPR1@H@Z', '?mp@@YAXPQCls@@HP81@AEXH@ZPR1@H@Z', 'void mp(int *, void (*)(int), int const *)'),
    ('?mv@Acc@@QCEXXZ', None, 'void Acc::mv(void) volatile'),
    ('?none@@YAXXZ', None, 'void none(void)'),
    ('?ov@@YAXCFK_J_KMO_N_W@Z', None, 'void ov(signed char, short, unsigned long, long long, unsigned long long, float, long double, bool, wchar_t)'),
    ('?ov@@YAXDJ@Z', None, 'void ov(char, long)'),
    ('?ov@@YAXEGI@Z', None, 'void ov(unsigned char, unsigned short, unsigned int)'),
    ('?ov@@YAXH@Z', None, 'void ov(int)'),
    ('?ov@@YAXN@Z', None, 'void ov(double)'),
    ('?pm@Acc@@AAEXXZ', None, 'void Acc::pm(void)'),
    ('?priv@Acc@@0HA', None, 'int Acc::priv'),
    ('?prot@Acc@@1HA', None, 'int Acc::prot'),
    ('?psm@Acc@@CAXXZ', None, 'void Acc::psm(void)'),
    ('?ptr@@YAXPAHPBHPCHPAPAHPBQBHQAHQBD@Z', '?ptr@@YAXPAHPBHPCHPAPAHPBQBH0PBD@Z', 'void ptr(int *, int const *, int volatile *, int * *, int const * const *, int * const, char const * const)',
     'void ptr(int *, int const *, int volatile *, int * *, int const * const *, int *, char const *)'),
    ('?pub@Acc@@2HA', None, 'int Acc::pub'),
    ('?pvm@Acc@@EAEXXZ', None, 'void Acc::pvm(void)'),
    ('?rc@@YA?AUCls@@XZ', None, 'struct Cls rc(void)'),
    ('?re@@YA?AW4Small@@XZ', None, 'enum Small re(void)'),
    ('?rf@@YAXAAHABHACHAAUCls@@ABU1@@Z', None, 'void rf(int &, int const &, int volatile &, struct Cls &, struct Cls const &)'),
    ('?sfree@@YGHHD@Z', None, 'int sfree(int, char)'),
    ('?sm@Acc@@SAXXZ', None, 'void Acc::sm(void)'),
    ('?sm@Conv@@QAGHH@Z', None, 'int Conv::sm(int)'),
    ('?tm@Acc@@IAEXXZ', None, 'void Acc::tm(void)'),
    ('?tsm@Acc@@KAXXZ', None, 'void Acc::tsm(void)'),
    ('?tvm@Acc@@MAEXXZ', None, 'void Acc::tvm(void)'),
    ('?un@@YAXTUn@@PAT1@@Z', None, 'void un(union Un, union Un *)'),
    ('?va1@@YAXHZZ', None, 'void va1(int, ...)'),
    ('?va@@YAXZZ', None, 'void va(...)'),
    ('?vm@Acc@@UAEXXZ', None, 'void Acc::vm(void)'),
    ('?vm@Conv@@QAAHHZZ', None, 'int Conv::vm(int, ...)'),
    ('?voided@@YAXXZ', None, 'void voided(void)'),
    ('?x@N@@3HA', None, 'int N::x'),
    # Local classes: the class's scope path carries its number and its
    # function's name, with the back-references of the whole name; two
    # functions' classes of one name stay apart.
    ('?l@?1??lcf@@YAXXZ@4UL@?1??1@YAXXZ@A', None, 'void lcf(void)::2::l'),
    ('?l@?1??lcg@@YAXXZ@4UL@?1??1@YAXXZ@A', None, 'void lcg(void)::2::l'),
    ('?s@?1??lch@@YAHAAUP@@PAU2@@Z@4U2@A', None, 'int lch(struct P &, struct P *)::2::s'),
    ('?get@L@?1??lch@@YAHAAUP@@PAU3@@Z@QBEHXZ', None, 'int int lch(struct P &, struct P *)::2::L::get(void) const'),
    ('?set@L@?1??lch@@YAHAAUP@@PAU3@@Z@QAEX1@Z', None,
     'void int lch(struct P &, struct P *)::2::L::set(struct P *)'),
    # A local static and a local class of one name are numbered together.
    ('?L@?1??lck@@YAPAHXZ@4HA', None, 'int * lck(void)::2::L'),
    ('?m@L@?2??lck@@YAPAHXZ@QAEHXZ', None, 'int int * lck(void)::3::L::m(void)'),
    # Template arguments: only the argument's own qualifiers and an array's
    # elements' are written as "$$C"; a function template's id is no
    # back-reference, so the parameter's 0 is the class.
    ('?n@?$TX@PAPBD@@SAHXZ', None, 'int TX<char const * *>::n(void)'),
    ('?n@?$TX@ABH@@SAHXZ', None, 'int TX<int const &>::n(void)'),
    ('?n@?$TX@$$CCH@@SAHXZ', None, 'int TX<int volatile >::n(void)'),
    ('?n@?$TX@$$BY02$$CBH@@SAHXZ', None, 'int TX<int const [3]>::n(void)'),
    ('?n@?$TX@$$A6AXH@Z@@SAHXZ', None, 'int TX<void (int)>::n(void)'),
    ('??$with@D$04@?$Sc@$04@@QAEHABU0@D@Z', None, 'int Sc<5>::with<char, 5>(struct Sc<5> const &, char)'),
    ('??$tf@$$CBH@@YAHH@Z', None, 'int tf<int const >(int)'),
    # Member pointers as arguments: a data member by its offset (null is
    # -1), a member function by its name.
    ('?n@?$MD@$0A@@@SAHXZ', None, 'int MD<0>::n(void)'),
    ('?n@?$MD@$03@@SAHXZ', None, 'int MD<4>::n(void)'),
    ('?n@?$MD@$0?0@@SAHXZ', None, 'int MD<-1>::n(void)'),
    ('?n@?$MF@$1?f@MP@@QAEHXZ@@SAHXZ', None, 'int MF<&int MP::f(void)>::n(void)'),
    ('??$md@$03@@YAHXZ', None, 'int md<4>(void)'),
    # Of a class with several bases the offset alone; of a class with a
    # virtual base the offset and the virtual-base table index, 0 for the
    # class's own members, null {0, -1}.
    ('?n@?$MDM@$0M@@@SAHXZ', None, 'int MDM<12>::n(void)'),
    ('?n@?$MDV@$F3A@@@SAHXZ', None, 'int MDV<{4, 0}>::n(void)'),
    ('?n@?$MDV@$F7A@@@SAHXZ', None, 'int MDV<{8, 0}>::n(void)'),
    ('?n@?$MDV@$FA@?0@@SAHXZ', None, 'int MDV<{0, -1}>::n(void)'),
    ('??$mdv@$F7A@@@YAHXZ', None, 'int mdv<{8, 0}>(void)'),
    # Member functions of a class with several bases: the function and the
    # adjustment of `this`; with virtual bases also the virtual-base table
    # entry, times 4, and `this` counted from the part that holds the
    # virtual-base table pointer (FW's is its second base's, at 8). A
    # virtual function is the thunk that calls through its table word, of
    # the table of the base it overrides (FM::vb: FB's, at 8; FV::va: FA's,
    # a virtual base), a new one appended to the first table, under either
    # decoration alike. Null is the numbers alone, and a
    # function template's null argument is 0 whatever the class.
    ('?n@?$PM@$H?fm@FM@@QAEHXZA@@@SAHXZ', None, 'int PM<{int FM::fm(void), 0}>::n(void)'),
    ('?n@?$PM@$H??_9FM@@$BA@AE7@@SAHXZ', None,
     "int PM<{[thunk]: FM::`vcall'{0, {flat}}, 8}>::n(void)"),
    ('?n@?$PM@$H??_9FM@@$B3AEA@@@SAHXZ', None,
     "int PM<{[thunk]: FM::`vcall'{4, {flat}}, 0}>::n(void)"),
    ('?n@?$PM@$HA@@@SAHXZ', None, 'int PM<{0}>::n(void)'),
    ('?n@?$PV@$I?fv@FV@@QAEHXZA@A@@@SAHXZ', None, 'int PV<{int FV::fv(void), 0, 0}>::n(void)'),
    ('?n@?$PV@$I??_9FV@@$BA@AEA@3@@SAHXZ', None,
     "int PV<{[thunk]: FV::`vcall'{0, {flat}}, 0, 4}>::n(void)"),
    ('?n@?$PV@$I??_9FV@@$BA@AEA@A@@@SAHXZ', None,
     "int PV<{[thunk]: FV::`vcall'{0, {flat}}, 0, 0}>::n(void)"),
    ('?n@?$PV@$IA@A@@@SAHXZ', None, 'int PV<{0, 0}>::n(void)'),
    ('?n@?$PW@$I?fw@FW@@QAEHXZPPPPPPPI@A@@@SAHXZ', None, 'int PW<{int FW::fw(void), 4294967288, 0}>::n(void)'),
    ('?n@?$PS@$1??_9FS@@$B3AE@@SAHXZ', None,
     "int PS<&[thunk]: FS::`vcall'{4, {flat}}>::n(void)"),
    ('?n@?$PS@$0A@@@SAHXZ', None, 'int PS<0>::n(void)'),
    # Overloads of one name take their table words together, the later
    # declared first: FO::p comes after both FO::o.
    ('?n@?$PO@$1??_9FO@@$B7AE@@SAHXZ', None,
     "int PO<&[thunk]: FO::`vcall'{8, {flat}}>::n(void)"),
    ('??$pm@$H?fm@FM@@QAEHXZA@@@YAHXZ', None, 'int pm<{int FM::fm(void), 0}>(void)'),
    ('??$pm@$H??_9FM@@$BA@AE7@@YAHXZ', None,
     "int pm<{[thunk]: FM::`vcall'{0, {flat}}, 8}>(void)"),
    ('??$pm@$0A@@@YAHXZ', None, 'int pm<0>(void)'),
    ('??$pv@$I??_9FV@@$BA@AEA@3@@YAHXZ', None,
     "int pv<{[thunk]: FV::`vcall'{0, {flat}}, 0, 4}>(void)"),
    ('??$dv@$0A@@@YAHXZ', None, 'int dv<0>(void)'),
    # Data members where the class has a table pointer or virtual bases:
    # the offset is Microsoft's (after the table pointer, after a single
    # virtual-base table pointer for two virtual bases), counted from the
    # part that holds the virtual-base table pointer (DW's is DX's, at 8);
    # null is 0 where no member can be at 0.
    ('?n@?$QS@$07@@SAHXZ', None, 'int QS<8>::n(void)'),
    ('?n@?$QS@$0A@@@SAHXZ', None, 'int QS<0>::n(void)'),
    ('?n@?$QX@$F7A@@@SAHXZ', None, 'int QX<{8, 0}>::n(void)'),
    ('?n@?$QW@$FM@A@@@SAHXZ', None, 'int QW<{12, 0}>::n(void)'),
    ('??$qx@$0A@@@YAHXZ', None, 'int qx<0>(void)'),
    ('??$qx@$F7A@@@YAHXZ', None, 'int qx<{8, 0}>(void)'),
    # A packed class with a table pointer: its members' own offsets.
    ('?n@?$QP@$04@@SAHXZ', None, 'int QP<5>::n(void)'),
    # Microsoft's layout takes no room for an empty base (GE, GE2 a byte
    # apart only where two meet), puts the bases with a table pointer first
    # (GT: FB at 8, the empty ones after it), the virtual-base table pointer
    # after the bases and before the members, packs bit-fields of one
    # declared size into one unit (a zero width closes it), and places an
    # anonymous union's members inside it.
    ('?n@?$RV@$F7A@@@SAHXZ', None, 'int RV<{8, 0}>::n(void)'),
    ('?n@?$SV@$I??_9GV@@$BA@AEA@A@@@SAHXZ', None,
     "int SV<{[thunk]: GV::`vcall'{0, {flat}}, 0, 0}>::n(void)"),
    ('?n@?$SV@$I??_9GV@@$BA@AEA@3@@SAHXZ', None,
     "int SV<{[thunk]: GV::`vcall'{0, {flat}}, 0, 4}>::n(void)"),
    ('?n@?$RS@$FM@A@@@SAHXZ', None, 'int RS<{12, 0}>::n(void)'),
    ('?n@?$RT@$0BE@@@SAHXZ', None, 'int RT<20>::n(void)'),
    ('?n@?$ST@$H??_9GT@@$BA@AE7@@SAHXZ', None, "int ST<{[thunk]: GT::`vcall'{0, {flat}}, 8}>::n(void)"),
    ('?n@?$RB@$FBI@A@@@SAHXZ', None, 'int RB<{24, 0}>::n(void)'),
    ('?n@?$CB@$FBE@A@@@SAHXZ', None, 'int CB<{20, 0}>::n(void)'),
    ('?n@?$RU@$0M@@@SAHXZ', None, 'int RU<12>::n(void)'),
    ('?n@?$RU@$0BA@@@SAHXZ', None, 'int RU<16>::n(void)'),
    # A member of a class with virtual bases takes that class's size in
    # Microsoft's layout (GC: 16, its part and FA's).
    ('?n@?$RF@$FBE@A@@@SAHXZ', None, 'int RF<{20, 0}>::n(void)'),
    # A covariant overrider whose result's class is not at the start of the
    # overridden one's result (HRD's HR2, HRV's virtual HR1) gets a slot of
    # its own after the table's, beside the new functions in declaration
    # order, and so does every overrider after it (HZ::f); one at the start
    # (HY::g) takes the overridden slot. In a table other than the first
    # (HQ's HX at 8) the slot is added to that table.
    ('?n@?$CY@$1??_9HY@@$BBA@AE@@SAHXZ', None, "int CY<&[thunk]: HY::`vcall'{16, {flat}}>::n(void)"),
    ('?n@?$CY@$1??_9HY@@$B3AE@@SAHXZ', None, "int CY<&[thunk]: HY::`vcall'{4, {flat}}>::n(void)"),
    ('?n@?$CH@$1??_9HY@@$BBE@AE@@SAHXZ', None, "int CH<&[thunk]: HY::`vcall'{20, {flat}}>::n(void)"),
    ('?n@?$CM@$1??_9HY@@$BBI@AE@@SAHXZ', None, "int CM<&[thunk]: HY::`vcall'{24, {flat}}>::n(void)"),
    ('?n@?$CZ@$1??_9HZ@@$BBM@AE@@SAHXZ', None, "int CZ<&[thunk]: HZ::`vcall'{28, {flat}}>::n(void)"),
    ('?n@?$CW@$1??_9HZ@@$BCA@AE@@SAHXZ', None, "int CW<&[thunk]: HZ::`vcall'{32, {flat}}>::n(void)"),
    ('?n@?$CQ@$H??_9HQ@@$BBA@AE7@@SAHXZ', None, "int CQ<{[thunk]: HQ::`vcall'{16, {flat}}, 8}>::n(void)"),
    # An overrider giving its own class: at the start of the overridden
    # one's class (HD's HB) it takes the slot, beside another base (HM's HB
    # at 8) it adds one.
    ('?n@?$CD@$1??_9HD@@$BA@AE@@SAHXZ', None, "int CD<&[thunk]: HD::`vcall'{0, {flat}}>::n(void)"),
    ('?n@?$CC@$H??_9HM@@$B3AE7@@SAHXZ', None, "int CC<{[thunk]: HM::`vcall'{4, {flat}}, 8}>::n(void)"),
    # Bases packed by #pragma pack keep their packed size in a class that is
    # not (KU: KB at 5), and a packed class places its bases and the
    # virtual-base table pointer at byte boundaries.
    ('?n@?$PKM@$H??_9KM@@$BA@AE4@@SAHXZ', None, "int PKM<{[thunk]: KM::`vcall'{0, {flat}}, 5}>::n(void)"),
    ('?n@?$DKM@$0L@@@SAHXZ', None, 'int DKM<11>::n(void)'),
    ('?n@?$DKV@$F9A@@@SAHXZ', None, 'int DKV<{10, 0}>::n(void)'),
    ('?n@?$PKU@$H??_9KU@@$BA@AE4@@SAHXZ', None, "int PKU<{[thunk]: KU::`vcall'{0, {flat}}, 5}>::n(void)"),
    ('?n@?$DKU@$0M@@@SAHXZ', None, 'int DKU<12>::n(void)'),
    # A class only declared: every field of the member pointer, null; a
    # function template's null argument is 0.
    ('?n@?$JF@$JA@A@?0@@SAHXZ', None, 'int JF<{0, 0, -1}>::n(void)'),
    ('?n@?$JD@$GA@A@?0@@SAHXZ', None, 'int JD<{0, 0, -1}>::n(void)'),
    ('??$jf@$0A@@@YAHXZ', None, 'int jf<0>(void)'),
    ('??$jd@$0A@@@YAHXZ', None, 'int jd<0>(void)'),
    # A class whose member pointer had its size needed (a variable, a
    # sizeof) before its definition keeps every field: the offset, the
    # virtual-base table pointer's offset and entry, all 0 but the offset.
    ('?n@?$LD@$G7A@A@@@SAHXZ', None, 'int LD<{8, 0, 0}>::n(void)'),
    ('?n@?$LD@$GA@A@?0@@SAHXZ', None, 'int LD<{0, 0, -1}>::n(void)'),
    ('?n@?$LF@$J?f@LA@@QAEHXZA@A@A@@@SAHXZ', None, 'int LF<{int LA::f(void), 0, 0, 0}>::n(void)'),
    ('?n@?$LF@$J??_9LA@@$BA@AEA@A@A@@@SAHXZ', None,
     "int LF<{[thunk]: LA::`vcall'{0, {flat}}, 0, 0, 0}>::n(void)"),
    ('?n@?$LF@$JA@A@?0@@SAHXZ', None, 'int LF<{0, 0, -1}>::n(void)'),
    ('?n@?$LE@$GA@A@A@@@SAHXZ', None, 'int LE<{0, 0, 0}>::n(void)'),
    ('??$ld@$G7A@A@@@YAHXZ', None, 'int ld<{8, 0, 0}>(void)'),
    ('??$ld@$0A@@@YAHXZ', None, 'int ld<0>(void)'),
    ('??$lf@$J?f@LA@@QAEHXZA@A@A@@@YAHXZ', None, 'int lf<{int LA::f(void), 0, 0, 0}>(void)'),
    # Inside the class's own body the model is the one of its bases.
    ('?n@?$LT@$03@@SAHXZ', None, 'int LT<4>::n(void)'),
    # The overloads' table words go where the name is first declared, by a
    # function that is not virtual too: OQ::o(int) before OQ::p.
    ('?n@?$PQ@$1??_9OQ@@$B3AE@@SAHXZ', None, "int PQ<&[thunk]: OQ::`vcall'{4, {flat}}>::n(void)"),
    ('?n@?$QQ@$1??_9OQ@@$BA@AE@@SAHXZ', None, "int QQ<&[thunk]: OQ::`vcall'{0, {flat}}>::n(void)"),
    # A member of a class with virtual bases takes its size in Microsoft's
    # layout, with a displacement word before a virtual base whose function
    # the class overrides while it declares a constructor or destructor
    # (VT, VS through VN2's VR) or a base has one (VQ): VT 20, VU 16 (no
    # constructor), VS 24, VQ 24; also in a class of no bases (YW5).
    ('?n@?$YX1@$0BE@@@SAHXZ', None, 'int YX1<20>::n(void)'),
    ('?n@?$YX2@$0BA@@@SAHXZ', None, 'int YX2<16>::n(void)'),
    ('?n@?$YX3@$0BI@@@SAHXZ', None, 'int YX3<24>::n(void)'),
    ('?n@?$YX4@$0BI@@@SAHXZ', None, 'int YX4<24>::n(void)'),
    ('?n@?$YX5@$0BA@@@SAHXZ', None, 'int YX5<16>::n(void)'),
]

# Names of the compiler's own layouts, which clang spells otherwise:
# (qzcomp's name under both settings, clang's, qzunmangle's text).
DEPARTURES = [
    ("??_7Acc@@6B@~", "??_7Acc@@6B@", "const Acc::`vftable'"),
    ("??_R0?AUAcc@@@8~", "??_R0?AUAcc@@@8", "struct Acc `QZ RTTI Type Descriptor'"),
    ("??_7L@?1??lcv@@YAXXZ@6B@~", "??_7L@?1??lcv@@YAXXZ@6B@", "const void lcv(void)::2::L::`vftable'"),
    ("??_B?1??gs@@YAHXZ@51", "?$TSS0@?1??gs@@YAHXZ@4HA", "int gs(void)::2::`Local Static Guard'"),
]

SCRIPT = """set -e
qzcomp -c -mangling ms t.cpp -o ms.obj
qzcomp -c t.cpp -o qz.obj
clang --target=i686-pc-windows-msvc -w -c t.cpp -o cl.obj
for o in ms qz cl; do echo "== $o"; llvm-nm $o.obj; done
echo "== unmangled"
while IFS= read -r n; do printf '%s\\t%s\\n' "$n" "$(qzunmangle "$n")"; done < names.txt
"""


def sections(stdout):
    """The named blocks of the script's output: symbol names per object,
    and qzunmangle's text per name."""
    out, current = {}, None
    for line in stdout.splitlines():
        if line.startswith("== "):
            current = out.setdefault(line[3:], [])
        elif current is not None and line:
            current.append(line)
    names = {k: {l.split()[-1] for l in v} for k, v in out.items() if k != "unmangled"}
    texts = dict(l.split("\t", 1) for l in out.get("unmangled", []) if "\t" in l)
    return names, texts


def undname(name):
    proc = subprocess.run(["llvm-undname", "--", name], capture_output=True, text=True)
    if proc.returncode != 0 or "invalid mangled name" in proc.stdout + proc.stderr:
        return None
    return proc.stdout.strip().splitlines()[-1]


def check(work, proc):
    if proc.returncode != 0:
        return f"the builds failed:\n{proc.stderr.decode('latin-1')}"
    names, texts = sections(proc.stdout.decode("latin-1"))
    errors = []
    for ms, qz, *_ in ROWS:
        qz = qz or ms
        if ms not in names["ms"]:
            errors.append(f"{ms}: not written under -mangling ms")
        if ms not in names["cl"]:
            errors.append(f"{ms}: clang does not write it")
        if qz not in names["qz"]:
            errors.append(f"{qz}: not written under the default decoration")
        # llvm-undname reads the C++ names only.
        for n in {ms, qz} - {n for n in (ms, qz) if not n.startswith("?")}:
            if undname(n) is None:
                errors.append(f"{n}: llvm-undname cannot decode it")
    for ours, theirs, text in DEPARTURES:
        if ours not in names["ms"] or ours not in names["qz"]:
            errors.append(f"{ours}: not written")
        if theirs not in names["cl"]:
            errors.append(f"{theirs}: clang does not write it")
    for ms, qz, text, *qztext in ROWS + [(o, None, t) for o, _, t in DEPARTURES]:
        for n, t in ((ms, text), (qz or ms, qztext[0] if qztext else text)):
            if texts.get(n) != t:
                errors.append(f"{n}: qzunmangle prints {texts.get(n)!r}, expected {t!r}")
    return "\n".join(errors) or None


NAMES = "".join(n + "\n" for row in ROWS for n in {row[0], row[1] or row[0]}) + \
    "".join(row[0] + "\n" for row in DEPARTURES)

CASES = [
    Case(name="declarations decorated as clang decorates them, decoded by llvm-undname and qzunmangle",
         argv=["sh", "-c", SCRIPT], files={"t.cpp": SOURCE.encode(), "names.txt": NAMES.encode()}, check=check),
]

# The switches: "-mangling", its pragma, and "#pragma mangling_orb7", which
# with the Microsoft-compatible setting writes wchar_t as unsigned short
# and alone already writes array parameters as const pointers.
SWITCHED = "void w(wchar_t) {}\nvoid a(int x[2]) {}\nvoid p(int *const) {}\n"
SETTINGS = [
    ("the default", [], "", {"?w@@YAX_W@Z", "?a@@YAXPAH@Z", "?p@@YAXPAH@Z"}),
    ("-mangling ms", ["-mangling", "ms"], "", {"?w@@YAX_W@Z", "?a@@YAXQAH@Z", "?p@@YAXQAH@Z"}),
    ("-mangling qz", ["-mangling", "ms", "-mangling", "qz"], "", {"?w@@YAX_W@Z", "?a@@YAXPAH@Z", "?p@@YAXPAH@Z"}),
    ("the pragma", [], "#pragma mangling_mscompatible on\n", {"?w@@YAX_W@Z", "?a@@YAXQAH@Z", "?p@@YAXQAH@Z"}),
    ("mangling_orb7", [], "#pragma mangling_orb7 on\n", {"?w@@YAX_W@Z", "?a@@YAXQAH@Z", "?p@@YAXPAH@Z"}),
    ("mangling_orb7 under -mangling ms", ["-mangling", "ms"], "#pragma mangling_orb7 on\n",
     {"?w@@YAXG@Z", "?a@@YAXQAH@Z", "?p@@YAXQAH@Z"}),
]


def defines(expected):
    def run(work, proc):
        if proc.returncode != 0:
            return f"qzcomp failed:\n{proc.stderr.decode('latin-1')}"
        nm = subprocess.run(["llvm-nm", os.path.join(work, "t.obj")], capture_output=True, text=True).stdout
        names = {line.split()[-1] for line in nm.splitlines() if " T " in line}
        return None if names == expected else f"names {sorted(names)}, expected {sorted(expected)}"
    return run


CASES += [
    Case(name=f"switches: {label}", argv=["qzcomp", "-c", *args, "t.cpp", "-o", "t.obj"],
         files={"t.cpp": (prelude + SWITCHED).encode()}, check=defines(expected))
    for label, args, prelude, expected in SETTINGS
]
