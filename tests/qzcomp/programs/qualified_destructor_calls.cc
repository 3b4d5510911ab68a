// Destructors called by name. By a qualified name (`p->B::~B()`,
// `x.A::~A()`) the class the qualifier names gives the destructor, called
// as written without virtual dispatch, in a function and in a template's
// member; a class without a destructor of its own takes the call as doing
// nothing. A virtual one called unqualified (`p->~D()`) goes through the
// table and leaves the storage, after which the caller's own objects and
// result are intact.
extern "C" int printf(const char *, ...);
void *operator new(unsigned int, void *where) { return where; }
void operator delete(void *) {}

struct Base {
    int id;
    Base(int i) : id(i) {}
    virtual ~Base() { printf("~Base %d\n", id); }
};
struct Derived : Base {
    Derived(int i) : Base(i) {}
    ~Derived() { printf("~Derived %d\n", id); }
};
struct Counted {
    int id;
    Counted(int i) : id(i) {}
    ~Counted() { printf("~Counted %d\n", id); }
};
struct Plain { int v; };

template <class T> struct Ender {
    int end(Derived *d) { d->Base::~Base(); return 1; }
    int plain() { Plain().Plain::~Plain(); return 2; }
};

union Storage { double align; char bytes[sizeof(Derived)]; };

int main()
{
    Storage s;
    Derived *d = new (s.bytes) Derived(1);
    d->Base::~Base();
    d = new (s.bytes) Derived(2);
    d->Derived::~Derived();
    d = new (s.bytes) Derived(3);
    d->~Derived();
    Counted c(4);
    c.Counted::~Counted();
    new (&c) Counted(5);
    Plain p;
    p.Plain::~Plain();
    Ender<int> e;
    int r = e.end(new (s.bytes) Derived(6)) + e.plain();
    printf("done %d\n", r);
    return 0;
}
