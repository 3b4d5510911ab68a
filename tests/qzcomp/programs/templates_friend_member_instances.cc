// A class befriending one instance of another class's member template
// (`friend B A::make<B>();`, `friend int A::create<B, const char *>(...)`):
// that instance reads the class's private members, called explicitly and
// with its last argument deduced.
extern "C" int printf(const char *, ...);

struct A {
    template <class T> T make() { return T(7); }
    template <class T, class U> static int create(U u) { T t(u[0]); return t.secret * 2; }
    template <class T> int peek(const T &t) const { return t.secret + 100; }
};

class B {
    friend B A::make<B>();
    friend int A::create<B, const char *>(const char *);
    friend int A::peek<B>(const B &) const;
    int secret;
    B(int s) : secret(s) {}
public:
    int value() const { return secret; }
};

int main()
{
    A a;
    B b = a.make<B>();
    printf("%d %d %d\n", b.value(), A::create<B>("test"), a.peek(b));
    return 0;
}
