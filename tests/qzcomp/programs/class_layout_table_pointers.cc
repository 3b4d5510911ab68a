// Classes whose own table pointer or virtual-base pointer sits beside
// 8-byte members: the pointer takes a slot as wide as the class's
// alignment, so the data after it starts 8 bytes in (with `int` first, with
// a base that has no table pointer, with virtual bases), while a primary
// base's pointer, a pack setting of 4 or 1 and classes of 4-byte members
// keep the 4-byte slot; a class with virtual bases ends where its last
// virtual base ends. Sizes and offsets are printed, and read from objects
// written through the members, also in instances of class templates whose
// parameter sets the alignment.
extern "C" int printf(const char *, ...);

struct Plain { virtual int f() { return 1; } double d; };
struct IntFirst { virtual int f() { return 2; } int i; double d; char c; };
struct NoTable { int x; };
struct TableOverBase : NoTable { virtual int f() { return 3; } double d; };
struct DoubleBase { double x; };
struct TableOverDouble : DoubleBase { virtual int f() { return 4; } int i; };
struct OnPrimary : Plain { int j; };
struct Small { virtual int f() { return 5; } int i; char c; };
struct LongLong { virtual int f() { return 6; } long long q; int i; };
struct V { int v; };
struct VirtualOnly : virtual V { double d; };
struct VirtualAndTable : virtual V { virtual int f() { return 7; } double d; };
struct BaseAndVirtual : NoTable, virtual V { double d; };
struct VirtualInts : virtual V { virtual int f() { return 8; } int i; };
#pragma pack(push, 4)
struct Packed4 { virtual int f() { return 9; } double d; };
struct Packed4Base : NoTable { virtual int f() { return 10; } double d; int i; };
#pragma pack(pop)
#pragma pack(push, 1)
struct Packed1 { virtual int f() { return 11; } char c; double d; };
#pragma pack(pop)

// A class template whose own table pointer is as wide as its parameter's
// alignment makes it: its base and its virtual base lie where each instance
// puts them, and its member bodies reach them there.
template <class T> struct Holder : NoTable {
    T t;
    virtual int f() { return x; }
    int viaBase() { NoTable *p = this; return p->x + 1; }
};
template <class T> struct VHolder : virtual V {
    T t;
    virtual int f() { return v + int(t); }
    void set(int k) { v = k; }
};

#define OFF(T, m) ((unsigned long)&((T *)0)->m)
static unsigned long table[] = {
    sizeof(Plain),           OFF(Plain, d),          sizeof(IntFirst),     OFF(IntFirst, i),
    OFF(IntFirst, d),        OFF(IntFirst, c),       sizeof(TableOverBase), OFF(TableOverBase, d),
    sizeof(TableOverDouble), OFF(TableOverDouble, i), sizeof(OnPrimary),    OFF(OnPrimary, j),
    sizeof(Small),           OFF(Small, c),          sizeof(LongLong),     OFF(LongLong, q),
    OFF(LongLong, i),        sizeof(VirtualOnly),    sizeof(VirtualAndTable), sizeof(BaseAndVirtual),
    sizeof(VirtualInts),     sizeof(Packed4),        OFF(Packed4, d),      sizeof(Packed4Base),
    OFF(Packed4Base, d),     OFF(Packed4Base, i),    sizeof(Packed1),      OFF(Packed1, d),
};

// The offset of a member of an object, as the code that reaches it sees it.
template <class T> long at(T &object, void *member) { return long((char *)member - (char *)&object); }

extern "C" int main() {
    for (unsigned k = 0; k < sizeof table / sizeof table[0]; k++)
        printf("%lu%c", table[k], k % 8 == 7 ? '\n' : ' ');
    printf("\n");
    IntFirst a;
    a.i = 1;
    a.d = 2.5;
    a.c = 'c';
    TableOverBase b;
    b.x = 3;
    b.d = 4.5;
    VirtualOnly v;
    v.d = 5.5;
    v.v = 6;
    VirtualAndTable w;
    w.d = 7.5;
    w.v = 8;
    BaseAndVirtual x;
    x.x = 9;
    x.d = 10.5;
    x.v = 11;
    printf("%ld %ld %ld %ld %ld\n", at(a, &a.i), at(a, &a.d), at(a, &a.c), at(b, &b.x), at(b, &b.d));
    printf("%ld %ld %ld %ld %ld %ld %ld\n", at(v, &v.d), at(v, &v.v), at(w, &w.d), at(w, &w.v), at(x, &x.x),
           at(x, &x.d), at(x, &x.v));
    printf("%d %g %c %d %g %g %d %g %d %d %g %d\n", a.i, a.d, a.c, b.x, b.d, v.d, v.v, w.d, w.v, x.x, x.d, x.v);
    OnPrimary o;
    Plain *p = &o;
    printf("%d %d %d\n", a.f() + b.f(), p->f(), w.f());
    Holder<double> hd;
    Holder<char> hc;
    hd.x = 12;
    hc.x = 13;
    VHolder<double> vd;
    VHolder<int> vi;
    vd.t = 1;
    vi.t = 2;
    vd.set(20);
    vi.set(30);
    printf("%d %d %d %d %d %d\n", hd.f(), hd.viaBase(), hc.f(), hc.viaBase(), vd.f(), vi.f());
    printf("%d %d %d %d %ld %ld\n", int(sizeof(hd)), int(sizeof(hc)), int(sizeof(vd)), int(sizeof(vi)),
           at(hd, &hd.x), at(hc, &hc.x));
    IntFirst arr[3];
    printf("%ld\n", long((char *)&arr[2].c - (char *)&arr[0]));
    return 0;
}
