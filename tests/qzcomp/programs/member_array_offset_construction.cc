// A member array of a class with a constructor and no destructor, after
// another member: its loop starts at the array's first element, as a
// static object before main and as a local (the start and the end of the
// loop once shared the member's offset, and the loop began at its end).
extern "C" int printf(const char *, ...);

struct N {
    int p;
    N() : p(7) {}
};
struct S {
    int t;
    N s[2];
};
struct Deep {
    char c;
    double d;
    S inner[3];
};

S global;
Deep deep;

int main()
{
    S local;
    Deep nested;
    printf("%d %d %d %d\n", global.s[0].p, global.s[1].p, local.s[0].p, local.s[1].p);
    printf("%d %d\n", deep.inner[2].s[1].p, nested.inner[1].s[0].p);
    return 0;
}
