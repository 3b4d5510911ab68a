// Default arguments of function templates and of member templates of class
// templates: they use the instance's arguments (the function's own and the
// class's), and their names that depend on no argument are those seen
// where the template is defined.
extern "C" int printf(const char *, ...);

int pick(long) { return 1; }
template <class T> int f(T, int k = int(sizeof(T)) * 10 + pick(0)) { return k; }
int pick(int) { return 2; }

template <class T> struct S {
    template <class U> int g(U, int k = int(sizeof(T)) * 10 + int(sizeof(U))) { return k; }
};

int main()
{
    S<char> s;
    printf("%d %d %d %d\n", f('c'), f(1.0), f(1, 7), s.g(2));
    return 0;
}
