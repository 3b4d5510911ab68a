# The method words of SOM ClassData. A call loads the word of the class
# that introduces the method and calls it with the object in ECX; the word
# is one of these stubs, which asks som.c for the function the object's own
# class has in that slot and jumps to it with the arguments untouched.
    .text
    .globl _som_stubs
    .globl _som_stub_count

    .p2align 4
som_dispatch:
    pushl %ecx
    pushl %edx
    pushl %eax
    pushl %ecx
    call _som_dispatch_target
    addl $8, %esp
    popl %edx
    popl %ecx
    jmp *%eax

    .set stub_number, 0
    .p2align 4
som_stub_base:
    .rept 64
    .p2align 4
    movl $stub_number, %eax
    jmp som_dispatch
    .set stub_number, stub_number + 1
    .endr

    .data
    .p2align 2
_som_stub_count:
    .long 64
# The first stub; each takes 16 bytes.
_som_stubs:
    .long som_stub_base
