// Member bodies of class templates that use the class's own enumerators:
// those of an enumeration whose values depend on nothing are the same
// constants in every instance (in expressions, case labels and bounds of
// local arrays); those whose values depend on the parameters differ per
// instance. Under the ISO template rules bodies of the first kind are read
// once where the class is defined, the others again per instance.
extern "C" int printf(const char *, ...);

template <class T> struct Ring {
    enum { Capacity = 4, Mask = Capacity - 1 };
    enum Mode { Idle, Filling = 5, Full };
    enum { Width = sizeof(T), Odd = 7 };
    T slots[Capacity];
    int head, mode;
    Ring() : head(0), mode(Idle) {}
    void push(T v)
    {
        slots[head & Mask] = v;
        ++head;
        mode = head >= Capacity ? Full : Filling;
    }
    int describe() const
    {
        switch (mode) {
        case Idle: return 0;
        case Filling: return 10 + head;
        case Full: return 100 + (head & Mask);
        }
        return -1;
    }
    int scratch() const
    {
        int tmp[Capacity + 1];
        for (int i = 0; i <= Capacity; ++i)
            tmp[i] = i * Mask;
        return tmp[Capacity] + int(sizeof tmp);
    }
    int bits() const { return Width * 8 + Odd; }
    bool full() const { return mode == Full; }
};

int main()
{
    Ring<char> a;
    Ring<double> b;
    printf("%d %d\n", a.describe(), b.describe());
    for (int i = 0; i < 5; ++i) {
        a.push(char('a' + i));
        if (i < 2)
            b.push(i * 1.5);
    }
    printf("%d %d %d %d\n", a.describe(), b.describe(), int(a.full()), int(b.full()));
    printf("%d %d %d %d\n", a.scratch(), b.scratch(), a.bits(), b.bits());
    printf("%c %g %d %d\n", a.slots[0], b.slots[1], int(Ring<int>::Mask), int(Ring<short>::Full));
    return 0;
}
