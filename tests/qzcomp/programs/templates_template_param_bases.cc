// Bases named by a template template parameter with arguments (`T<0>`,
// `virtual T<void>`): each instance derives from the instance its argument
// makes, whose members and layout it then has.
extern "C" int printf(const char *, ...);

template <int N> struct Count { int count; int get() const { return count + N; } };
template <class U> struct Tag { int tag; };

template <template <int> class T> struct Holder : T<5> {
    int own;
    int sum() const { return this->get() + own; }
};
template <template <class> class T> struct Shared : virtual T<void> {
    int s;
};
template <template <class> class T> struct Both : Shared<T> {
    int b;
};

int main()
{
    Holder<Count> h;
    h.count = 10;
    h.own = 100;
    Both<Tag> x;
    x.tag = 7;
    x.s = 8;
    x.b = 9;
    Tag<void> *t = &x;
    printf("%d %d %d\n", h.sum(), (int)sizeof(Holder<Count>), h.get());
    printf("%d %d %d %d\n", t->tag, x.s + x.b, (int)sizeof(Shared<Tag>), (int)sizeof(Both<Tag>));
    return 0;
}
