/* What clang's programs with C++ exceptions need beyond msvcrt.dll: the
   termination a destructor's unwinding ends in when it throws, and the
   virtual table every type descriptor names (msvcrt matches types by their
   names and never calls through it). */
void abort(void);

void __std_terminate(void) { abort(); }

const void *const typeInfoTable[2] __asm__("??_7type_info@@6B@") = {0, 0};
