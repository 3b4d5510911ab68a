/* The global allocation functions and their placement forms. The ordinary
   ones are qzrt.lib's (over msvcrt's heap), each a member of its own, so a
   program's own definition replaces the library's. The placement deletes
   are what a placement new's constructor calls when it throws: they free
   nothing. */
#ifndef QZ_NEW_H
#define QZ_NEW_H

#ifndef __cplusplus
#error <new.h> is for C++
#endif

#include <stddef.h>

void *operator new(size_t size);
void *operator new[](size_t size);
void operator delete(void *block);
void operator delete[](void *block);

#ifndef __PLACEMENT_NEW_INLINE
#define __PLACEMENT_NEW_INLINE
inline void *operator new(size_t, void *where) { return where; }
inline void operator delete(void *, void *) {}
#endif
#ifndef __PLACEMENT_VEC_NEW_INLINE
#define __PLACEMENT_VEC_NEW_INLINE
inline void *operator new[](size_t, void *where) { return where; }
inline void operator delete[](void *, void *) {}
#endif

#endif
