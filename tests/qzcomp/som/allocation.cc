// A SOM class's own operator new and delete: the run-time allocates its
// objects, and those of a class derived from it, through them, passing the
// class object as the hidden first parameter.
#include "somobj.hh"

extern "C" {
int printf(const char *, ...);
void *calloc(unsigned int, unsigned int);
void free(void *);
}

static int live;

class Pooled : virtual public SOMObject {
#pragma SOMReleaseOrder(get)
    long value;
public:
    Pooled();
    virtual long get(Environment *ev);
    void *operator new(unsigned int size);
    void operator delete(void *object);
};
Pooled::Pooled() { value = 7; }
long Pooled::get(Environment *) { return value; }
void *Pooled::operator new(unsigned int size)
{
    ++live;
    printf("new %s\n", __theclass ? "for a class" : "without a class");
    return calloc(1, size);
}
void Pooled::operator delete(void *object)
{
    --live;
    printf("delete %s\n", __theclass ? "for a class" : "without a class");
    free(object);
}

class Bigger : virtual public Pooled {
#pragma SOMReleaseOrder(twice)
public:
    virtual long twice(Environment *ev);
};
long Bigger::twice(Environment *ev) { return 2 * get(ev); }

int main()
{
    Environment ev = {0, 0};
    Pooled *p = new Pooled;
    Bigger *b = new Bigger;
    printf("%ld %ld live %d\n", p->get(&ev), b->twice(&ev), live);
    delete p;
    delete b;
    printf("live %d\n", live);
    return 0;
}
