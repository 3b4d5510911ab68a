// A reference to a const pointer binds a plain pointer lvalue, deducing
// through the const it adds, and orders against a pointer by value and
// against a reference to const as the pointer it refers to: the outer
// qualifiers count only between two references.
extern "C" int printf(const char *, ...);

template <class T> int byPointer(T *) { return 1; }
template <class T> int byPointer(T &) { return 2; }
template <class T> int byPointer(const T &) { return 3; }

template <class T> int toConst(const T *const &) { return 4; }
template <class T> int toConst(T *const &) { return 5; }
template <class T> int toConst(T *) { return 6; }

template <class T> int constPointer(T *const &) { return 7; }
template <class T> int constPointer(const T &) { return 8; }

template <class T> int alone(T *const &p) { return p ? int(sizeof(T)) : -1; }

int main()
{
    const int c = 1;
    int i = 2;
    const int *cp = &c;
    int *ip = &i;
    char ch = 'x';
    char *chp = &ch;
    printf("%d %d %d %d\n", byPointer(cp), byPointer(ip), byPointer(c), byPointer(i));
    printf("%d\n", toConst(cp));
    printf("%d %d\n", constPointer(cp), constPointer(ip));
    printf("%d %d\n", alone(chp), alone(ip));
    return 0;
}
