// Friend functions defined in their class read the class's names as its
// members do: unqualified statics, enumerators and member types in the body
// and in default arguments, and private ones named through the class in a
// default argument, which the friend may reach.
extern "C" int printf(const char *, ...);

class Counter {
    static const int step = 7;
    static int total;
    enum { base = 100 };
    typedef long Wide;
    int own;

public:
    Counter(int v) : own(v) {}
    friend int bump(Counter &c, int by = Counter::step) { return c.own += by; }
    friend long widened(const Counter &c, int extra = step + base)
    {
        Wide w = c.own;
        total += extra;
        return w * base + extra;
    }
    friend int seen(const Counter &) { return total; }
};
int Counter::total = 1;

template <class T> class Holder {
    static const int fallback = sizeof(T) * 10;
    T kept;

public:
    Holder(T t) : kept(t) {}
    friend T orDefault(const Holder &h, int bias = fallback) { return T(h.kept + bias); }
    friend int scaleOf(const Holder &, int times = Holder::fallback / 10) { return times * fallback; }
};

int main()
{
    Counter c(5);
    int first = bump(c);
    int second = bump(c, 3);
    long w = widened(c);
    long v = widened(c, 1);
    printf("counter %d %d %ld %ld %d\n", first, second, w, v, seen(c));
    Holder<char> hc('a');
    Holder<double> hd(0.5);
    printf("holder %d %g %d %d\n", orDefault(hc), orDefault(hd, 2), scaleOf(hc), scaleOf(hd, 3));
    return 0;
}
