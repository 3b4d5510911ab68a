// The class both units of the version programs know.
#include "somobj.hh"

extern "C" int printf(const char *, ...);

class Widget : virtual public SOMObject {
#pragma SOMReleaseOrder(value)
public:
    Widget();
    virtual long value(Environment *ev);
};
