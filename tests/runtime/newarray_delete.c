// The helpers of delete[] for arrays of class objects (newarray.c builds
// them): the elements are destroyed, last first, and the block, header and
// all, goes back through the program's deallocation function, even when a
// destructor throws.
typedef void(__cdecl *Release)(void *, unsigned);

void __qz_destroy_elements(char *first, void *dtor, unsigned size, unsigned count, void *block, Release release,
                           unsigned blockSize, const unsigned *callerRegs);

// The global operator delete[](void *), which a program may replace.
void __cdecl globalArrayDelete(void *) __asm__("??_V@YAXPAX@Z");

static void __cdecl releaseGlobal(void *block, unsigned size)
{
    (void)size;
    globalArrayDelete(block);
}

static void destroyAndRelease(void *array, void *dtor, Release release, const unsigned *callerRegs)
{
    unsigned *header = (unsigned *)((char *)array - 8);
    unsigned blockSize = 8 + header[0] * header[1];
    if (dtor)
        __qz_destroy_elements(array, dtor, header[0], header[1], header, release, blockSize, callerRegs);
    release(header, blockSize);
}

// The helpers' entries (newarray_entry.s) add the caller's saved registers.
void destroyNewArray(void *array, void *dtor, const unsigned *callerRegs)
{
    if (array)
        destroyAndRelease(array, dtor, releaseGlobal, callerRegs);
}

// Through a deallocation function of the class's; `sized` when it takes
// the block's size after the block (a function that takes only the block
// ignores the second argument of a __cdecl call).
void destroyNewArray3(void *array, void *dtor, void *dealloc, short sized, const unsigned *callerRegs)
{
    (void)sized;
    if (array)
        destroyAndRelease(array, dtor, (Release)dealloc, callerRegs);
}
