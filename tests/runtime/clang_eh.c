/* What clang's programs with C++ exceptions need beyond msvcrt.dll and the
   runtime library: the termination a destructor's unwinding ends in when it
   throws. */
void abort(void);

void __std_terminate(void) { abort(); }
