/* The little of the C library that csmith's programs use, declared for the
   32-bit Windows target and msvcrt, so that clang and qzcomp compile the
   same text. */
int printf(const char *, ...);
