// Friends defined in a class template are found through the arguments of
// a call even where the instance is named only by a reference parameter,
// before anything else made the instance.
extern "C" int printf(const char *, ...);

namespace shapes {
template <class T> struct Box {
    T v;
    friend int area(const Box &b) { return int(b.v) * 2; }
    friend int operator*(const Box &b, int k) { return int(b.v) * k; }
};
}

int measure(const shapes::Box<short> &b) { return area(b) + b * 3; }
int measure(const shapes::Box<char> &b) { return area(b) * 100; }

int main()
{
    shapes::Box<short> s = {7};
    shapes::Box<char> c = {2};
    printf("%d %d\n", measure(s), measure(c));
    return 0;
}
