// A class whose members' classes copy both from `K &` and from `const K &`
// gets implicit copy functions that take a const source; a mutable member
// of a const source is copied through the non-const overload.
extern "C" int printf(const char *, ...);

static int log_;

struct Ptr {
    int v;
    Ptr(int x) : v(x) {}
    Ptr(Ptr &o) : v(o.v + 1) { log_ = log_ * 10 + 1; }
    Ptr(const Ptr &o) : v(o.v + 2) { log_ = log_ * 10 + 2; }
    Ptr &operator=(Ptr &o) { v = o.v + 10; log_ = log_ * 10 + 3; return *this; }
    Ptr &operator=(const Ptr &o) { v = o.v + 20; log_ = log_ * 10 + 4; return *this; }
};

struct Holder {
    Holder(int a, int b) : shared(a), fixed(b) {}
    mutable Ptr shared;
    Ptr fixed;
};

static void assign(Holder &dst, const Holder &src) { dst = src; }

int main()
{
    const Holder a(1, 2);
    Holder b(5, 6);
    assign(b, a);
    printf("%d %d %d\n", b.shared.v, b.fixed.v, log_);
    log_ = 0;
    Holder c(a);
    printf("%d %d %d\n", c.shared.v, c.fixed.v, log_);
    log_ = 0;
    Holder d(b);
    printf("%d %d %d\n", d.shared.v, d.fixed.v, log_);
    return 0;
}
