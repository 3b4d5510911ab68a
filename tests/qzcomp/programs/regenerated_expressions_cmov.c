/* The rebuilt logical and conditional forms with conditional moves, which
   the conditional steps need: the same functions and values as
   regenerated_expressions.c, where the processor has none.
   qz-flags: -proc PentiumPro -inst cmov
   clang-flags: -march=pentiumpro */
#include "regenerated_expressions.c"
