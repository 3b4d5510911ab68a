// A cast gives a pointer of the type it names, qualifiers included, whatever
// it converts: 0, another integer, a pointer to another type or the result
// of another cast. Overloads, deduction and partial specialisations see the
// const the cast wrote.
extern "C" int printf(const char *, ...);

const char *f(int *) { return "int *"; }
const char *f(const int *) { return "const int *"; }
const char *f(volatile int *) { return "volatile int *"; }

template <class T> struct is_const { enum { value = 0 }; };
template <class T> struct is_const<const T> { enum { value = 1 }; };
template <class T> int pointee_is_const(T *) { return is_const<T>::value; }
template <class T> struct Kind { static const char *name() { return "plain"; } };
template <class T> struct Kind<const T *> { static const char *name() { return "to const"; } };
template <class T> const char *kind(T) { return Kind<T>::name(); }

int main() {
    char buffer[8] = {0};
    long address = 0;
    int *plain = 0;
    printf("%s\n", f((const int *)0));
    printf("%s\n", f((volatile int *)0));
    printf("%s\n", f((const int *)address));
    printf("%s\n", f((const int *)(void *)buffer));
    printf("%s\n", f((const int *)(char *)buffer));
    printf("%s\n", f((const int *)plain));
    printf("%s\n", f((int *)(const int *)0));
    printf("%d %d %d\n", pointee_is_const((const int *)0), pointee_is_const((const char *)buffer),
           pointee_is_const((int *)0));
    printf("%s %s\n", kind((const double *)0), kind((double *)0));
    return 0;
}
