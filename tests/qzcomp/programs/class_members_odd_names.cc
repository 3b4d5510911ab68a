// Members and calls whose names look like something else: a data member
// named like its class (plain and in a template instance), and
// pseudo-destructor calls through a typedef that carries a qualifier: the
// object is evaluated once and left as it was.
extern "C" int printf(const char *, ...);

struct Plain {
    int Plain;
    int get() const { return Plain * 2; }
};

template <typename T> struct Tmpl {
    T Tmpl;
    char other;
    T get() const { return Tmpl + other; }
};

typedef const int ConstInt;
typedef int PlainInt;

static int calls;
static int &counted(int &r)
{
    ++calls;
    return r;
}

int main()
{
    Plain p;
    p.Plain = 21;
    printf("plain %d %d\n", p.Plain, p.get());
    Tmpl<int> t;
    t.Tmpl = 40;
    t.other = 2;
    printf("template %d %d size %d\n", t.Tmpl, t.get(), int(sizeof(Tmpl<int>)));
    int i = 7;
    counted(i).ConstInt::~ConstInt();
    counted(i).~ConstInt();
    counted(i).PlainInt::~PlainInt();
    int *pi = &i;
    pi->~ConstInt();
    printf("pseudo %d calls %d\n", i, calls);
    return 0;
}
