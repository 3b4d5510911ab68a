// delete[] of class objects with destructors releases the block through
// the program's own operator delete[], global or the class's (with the
// block's size where it takes one), after the elements are destroyed.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
extern "C" void free(void *);
void *operator new[](unsigned n)
{
    printf("global new[]\n");
    return malloc(n);
}
void operator delete[](void *p)
{
    printf("global delete[]\n");
    free(p);
}

struct C {
    int i;
    ~C() { printf("~C\n"); }
    static void *operator new[](unsigned n)
    {
        printf("C new[]\n");
        return malloc(n);
    }
    static void operator delete[](void *p)
    {
        printf("C delete[]\n");
        free(p);
    }
};
struct Sized {
    int i;
    ~Sized() { printf("~Sized\n"); }
    static void *operator new[](unsigned n)
    {
        printf("Sized new[]\n");
        return malloc(n);
    }
    static void operator delete[](void *p, unsigned n)
    {
        printf("Sized delete[] %s\n", n >= 3 * sizeof(Sized) ? "with the size" : "without");
        free(p);
    }
};
struct Plain {
    int i;
    ~Plain() { printf("~Plain\n"); }
};

int main()
{
    delete[] new C[2];
    delete[] new Sized[3];
    delete[] new Plain[2];
    ::delete[] ::new C[1];
    Plain *none = 0;
    delete[] none;
    return 0;
}
