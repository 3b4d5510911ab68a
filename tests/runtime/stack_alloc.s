# _stack_alloc: allocates EAX bytes of stack for the caller, touching each
# page on the way down, and returns the block's address (the caller's new
# stack pointer) in EAX. ECX and EDX are preserved. It serves as __chkstk
# too, which clang's builds call for a large or variable stack block and
# which may change EAX.
        .intel_syntax noprefix
        .text
        .globl  __stack_alloc
        .globl  __chkstk
__stack_alloc:
__chkstk:
        push    ecx
        push    edx
        lea     ecx, [esp + 12]
        mov     edx, ecx
        sub     edx, eax
1:      sub     ecx, 4096
        cmp     ecx, edx
        jb      2f
        test    dword ptr [ecx], eax
        jmp     1b
2:      test    dword ptr [edx], eax
        mov     eax, edx
        mov     ecx, esp
        mov     esp, edx
        push    dword ptr [ecx + 8]
        mov     edx, dword ptr [ecx]
        mov     ecx, dword ptr [ecx + 4]
        ret
