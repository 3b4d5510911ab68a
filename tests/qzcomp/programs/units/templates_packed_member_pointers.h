// What the programs of packed member bodies with pointers to members share
// besides the output: the `road(long)` their bodies bind to where they are
// read at the definition (each program declares the `road(int)` an instance
// reading the body again finds after its templates), a virtual base, a
// dependent base whose size each argument sets, and the main that shows
// each program's instances (its `show`) for arguments of different sizes
// and alignments, one with a destructor that prints.
#include "templates_packed_more.h"

int road(long) { return 0; }

struct V {
    int v;
    V() : v(7) {}
};

template <class T> struct Front {
    T front;
    Front() : front(3) {}
};

template <class T> void show(const char *name, const T &value);

int main()
{
    show<char>("char", 'A');
    show<int>("int", 70);
    show<double>("double", 2.75);
    Loud loud(9);
    show<Loud>("Loud", loud);
    return 0;
}
