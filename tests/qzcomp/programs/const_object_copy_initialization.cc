// Copy-initializing a class from a constant object whose value is known
// (`T t = k;`) passes the object itself to a constructor that takes it by
// reference, as direct initialization does; one taking it by value gets
// its value.
extern "C" int printf(const char *, ...);

const int k = 4;
const double d = 2.5;

struct ByReference {
    const int *at;
    ByReference(const int &r) : at(&r) {}
};
struct DoubleReference {
    const double *at;
    DoubleReference(const double &r) : at(&r) {}
};
struct ByValue {
    int v;
    ByValue(int i) : v(i * 2) {}
};

static int same(const ByReference &r) { return r.at == &k; }

int main()
{
    ByReference copied = k;
    ByReference direct(k);
    DoubleReference fromDouble = d;
    ByValue value = k;
    printf("%d %d %d %d %d\n", copied.at == &k, direct.at == &k, fromDouble.at == &d, value.v, same(k));
    return 0;
}
