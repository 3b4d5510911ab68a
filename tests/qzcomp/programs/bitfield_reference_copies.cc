// A const reference bound to a bit-field is bound to a copy of its value,
// whatever the field's declared type: as a parameter of a function and of
// a function template that deduces from the field, as a local reference,
// for signed fields whose sign must be kept, for fields read as a smaller
// unit, and for a field of a const object; the copy does not follow later
// stores to the field.
extern "C" int printf(const char *, ...);

struct Bits {
    signed char small : 3;
    int wide : 5;
    unsigned int high : 12;
    int after : 7;
};

int byValue(const int &x) { return x; }
int bySmall(const signed char &x) { return x * 2; }

template <class T> int deduced(const T &x) { return int(x) + 1000; }
template <class T> int constDeduced(T &x) { return int(x) - 1000; }

int main()
{
    Bits b;
    b.small = -3;
    b.wide = -11;
    b.high = 3001;
    b.after = 45;
    const signed char &r = b.small;
    const int &w = b.wide;
    b.small = 2;
    b.wide = 7;
    printf("%d %d %d %d\n", r, w, b.small, b.wide);
    printf("%d %d %d\n", byValue(b.wide), byValue(b.high), bySmall(b.small));
    printf("%d %d %d\n", deduced(b.small), deduced(b.wide), deduced(b.after));
    const Bits c = b;
    printf("%d %d\n", constDeduced(c.high), constDeduced(c.after));
    return 0;
}
