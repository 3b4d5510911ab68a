// Members of a base class that lies twice in the object, reached through
// the intermediate base a qualifier names: data members, member functions
// that see their own subobject, member function templates, static members,
// through an object, a pointer and a reference, and from a class template
// whose instances repeat the base.
extern "C" int printf(const char *, ...);

struct Base {
    int v;
    int twice() const { return v * 2; }
    template <class C> int scaled(C c) const { return v * int(c) + int(sizeof(C)); }
    template <class C> static int kind() { return 10 + int(sizeof(C)); }
    static int shared;
};
int Base::shared = 5;

struct Left : Base { int l; };
struct Right : Base { int r; };
struct Join : Left, Right { int j; };

template <class T> struct Pair : Left, Right {
    T extra;
    int sum() const { return Left::v + Right::v + int(extra); }
};

int viaPointer(Join *p) { return p->Left::twice() * 100 + p->Right::scaled<short>(3); }
int viaReference(const Join &j) { return j.Right::v - j.Left::v; }

int main()
{
    Join join;
    join.Left::v = 4;
    join.Right::v = 9;
    join.l = 1, join.r = 2, join.j = 3;
    printf("%d %d\n", join.Left::v, join.Right::v);
    printf("%d %d\n", join.Left::twice(), join.Right::twice());
    printf("%d %d\n", join.Left::scaled<int>(2), join.Right::template scaled<char>(2));
    printf("%d %d %d\n", join.Left::kind<double>(), join.Right::kind<char>(), join.Left::shared + join.Right::shared);
    printf("%d %d\n", viaPointer(&join), viaReference(join));
    Pair<long> p;
    p.Left::v = 20;
    p.Right::v = 22;
    p.extra = 3;
    printf("%d %d\n", p.sum(), p.Right::twice() - p.Left::twice());
    return 0;
}
