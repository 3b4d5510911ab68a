// Statements that begin with a qualified operator function's name are calls,
// not declarations: a class's own operator delete called from another with
// a temporary argument, and operators of a namespace and of a class called
// by name.
extern "C" int printf(const char *, ...);

typedef unsigned int size_t;

int released;
char pool[16];

struct Tag {};

struct A {
    static void *operator new(size_t) { return pool; }
    static void operator delete(void *p);
    static void operator delete(void *, const Tag &) { released += 10; }
    int operator+(int k) const { return k + 1; }
};

void A::operator delete(void *p)
{
    A::operator delete(p, Tag());
    released += 1;
}

namespace N {
struct V {
    int v;
};
int total;
void operator+=(V &a, int k) { total += a.v + k; }
}

int main()
{
    A *a = new A;
    delete a;
    A b;
    N::V v = {3};
    N::operator+=(v, 4);
    b.A::operator+(2);
    printf("%d %d %d\n", released, N::total, b.A::operator+(5));
    return 0;
}
