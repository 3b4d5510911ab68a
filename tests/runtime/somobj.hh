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

extern "C" {
void __som_check_new(void *object);
void __som_check_ev(void *ev);
void *__som_new(void *classData, long major, long minor);
}

// The root class, built by the tests' runtime (som.c). Constructors of
// derived classes take over its somInit and destructors its somUninit; the
// run-time calls each class's own, bases first on creation and last on
// release.
class SOMObject : virtual __somobject {
#pragma SOMCallStyle OIDL
#pragma SOMReleaseOrder(somInit, somUninit, somPrintSelf)
public:
    SOMObject();
    ~SOMObject();
    // Prints the object's class name.
    virtual void somPrintSelf();
};

#endif
