// Function templates over the class-template containers: a sort and a sum
// written once over iterators, deduced for the vector's and the list's
// nested iterator classes and for plain pointers; the containers' own
// program runs first.
#define main containersMain
#include "templates_containers.cc"
#undef main

template <class T> void exchange(T &a, T &b)
{
    T t = a;
    a = b;
    b = t;
}

template <class It> void sortRange(It first, It last)
{
    for (It i = first; i != last; ++i) {
        It j = i;
        ++j;
        for (; j != last; ++j)
            if (*j < *i)
                exchange(*i, *j);
    }
}

template <class It, class T> T sumRange(It first, It last, T start)
{
    for (; first != last; ++first)
        start += *first;
    return start;
}

template <class C> void show(const char *name, C &c)
{
    printf("%s:", name);
    for (typename C::iterator it = c.begin(); it != c.end(); ++it)
        printf(" %g", double(*it));
    printf("\n");
}

int main()
{
    containersMain();
    Vector<int> v;
    for (int i = 0; i < 9; ++i)
        v.push_back((i * 7) % 9 - 4);
    sortRange(v.begin(), v.end());
    show("vector", v);
    List<double> l;
    l.append(2.5);
    l.append(-1.25);
    l.append(0.5);
    l.append(-3.0);
    sortRange(l.begin(), l.end());
    show("list", l);
    long a[] = {9, -2, 7, 0, 3};
    sortRange(a, a + 5);
    printf("array %ld %ld %ld | %ld %g %g\n", a[0], a[2], a[4], sumRange(a, a + 5, 0L),
           sumRange(l.begin(), l.end(), 0.0), sumRange(v.begin(), v.end(), 0.5));
    return 0;
}
