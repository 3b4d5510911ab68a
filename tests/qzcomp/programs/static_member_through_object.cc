// A static data member or an enumerator named through an object expression
// with effects (`next()->count`) still evaluates the expression, once, and
// the member stays an lvalue.
extern "C" int printf(const char *, ...);

static int calls;

struct S {
    static int count;
    enum { kind = 4 };
    int own;
    S *next()
    {
        ++calls;
        count += 10;
        return this;
    }
};
int S::count = 1;

int main()
{
    S s;
    S *p = &s;
    int read = s.next()->count;
    int through = (p++, --p)->count;
    s.next()->count = 5;
    int e = s.next()->kind;
    int *where = &s.next()->count;
    printf("%d %d %d %d %d calls %d\n", read, through, S::count, e, *where == S::count, calls);
    return 0;
}
