// Members named through a class template's id after `.` and `->`
// (`d.B<int>::i`, `p->B<int>::get()`, `d.template B<T>::get()` in a
// template): the id names a base, whose member is reached even where the
// derived class hides it, and a virtual one so named is called directly.
extern "C" int printf(const char *, ...);

template <class T> struct B {
    T i;
    int get() const { return 1; }
    virtual int kind() const { return 10; }
};
template <class T> struct D : B<T> {
    int get() const { return 2; }
    int kind() const { return 20; }
};

template <class T> int viaTemplate(D<T> &d)
{
    d.template B<T>::i = 5;
    return d.template B<T>::get() * 100 + d.get() * 10 + d.template B<T>::i + d.template B<T>::kind();
}

template <class T> struct H : B<T> {
    int both() const { return this->template B<T>::get() + this->kind(); }
};

int main()
{
    D<int> d;
    d.B<int>::i = 3;
    D<int> *p = &d;
    printf("%d %d %d %d\n", d.B<int>::i, d.B<int>::get(), p->B<int>::get(), p->get());
    printf("%d %d\n", p->B<int>::kind(), p->kind());
    printf("%d\n", viaTemplate(d));
    H<char> h;
    printf("%d\n", h.both());
    return 0;
}
