// Members and calls whose names look like something else: a data member
// named like its class (plain and in a template instance), and
// pseudo-destructor calls through a typedef that carries a qualifier: the
// object is evaluated once and left as it was; and a class template's copy
// functions written with its own parameters (operator=(const R<T> &)),
// which are the copy functions, so no implicit ones are declared beside.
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

template <class T> struct Counted {
    T value;
    int copies;
    Counted(T v = T()) : value(v), copies(0) {}
    Counted(const Counted<T> &o) : value(o.value), copies(o.copies + 1) { printf("copy %d\n", int(o.value)); }
    Counted &operator=(const Counted<T> &o)
    {
        static int assignments;
        value = o.value;
        copies = ++assignments * 10;
        printf("assign %d\n", int(o.value));
        return *this;
    }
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
    Counted<int> a(3), b;
    b = a;
    Counted<int> c(b);
    c = Counted<int>(7);
    printf("values %d %d %d copies %d %d %d\n", a.value, b.value, c.value, a.copies, b.copies, c.copies);
    Counted<char> d('x');
    d = 'y';
    printf("char %c %d\n", d.value, d.copies);
    return 0;
}
