// A small SOM run-time for the test programs: it builds each class, the
// first time an object of it (or of a class derived from it) is made, from
// the ClassData and class description (SCI) the compiler writes, makes and
// releases objects, and resolves methods and instance data per object.
//
// An object is a header word (its class record) followed by one block of
// instance data per class it is made of, bases first. The description does
// not carry the size of a class's instance data, so every class gets a block
// of SOM_DATA_BLOCK bytes.
#include <stddef.h>

void *calloc(size_t count, size_t size);
void free(void *p);
int printf(const char *format, ...);
void exit(int status);

enum { SOM_DATA_BLOCK = 256, SOM_HEADER = 8, SOM_MAX_CLASSES = 32 };

typedef void(__attribute__((thiscall)) * SomProc)(void *object);

struct SomClass;

typedef struct {
    struct SomClass *introducer;
    unsigned number;
    void *function;
    struct SomClass *owner;  // the class the function comes from
    const char *name;
} SomMethod;

typedef struct SomClass {
    const char *name;
    void **classData;
    unsigned major, minor;
    struct SomClass **parents;
    unsigned parentCount;
    struct SomClass **all;  // the classes an object is made of, bases first
    unsigned allCount;
    SomMethod *methods;
    unsigned methodCount, methodCapacity;
    SomProc init, uninit;
    // The class's own operator new and delete, or those it inherits.
    void *(*allocate)(struct SomClass *self, size_t size);
    void (*release)(struct SomClass *self, void *object);
} SomClass;

// The method stubs of som_dispatch.s, 16 bytes each, and the slot each one
// stands for.
extern char *som_stubs;
extern unsigned som_stub_count;
static struct {
    SomClass *introducer;
    unsigned number;
} stubSlots[64];
static unsigned stubsUsed;

static void fail(const char *what, const char *name)
{
    printf("som: %s %s\n", what, name ? name : "");
    exit(87);
}

static const unsigned char *bytesAt(const void *base, unsigned offset)
{
    return (const unsigned char *)base + offset;
}
static unsigned half(const void *base, unsigned offset)
{
    const unsigned char *p = bytesAt(base, offset);
    return p[0] | p[1] << 8;
}
static unsigned word(const void *base, unsigned offset)
{
    const unsigned char *p = bytesAt(base, offset);
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24;
}
static void *pointer(const void *base, unsigned offset) { return *(void *const *)bytesAt(base, offset); }

