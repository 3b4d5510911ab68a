// A function or object with C linkage declared in several namespaces is one
// entity: names found for it through using-directives of those namespaces
// and the global one are not ambiguous, in a call, for the address of the
// function and for the object.
extern "C" int printf(const char *, ...);

namespace first {
extern "C" int counted();
extern "C" int shared;
}
namespace second {
extern "C" int counted();
}

extern "C" int counted() { return 7; }
extern "C" int shared;
int shared = 5;

using namespace first;
using namespace second;

int main()
{
    int (*p)() = counted;
    int (*q)() = &counted;
    shared += 1;
    printf("%d %d %d %d %d\n", counted(), p(), q(), shared, first::shared);
    return 0;
}
