// A friend function defined in a class takes a default argument read in the
// class once it is complete: it names a static member declared after it,
// in a plain class and in a class template's instance.
extern "C" int printf(const char *, ...);

struct Plain {
    friend int plainFlag(const Plain &, int v = Plain::later) { return v; }
    static int later;
};
int Plain::later = 11;

template <typename T> struct Holder {
    friend T holderFlag(const Holder &, T v = Holder::later) { return v; }
    static T later;
};
template <class T> T Holder<T>::later = T(22);

int main()
{
    Plain p;
    Holder<int> h;
    Holder<long> hl;
    printf("plain %d %d\n", plainFlag(p), plainFlag(p, 1));
    printf("holder %d %d %ld\n", holderFlag(h), holderFlag(h, 2), holderFlag(hl));
    return 0;
}
