// Direct-to-SOM objects through the tests' SOM runtime: creation and
// release with each class's somInit and somUninit, methods through the
// introducing class's ClassData, overrides chosen by the object's class,
// parent calls, instance data of several classes in one object, a local
// SOM object and the environment check.
#include "somobj.hh"

extern "C" int printf(const char *, ...);

class Shape : virtual public SOMObject {
#pragma SOMReleaseOrder(area, scale, describe)
    long size;
public:
    Shape();
    ~Shape();
    virtual long area(Environment *ev);
    virtual void scale(Environment *ev, long by);
    virtual void describe(Environment *ev);
};
Shape::Shape() { size = 2; printf("Shape made\n"); }
Shape::~Shape() { printf("Shape released\n"); }
long Shape::area(Environment *) { return size * size; }
void Shape::scale(Environment *ev, long by)
{
    if (by <= 0) {
        ev->exception_type = 3;
        return;
    }
    size *= by;
}
void Shape::describe(Environment *ev) { printf("shape of area %ld\n", area(ev)); }

class Square : virtual public Shape {
#pragma SOMReleaseOrder(side)
    long extra;
public:
    Square();
    ~Square();
    long area(Environment *ev);
    void describe(Environment *ev);
    virtual long side(Environment *ev);
};
Square::Square() { extra = 1; printf("Square made\n"); }
Square::~Square() { printf("Square released\n"); }
// The parent's method, through the run-time, on the implicit object.
long Square::area(Environment *ev) { return Shape::area(ev) + extra; }
void Square::describe(Environment *ev)
{
    printf("square: ");
    Shape::describe(ev);
}
long Square::side(Environment *ev) { return area(ev) - extra; }

class Named : virtual public SOMObject {
#pragma SOMCallStyle OIDL
#pragma SOMReleaseOrder(tag)
    long id;
public:
    Named();
    virtual long tag();
    void somPrintSelf();
};
Named::Named() { id = 40; }
long Named::tag() { return id; }
void Named::somPrintSelf() { printf("named %ld\n", id); }

// Two parents: the instance data of each stays its own.
class Label : virtual public Square, virtual public Named {
#pragma SOMCallStyle OIDL
#pragma SOMReleaseOrder(both)
public:
    virtual long both();
};
long Label::both()
{
    Environment ev = {0, 0};
    return side(&ev) * 100 + tag();
}

#pragma SOMCheckEnvironment on

long inScope()
{
    Environment ev = {0, 0};
    Square local;
    local.scale(&ev, 3);
    return local.area(&ev);
}

int main()
{
    Environment ev = {0, 0};
    Shape *s = new Shape;
    Shape *q = new Square;
    printf("%ld %ld\n", s->area(&ev), q->area(&ev));
    q->scale(&ev, 2);
    s->describe(&ev);
    q->describe(&ev);
    printf("side %ld\n", static_cast<Square *>(q)->side(&ev));
    q->scale(&ev, 0);
    printf("after the check %lu\n", ev.exception_type);
    s->somPrintSelf();
    delete s;
    delete q;
    printf("in scope %ld\n", inScope());
    Label *l = new Label;
    printf("both %ld\n", l->both());
    l->somPrintSelf();
    delete l;
    return 0;
}
