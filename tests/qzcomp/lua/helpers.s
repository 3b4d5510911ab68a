# What clang's objects of Lua call that neither MinGW-w64's msvcrt import
# library nor the test runtime holds: the 64-bit multiply helper (arguments
# on the stack, removed by the helper, result in EDX:EAX), the runtime's own
# under another name, and floor and ceil, which clang calls directly but the
# import library only holds as import table slots.
	.text
	.globl	__allmul
__allmul:
	jmp	__rt_mul64@16
	.globl	_floor
_floor:
	jmp	*__imp__floor
	.globl	_ceil
_ceil:
	jmp	*__imp__ceil
