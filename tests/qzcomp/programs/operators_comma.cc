// The comma operator of classes: a member and a non-member `operator,`,
// one returning a reference so that the commas chain, one returning void,
// chosen by overload resolution over the built-in comma; the built-in one
// for operands the functions do not take; the result's size in sizeof,
// and a class template whose member constant asks, through sizeof and a
// function template chosen by its signature, whether two types have one.
// A built-in comma whose right operand is an lvalue is one, a conditional
// of two lvalues included, and can be assigned to.
extern "C" int printf(const char *, ...);

struct Log {
    int items[8];
    int count;
    Log &operator,(int v) {
        items[count++] = v;
        return *this;
    }
};

struct Point { int x, y; };
struct Sum { int v; };
static Sum operator,(const Point &a, const Point &b) {
    Sum s;
    s.v = a.x * 10 + b.y;
    return s;
}

struct Quiet {};
static int quietCalls;
static void operator,(Quiet, int) { ++quietCalls; }

template <class T> T make();
template <bool B, class T> struct Only { typedef T type; };
template <class T> struct Only<false, T> {};
template <class T, class U> typename Only<(sizeof(make<T>(), make<U>()) > 0), char>::type probe(int);
template <class T, class U> int probe(...);
template <class T, class U> struct Commas {
    static const bool value = sizeof(probe<T, U>(0)) == 1;
};

int main()
{
    Log log;
    log.count = 0;
    (log, 3, 1, 4), 1;
    Point p = {2, 7}, q = {5, 9};
    Sum s = (p, q);
    int side = 0;
    int plain = (side = 4, side * 3);
    Quiet z;
    z, 1;
    z, 2;
    printf("%d %d %d %d %d %d\n", log.count, log.items[0], log.items[3], s.v, plain, quietCalls);
    int x = 0, y = 0, steps = 0;
    (++steps, side > 3 ? x : y) = 8;
    (++steps, (side < 3 ? x : y)) = 9;
    (++steps, x) += 1;
    printf("%d %d %d\n", x, y, steps);
    printf("%d %d %d\n", (int)sizeof((p, q)), (int)sizeof((log, 5)), (int)sizeof((side, p)));
    printf("%d %d %d\n", Commas<int, Point>::value, Commas<Point, Point>::value, Commas<Quiet, int>::value);
    return 0;
}
