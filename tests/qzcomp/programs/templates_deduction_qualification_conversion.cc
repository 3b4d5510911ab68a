// A parameter more qualified under its outer pointer than the argument
// deduces through the qualification conversion: `const T *` from `int **`
// gives T = `int *`, and `const T *const *` from `char ***` gives `char *`;
// the same with volatile, beside a second parameter that takes T plainly,
// and against an argument already as qualified.
extern "C" int printf(const char *, ...);

template <class T> int count(const T *b, const T *e) { return int(e - b); }
template <class T> int deep(const T *const *) { return int(sizeof(T)); }
template <class T> int vol(volatile T *) { return int(sizeof(T)); }
template <class T> int same(T *a, const T *b) { return int(b - a); }
template <class T> T first(const T *p) { return *p; }

int main()
{
    int a = 1, b = 2;
    int *arr[3] = {&a, &b, &a};
    int **p = arr;
    char c = 'c', *pc = &c, **ppc = &pc, ***pppc = &ppc;
    const int *cp = &b;
    printf("%d %d\n", count(p, p + 3), count(arr, arr + 2));
    printf("%d %d\n", deep(pppc), vol(ppc));
    printf("%d %d\n", same(p, p + 2), count(&cp, &cp + 1));
    printf("%d %c\n", *first(p + 1), *first(ppc));
    return 0;
}
