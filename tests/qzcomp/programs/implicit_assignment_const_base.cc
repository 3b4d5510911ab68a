// The implicit copy assignment of a class copies its base with the base's
// assignment that takes a const object when its own source is const, and
// with the one that takes a plain object otherwise, as it does for members.
extern "C" int printf(const char *, ...);

static int chosen;

struct A {
    A() {}
    A &operator=(A &)
    {
        chosen = 1;
        return *this;
    }
    A &operator=(const A &)
    {
        chosen = 2;
        return *this;
    }
};
struct FromBase : A {
    int n;
};
struct FromMember {
    A a;
};
struct OnlyConst : A {
    A member;
};

int main()
{
    const FromBase cb = FromBase();
    FromBase b;
    b = cb;
    int base = chosen;
    const FromMember cm = FromMember();
    FromMember m;
    m = cm;
    int member = chosen;
    OnlyConst o, p;
    o = p;
    printf("%d %d %d\n", base, member, chosen);
    return 0;
}
