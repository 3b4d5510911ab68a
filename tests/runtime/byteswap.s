# The byte-order reversals of the Microsoft runtime, which Wine's headers
# declare as msvcrt imports but msvcrt.dll does not export, and which
# qzcomp calls rather than expands: each with its import table slot, so that
# a call through the dllimport declaration lands here. `__cdecl`, the
# operand on the stack; the 64-bit result in EDX:EAX.
	.text
	.globl	__byteswap_ushort
__byteswap_ushort:
	movzwl	4(%esp), %eax
	rolw	$8, %ax
	ret
	.globl	__byteswap_ulong
__byteswap_ulong:
	movl	4(%esp), %eax
	bswapl	%eax
	ret
	.globl	__byteswap_uint64
__byteswap_uint64:
	movl	4(%esp), %edx
	movl	8(%esp), %eax
	bswapl	%edx
	bswapl	%eax
	ret
	.data
	.globl	__imp___byteswap_ushort
__imp___byteswap_ushort:
	.long	__byteswap_ushort
	.globl	__imp___byteswap_ulong
__imp___byteswap_ulong:
	.long	__byteswap_ulong
	.globl	__imp___byteswap_uint64
__imp___byteswap_uint64:
	.long	__byteswap_uint64
