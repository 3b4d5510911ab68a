/* The declarations the intrinsics program uses, for both compilers. */
typedef unsigned int size_t;
void *memmove(void *, const void *, size_t);
void *memcpy(void *, const void *, size_t);
int memcmp(const void *, const void *, size_t);
void *memset(void *, int, size_t);
void *memchr(const void *, int, size_t);
char *strcpy(char *, const char *);
int strcmp(const char *, const char *);
size_t strlen(const char *);
