// Constants bound to references to const: each gets a static object holding it.
extern "C" int printf(const char *, ...);
enum E { A = 3, B = 9 };
static int twice(const int &v) { return v * 2; }
static double half(const double &v) { return v / 2; }
static int addr(const int &a, const int &b) { return &a == &b; }
static int ev(const E &e) { return e; }
int main()
{
    printf("%d %d %d %d\n", twice(21), (int)half(9.0), addr(1, 1), ev(B));
    const long long &big = 0x100000001LL;
    printf("%d\n", (int)(big >> 32));
    return 0;
}
