/* __vla_alloc and __vla_free hold a variable-length array whose
   allocation may run more than once per call (inside a loop): heap blocks
   from msvcrt's malloc and free. __cdecl, link names ___vla_alloc and
   ___vla_free. */
typedef unsigned int size_t;

void *__cdecl malloc(size_t size);
void __cdecl free(void *block);

void *__cdecl __vla_alloc(size_t size) { return malloc(size ? size : 1); }

void __cdecl __vla_free(void *block) { free(block); }
