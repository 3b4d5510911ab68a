/* The type and limit macros GCC predefines and some of its tests use, for the 32-bit
   Windows target. */
#define __SIZE_TYPE__ unsigned int
#define __PTRDIFF_TYPE__ int
#define __INTPTR_TYPE__ int
#define __SIZE_MAX__ 0xffffffffU
#define __INT_MAX__ 0x7fffffff
#define __CHAR_BIT__ 8
#define __SIZEOF_INT__ 4
#define __SIZEOF_SIZE_T__ 4
