# The entries of the helpers of delete[] (newarray_delete.c), the same as
# those of newarray_entry.s: each saves the caller's EBX, ESI and EDI and
# passes their address after the helper's own arguments.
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

	ENTRY	___destroy_new_array, _destroyNewArray, 12, 8
	ENTRY	___destroy_new_array3, _destroyNewArray3, 20, 16, 12, 8
