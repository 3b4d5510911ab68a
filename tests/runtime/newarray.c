// The array helpers that new[] and delete[] of class objects call. A block
// starts with an 8-byte header {element size, element count} in front of the
// first element; constructors and destructors take the object in ECX. The
// helpers of delete[], which release a block through the program's
// deallocation function, are in newarray_delete.c, so that a program that
// only builds arrays needs no such function.
typedef void(__thiscall *Structor)(void *);
typedef void(__cdecl *Release)(void *, unsigned);

// The elements built so far of the arrays being constructed, innermost
// first: when a constructor throws, the own model's unwinder (eh.c)
// destroys them and unlinks the record; under the Microsoft run time the
// record's handler does, while the system unwinds past it. An array being
// destroyed is on the list too, with the elements still to destroy: when
// one's destructor throws, those in front of it are destroyed all the same,
// and a heap block's storage is released after them, as delete[] does
// whether or not a destructor throws: `release` is called with the block
// and its size, which a deallocation function that takes no size ignores.
typedef struct SehRecord {
    struct SehRecord *prev;
    void *handler;
} SehRecord;
typedef struct PartialArray {
    struct PartialArray *next;
    char *array;
    void *dtor;
    unsigned size, built;
    SehRecord seh;
    void *block; /* released once the elements are destroyed, or 0 */
    const unsigned *callerRegs; /* EBX, ESI, EDI as the entry found them */
    Release release;
    unsigned blockSize;
} PartialArray;
PartialArray *__qz_partial_arrays;

static SehRecord *chainHead(void)
{
    SehRecord *r;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(r));
    return r;
}

static void setChainHead(SehRecord *r) { __asm__ volatile("movl %0, %%fs:0" : : "r"(r) : "memory"); }

static void destroyBuilt(PartialArray *p)
{
    while (p->built > 0) {
        --p->built;
        if (p->dtor)
            ((Structor)p->dtor)(p->array + p->built * p->size);
    }
}

typedef struct {
    unsigned code, flags;
} ExceptionHead;

static int __cdecl unwindArray(ExceptionHead *record, SehRecord *frame, void *context, void *dispatcher)
{
    (void)context;
    (void)dispatcher;
    if (record->flags & 6) { /* unwinding */
        PartialArray *p = (PartialArray *)((char *)frame - __builtin_offsetof(PartialArray, seh));
        __qz_partial_arrays = p->next;
        destroyBuilt(p);
        if (p->block)
            p->release(p->block, p->blockSize);
    }
    return 1; /* continue the search */
}

static void constructElements(char *first, void *ctor, void *dtor, unsigned size, unsigned count,
                              const unsigned *callerRegs)
{
    PartialArray p = {__qz_partial_arrays, first, dtor, size, 0, {chainHead(), (void *)unwindArray}, 0, callerRegs,
                      0, 0};
    setChainHead(&p.seh);
    __qz_partial_arrays = &p;
    for (; p.built < count; ++p.built)
        ((Structor)ctor)(first + p.built * size);
    __qz_partial_arrays = p.next;
    setChainHead(p.seh.prev);
}

// The helpers' entries (newarray_entry.s) add the caller's saved registers.
void *constructNewArray(void *block, void *ctor, void *dtor, unsigned size, unsigned count, const unsigned *callerRegs)
{
    if (!block)
        return 0;
    unsigned *header = (unsigned *)block;
    header[0] = size;
    header[1] = count;
    char *first = (char *)block + 8;
    if (ctor)
        constructElements(first, ctor, dtor, size, count, callerRegs);
    return first;
}

// Destroys the elements, last first; while they are destroyed, `block`
// (when not 0) is released by `release` should a destructor throw.
void __qz_destroy_elements(char *first, void *dtor, unsigned size, unsigned count, void *block, Release release,
                           unsigned blockSize, const unsigned *callerRegs)
{
    PartialArray p = {__qz_partial_arrays, first, dtor, size, count, {chainHead(), (void *)unwindArray}, block,
                      callerRegs, release, blockSize};
    setChainHead(&p.seh);
    __qz_partial_arrays = &p;
    while (p.built > 0) {
        --p.built;
        ((Structor)dtor)(first + p.built * size);
    }
    __qz_partial_arrays = p.next;
    setChainHead(p.seh.prev);
}

// Arrays of class objects that are not on the heap: construct each element
// in order, destroy them last first.
void *constructArray(void *array, void *ctor, void *dtor, unsigned size, unsigned count, const unsigned *callerRegs)
{
    if (ctor)
        constructElements(array, ctor, dtor, size, count, callerRegs);
    return array;
}

void destroyArray(void *array, void *dtor, unsigned size, unsigned count, const unsigned *callerRegs)
{
    if (dtor)
        __qz_destroy_elements(array, dtor, size, count, 0, 0, 0, callerRegs);
}
