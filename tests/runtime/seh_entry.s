# The structured-exception entry points of the compiler's code, over the
# routines of msvcrt.dll (see README.md).
	.text

	.globl	___SEHFrameHandler
___SEHFrameHandler:
	jmp	*__imp___except_handler3

	.globl	___SEHLocalUnwind
___SEHLocalUnwind:
	jmp	*__imp___local_unwind2

# 1 while the run time's local unwind calls the termination handler: the
# thread's innermost registration is then the unwinder's own, not a
# frame's.
	.globl	__abnormal_termination
__abnormal_termination:
	movl	%fs:0, %eax
	movl	4(%eax), %eax
	cmpl	$___SEHFrameHandler, %eax
	setne	%al
	movzbl	%al, %eax
	ret
