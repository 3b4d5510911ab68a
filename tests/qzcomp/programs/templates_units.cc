// Instances used by two units (the other is units/templates_units_2.cc):
// each unit defines the static data members and member functions of the
// instances it uses; the link keeps one of each, and a dynamic initialiser
// runs once for an instance both units initialise.
extern "C" int printf(const char *, ...);

int init(int v)
{
    printf("init %d\n", v);
    return v;
}

#include "units/templates_units.h"

int other();

int main()
{
    Dyn<int> d;
    ++Dyn<int>::counter;
    printf("%d %d %d\n", d.get(), Dyn<short>::value, d.twice());
    printf("other %d\n", other());
    return 0;
}
