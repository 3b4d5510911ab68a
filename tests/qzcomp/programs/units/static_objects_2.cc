// The second unit of static_objects.cc.
#include "static_objects.h"

K other(30);
static E few[2];

int otherLocal() {
    static K inner(40);
    return inner.id + few[1].id;
}
