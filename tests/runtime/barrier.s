# _ReadWriteBarrier: the compiler barrier that Wine's <windows.h> names with
# "#pragma intrinsic" and calls from a static function every unit that
# includes it keeps. A compiler that does not expand it calls it; nothing is
# left to do at run time, and nothing is touched.
	.text
	.globl	__ReadWriteBarrier
__ReadWriteBarrier:
	ret
