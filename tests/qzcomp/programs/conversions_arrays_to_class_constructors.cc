// A string literal or an array converts to a class through a constructor
// that takes the array by reference, its bound deduced, in a return, a
// copy-initialisation, a call's argument and a default argument; a
// constructor taking a pointer still takes the decayed array.
extern "C" int printf(const char *, ...);

struct Sized {
    int n;
    template <int N> Sized(const char (&)[N]) : n(N) {}
};
struct Fixed {
    int n;
    Fixed(const int (&a)[3]) : n(a[0] + a[1] + a[2]) {}
};
struct Pointer {
    int n;
    Pointer(const char *p) : n(p[0]) {}
};

static Sized made() { return "four"; }
static int size(Sized s) { return s.n; }
static int sum(Fixed f) { return f.n; }
static int first(Pointer p) { return p.n; }
static int fallback(Sized s = "sixteen chars..") { return s.n; }

int main()
{
    Sized copied = "ab";
    static const int three[3] = {4, 5, 6};
    char word[6] = "hello";
    Pointer from = word;
    printf("%d %d %d %d\n", made().n, copied.n, size("seven!"), fallback());
    printf("%d %d %d %d\n", sum(three), first(word), first("zed"), from.n);
    return 0;
}
