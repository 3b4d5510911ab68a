// Objects with static storage: globals of two units built at start-up in
// the order of their unit, arrays of class objects and members that are
// arrays, a global whose value is computed at start-up, and local statics
// built on first passage; all destroyed at exit in the reverse order of
// their construction, local statics among the globals.
// clang-flags: -fno-threadsafe-statics
#include "units/static_objects.h"

int E::made = 0;

static int next() {
    static int n = 100;
    return ++n;
}

K first(1);
int computed = next();
K second(2);
E row[3];

struct Holder {
    E pair[2];
    K k;
    Holder() : k(9) { printf("Holder\n"); }
    ~Holder() { printf("~Holder\n"); }
};
Holder holder;

// Aggregates with a destructor, initialized from braces.
struct Agg {
    int a, b;
    ~Agg() { printf("~Agg(%d,%d)\n", a, b); }
};
Agg braced = {5, 6};

static int local(int i) {
    static K once(i);
    static Agg pair = {i, i + 1};
    return once.id + pair.b;
}

extern "C" int main() {
    printf("main %d %d\n", computed, other.id);
    printf("local %d\n", local(50));
    printf("local %d\n", local(51));
    printf("other local %d\n", otherLocal());
    Agg automatic = {7, 8};
    printf("braced %d %d\n", braced.b, automatic.a);
    return 0;
}
