// `new const T` gives a pointer to a const T, also for a class whose
// constructor builds the object: its const member functions are chosen.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned);
extern "C" void free(void *);

// The clean-up of a constructor that throws names operator delete.
void *operator new(unsigned size) { return malloc(size); }
void operator delete(void *p) { free(p); }

struct Built {
    int v;
    Built() : v(1) {}
    Built(int i) : v(i) {}
    int which() { return 10 + v; }
    int which() const { return 20 + v; }
};
struct Plain {
    int which() { return 30; }
    int which() const { return 40; }
};

int main()
{
    printf("%d %d %d %d\n", (new const Built)->which(), (new const Built(5))->which(), (new Built)->which(),
           (new const Plain)->which());
    return 0;
}
