// The template both units of templates_units.cc instantiate.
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
