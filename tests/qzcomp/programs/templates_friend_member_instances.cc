// A class befriending one instance of another class's member template
// (`friend B A::make<B>();`, `friend int A::create<B, const char *>(...)`):
// that instance reads the class's private members, called explicitly and
// with its last argument deduced; a class template befriending its
// argument's instances of a function template and an operator template
// (`friend T peek<T>(...)`, `operator<< <T>`), which calls then choose
// over declaring functions of their own.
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

template <class T> class Box;
template <class T> int operator<<(int o, const Box<T> &b);
template <class T> T peek(const Box<T> &b);
template <class T> class Box {
    friend int operator<< <T>(int o, const Box<T> &b);
    friend T peek<T>(const Box<T> &b);
    T held;
public:
    explicit Box(T t) : held(t) {}
};
template <class T> int operator<<(int o, const Box<T> &b) { return o * 1000 + int(b.held); }
template <class T> T peek(const Box<T> &b) { return T(b.held + 1); }

int main()
{
    A a;
    B b = a.make<B>();
    printf("%d %d %d\n", b.value(), A::create<B>("test"), a.peek(b));
    Box<char> box('A');
    printf("%d %c\n", 2 << box, peek(box));
    return 0;
}
