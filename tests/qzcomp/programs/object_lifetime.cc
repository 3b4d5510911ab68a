// Objects made by new and ended by delete: constructors with initializer
// lists run bases first, the table pointer each constructor stores picks the
// overrider, and a virtual destructor destroys the derived part before the
// base. Members are defined in and out of their classes.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);

void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }
void *operator new[](unsigned int size) { return malloc(size); }
void operator delete[](void *p) { free(p); }

struct Base {
    int b;
    Base(int v) : b(v) { printf("Base(%d)\n", b); }
    virtual ~Base() { printf("~Base(%d)\n", b); }
    virtual int get() { return b; }
    int twice() { return 2 * get(); }
};

struct Derived : Base {
    int d;
    Derived(int v);
    ~Derived() { printf("~Derived(%d)\n", d); }
    int get();
};

Derived::Derived(int v) : Base(v * 2), d(v) { printf("Derived(%d)\n", d); }

int Derived::get() { return b + d; }

struct Tracked {
    int id;
    Tracked() : id(++made) { printf("Tracked(%d)\n", id); }
    ~Tracked() { printf("~Tracked(%d)\n", id); }
    static int made;
};

int Tracked::made = 0;

struct Point {
    int x, y;
    Point(int a, int b) : x(a), y(b) {}
};

static int through(Base *p) { return p->get(); }

extern "C" int main() {
    Base *p = new Derived(5);
    printf("get %d twice %d through %d\n", p->get(), p->twice(), through(p));
    delete p;
    Base *q = new Base(7);
    printf("get %d\n", q->get());
    delete q;
    Point *pt = new Point(3, 4);
    printf("point %d %d\n", pt->x, pt->y);
    delete pt;
    Tracked *row = new Tracked[3];
    printf("row %d %d %d\n", row[0].id, row[1].id, row[2].id);
    delete[] row;
    return 0;
}
