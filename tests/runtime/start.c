/* The whole start-up of the test programs in one object, for the tests that
   link pieces of the runtime as objects rather than the library: what the
   entries share and the entry of main. */
#include "startup.c"
#include "main_entry.c"
