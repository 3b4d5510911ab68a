/* The narrow arithmetic again with the multiplication of two widened
   2-byte values done on the 2-byte values, and enumerations mixing with
   integers. */
#pragma opt_dospecialmultiplyunpromotion on
#pragma opt_unpromoteenumtointconversions on
#pragma opt_unpromotemultipliestochartype off
#include "narrow_arithmetic.c"
