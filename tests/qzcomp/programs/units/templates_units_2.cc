// The second unit of templates_units.cc: the same instances and one of its
// own.
int init(int v);

template <class T> struct Dyn {
    static int value;
    static int counter;
    int get() { return value + counter; }
    int twice();
};
template <class T> int Dyn<T>::value = init(sizeof(T));
template <class T> int Dyn<T>::counter = 3;
template <class T> int Dyn<T>::twice() { return get() * 2; }

int other()
{
    Dyn<int> d;
    return d.twice() * 10 + Dyn<char>::value;
}
