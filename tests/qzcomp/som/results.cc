// Methods returning a structure (through the hidden result address) and a
// reference, with the environment check after each call: the check keeps
// the call's value.
#include "somobj.hh"
#pragma SOMCheckEnvironment on
extern "C" int printf(const char *, ...);
struct Pair { long a, b; };
class P : virtual public SOMObject {
#pragma SOMReleaseOrder(get, ref)
    long v;
public:
    P();
    virtual Pair get(Environment *ev);
    virtual long &ref(Environment *ev);
};
P::P() { v = 5; }
Pair P::get(Environment *ev) { Pair p = {v, v + 1}; ev->exception_type = 9; return p; }
long &P::ref(Environment *) { return v; }
int main() {
    Environment ev = {0, 0};
    P *p = new P;
    Pair q = p->get(&ev);
    p->ref(&ev) += 3;
    printf("%ld %ld %ld\n", q.a, q.b, p->ref(&ev));
    return 0;
}
