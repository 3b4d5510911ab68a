// A class template befriending a member template of another class
// template's instance for its own argument (`template <class U> friend
// void S<T>::f(U);`): each instance reads that declarator, whose parameter
// list names the friend's own parameter after the qualifying instance's
// members, and the member template's instances read the private members.
// The class is used both before and inside the member template's body.
extern "C" int printf(const char *, ...);

template <class T> class C;

template <class T> struct S {
    template <class U> int f(U u)
    {
        C<T> ct;
        ct.i = int(u) + int(sizeof(T));
        return ct.i;
    }
    typedef T value;
};

template <class T> class C {
    template <class U> friend int S<T>::f(U);
    int i;

public:
    C() : i(0) {}
};

int main()
{
    C<char> early;
    (void)early;
    S<int> si;
    S<char> sc;
    printf("%d %d %d\n", si.f(3.0), si.f(5), sc.f(1L));
    return 0;
}
