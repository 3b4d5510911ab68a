// Template arguments that point to members of a class whose member
// pointers were given a size before it was defined (a variable, a sizeof),
// of classes whose overloaded virtual functions are declared apart, and of
// classes holding a member whose virtual base a constructor's class
// overrides: each argument is an instance of its own, calls through it
// reach the named function (virtual ones through the table), and data
// members after such a member are read and written through it.
extern "C" int printf(const char *, ...);

struct Late;
int Late::*lateField;
unsigned lateSize = sizeof(int (Late::*)());
struct LateBase { int lb; virtual int base() { return 50 + lb; } };
struct Late : LateBase {
    int x;
    int y;
    int own() { return 60 + x; }
    virtual int vl() { return 70 + y; }
    int base() { return 80 + x + y; }
};

struct Over {
    int k;
    int o(char c) { return 100 + c; }
    virtual int p() { return 200 + k; }
    virtual int o(int i) { return 300 + i + k; }
    virtual int q() { return 400 + k; }
    virtual int o(double) { return 500 + k; }
};
struct OverMore : Over {
    virtual int r() { return 600 + k; }
    int o(int i) { return 700 + i + k; }
    virtual int o(long) { return 800 + k; }
    int p(int i) { return 900 + i; }
    virtual int p() { return 1000 + k; }
};

struct Root { int r; virtual int who() { return 1; } };
struct Made : virtual Root {
    Made() : m(2) {}
    int who() { return 10 + m; }
    int m;
};
struct Plain : virtual Root { int who() { return 20; } int n; };
struct Holder {
    Made made;
    int after;
    Plain plain;
    int last;
};

template <int Late::*m> struct LateField {
    static int get(const Late &o) { return o.*m; }
    static void set(Late &o, int v) { o.*m = v; }
    static int isNull() { return m == 0; }
};
template <int (Late::*p)()> int callLate(Late &o) { return (o.*p)(); }
template <int (Over::*p)()> int callOver(Over &o) { return (o.*p)(); }
template <int (Over::*p)(int)> int callOverInt(Over &o, int i) { return (o.*p)(i); }
template <int (OverMore::*p)()> int callMore(OverMore &o) { return (o.*p)(); }
template <int (OverMore::*p)(long)> int callMoreLong(OverMore &o) { return (o.*p)(3); }
template <int Holder::*m> struct HolderField {
    static int get(const Holder &o) { return o.*m; }
    static void set(Holder &o, int v) { o.*m = v; }
};

int main()
{
    Late l;
    l.lb = 1; l.x = 2; l.y = 3;
    lateField = &Late::y;
    printf("%d %d %d %d\n", LateField<&Late::x>::get(l), LateField<&Late::y>::get(l), l.*lateField,
           LateField<(int Late::*)0>::isNull());
    LateField<&Late::x>::set(l, 20);
    // The size itself is this compiler's own, not Microsoft's.
    printf("%d %d %d %d %d\n", callLate<&Late::own>(l), callLate<&Late::vl>(l), callLate<&Late::base>(l),
           LateField<&Late::y>::isNull(), lateSize > 0);

    Over o;
    o.k = 1;
    OverMore om;
    om.k = 2;
    printf("%d %d %d %d %d\n", callOver<&Over::p>(o), callOver<&Over::q>(o), callOverInt<&Over::o>(o, 5),
           callOver<&Over::p>(om), callOverInt<&Over::o>(om, 5));
    printf("%d %d %d %d %d\n", callMore<&OverMore::r>(om), callMore<&OverMore::p>(om),
           callMoreLong<&OverMore::o>(om), om.o('a'), om.p(4));

    Holder h;
    h.after = 30; h.last = 40;
    HolderField<&Holder::after>::set(h, HolderField<&Holder::after>::get(h) + 1);
    HolderField<&Holder::last>::set(h, HolderField<&Holder::last>::get(h) + 2);
    printf("%d %d %d %d %d\n", h.after, h.last, HolderField<&Holder::after>::get(h),
           HolderField<&Holder::last>::get(h), h.made.who() + h.plain.who());
    return 0;
}
