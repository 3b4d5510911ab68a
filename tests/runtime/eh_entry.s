# The machine-level half of the exception run time (eh.c). __throw keeps
# the registers its caller had, so that the unwinder can give each frame
# back the registers it saved; handlers are entered with their frame's
# registers and the stack pointer as the unwinder leaves it (the handler's
# end takes its try block's stack pointer back from the exception record).
	.text
	.globl	___throw
___throw:
	pushl	%ebp
	movl	%esp, %ebp
	pushl	%edi
	pushl	%esi
	pushl	%ebx
	movl	%esp, %eax        # ebx, esi, edi, ebp, return address, arguments
	pushl	%eax
	call	___qz_eh_throw    # never returns
	int3

# ___qz_eh_enter(target, ebp, ebx, esi, edi)
	.globl	___qz_eh_enter
___qz_eh_enter:
	movl	4(%esp), %eax
	movl	12(%esp), %ebx
	movl	16(%esp), %esi
	movl	20(%esp), %edi
	movl	8(%esp), %ebp
	jmp	*%eax

# ___qz_eh_destroy(destructor, object): the destructor takes the object in
# ECX and a flag word on the stack, which it may or may not remove.
	.globl	___qz_eh_destroy
___qz_eh_destroy:
	pushl	%ebp
	movl	%esp, %ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	pushl	$-1
	movl	12(%ebp), %ecx
	call	*8(%ebp)
	leal	-12(%ebp), %esp
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	ret
