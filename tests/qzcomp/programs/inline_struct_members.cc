// Members taking and returning small structures and unions by value,
// expanded where the build expands them (and deferred where it defers):
// a structure of one double, of two floats, of a long long, and a union
// of a float and its bits.
extern "C" int printf(const char *, ...);

struct Plain { double v; };
struct Pair { float a, b; };
struct Wide { long long v; };
union Bits { float f; unsigned w; };

struct Box {
    double scale;
    Plain plain(double i) const { Plain p; p.v = i * scale; return p; }
    double unwrap(Plain p, double i) const { return p.v + i; }
    float first(Pair q) const { return q.a; }
    Pair swap(Pair q) const { Pair r; r.a = q.b; r.b = q.a; return r; }
    long long widen(Wide w) const { return w.v + 1; }
    unsigned bits(Bits u) const { return u.w; }
    float value(Bits u) const { return u.f; }
};

int main()
{
    Box b;
    b.scale = 2.0;
    Plain p = b.plain(1.5);
    Pair q;
    q.a = 0.5f;
    q.b = 4.0f;
    Wide w;
    w.v = 0x7fffffffeLL;
    Bits u;
    u.f = 1.0f;
    printf("%g %g\n", p.v, b.unwrap(p, 1.5));
    printf("%g %g\n", (double)b.first(q), (double)b.first(b.swap(q)));
    printf("%lld\n", b.widen(w));
    printf("%x %g\n", b.bits(u), (double)b.value(u));
    return 0;
}
