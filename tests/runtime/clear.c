/* __clear zero-fills an object given its address and size; generated code
   calls it for the zero bytes of an automatic aggregate. A plain loop, so
   that no other runtime routine (memset) is pulled in. */
typedef unsigned int size_t;

void *__cdecl __clear(void *address, size_t size) {
    volatile unsigned char *p = (volatile unsigned char *)address;
    size_t i;
    for (i = 0; i < size; ++i)
        p[i] = 0;
    return address;
}
