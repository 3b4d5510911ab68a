// An object declared `extern` again after its definition is the same object,
// built once and destroyed once; the redeclaration keeps its value.
extern "C" int printf(const char *, ...);
extern "C" void abort(void);

static int built, destroyed;

struct Counted {
    int id;
    Counted(int i) : id(i) { ++built; }
    Counted() : id(7) { ++built; }
    ~Counted()
    {
        if (++destroyed > 3)
            abort();
        printf("destroyed %d\n", id);
    }
};

Counted plain;
extern Counted plain;
Counted given(3);
extern Counted given;
int number = 5;
extern int number;

namespace space {
Counted inner(9);
extern Counted inner;
}

int main()
{
    printf("built %d: %d %d %d %d\n", built, plain.id, given.id, number, space::inner.id);
    return built == 3 ? 0 : 1;
}