static int sameText(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

static int madeOf(const SomClass *k, const SomClass *part)
{
    for (unsigned i = 0; i < k->allCount; ++i)
        if (k->all[i] == part)
            return 1;
    return 0;
}

static SomMethod *findMethod(SomClass *k, SomClass *introducer, unsigned number)
{
    for (unsigned i = 0; i < k->methodCount; ++i)
        if (k->methods[i].introducer == introducer && k->methods[i].number == number)
            return &k->methods[i];
    return 0;
}

static void putMethod(SomClass *k, SomMethod m)
{
    SomMethod *old = findMethod(k, m.introducer, m.number);
    if (old) {
        // Across two parents the function of the more derived class wins.
        if (old->owner == m.owner || madeOf(m.owner, old->owner)) {
            if (!m.name)
                m.name = old->name;
            *old = m;
        }
        return;
    }
    if (k->methodCount == k->methodCapacity) {
        unsigned capacity = k->methodCapacity ? 2 * k->methodCapacity : 8;
        SomMethod *grown = calloc(capacity, sizeof(SomMethod));
        for (unsigned i = 0; i < k->methodCount; ++i)
            grown[i] = k->methods[i];
        free(k->methods);
        k->methods = grown;
        k->methodCapacity = capacity;
    }
    k->methods[k->methodCount++] = m;
}

static void *stubFor(SomClass *introducer, unsigned number)
{
    if (stubsUsed == som_stub_count)
        fail("out of method stubs at", introducer->name);
    stubSlots[stubsUsed].introducer = introducer;
    stubSlots[stubsUsed].number = number;
    return som_stubs + 16 * stubsUsed++;
}

// The instance-data resolvers of ClassData word 2, one per class.
static SomClass *resolverClasses[SOM_MAX_CLASSES];
static unsigned classCount;

static void *resolve(unsigned index, void *object)
{
    SomClass *k = *(SomClass **)object;
    for (unsigned i = 0; i < k->allCount; ++i)
        if (k->all[i] == resolverClasses[index])
            return (char *)object + SOM_HEADER + SOM_DATA_BLOCK * i;
    fail("object has no instance data of", resolverClasses[index]->name);
    return 0;
}

#define RESOLVER(n) \
    static void *resolver##n(void *object) { return resolve(n, object); }
#define RESOLVERS8(n)                                                                                 \
    RESOLVER(n##0) RESOLVER(n##1) RESOLVER(n##2) RESOLVER(n##3) RESOLVER(n##4) RESOLVER(n##5) RESOLVER(n##6) \
    RESOLVER(n##7)
RESOLVERS8(0)
RESOLVERS8(1)
RESOLVERS8(2)
RESOLVERS8(3)
#define R8(n) resolver##n##0, resolver##n##1, resolver##n##2, resolver##n##3, resolver##n##4, resolver##n##5, \
              resolver##n##6, resolver##n##7
static void *(*const resolvers[SOM_MAX_CLASSES])(void *) = {R8(0), R8(1), R8(2), R8(3)};

static SomClass *build(void **classData)
{
    if (classData[0])
        return classData[0];
    const void *sci = classData[1];
    if (!sci || word(sci, 0) != 0x46)
        fail("no class description", 0);
    if (classCount == SOM_MAX_CLASSES)
        fail("too many classes at", pointer(sci, 56));
    SomClass *k = calloc(1, sizeof(SomClass));
    k->name = pointer(sci, 56);
    k->classData = classData;
    const void *desc = pointer(sci, 52);
    k->major = word(desc, 0);
    k->minor = word(desc, 4);
    unsigned entries = half(desc, 14), parents = half(desc, 16), overrides = half(desc, 20),
             inherited = half(desc, 22);
    void **ancestors = pointer(sci, 12);

    k->parents = calloc(parents + 1, sizeof(SomClass *));
    unsigned most = 1;
    for (unsigned i = 0; i < parents; ++i) {
        k->parents[i] = build(ancestors[i]);
        most += k->parents[i]->allCount;
    }
    k->parentCount = parents;
    k->all = calloc(most, sizeof(SomClass *));
    for (unsigned i = 0; i < parents; ++i) {
        SomClass *p = k->parents[i];
        for (unsigned j = 0; j < p->allCount; ++j)
            if (!madeOf(k, p->all[j]))
                k->all[k->allCount++] = p->all[j];
        for (unsigned j = 0; j < p->methodCount; ++j)
            putMethod(k, p->methods[j]);
    }
    k->all[k->allCount++] = k;

    // Introduced entries: the compiler wrote their functions into the
    // method words; calls go through a stub from now on.
    const unsigned char *states = pointer(sci, 68);
    const char *names = pointer(sci, 76);
    for (unsigned i = 0; i < entries; ++i) {
        unsigned state = (states[i / 2] >> (i % 2 ? 0 : 4)) & 15;
        if (state == 0) {
            SomMethod m = {k, i, classData[6 + i], k, names};
            putMethod(k, m);
            classData[6 + i] = stubFor(k, i);
        }
        while (*names++)
            ;
    }
    const void *inheritedTable = pointer(sci, 84);
    for (unsigned i = 0; i < inherited; ++i) {
        SomClass *a = build(ancestors[half(inheritedTable, 6 * i)]);
        classData[6 + half(inheritedTable, 6 * i + 4)] = a->classData[6 + half(inheritedTable, 6 * i + 2)];
    }
    void **procs = pointer(sci, 8);
    const void *overrideTable = pointer(sci, 80);
    for (unsigned done = 0, at = 0; done < overrides;) {
        SomClass *a = build(ancestors[half(overrideTable, at)]);
        unsigned count = half(overrideTable, at + 2);
        at += 4;
        for (unsigned j = 0; j < count; ++j, at += 2) {
            SomMethod m = {a, half(overrideTable, at), procs[done++], k, 0};
            putMethod(k, m);
        }
    }
    for (unsigned i = 0; i < k->methodCount; ++i) {
        SomMethod *m = &k->methods[i];
        if (m->owner != k || !m->name)
            continue;
        if (sameText(m->name, "somInit"))
            k->init = (SomProc)m->function;
        if (sameText(m->name, "somUninit"))
            k->uninit = (SomProc)m->function;
    }
    // SpecialProcs: operator new and then delete, each when the class has it.
    void **special = pointer(sci, 20);
    unsigned flags = word(desc, 8);
    if (flags & 0x100)
        k->allocate = (void *(*)(SomClass *, size_t)) * special++;
    if (flags & 0x200)
        k->release = (void (*)(SomClass *, void *)) * special;
    for (unsigned i = 0; i < parents && !k->allocate; ++i)
        k->allocate = k->parents[i]->allocate;
    for (unsigned i = 0; i < parents && !k->release; ++i)
        k->release = k->parents[i]->release;
    resolverClasses[classCount] = k;
    classData[2] = (void *)resolvers[classCount++];
    classData[0] = k;
    void (*loaded)(void) = pointer(sci, 16);
    if (loaded)
        loaded();
    return k;
}

void *som_dispatch_target(void *object, unsigned stub)
{
    SomClass *k = *(SomClass **)object;
    SomMethod *m = findMethod(k, stubSlots[stub].introducer, stubSlots[stub].number);
    if (!m)
        fail("method not found in", k->name);
    return m->function;
}

void *somNewObjectInstance(void *classData, long major, long minor)
{
    SomClass *k = build(classData);
    // A caller built against a later version of the class gets no object.
    if (major && ((unsigned)major != k->major || (unsigned)minor > k->minor))
        return 0;
    size_t size = SOM_HEADER + SOM_DATA_BLOCK * k->allCount;
    void *object = k->allocate ? k->allocate(k, size) : calloc(1, size);
    if (!object)
        return 0;
    *(SomClass **)object = k;
    for (unsigned i = 0; i < k->allCount; ++i)
        if (k->all[i]->init)
            k->all[i]->init(object);
    return object;
}

void *somReleaseObjectReference(void *object)
{
    if (!object)
        return 0;
    SomClass *k = *(SomClass **)object;
    for (unsigned i = k->allCount; i-- > 0;)
        if (k->all[i]->uninit)
            k->all[i]->uninit(object);
    if (k->release)
        k->release(k, object);
    else
        free(object);
    return 0;
}

void *somParentNumResolve(void *classData, int parent, void *method)
{
    SomClass *k = build(classData);
    unsigned stub = (unsigned)((char *)method - som_stubs) / 16;
    if ((char *)method < som_stubs || stub >= stubsUsed)
        return method;  // a method of a class nothing was made of yet
    if (parent < 0 || (unsigned)parent > k->parentCount)
        fail("no such parent of", k->name);
    SomClass *from = parent ? k->parents[parent - 1] : k;
    SomMethod *m = findMethod(from, stubSlots[stub].introducer, stubSlots[stub].number);
    if (!m)
        fail("parent method not found in", from->name);
    return m->function;
}

void __som_check_new(void *object)
{
    if (!object)
        printf("som: object not created\n");
}

void *__som_new(void *classData, long major, long minor)
{
    void *object = somNewObjectInstance(classData, major, minor);
    __som_check_new(object);
    return object;
}

// Reports and clears an exception that a method left in the environment.
void __som_check_ev(void *ev)
{
    unsigned long *type = ev;
    if (*type) {
        printf("som: exception %lu\n", *type);
        *type = 0;
    }
}

// ---- the root class -------------------------------------------------------

static void __attribute__((thiscall)) somObjectInit(void *self) { (void)self; }
static void __attribute__((thiscall)) somObjectUninit(void *self) { (void)self; }
static void __attribute__((thiscall)) somObjectPrintSelf(void *self)
{
    printf("a %s\n", (*(SomClass **)self)->name);
}

extern void *SOMObjectClassData[9];
static const unsigned short somObjectDescription[18] = {0, 0, 0, 0, 1, 0, 0, 3};
static const unsigned char somObjectStates[2] = {0, 0};
static void *const SOMObjectSCI[28] = {
    (void *)0x46,
    SOMObjectClassData,
    [13] = (void *)somObjectDescription,
    [14] = "SOMObject",
    [17] = (void *)somObjectStates,
    [19] = "somInit\0somUninit\0somPrintSelf",
};
void *SOMObjectClassData[9] = {0, (void *)SOMObjectSCI, 0, 0, 0, 0,
                               (void *)somObjectInit, (void *)somObjectUninit, (void *)somObjectPrintSelf};
