// What the programs of packed member bodies share: the output, the storage
// `new` takes, and an argument type whose destructor prints.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }

struct Loud {
    int v;
    Loud(int x = 0) : v(x) {}
    Loud(const Loud &o) : v(o.v) {}
    ~Loud() { printf("  ~Loud %d\n", v); }
    Loud operator+(const Loud &o) const { return Loud(v + o.v); }
    operator int() const { return v; }
};
