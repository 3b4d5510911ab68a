// Operator functions of classes, members and non-members, chosen by
// overload resolution over the built-in operators; conversion functions in
// conditions, switch, initializers and arithmetic and, returning a
// reference, in reference binding; calls of class objects, by operator()
// and through conversions to a function pointer, a reference to a function
// and a reference to a function pointer.
extern "C" int printf(const char *, ...);

struct Vec {
    int x, y;
    Vec &operator+=(const Vec &o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    int operator[](int i) const { return i ? y : x; }
    bool operator==(const Vec &o) const { return x == o.x && y == o.y; }
    int operator()(int k) const { return x * k + y; }
    int operator-(int k) const { return x - k; }
};

static int operator*(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y; }
static bool operator<(const Vec &a, int limit) { return a.x + a.y < limit; }

struct Level {
    int v;
    operator int() const { return v; }
};

struct Flag {
    int on;
    operator bool() const { return on != 0; }
};

struct Box {
    int v;
};

struct Holder {
    Box box;
    operator Box &() { return box; }
};

static int read(Box &b) { return b.v; }
static Box &same(Box &b) { return b; }

static Vec a, b;
static Holder holder;
static Level level;
static Flag yes, no;

static int twice(int v) { return 2 * v; }

typedef int (*IntFn)(int);
typedef int (&IntRef)(int);
struct ToPointer {
    IntFn f;
    operator IntFn() { return f; }
};
struct ToReference {
    IntFn f;
    operator IntRef() { return *f; }
};
struct ToPointerRef {
    IntFn f;
    operator const IntFn &() { return f; }
};

extern "C" int main() {
    a.x = 1;
    a.y = 2;
    b.x = 3;
    b.y = 4;
    a += b;
    printf("%d %d %d %d %d\n", a[0], a[1], a == b, a * b, a == a);
    printf("%d %d %d %d\n", a(10), a - 1, a < 11, a < 10);
    level.v = 7;
    int n = level;
    printf("%d %d %d\n", n, level + 1, twice(level));
    switch (level) {
    case 7: printf("seven\n"); break;
    default: printf("other\n"); break;
    }
    yes.on = 1;
    no.on = 0;
    if (yes)
        printf("yes\n");
    if (!no)
        printf("not no\n");
    printf("%d %d\n", yes && !no ? 1 : 0, no || yes);
    holder.box.v = 5;
    same(holder).v += 1;
    printf("%d %d\n", read(holder), holder.box.v);
    ToPointer tp = {twice};
    ToReference tr = {twice};
    ToPointerRef tq = {twice};
    printf("%d %d %d\n", tp(1), tr(2), tq(3));
    return a[1] + level;
}
