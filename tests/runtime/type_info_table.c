/* The virtual table that the Microsoft run time's type descriptors name
   (every descriptor's first word, as in the throw information the compiler
   writes under -exceptions ms): msvcrt.dll matches the descriptors by their
   names and never calls through it, and it does not export the table. Its
   one slot is the scalar deleting destructor; descriptors are static data,
   so it frees nothing. */
static void *__attribute__((thiscall)) DeleteTypeInfo(void *self, unsigned flags)
{
    (void)flags;
    return self;
}

const void *const typeInfoTable[1] __asm__("??_7type_info@@6B@") = {(const void *)DeleteTypeInfo};
