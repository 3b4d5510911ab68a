# Calls through member-function pointers. A pointer is a 12-byte record:
# the adjustment of the object's address, the function's offset in the
# adjusted object's virtual table (-1: not virtual) and the function's
# address. The caller passes the record's address on top of the arguments;
# the routine removes it, adjusts the object and jumps to the function,
# which returns to the caller.
	.text
# The object in ECX.
	.globl	___ptmf_scall
___ptmf_scall:
	popl	%eax              # return address
	xchgl	%eax, (%esp)      # the record's address; the return address back in its place
	addl	(%eax), %ecx
	cmpl	$-1, 4(%eax)
	je	1f
	movl	(%ecx), %edx
	addl	4(%eax), %edx
	jmp	*(%edx)
1:	jmp	*8(%eax)

# The object on the stack, below the record's address: the object is
# adjusted where it lies and the member function, called with its own
# convention, returns to the caller.
	.globl	___ptmf_scalls
___ptmf_scalls:
	popl	%eax              # return address
	xchgl	%eax, (%esp)      # the record's address; the return address back in its place
	movl	4(%esp), %ecx
	addl	(%eax), %ecx
	movl	%ecx, 4(%esp)     # the adjusted object
	cmpl	$-1, 4(%eax)
	je	1f
	movl	(%ecx), %edx
	addl	4(%eax), %edx
	jmp	*(%edx)
1:	jmp	*8(%eax)

# __ptmf_cast(adjustment, source, destination): the destination is the
# source with the object adjustment added; returns the destination.
	.globl	___ptmf_cast
___ptmf_cast:
	movl	8(%esp), %edx
	movl	12(%esp), %eax
	movl	(%edx), %ecx
	addl	4(%esp), %ecx
	movl	%ecx, (%eax)
	movl	4(%edx), %ecx
	movl	%ecx, 4(%eax)
	movl	8(%edx), %ecx
	movl	%ecx, 8(%eax)
	ret
