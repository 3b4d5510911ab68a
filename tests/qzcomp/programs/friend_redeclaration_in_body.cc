// A friend declaration met while a function's body is read (the class
// template that declares it is instantiated by the body) redeclares the
// function; the body's parameters stay the definition's.
extern "C" int printf(const char *, ...);

template <typename T> struct Box {
    T x;
    Box(T t) : x(t) {}
    friend Box<int> widen(const Box<unsigned> &, int);
};

Box<int> widen(const Box<unsigned> &from, int add)
{
    Box<int> result(int(from.x) + add);
    return result;
}

int main()
{
    printf("%d\n", widen(Box<unsigned>(40), 2).x);
    return 0;
}
