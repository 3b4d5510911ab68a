# The entries of the array helpers (newarray.c). The helpers are built
# without the exception tables our unwinder reads, so when a constructor or
# destructor they call throws, the unwinder cannot give back what their
# frames saved; each entry therefore saves the caller's EBX, ESI and EDI
# and hands their address to the helper, which keeps it in its record of the
# array under way for the unwinder to restore the caller's registers from.
	.text
.macro ENTRY name, body, offsets:vararg
	.globl	\name
\name:
	pushl	%ebp
	movl	%esp, %ebp
	pushl	%edi
	pushl	%esi
	pushl	%ebx
	pushl	%esp              # the saved ebx, esi, edi: the last argument
	.irp	off, \offsets
	pushl	\off(%ebp)
	.endr
	call	\body
	leal	-12(%ebp), %esp
	popl	%ebx
	popl	%esi
	popl	%edi
	popl	%ebp
	ret
.endm

	ENTRY	___construct_new_array, _constructNewArray, 24, 20, 16, 12, 8
	ENTRY	___construct_array, _constructArray, 24, 20, 16, 12, 8
	ENTRY	___destroy_arr, _destroyArray, 20, 16, 12, 8
