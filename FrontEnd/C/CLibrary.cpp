#include "FrontEnd/C/CLibrary.h"

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

// One row of the table: what a declaration must look like to count as the library function, and
// what its type gains when it does. A row with a null name ends the table.
struct StdFunction {
    const char *name;
    // Written without spaces, which the decoder does not skip. It is decoded only when a
    // declaration of that name is checked, so CLibrary_Init does not notice a misspelled row.
    const char *signature;
    // Comma-separated names without spaces or directories; one of them passing is enough. They
    // matter only under strict header checking.
    const char *headers;
    // Bits added to the declspecFlags of a matching function type. They are narrowed to 16 bits on
    // the way, so a row must not use higher ones.
    uint32_t attributes;
};

// The prototypes in the signature notation: the result, then the
// parameters in parentheses. Base codes V C I L F D S W, 'name' for a
// library typedef, (R(P)) a function type; prefixes s l + -; suffixes c v
// /c (qualifiers not compared) and *; in a list ? any parameter, A an
// array parameter (jmp_buf), . the ellipsis.
const StdFunction kFunctions[] = {
    {"abort", "V(V)", "stdlib.h,cstdlib", 0x20},
    {"abs", "I(I)", "stdlib.h,cstdlib", 0x3},
    {"bsearch", "V*(Vc*,Vc*,S,S,(I(Vc*,Vc*))*)", "stdlib.h,cstdlib", 0x0},
    {"qsort", "V(V*,S,S,(I(Vc*,Vc*))*)", "stdlib.h,cstdlib", 0x0},
    {"labs", "L(L)", "stdlib.h,cstdlib", 0x3},
    {"llabs", "lL(lL)", "stdlib.h,cstdlib", 0x3},
    {"atexit", "I((V(V))*)", "stdlib.h,cstdlib", 0x0},
    {"atof", "D(Cc*)", "stdlib.h,cstdlib", 0x4},
    {"atoi", "I(Cc*)", "stdlib.h,cstdlib", 0x4},
    {"atol", "L(Cc*)", "stdlib.h,cstdlib", 0x4},
    {"atoll", "lL(Cc*)", "stdlib.h,cstdlib", 0x4},
    {"calloc", "V*(S,S)", "stdlib.h,cstdlib", 0x0},
    {"div", "'div_t'(I,I)", "stdlib.h,cstdlib", 0x3},
    {"exit", "V(I)", "stdlib.h,cstdlib", 0x20},
    {"free", "V(V*)", "stdlib.h,cstdlib", 0x0},
    {"getenv", "C*(Cc*)", "stdlib.h,cstdlib", 0x0},
    {"ldiv", "'ldiv_t'(L,L)", "stdlib.h,cstdlib", 0x3},
    {"lldiv", "'lldiv_t'(lL,lL)", "stdlib.h,cstdlib", 0x3},
    {"malloc", "V*(S)", "stdlib.h,cstdlib", 0x0},
    {"mblen", "I(Cc*,S)", "stdlib.h,cstdlib", 0x1},
    {"rand", "I(V)", "stdlib.h,cstdlib", 0x0},
    {"srand", "V(+I)", "stdlib.h,cstdlib", 0x0},
    {"system", "I(Cc*)", "stdlib.h,cstdlib", 0x0},
    {"mbstowcs", "S(W*,Cc*,S)", "stdlib.h,cstdlib", 0x0},
    {"mbtowc", "I(W*,Cc*,S)", "stdlib.h,cstdlib", 0x0},
    {"realloc", "V*(V*,S)", "stdlib.h,cstdlib", 0x0},
    {"strtod", "D(Cc*,C**)", "stdlib.h,cstdlib", 0x4},
    {"strtof", "F(Cc*,C**)", "stdlib.h,cstdlib", 0x4},
    {"strtol", "L(Cc*,C**,I)", "stdlib.h,cstdlib", 0x4},
    {"strtold", "lD(Cc*,C**)", "stdlib.h,cstdlib", 0x4},
    {"strtoll", "lL(Cc*,C**,I)", "stdlib.h,cstdlib", 0x4},
    {"strtoul", "+L(Cc*,C**,I)", "stdlib.h,cstdlib", 0x4},
    {"strtoull", "+lL(Cc*,C**,I)", "stdlib.h,cstdlib", 0x4},
    {"wcstombs", "S(C*,Wc*,S)", "stdlib.h,cstdlib", 0x4},
    {"wctomb", "I(C*,W)", "stdlib.h,cstdlib", 0x4},
    {"acos", "D(D)", "math.h,cmath", 0xf},
    {"acosf", "F(F)", "math.h,cmath", 0xf},
    {"acosh", "D(D)", "math.h,cmath", 0xf},
    {"acoshf", "F(F)", "math.h,cmath", 0xf},
    {"acoshl", "lD(lD)", "math.h,cmath", 0xf},
    {"acosl", "lD(lD)", "math.h,cmath", 0xf},
    {"asin", "D(D)", "math.h,cmath", 0xf},
    {"asinf", "F(F)", "math.h,cmath", 0xf},
    {"asinh", "D(D)", "math.h,cmath", 0xf},
    {"asinhf", "F(F)", "math.h,cmath", 0xf},
    {"asinhl", "lD(lD)", "math.h,cmath", 0xf},
    {"asinl", "lD(lD)", "math.h,cmath", 0xf},
    {"atan", "D(D)", "math.h,cmath", 0xf},
    {"atan2", "D(D,D)", "math.h,cmath", 0xf},
    {"atan2f", "F(F,F)", "math.h,cmath", 0xf},
    {"atan2l", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"atanf", "F(F)", "math.h,cmath", 0xf},
    {"atanh", "D(D)", "math.h,cmath", 0xf},
    {"atanhf", "F(F)", "math.h,cmath", 0xf},
    {"atanhl", "lD(lD)", "math.h,cmath", 0xf},
    {"atanl", "lD(lD)", "math.h,cmath", 0xf},
    {"cbrt", "D(D)", "math.h,cmath", 0xf},
    {"cbrtf", "F(F)", "math.h,cmath", 0xf},
    {"cbrtl", "lD(lD)", "math.h,cmath", 0xf},
    {"ceil", "D(D)", "math.h,cmath", 0xf},
    {"ceilf", "F(F)", "math.h,cmath", 0xf},
    {"ceill", "lD(lD)", "math.h,cmath", 0xf},
    {"copysign", "D(D,D)", "math.h,cmath", 0xf},
    {"copysignf", "F(F,F)", "math.h,cmath", 0xf},
    {"copysignl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"cos", "D(D)", "math.h,cmath", 0xf},
    {"cosf", "F(F)", "math.h,cmath", 0xf},
    {"cosh", "D(D)", "math.h,cmath", 0xf},
    {"coshf", "F(F)", "math.h,cmath", 0xf},
    {"coshl", "lD(lD)", "math.h,cmath", 0xf},
    {"cosl", "lD(lD)", "math.h,cmath", 0xf},
    {"erf", "D(D)", "math.h,cmath", 0xf},
    {"erfc", "D(D)", "math.h,cmath", 0xf},
    {"erfcf", "F(F)", "math.h,cmath", 0xf},
    {"erfcl", "lD(lD)", "math.h,cmath", 0xf},
    {"erff", "F(F)", "math.h,cmath", 0xf},
    {"erfl", "lD(lD)", "math.h,cmath", 0xf},
    {"exp", "D(D)", "math.h,cmath", 0xf},
    {"exp2", "D(D)", "math.h,cmath", 0xf},
    {"exp2f", "F(F)", "math.h,cmath", 0xf},
    {"exp2l", "lD(lD)", "math.h,cmath", 0xf},
    {"expf", "F(F)", "math.h,cmath", 0xf},
    {"expl", "lD(lD)", "math.h,cmath", 0xf},
    {"expm1", "D(D)", "math.h,cmath", 0xf},
    {"expm1f", "F(F)", "math.h,cmath", 0xf},
    {"expm1l", "lD(lD)", "math.h,cmath", 0xf},
    {"fabs", "D(D)", "math.h,cmath", 0xb},
    {"fabsf", "F(F)", "math.h,cmath", 0xb},
    {"fabsl", "lD(lD)", "math.h,cmath", 0xb},
    {"fdim", "D(D,D)", "math.h,cmath", 0xf},
    {"fdimf", "F(F,F)", "math.h,cmath", 0xf},
    {"fdiml", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"floor", "D(D)", "math.h,cmath", 0xf},
    {"floorf", "F(F)", "math.h,cmath", 0xf},
    {"floorl", "lD(lD)", "math.h,cmath", 0xf},
    {"fma", "D(D,D,D)", "math.h,cmath", 0xf},
    {"fmaf", "F(F,F,F)", "math.h,cmath", 0xf},
    {"fmal", "lD(lD,lD,lD)", "math.h,cmath", 0xf},
    {"fmax", "D(D,D)", "math.h,cmath", 0xf},
    {"fmaxf", "F(F,F)", "math.h,cmath", 0xf},
    {"fmaxl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"fmin", "D(D,D)", "math.h,cmath", 0xf},
    {"fminf", "F(F,F)", "math.h,cmath", 0xf},
    {"fminl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"fmod", "D(D,D)", "math.h,cmath", 0xf},
    {"fmodf", "F(F,F)", "math.h,cmath", 0xf},
    {"fmodl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"frexp", "D(D,I*)", "math.h,cmath", 0xc},
    {"frexpf", "F(F,I*)", "math.h,cmath", 0xc},
    {"frexpl", "lD(lD,I*)", "math.h,cmath", 0xc},
    {"hypot", "D(D,D)", "math.h,cmath", 0xf},
    {"hypotf", "F(F,F)", "math.h,cmath", 0xf},
    {"hypotl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"ilogb", "I(D)", "math.h,cmath", 0xf},
    {"ilogbf", "I(F)", "math.h,cmath", 0xf},
    {"ilogbl", "I(lD)", "math.h,cmath", 0xf},
    {"ldexp", "D(D,I)", "math.h,cmath", 0xf},
    {"ldexpf", "F(F,I)", "math.h,cmath", 0xf},
    {"ldexpl", "lD(lD,I)", "math.h,cmath", 0xf},
    {"lgamma", "D(D)", "math.h,cmath", 0xf},
    {"lgammaf", "F(F)", "math.h,cmath", 0xf},
    {"lgammal", "lD(lD)", "math.h,cmath", 0xf},
    {"llrint", "lL(D)", "math.h,cmath", 0xf},
    {"llrintf", "lL(F)", "math.h,cmath", 0xf},
    {"llrintl", "lL(lD)", "math.h,cmath", 0xf},
    {"llround", "lL(D)", "math.h,cmath", 0xf},
    {"llroundf", "lL(F)", "math.h,cmath", 0xf},
    {"llroundl", "lL(lD)", "math.h,cmath", 0xf},
    {"log", "D(D)", "math.h,cmath", 0xf},
    {"log10", "D(D)", "math.h,cmath", 0xf},
    {"log10f", "F(F)", "math.h,cmath", 0xf},
    {"log10l", "lD(lD)", "math.h,cmath", 0xf},
    {"log1p", "D(D)", "math.h,cmath", 0xf},
    {"log1pf", "F(F)", "math.h,cmath", 0xf},
    {"log1pl", "lD(lD)", "math.h,cmath", 0xf},
    {"log2", "D(D)", "math.h,cmath", 0xf},
    {"log2f", "F(F)", "math.h,cmath", 0xf},
    {"log2l", "lD(lD)", "math.h,cmath", 0xf},
    {"logb", "D(D)", "math.h,cmath", 0xf},
    {"logbf", "F(F)", "math.h,cmath", 0xf},
    {"logbl", "lD(lD)", "math.h,cmath", 0xf},
    {"logf", "F(F)", "math.h,cmath", 0xf},
    {"logl", "lD(lD)", "math.h,cmath", 0xf},
    {"lrint", "L(D)", "math.h,cmath", 0xf},
    {"lrintf", "L(F)", "math.h,cmath", 0xf},
    {"lrintl", "L(lD)", "math.h,cmath", 0xf},
    {"lround", "L(D)", "math.h,cmath", 0xf},
    {"lroundf", "L(F)", "math.h,cmath", 0xf},
    {"lroundl", "L(lD)", "math.h,cmath", 0xf},
    {"modf", "D(D,D*)", "math.h,cmath", 0xc},
    {"modff", "F(F,F*)", "math.h,cmath", 0xc},
    {"modfl", "lD(lD,lD*)", "math.h,cmath", 0xc},
    {"nan", "D(Cc*)", "math.h,cmath", 0xd},
    {"nanf", "F(Cc*)", "math.h,cmath", 0xd},
    {"nanl", "lD(Cc*)", "math.h,cmath", 0xd},
    {"nearbyint", "D(D)", "math.h,cmath", 0xf},
    {"nearbyintf", "F(F)", "math.h,cmath", 0xf},
    {"nearbyintl", "lD(lD)", "math.h,cmath", 0xf},
    {"nextafter", "D(D,D)", "math.h,cmath", 0xf},
    {"nextafterf", "F(F,F)", "math.h,cmath", 0xf},
    {"nextafterl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"nexttoward", "D(D,lD)", "math.h,cmath", 0xf},
    {"nexttowardf", "F(F,lD)", "math.h,cmath", 0xf},
    {"nexttowardl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"pow", "D(D,D)", "math.h,cmath", 0xf},
    {"powf", "F(F,F)", "math.h,cmath", 0xf},
    {"powl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"remainder", "D(D,D)", "math.h,cmath", 0xf},
    {"remainderf", "F(F,F)", "math.h,cmath", 0xf},
    {"remainderl", "lD(lD,lD)", "math.h,cmath", 0xf},
    {"remquo", "D(D,D,I*)", "math.h,cmath", 0xc},
    {"remquof", "F(F,F,I*)", "math.h,cmath", 0xc},
    {"remquol", "lD(lD,lD,I*)", "math.h,cmath", 0xc},
    {"rint", "D(D)", "math.h,cmath", 0xf},
    {"rintf", "F(F)", "math.h,cmath", 0xf},
    {"rintl", "lD(lD)", "math.h,cmath", 0xf},
    {"round", "D(D)", "math.h,cmath", 0xf},
    {"roundf", "F(F)", "math.h,cmath", 0xf},
    {"roundl", "lD(lD)", "math.h,cmath", 0xf},
    {"scalbln", "D(D,L)", "math.h,cmath", 0xf},
    {"scalblnf", "F(F,L)", "math.h,cmath", 0xf},
    {"scalblnl", "lD(lD,L)", "math.h,cmath", 0xf},
    {"scalbn", "D(D,I)", "math.h,cmath", 0xf},
    {"scalbnf", "F(F,I)", "math.h,cmath", 0xf},
    {"scalbnl", "lD(lD,I)", "math.h,cmath", 0xf},
    {"sin", "D(D)", "math.h,cmath", 0xf},
    {"sinf", "F(F)", "math.h,cmath", 0xf},
    {"sinh", "D(D)", "math.h,cmath", 0xf},
    {"sinhf", "F(F)", "math.h,cmath", 0xf},
    {"sinhl", "lD(lD)", "math.h,cmath", 0xf},
    {"sinl", "lD(lD)", "math.h,cmath", 0xf},
    {"sqrt", "D(D)", "math.h,cmath", 0xf},
    {"sqrtf", "F(F)", "math.h,cmath", 0xf},
    {"sqrtl", "lD(lD)", "math.h,cmath", 0xf},
    {"tan", "D(D)", "math.h,cmath", 0xf},
    {"tanf", "F(F)", "math.h,cmath", 0xf},
    {"tanh", "D(D)", "math.h,cmath", 0xf},
    {"tanhf", "F(F)", "math.h,cmath", 0xf},
    {"tanhl", "lD(lD)", "math.h,cmath", 0xf},
    {"tanl", "lD(lD)", "math.h,cmath", 0xf},
    {"tgamma", "D(D)", "math.h,cmath", 0xf},
    {"tgammaf", "F(F)", "math.h,cmath", 0xf},
    {"tgammal", "lD(lD)", "math.h,cmath", 0xf},
    {"trunc", "D(D)", "math.h,cmath", 0xf},
    {"truncf", "F(F)", "math.h,cmath", 0xf},
    {"truncl", "lD(lD)", "math.h,cmath", 0xf},
    {"isdigit", "I(I)", "ctype.h,cctype", 0x1},
    {"isxdigit", "I(I)", "ctype.h,cctype", 0x1},
    {"isalnum", "I(I)", "ctype.h,cctype", 0x1},
    {"isalpha", "I(I)", "ctype.h,cctype", 0x1},
    {"iscntrl", "I(I)", "ctype.h,cctype", 0x1},
    {"isgraph", "I(I)", "ctype.h,cctype", 0x1},
    {"islower", "I(I)", "ctype.h,cctype", 0x1},
    {"isprint", "I(I)", "ctype.h,cctype", 0x1},
    {"ispunct", "I(I)", "ctype.h,cctype", 0x1},
    {"isspace", "I(I)", "ctype.h,cctype", 0x1},
    {"isupper", "I(I)", "ctype.h,cctype", 0x1},
    {"tolower", "I(I)", "ctype.h,cctype", 0x1},
    {"toupper", "I(I)", "ctype.h,cctype", 0x1},
    {"feclearexcept", "I(I)", "fenv.h", 0x19},
    {"fegetround", "I(V)", "fenv.h", 0x9},
    {"feraiseexcept", "I(I)", "fenv.h", 0x19},
    {"fesetenv", "I('fenv_t'c*)", "fenv.h", 0x11},
    {"fesetexceptflag", "I('fexcept_t'c*,I)", "fenv.h", 0x19},
    {"fesetround", "I(I)", "fenv.h", 0x19},
    {"fetestexcept", "I(I)", "fenv.h", 0x9},
    {"feupdateenv", "I('fenv_t'c*)", "fenv.h", 0x11},
    {"fegetenv", "I('fenv_t'*)", "fenv.h", 0x8},
    {"fegetexceptflag", "I('fexcept_t'*,I)", "fenv.h", 0x8},
    {"feholdexcept", "I('fenv_t'*)", "fenv.h", 0x18},
    {"strtoimax", "'intmax_t'(Cc*,C**,I)", "inttypes.h,cinttypes", 0x4},
    {"strtoumax", "'uintmax_t'(Cc*,C**,I)", "inttypes.h,cinttypes", 0x4},
    {"wcstoimax", "'intmax_t'(Wc*,W**,I)", "inttypes.h,cinttypes", 0x4},
    {"wcstoumax", "'uintmax_t'(Wc*,W**,I)", "inttypes.h,cinttypes", 0x4},
    {"localeconv", "'lconv'*(V)", "locale.h,clocale", 0x0},
    {"setlocale", "C*(I,Cc*)", "locale.h,clocale", 0x0},
    {"setjmp", "I(A)", "setjmp.h,csetjmp", 0x40},
    {"longjmp", "V(A,I)", "setjmp.h,csetjmp", 0x60},
    {"raise", "II", "signal.h,csignal", 0x0},
    {"signal", "(V(I))*(I,(V(I))*)", "signal.h,csignal", 0x0},
    {"va_arg", "?(?,?)", "stdarg.h,cstdarg,varargs.h", 0x0},
    {"va_copy", "?(?)", "stdarg.h,cstdarg,varargs.h", 0x0},
    {"va_end", "V(?)", "stdarg.h,cstdarg,varargs.h", 0x0},
    {"va_start", "V(?,?)", "stdarg.h,cstdarg,varargs.h", 0x0},
    {"fopen", "'FILE'*(Cc*,Cc*)", "stdio.h,cstdio", 0x4},
    {"getchar", "I(V)", "stdio.h,cstdio", 0x4},
    {"perror", "V(Cc*)", "stdio.h,cstdio", 0x4},
    {"printf", "I(Cc*,.)", "stdio.h,cstdio", 0x4},
    {"putchar", "I(I)", "stdio.h,cstdio", 0x4},
    {"puts", "I(Cc*)", "stdio.h,cstdio", 0x4},
    {"remove", "I(Cc*)", "stdio.h,cstdio", 0x4},
    {"rename", "I(Cc*,Cc*)", "stdio.h,cstdio", 0x4},
    {"tmpfile", "'FILE'*(V)", "stdio.h,cstdio", 0x4},
    {"vprintf", "I(Cc*,?)", "stdio.h,cstdio", 0x4},
    {"clearerr", "V('FILE'*)", "stdio.h,cstdio", 0x4},
    {"fclose", "I('FILE'*)", "stdio.h,cstdio", 0x4},
    {"feof", "I('FILE'*)", "stdio.h,cstdio", 0x4},
    {"ferror", "I('FILE'*)", "stdio.h,cstdio", 0x4},
    {"fflush", "I('FILE'*)", "stdio.h,cstdio", 0x4},
    {"fgetc", "I('FILE'*)", "stdio.h,cstdio", 0x4},
    {"fgetpos", "I('FILE'*,'fpos_t'*)", "stdio.h,cstdio", 0x4},
    {"fgets", "C*(C*,I,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"fprintf", "I('FILE'*,Cc*,.)", "stdio.h,cstdio", 0x4},
    {"fputc", "I(I,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"fputs", "I(Cc*,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"fread", "S(V*,S,S,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"freopen", "'FILE'*(Cc*,Cc*,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"fscanf", "I('FILE'*,Cc*,.)", "stdio.h,cstdio", 0x4},
    {"fseek", "I('FILE'*,L,I)", "stdio.h,cstdio", 0x4},
    {"fsetpos", "I('FILE'*,'fpos_t'c*)", "stdio.h,cstdio", 0x4},
    {"ftell", "L('FILE'*)", "stdio.h,cstdio", 0x4},
    {"fwrite", "S(Vc*,S,S,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"getc", "I('FILE'*)", "stdio.h,cstdio", 0x4},
    {"gets", "C*(C*)", "stdio.h,cstdio", 0x4},
    {"putc", "I(I,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"rewind", "V('FILE'*)", "stdio.h,cstdio", 0x4},
    {"scanf", "I(Cc*,.)", "stdio.h,cstdio", 0x4},
    {"setbuf", "V('FILE'*,C*)", "stdio.h,cstdio", 0x4},
    {"setvbuf", "I('FILE'*,C*,I,S)", "stdio.h,cstdio", 0x4},
    {"snprintf", "I(C*,S,Cc*,.)", "stdio.h,cstdio", 0x4},
    {"sprintf", "I(C*,Cc*,.)", "stdio.h,cstdio", 0x4},
    {"sscanf", "I(Cc*,Cc*,.)", "stdio.h,cstdio", 0x4},
    {"tmpnam", "C*(C*)", "stdio.h,cstdio", 0x4},
    {"ungetc", "I(I,'FILE'*)", "stdio.h,cstdio", 0x4},
    {"vfprintf", "I('FILE'*,Cc*,?)", "stdio.h,cstdio", 0x4},
    {"vfscanf", "I('FILE'*,Cc*,?)", "stdio.h,cstdio", 0x4},
    {"vscanf", "I(Cc*,?)", "stdio.h,cstdio", 0x4},
    {"vsnprintf", "I(C*,S,Cc*,?)", "stdio.h,cstdio", 0x4},
    {"vsprintf", "I(C*,Cc*,?)", "stdio.h,cstdio", 0x4},
    {"vsscanf", "I(Cc*,Cc*,?)", "stdio.h,cstdio", 0x4},
    {"memcmp", "I(Vc*,Vc*,S)", "string.h,cstring,memory.h", 0x1},
    {"strcmp", "I(Cc*,Cc*)", "string.h,cstring,memory.h", 0x1},
    {"strcspn", "S(Cc*,Cc*)", "string.h,cstring,memory.h", 0x1},
    {"strlen", "S(Cc*)", "string.h,cstring,memory.h", 0x1},
    {"strncmp", "I(Cc*,Cc*,S)", "string.h,cstring,memory.h", 0x1},
    {"strspn", "S(Cc*,Cc*)", "string.h,cstring,memory.h", 0x1},
    {"memchr", "V/c*(V/c*,I,S)", "string.h,cstring,memory.h", 0x1},
    {"strchr", "C/c*(C/c*,I)", "string.h,cstring,memory.h", 0x1},
    {"strcoll", "I(Cc*,Cc*)", "string.h,cstring,memory.h", 0x1},
    {"strerror", "C*(I)", "string.h,cstring,memory.h", 0x0},
    {"strpbrk", "C/c*(C/c*,Cc*)", "string.h,cstring,memory.h", 0x1},
    {"strrchr", "C/c*(C/c*,I)", "string.h,cstring,memory.h", 0x1},
    {"strstr", "C/c*(C/c*,Cc*)", "string.h,cstring,memory.h", 0x1},
    {"memcpy", "V*(V*,Vc*,S)", "string.h,cstring,memory.h", 0x0},
    {"memmove", "V*(V*,Vc*,S)", "string.h,cstring,memory.h", 0x0},
    {"memset", "V*(V*,I,S)", "string.h,cstring,memory.h", 0x0},
    {"strcat", "C*(C*,Cc*)", "string.h,cstring,memory.h", 0x0},
    {"strcpy", "C*(C*,Cc*)", "string.h,cstring,memory.h", 0x0},
    {"strncat", "C*(C*,Cc*,S)", "string.h,cstring,memory.h", 0x0},
    {"strncpy", "C*(C*,Cc*,S)", "string.h,cstring,memory.h", 0x0},
    {"strtok", "C*(C*,Cc*)", "string.h,cstring,memory.h", 0x0},
    {"strxfrm", "S(C*,Cc*,S)", "string.h,cstring,memory.h", 0x0},
    {"asctime", "C*('tm'c*)", "time.h,ctime", 0x0},
    {"clock", "'clock_t'(V)", "time.h,ctime", 0x0},
    {"ctime", "C*('time_t'c*)", "time.h,ctime", 0x0},
    {"difftime", "D('time_t','time_t')", "time.h,ctime", 0x3},
    {"gmtime", "'tm'*('time_t'c*)", "time.h,ctime", 0x0},
    {"localtime", "'tm'*('time_t'c*)", "time.h,ctime", 0x0},
    {"mktime", "'time_t'('tm'*)", "time.h,ctime", 0x1},
    {"strftime", "'size_t'(C*,'size_t',Cc*,'tm'c*)", "time.h,ctime", 0x0},
    {"time", "'time_t'('time_t'*)", "time.h,ctime", 0x0},
    {"btowc", "'wint_t'(I)", "wchar.h,cwchar", 0x1},
    {"mbsinit", "I('mbstate_t'c*)", "wchar.h,cwchar", 0x0},
    {"wcstol", "L(Wc*,W**,I)", "wchar.h,cwchar", 0x4},
    {"wcstoll", "lL(Wc*,W**,I)", "wchar.h,cwchar", 0x4},
    {"wcstoul", "+L(Wc*,W**,I)", "wchar.h,cwchar", 0x4},
    {"wcstoull", "+lL(Wc*,W**,I)", "wchar.h,cwchar", 0x4},
    {"wcstod", "D(Wc*,W**)", "wchar.h,cwchar", 0x4},
    {"wcstof", "F(Wc*,W**)", "wchar.h,cwchar", 0x4},
    {"wcstold", "lD(Wc*,W**)", "wchar.h,cwchar", 0x4},
    {"wmemchr", "W/c*(W/c*,W,S)", "wchar.h,cwchar", 0x1},
    {"wmemcmp", "I(Wc*,Wc*,S)", "wchar.h,cwchar", 0x1},
    {"wmemcpy", "W*(W*,Wc*,S)", "wchar.h,cwchar", 0x0},
    {"wmemmove", "W*(W*,Wc*,S)", "wchar.h,cwchar", 0x0},
    {"wmemset", "W*(W*,W,S)", "wchar.h,cwchar", 0x0},
    {"vwprintf", "I(Wc*,?)", "wchar.h,cwchar", 0x0},
    {"vfwprintf", "I('FILE'*,Wc*,?)", "wchar.h,cwchar", 0x4},
    {"vswprintf", "I(W*,S,Wc*,?)", "wchar.h,cwchar", 0x4},
    {"wprintf", "I(Wc*,.)", "wchar.h,cwchar", 0x4},
    {"fwprintf", "I('FILE'*,Wc*,.)", "wchar.h,cwchar", 0x4},
    {"swprintf", "I(W*,S,Wc*,.)", "wchar.h,cwchar", 0x4},
    {"fwscanf", "I('FILE'*,Wc*,.)", "wchar.h,cwchar", 0x4},
    {"swscanf", "I(Wc*,Wc*,.)", "wchar.h,cwchar", 0x4},
    {"vswscanf", "I(Wc*,Wc*,?)", "wchar.h,cwchar", 0x4},
    {"vwscanf", "I(Wc*,?)", "wchar.h,cwchar", 0x4},
    {"vfwscanf", "I('FILE'*,Wc*,?)", "wchar.h,cwchar", 0x4},
    {"wscanf", "I(Wc*,.)", "wchar.h,cwchar", 0x4},
    {"getwchar", "'wint_t'(V)", "wchar.h,cwchar", 0x4},
    {"putwchar", "'wint_t'(W)", "wchar.h,cwchar", 0x4},
    {"fgetwc", "'wint_t'('FILE'*)", "wchar.h,cwchar", 0x4},
    {"fgetws", "W*(W*,I,'FILE'*)", "wchar.h,cwchar", 0x4},
    {"fputwc", "'wint_t'(W,'FILE'*)", "wchar.h,cwchar", 0x4},
    {"fputws", "I(Wc*,'FILE'*)", "wchar.h,cwchar", 0x4},
    {"getwc", "'wint_t'('FILE'*)", "wchar.h,cwchar", 0x4},
    {"putwc", "'wint_t'(W,'FILE'*)", "wchar.h,cwchar", 0x4},
    {"ungetwc", "'wint_t'('wint_t','FILE'*)", "wchar.h,cwchar", 0x4},
    {"wcschr", "W/c*(W/c*,W)", "wchar.h,cwchar", 0x1},
    {"wcscmp", "I(Wc*,Wc*)", "wchar.h,cwchar", 0x1},
    {"wcscoll", "I(Wc*,Wc*)", "wchar.h,cwchar", 0x1},
    {"wcscspn", "S(Wc*,Wc*)", "wchar.h,cwchar", 0x1},
    {"wcslen", "S(Wc*)", "wchar.h,cwchar", 0x1},
    {"wcsncmp", "I(Wc*,Wc*,S)", "wchar.h,cwchar", 0x1},
    {"wcspbrk", "W/c*(W/c*,Wc*)", "wchar.h,cwchar", 0x1},
    {"wcsrchr", "W/c*(W/c*,W)", "wchar.h,cwchar", 0x1},
    {"wcsspn", "S(Wc*,Wc*)", "wchar.h,cwchar", 0x1},
    {"wcsstr", "W/c*(W/c*,Wc*)", "wchar.h,cwchar", 0x1},
    {"wcscat", "W*(W*,Wc*)", "wchar.h,cwchar", 0x0},
    {"wcscpy", "W*(W*,Wc*)", "wchar.h,cwchar", 0x0},
    {"wcsncat", "W*(W*,Wc*,S)", "wchar.h,cwchar", 0x0},
    {"wcsncpy", "W*(W*,Wc*,S)", "wchar.h,cwchar", 0x0},
    {"wcstok", "W*(W*,Wc*,W**)", "wchar.h,cwchar", 0x0},
    {"wcsxfrm", "S(W*,Wc*,S)", "wchar.h,cwchar", 0x0},
    {"wctob", "I('wint_t')", "wchar.h,cwchar", 0x1},
    {"mbrlen", "S(Cc*,S,'mbstate_t'*)", "wchar.h,cwchar", 0x0},
    {"mbrtowc", "S(W*,Cc*,S,'mbstate_t'*)", "wchar.h,cwchar", 0x4},
    {"mbsrtowcs", "S(W*,Cc**,S,'mbstate_t'*)", "wchar.h,cwchar", 0x4},
    {"wcrtomb", "S(C*,W,'mbstate_t'*)", "wchar.h,cwchar", 0x4},
    {"wcsftime", "'size_t'(W*,'size_t',Wc*,'tm'c*)", "wchar.h,cwchar", 0x0},
    {"wcsrtombs", "S(C*,Wc**,S,'mbstate_t'*)", "wchar.h,cwchar", 0x4},
    {"fwide", "I('FILE'*,I)", "wchar.h,cwchar,stdio.h,cstdio", 0x4},
    {"iswalnum", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswalpha", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswcntrl", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswctype", "I('wint_t','wctype_t')", "wctype.h,cwctype", 0x1},
    {"iswdigit", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswgraph", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswlower", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswprint", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswpunct", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswspace", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswupper", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"iswxdigit", "I('wint_t')", "wctype.h,cwctype", 0x1},
    {"towctrans", "'wint_t'('wint_t','wctrans_t')", "wctype.h,cwctype", 0x1},
    {"towlower", "'wint_t'('wint_t')", "wctype.h,cwctype", 0x1},
    {"towupper", "'wint_t'('wint_t')", "wctype.h,cwctype", 0x1},
    {"wctrans", "'wctrans_t'(Cc*)", "wctype.h,cwctype", 0x1},
    {"wctype", "'wctype_t'(Cc*)", "wctype.h,cwctype", 0x1},
    {nullptr, nullptr, nullptr, 0},
};

// Bits the signature decoder reports. The first two are compared directly with the qualifier bits
// of the front end's result and parameter records, so their values must agree with the ones used
// there. kQualFree is the decoder's own mark for /c and is masked out before flags are stored in a
// type.
constexpr uint32_t kQualConst = 1, kQualVolatile = 2, kQualFree = 4;

// Pointers into kFunctions in strcmp order of the names, without the closing null row. The table
// itself is grouped by header, so the binary search in CLibrary_CheckStdFunction depends on this
// order and not on the table's.
std::vector<const StdFunction *> gIndex;
NameNode *gImplementedHeader = nullptr;
// Highest level of note that is shown; 0 shows none, as the notes here start at level 1.
uint32_t gDebugLevel = 0;

// Reports malformed signatures in the table; a user's declaration that does not fit only makes a
// check return false. Being noreturn, it lets the switches below end in a default case that yields
// no value.
[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CLibrary", line); }

// A note of the checker, shown from `level` on.
template <typename... A> void note(uint32_t level, const char *format, A... args)
{
    // With gDebugLevel at 2, notes of levels 1 and 2 appear and those of level 3 do not.
    if (gDebugLevel >= level)
        CError_Note(format, args...);
}

// Maps a base code and its prefixes to one of the front end's shared basic types. A count of l or
// s above one has the same effect as one; sign is 1 for +, -1 for - and 0 when neither was
// written. Prefixes a code has no use for are ignored, so +D is still double.
Type *builtin(char code, int longs, int shorts, int sign)
{
    switch (code) {
    case 'V': return &stvoid;
    case 'C': return sign > 0 ? &stunsignedchar : sign < 0 ? &stsignedchar : &stchar;
    case 'I':
        if (shorts)
            return sign > 0 ? &stunsignedshort : &stsignedshort;
        // lI and L give the same type, so a row may use either spelling.
        if (longs)
            return sign > 0 ? &stunsignedlong : &stsignedlong;
        return sign > 0 ? &stunsignedint : &stsignedint;
    // One l on top of L makes long long: +lL arrives with longs 1 and sign 1 and gives unsigned
    // long long.
    case 'L':
        if (longs)
            return sign > 0 ? &stunsignedlonglong : &stsignedlonglong;
        return sign > 0 ? &stunsignedlong : &stsignedlong;
    case 'F': return &stfloat;
    case 'D': return longs ? &stlongdouble : &stdouble;
    // The type behind size_t depends on the target, so the ABI code is asked for it.
    case 'S': return CABI_GetSizeTType();
    // wchar_t is a distinct type only in C++ with the wchar_type option on; otherwise W stands for
    // unsigned short and matches declarations that resolve to it.
    case 'W': return copts.cplusplus && copts.wchar_type ? &stwchar : &stunsignedshort;
    default: internal(__LINE__);
    }
}

// Builds a function type from a result and its parenthesised parameters, leaving the cursor behind
// the closing parenthesis. For I(Vc*,Vc*) it calls CLibrary_DecodeSignature three times, and that
// calls back here for a nested function type. Null means that some typedef name was not found; the
// cursor is moved on in that case too, because the caller still expects its own closing
// parenthesis there.
FunctionType *decodeFunction(const char **cursor)
{
    const char *p = *cursor;
    uint32_t resultFlags = 0;
    Type *result = CLibrary_DecodeSignature(&p, &resultFlags);
    if (*p != '(')
        internal(__LINE__);
    ++p;
    FunctionType *f = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(FunctionType)));
    // Fields not set below have to read as zero; args in particular stays null for an empty
    // parameter list.
    Mem_Clear(f, sizeof(FunctionType));
    f->kind = TK_FUNC;
    // An unknown result gets a placeholder, so the record has a result type while the rest of the
    // text is still decoded; broken then keeps the type from being returned.
    f->result = result ? result : &stillegal;
    f->resultQual = resultFlags & (kQualConst | kQualVolatile);
    bool broken = !result;
    // Points to the link to fill next, so parameters are appended in written order with no special
    // case for the first.
    FunctionParam **tail = &f->args;
    // V directly before the closing parenthesis means no parameters. Looking at the second
    // character keeps V* a real parameter, as in V(V*).
    if (p[0] == 'V' && p[1] == ')') {
        ++p;
    } else {
        while (*p && *p != ')') {
            // The ellipsis is one shared record and ends the list. Leaving the loop without moving
            // tail into it keeps anything from being linked behind the shared record.
            if (*p == '.') {
                *tail = &CDecl_EllipsisParam;
                ++p;
                break;
            }
            uint32_t flags = 0;
            FunctionParam *param = CDecl_NewFuncParam();
            param->type = CLibrary_DecodeSignature(&p, &flags);
            // The qualifiers go into the parameter record and not into the type, the same place
            // from which matchParameters takes a declared parameter's.
            param->qual = flags & (kQualConst | kQualVolatile);
            if (!param->type)
                broken = true;
            *tail = param;
            tail = &param->next;
            if (*p == ',')
                ++p;
        }
    }
    // The loop also stops at the end of the text, so a list that is never closed is caught here.
    if (*p != ')')
        internal(__LINE__);
    *cursor = p + 1;
    // The record was cleared, so the calling convention still has to be set before the type can be
    // compared with a declared one; result and parameters are in place by now.
    CDecl_SetDefaultCallConv(f);
    return broken ? nullptr : f;
}

// The declared qualifiers (of the result or the parameter record) count
// only for pointers: a value's own qualifiers do not change the prototype.
bool matchType(const char **cursor, Type *declared, uint32_t declaredQual)
{
    uint32_t flags = 0;
    Type *expected = CLibrary_DecodeSignature(cursor, &flags);
    // A typedef name that is not declared at the point of the check makes the declaration a
    // mismatch, not an error.
    if (!expected)
        return false;
    uint32_t counted = expected->kind == TK_POINTER ? declaredQual & (kQualConst | kQualVolatile) : 0;
    // Cc* gives flags 1, so const char * with qualifier bits 1 passes and char * with 0 does not.
    // For C/c* the kQualFree bit skips the test and both pass, which covers the two C++ overloads
    // of strchr.
    if (!(flags & kQualFree) && (flags & (kQualConst | kQualVolatile)) != counted)
        return false;
    // The decoder builds a new function type each time, so comparing addresses would reject equal
    // types.
    return CParser_IsSameType(expected, declared);
}

// The parameters of F against the signature after its result.
bool matchParameters(const char *p, FunctionType *ft)
{
    if (*p == '(')
        ++p;
    // A list marker other than the ellipsis counts as no parameters, just like a null list. The
    // ellipsis is kept, because it has to be matched against an entry of the signature.
    FunctionParam *param = CDecl_IsListMarker(ft->args) && ft->args != &CDecl_EllipsisParam ? nullptr : ft->args;
    if (!param) {
        // Skips the V of an empty list. If the signature says V* instead, the star is left over
        // and the final test fails, so a free declared without parameters does not match.
        if (*p == 'V')
            ++p;
    } else {
        // Walks both lists in step, one declared parameter for each signature entry, and stops as
        // soon as either ends.
        for (; param && *p && *p != ')'; param = param->next) {
            switch (*p) {
            // Accepts whatever is declared at this position, without a type test. The rows of the
            // vprintf family use it for the va_list parameter.
            case '?': ++p; break;
            case '.':
                // The signature's ellipsis needs the declared ellipsis at the same position; a
                // fixed parameter there is a mismatch.
                if (param != &CDecl_EllipsisParam)
                    return false;
                ++p;
                break;
            case 'A':
                // Only the fact that the parameter was declared as an array is tested. The element
                // type is not compared, so setjmp matches however jmp_buf's elements are defined.
                if (!param->declaredArray)
                    return false;
                ++p;
                break;
            default:
                // The ellipsis is ruled out first, so matchType is not given the type of the
                // shared marker record.
                if (param == &CDecl_EllipsisParam || !matchType(&p, param->type, param->qual))
                    return false;
                break;
            }
            if (*p == ',')
                ++p;
        }
    }
    if (*p == ')')
        ++p;
    // Both lists must be used up. With signature (I,I) and one declared int the text stops at the
    // second I, and with (I) and two declared ints param is still set; both fail.
    return !param && !*p;
}

// A header passes when it is the implemented one or a file of its name is
// open on the include stack.
bool headerPasses(const char *name)
{
    if (gImplementedHeader && !strcasecmp(gImplementedHeader->text, name))
        return true;
    // Goes on until the lexer has no file for the index, so outer files count as well as the
    // innermost: a declaration in a helper header passes as stdio.h while stdio.h is the file
    // including it.
    for (int32_t i = 0;; ++i) {
        SourceFile *file = lexer_get_stream_file(i);
        if (!file)
            return false;
        // Entries of another kind, or without a name, are skipped and do not end the walk.
        if (file->kind != kSourceFileKindFile || !file->name)
            continue;
        // Only the part after the last slash is compared: include/stdio.h becomes stdio.h, and a
        // name without a slash is used as it is.
        const char *base = std::strrchr(file->name->text, '/');
        base = base ? base + 1 : file->name->text;
        if (!strcasecmp(base, name))
            return true;
    }
}

// True as soon as one name of the list passes. For stdlib.h,cstdlib the first round takes the 8
// characters before the comma and the second takes the rest of the string. An empty list gives
// false, which is why the caller tests for one first.
bool headersPass(const char *headers)
{
    for (const char *p = headers; *p;) {
        const char *comma = std::strchr(p, ',');
        size_t length = comma ? size_t(comma - p) : std::strlen(p);
        char name[256];
        // headerPasses needs a terminated string, so the piece is copied out of the list; a name
        // is cut at 255 characters to leave room for the NUL.
        size_t kept = std::min<size_t>(length, sizeof name - 1);
        std::memcpy(name, p, kept);
        name[kept] = 0;
        if (headerPasses(name))
            return true;
        // Without a comma this was the last name, and there is no position to continue from.
        if (!comma)
            break;
        p = comma + 1;
    }
    return false;
}

// Lets the caller turn away declarations with a default argument, something the signature notation
// cannot express.
bool hasDefaultArguments(FunctionType *ft)
{
    // Ends at a list marker as well as at null, so the ellipsis record is not examined as if it
    // were a parameter.
    for (FunctionParam *p = ft->args; p && !CDecl_IsListMarker(p); p = p->next)
        if (p->dexpr)
            return true;
    return false;
}

}  // namespace

void CLibrary_Init()
{
    gIndex.clear();
    // Stops before the null row, whose name must not reach the strcmp calls of the sort and the
    // search.
    for (const StdFunction *f = kFunctions; f->name; ++f)
        gIndex.push_back(f);
    // This must stay the same ordering that the binary search in CLibrary_CheckStdFunction uses;
    // changing one without the other would make lookups miss existing rows.
    std::sort(gIndex.begin(), gIndex.end(),
              [](const StdFunction *a, const StdFunction *b) { return std::strcmp(a->name, b->name) < 0; });
    gImplementedHeader = nullptr;
    gDebugLevel = 0;
}

// Checks made after this recognise nothing until CLibrary_Init fills the index again.
void CLibrary_Cleanup()
{
    gIndex.clear();
    gImplementedHeader = nullptr;
    gDebugLevel = 0;
}

void CLibrary_ResetImplementedHeader() { gImplementedHeader = nullptr; }
void CLibrary_NoteFileChange() { gImplementedHeader = nullptr; }
NameNode *CLibrary_ImplementedHeader() { return gImplementedHeader; }
uint32_t CLibrary_DebugLevel() { return gDebugLevel; }

// Decodes one type at the cursor: prefixes, then a base code, quoted name or grouped function
// type, then suffixes. Qualifiers are returned in flags, not built into the type. Null means a
// typedef name was unknown, and the cursor has still moved past the whole entry; text that breaks
// the notation is an internal error instead.
Type *CLibrary_DecodeSignature(const char **cursor, uint32_t *flags)
{
    const char *p = *cursor;
    int longs = 0, shorts = 0, sign = 0;
    // Prefixes may come in any order. l and s are counted, and of several signs the last one wins.
    for (;; ++p) {
        if (*p == 's')
            ++shorts;
        else if (*p == 'l')
            ++longs;
        else if (*p == '+')
            sign = 1;
        else if (*p == '-')
            sign = -1;
        else
            break;
    }
    Type *type = nullptr;
    // Remembers a failed lookup while the suffixes are still read, so that the cursor ends up
    // behind the entry either way.
    bool known = true;
    *flags = 0;
    switch (*p) {
    case '\'': {
        const char *end = std::strchr(p + 1, '\'');
        if (!end)
            internal(__LINE__);
        std::string name(p + 1, end);
        // The name is looked up from the scope that is current during the check, so the same row
        // can fail before the library's typedef is declared and match after it.
        type = CScope_FindTypeOrTypedef(CScope_Current, NameTable_GetName(name.c_str()), nullptr);
        known = type != nullptr;
        p = end + 1;
        break;
    }
    // The outer parentheses group a function type so that a suffix can apply to it. In
    // (I(Vc*,Vc*))* decodeFunction consumes I(Vc*,Vc*), the next parenthesis closes the group, and
    // the star is left for the suffix loop to make the pointer.
    case '(':
        ++p;
        type = decodeFunction(&p);
        known = type != nullptr;
        if (*p != ')')
            internal(__LINE__);
        ++p;
        break;
    case 'V':
    case 'C':
    case 'I':
    case 'L':
    case 'F':
    case 'D':
    case 'S':
    case 'W':
        // Prefixes take effect only here; in front of a quoted name or a group they are read and
        // ignored.
        type = builtin(*p, longs, shorts, sign);
        ++p;
        break;
    default: internal(__LINE__);
    }
    // Reads suffixes up to the first character that is none, such as a comma, a closing
    // parenthesis or the end. For Cc** flags becomes const while the type goes from char to char *
    // to char **.
    for (;;) {
        if (*p == 'c') {
            *flags |= kQualConst;
            ++p;
        } else if (*p == 'v') {
            *flags |= kQualVolatile;
            ++p;
        } else if (p[0] == '/' && p[1] == 'c') {
            *flags |= kQualConst | kQualFree;
            p += 2;
        } else if (*p == '*') {
            // The qualifiers read so far stay in the flags: like a
            // declaration's, they qualify the innermost type.
            if (type)
                type = CDecl_NewPointerType(type);
            ++p;
        } else {
            break;
        }
    }
    *cursor = p;
    return known ? type : nullptr;
}

// Decides whether a declared function is the library function of its name and, if so, marks its
// type. The tests run from the cheap ones to the signature and the header, and the type is changed
// only after the last has passed, so a rejected declaration keeps its flags.
bool CLibrary_CheckStdFunction(Object *f)
{
    if (!f || !f->type || f->type->kind != TK_FUNC || !f->name)
        return false;
    FunctionType *ft = static_cast<FunctionType *>(f->type);
    if (hasDefaultArguments(ft))
        return false;
    const char *name = f->name->text;
    // Names the library does not have are passed over without a note.
    auto found = std::lower_bound(gIndex.begin(), gIndex.end(), name, [](const StdFunction *row, const char *key) {
        // Must order names exactly as the sort in CLibrary_Init does.
        return std::strcmp(row->name, key) < 0;
    });
    // The search gives the first name not less than the key, which may be a different function:
    // absx lands on acos. Hence the second comparison.
    if (found == gIndex.end() || std::strcmp((*found)->name, name))
        return false;
    const StdFunction *row = *found;
    // A static function, for one, may share a library name without being the library's, so only a
    // plain or extern declaration goes on.
    if (f->sclass != SCLASS_NONE && f->sclass != SCLASS_EXTERN) {
        note(2, "stdlibfunccheck: function '%u' is not extern", name);
        return false;
    }
    if (f->qual & (Q_INLINE | Q_CPP_LINKAGE)) {
        note(3, "stdlibfunccheck: function '%u' is not C or is inline", name);
        return false;
    }
    // In C++ the function has to be in the global namespace or in std; in C the namespace is not
    // looked at.
    if (copts.cplusplus && f->nspace != CScope_GlobalNamespace && !CScope_IsStdNamespace(f->nspace)) {
        note(3, "stdlibfunccheck: function '%u' is not in standard namespace", name);
        return false;
    }

    const char *p = row->signature;
    // matchType moves p past the result, so matchParameters starts at the parameter list. The
    // order matters, and the short circuit keeps the second call from running on a failed first
    // one.
    if (!matchType(&p, ft->result, ft->resultQual) || !matchParameters(p, ft)) {
        note(1, "stdlibfunccheck: function '%u' does not match prototype (%u)", name, row->signature);
        return false;
    }
    // Without the strict option a matching prototype is enough, wherever it is declared. A row
    // with an empty header list would skip the test.
    if (copts.strictheaderchecking && row->headers[0] && !headersPass(row->headers)) {
        note(1, "stdlibfunccheck: function '%u' does not match header (%u)", name, row->headers);
        return false;
    }
    // From here on the declaration is accepted, and what follows only adds flags to its type.
    ft->flags |= FUNC_FLAGS_STDLIB;
    uint16_t attributes = static_cast<uint16_t>(row->attributes);
    // A result passed through a hidden argument makes the call write to memory, so the low three
    // attribute bits no longer hold. For div, 0x3 becomes 0; higher bits of a row would be kept.
    if (CMach_PassResultInHiddenArg(ft)) {
        attributes &= ~0x7;
        note(1, "stdlibfunccheck: struct returned in memory; '%u' is not pure or const", name);
    }
    // Added with OR, so attributes the declaration already carries are kept.
    ft->declspecFlags |= attributes;
    note(2, "stdlibfunccheck: recognized '%u'", name);
    return true;
}

// Parses a parenthesised string naming the header that the source implements. False means the
// tokens did not have that form.
bool CLibrary_PragmaImplementsStdHeader()
{
    if (CPrep_PragmaLex() != '(')
        return false;
    if (CPrep_PragmaLex() != CTOK_STRING)
        return false;
    gImplementedHeader = NameTable_GetName(CurTokenText);
    return CPrep_PragmaLex() == ')';
}

// Takes no argument: each use raises the level by one, so it must appear three times before the
// notes of level 3 are shown. The level holds until CLibrary_Init or CLibrary_Cleanup resets it.
bool CLibrary_PragmaDebugStdlibFuncChecking()
{
    ++gDebugLevel;
    return true;
}
