// Arrays of a class whose constructor is called with default arguments:
// the element constructor is wrapped, and the wrapper builds (and destroys)
// the temporaries the defaults make.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);

void *operator new[](unsigned int size) { return malloc(size); }
void operator delete[](void *p) { free(p); }

static int made = 0;

struct Loud {
    int v;
    Loud(int x = 7) : v(x + made++) { printf("Loud(%d)\n", v); }
    Loud(const Loud &o) : v(o.v + 100) { printf("copy %d\n", v); }
    ~Loud() { printf("~Loud %d\n", v); }
};

struct ByValue {
    Loud kept;
    int n;
    ByValue(Loud x = Loud(), int k = 3) : kept(x), n(k) { printf("ByValue %d %d\n", kept.v, n); }
    ~ByValue() { printf("~ByValue %d\n", kept.v); }
};

struct ByRef {
    int v;
    ByRef(const Loud &x = Loud(20)) : v(x.v) { printf("ByRef %d\n", v); }
};

ByValue globals[2];

int main() {
    printf("main\n");
    {
        ByRef refs[2];
        printf("refs %d %d\n", refs[0].v, refs[1].v);
    }
    {
        ByValue locals[2];
        printf("locals %d %d\n", locals[0].n, locals[1].kept.v);
    }
    ByValue *heap = new ByValue[2];
    printf("heap %d\n", heap[1].kept.v);
    delete[] heap;
    return 0;
}
