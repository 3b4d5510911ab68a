# What clang's objects call that MinGW-w64's msvcrt import library lacks:
# the 64-bit multiply, divide and remainder helpers (arguments on the stack,
# removed by the helper, result in EDX:EAX), which are the test runtime's
# own under other names, and floor and ceil, which clang calls directly but
# the import library only holds as import table slots.
	.text
	.globl	__alldiv
__alldiv:
	jmp	__rt_divs64@16
	.globl	__allrem
__allrem:
	jmp	__rt_mods64@16
	.globl	__aulldiv
__aulldiv:
	jmp	__rt_divu64@16
	.globl	__aullrem
__aullrem:
	jmp	__rt_modu64@16
	.globl	__allmul
__allmul:
	jmp	__rt_mul64@16
	.globl	_floor
_floor:
	jmp	*__imp__floor
	.globl	_ceil
_ceil:
	jmp	*__imp__ceil
