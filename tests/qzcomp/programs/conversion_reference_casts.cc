// A cast to a reference through a conversion function: C-style and
// static_cast to R & through operator R &(), to const R & through
// operator const R &() const, through a conversion template, to a class
// template instance, to a base of what the function refers to; and to a
// const reference through a conversion function giving a class by value
// (bound to a temporary, so later stores leave it alone), also a derived
// class, a template instance and a conversion template by value.
extern "C" int printf(const char *, ...);

struct B { int b; };
struct R : B { int v; };
template <class T> struct Ref { T v; };

struct W { R r; operator R &() { return r; } };
struct CW { R r; operator const R &() const { return r; } };
struct TW { R r; template <class T> operator T &() { return *(T *)&r; } };
struct IW { Ref<int> r; operator Ref<int> &() { return r; } };

struct D : R { int extra; };
struct VW { R r; operator R() { return r; } };
struct CVW { R r; operator R() const { return r; } };
struct DW { D d; operator D() { return d; } };
struct IVW { Ref<short> r; operator Ref<short>() { return r; } };
struct TVW { R r; template <class T> operator T() { return *(T *)&r; } };

int main()
{
    W w;
    w.r.v = 1;
    w.r.b = 100;
    R &a = (R &)w;
    a.v = 2;
    R &b = static_cast<R &>(w);
    b.v += 10;
    B &base = (B &)w;
    base.b += 1;
    printf("W %d %d %d %d\n", w.r.v, w.r.b, &a == &w.r, &static_cast<B &>(w) == &base);

    CW cw;
    cw.r.v = 5;
    const R &c = (const R &)cw;
    const R &c2 = static_cast<const R &>(cw);
    printf("CW %d %d %d\n", c.v, c2.v, &c == &cw.r && &c2 == &cw.r);

    TW tw;
    tw.r.v = 7;
    R &d = (R &)tw;
    d.v = 8;
    printf("TW %d %d\n", tw.r.v, &static_cast<R &>(tw) == &tw.r);

    IW iw;
    iw.r.v = 3;
    Ref<int> &e = (Ref<int> &)iw;
    e.v = 4;
    static_cast<Ref<int> &>(iw).v += 20;
    printf("IW %d\n", iw.r.v);

    VW vw;
    vw.r.v = 9;
    const R &f = (const R &)vw;
    const R &f2 = static_cast<const R &>(vw);
    vw.r.v = 10;
    printf("VW %d %d %d\n", f.v, f2.v, &f == &vw.r);

    CVW mutableCvw;
    mutableCvw.r.v = 11;
    const CVW &cvw = mutableCvw;
    const R &g = (const R &)cvw;
    printf("CVW %d %d\n", g.v, static_cast<const R &>(cvw).v);

    DW dw;
    dw.d.v = 12;
    dw.d.extra = 13;
    const R &h = (const R &)dw;
    const B &hb = static_cast<const B &>(dw);
    dw.d.v = 0;
    printf("DW %d %d\n", h.v, hb.b == dw.d.b);

    IVW ivw;
    ivw.r.v = 14;
    const Ref<short> &i = (const Ref<short> &)ivw;
    ivw.r.v = 0;
    printf("IVW %d\n", i.v);

    TVW tvw;
    tvw.r.v = 15;
    const R &j = static_cast<const R &>(tvw);
    tvw.r.v = 0;
    printf("TVW %d\n", j.v);
    return 0;
}
