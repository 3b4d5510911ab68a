// A namespace-scope pointer initialised at start-up with the address of an
// object converted to a virtual base: the converted pointer is the base's
// (from a new-expression, and kept null from a null pointer), and calls
// through it reach the final overriders.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
void *operator new(unsigned n) { return malloc(n); }

struct S0 {
    virtual int kind() const { return 0; }
    virtual ~S0() {}
};
struct S1 : virtual S0 {
    int kind() const { return 1; }
};
struct S2 : virtual S0 {};
struct S3 : S2, S1 {};
void operator delete(void *) {}

static S0 *var = new S3();

struct Foo {
    virtual const char *name() { return "Foo"; }
};
struct Bar : Foo {
    virtual int init() { return (char *)(Foo *)this - (char *)this; }
};
struct Barf : virtual Bar {
    int init() { return Bar::init() + 100; }
};
struct Baz : virtual Bar, virtual Barf {
    int init() { return Barf::init() + 1000; }
};
Bar *theBar = new Baz();

S3 *none() { return 0; }
S3 object;
S3 *some() { return &object; }
S0 *fromNull = none();
S0 *fromSome = some();

int main()
{
    printf("kind %d\n", var->kind());
    printf("init %d %s\n", theBar->init(), theBar->name());
    printf("null %d, same %d\n", fromNull == 0, fromSome == static_cast<S0 *>(some()));
    return 0;
}
