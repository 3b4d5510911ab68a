// Static member functions of class templates that give or take the class
// (`static C make(int)`, `static C *find(int)`, `static int weigh(C)`),
// called from member bodies (unqualified and through the class's name) and
// from outside the class. The argument types differ in size and alignment,
// and one has a destructor that prints, so that some instances pass and
// return the class in registers and others through the caller's copy and
// storage. Under the ISO template rules the bodies are read where the class
// is defined and each instance calls its own functions.
#include "units/templates_packed_more.h"

template <class T> struct Pool {
    T v;
    int n;
    static Pool slots[3];
    static int made;
    static Pool make(int k)
    {
        ++made;
        return Pool(T(k), k * 2);
    }
    static Pool *find(int k) { return k >= 0 && k < 3 ? &slots[k] : 0; }
    static int weigh(Pool p) { return int(p.v) + p.n; }
    static Pool larger(const Pool &a, Pool b)
    {
        int wa = weigh(a);
        int wb = weigh(b);
        return wa > wb ? a : b;
    }
    Pool() : v(), n(0) {}
    Pool(T x, int k) : v(x), n(k) {}
    int fresh() const
    {
        Pool p = make(n + 1);
        return p.n + make(3).n + Pool::make(4).n;
    }
    int lookup() const
    {
        Pool *p = find(n);
        if (!p)
            return -1;
        p->n += 10;
        Pool *none = find(7);
        return Pool::find(n)->n + (none ? 1 : 0);
    }
    int weighed() const
    {
        int own = weigh(*this);
        int made = Pool::weigh(make(2));
        Pool l = larger(*this, make(1));
        return own + made + l.n;
    }
};

template <class T> Pool<T> Pool<T>::slots[3];
template <class T> int Pool<T>::made = 0;

template <class T> void show(const char *name, const T &value)
{
    printf("%s:\n", name);
    Pool<T> p(value, 1);
    printf(" fresh %d\n", p.fresh());
    printf(" lookup %d\n", p.lookup());
    printf(" weighed %d\n", p.weighed());
    Pool<T> q = Pool<T>::make(5);
    int weight = Pool<T>::weigh(q);
    printf(" outside %d %d %d\n", q.n, weight, Pool<T>::find(1)->n);
    printf(" made %d\n", Pool<T>::made);
}

int main()
{
    show<char>("char", 'A');
    show<int>("int", 70);
    show<double>("double", 2.75);
    show<Loud>("Loud", Loud(9));
    return 0;
}
