// The second unit of templates_units.cc: the same instances and one of its
// own.
int init(int v);

#include "templates_units.h"

int other()
{
    Dyn<int> d;
    return d.twice() * 10 + Dyn<char>::value;
}
