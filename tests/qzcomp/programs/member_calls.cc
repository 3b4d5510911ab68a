// Member functions defined in their classes, called through objects,
// pointers, references and the implicit this; overloads, static and const
// members, and members in the conventions that pass the object on the stack.
extern "C" int printf(const char *, ...);

struct Counter {
    int n;
    int step;
    void add(int k) { n += k * step; }
    void addTwice(int k) {
        add(k);
        this->add(k);
    }
    int get() const { return n; }
    int scaled(int by = 10) const { return n * by; }
};

struct Shape {
    int w, h;
    int area() const { return w * h; }
    int over(int v) { return v + 1; }
    int over(const char *s) { return s[0]; }
    int over(int a, int b) { return a * b; }
    static int twiceOf(int v) { return 2 * v; }
    int __stdcall callee(int v) { return w * v; }
    int __cdecl caller(int v) { return h - v; }
    int __fastcall fast(int a, int b) { return w * a + b; }
    // The variable arguments are never read. count enters the result as a plain number, so sum(3,
    // 1, 2, 3) gives 3 + 6 = 9.
    int sum(int count, ...) { return count + w; }
    // v is long long, so w is widened before the multiplication and 6 * 1000000000000 keeps its
    // full value.
    long long wide(long long v) const { return v * w; }
    // The sum is formed in int, then cut to char: 'a' with h = 7 gives 104.
    char narrow(char c) const { return char(c + h); }
};

static void bump(Counter &r) { r.add(2); }
static int areaOf(const Shape *s) { return s->area(); }
static Counter counter;
static Shape shape;

extern "C" int main() {
    counter.n = 1;
    counter.step = 2;
    counter.add(3);
    Counter *p = &counter;
    p->add(1);
    bump(counter);
    // n has gone 1, 7, 9, 13 by here. This call adds 2 twice, so the next line prints 17 17 170
    // 51.
    p->addTwice(1);
    printf("%d %d %d %d\n", counter.get(), p->get(), p->scaled(), counter.scaled(3));

    shape.w = 6;
    shape.h = 7;
    Shape *s = &shape;
    printf("%d %d %d %d %d\n", areaOf(s), s->over(4), s->over("A"), shape.over(5, 6), Shape::twiceOf(8));
    printf("%d %d %d %d\n", shape.twiceOf(9), s->callee(3), s->caller(2), s->fast(2, 5));
    printf("%lld %d %d\n", s->wide(1000000000000LL), s->narrow('a'), s->sum(3, 1, 2, 3));
    // The exit status is 17 + 42 = 59, so success is not zero here.
    return counter.get() + s->area();
}
