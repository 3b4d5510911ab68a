// The tests' own declarations of the SOM run-time that Direct-to-SOM
// classes are built on: the root class, the environment record and the
// run-time functions the compiler calls.
#ifndef QZ_TESTS_SOMOBJ_HH
#define QZ_TESTS_SOMOBJ_HH
#pragma direct_to_som on

struct Environment {
    unsigned long exception_type;
    void *exception_data;
};

class SOMClass;

extern "C" {
void *somNewObjectInstance(void *classData, long major, long minor);
void *somReleaseObjectReference(void *object);
void *somParentNumResolve(void *classData, int parent, void *method);
}

class SOMObject : virtual __somobject {
#pragma SOMCallStyle OIDL
#pragma SOMReleaseOrder(somDefaultInit, somDestruct, somPrintSelf)
public:
    void somDefaultInit();
    void somDestruct();
    virtual void somPrintSelf();
};

#endif
