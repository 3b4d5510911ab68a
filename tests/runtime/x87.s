# The x87 helpers of the expanded transcendental functions. Both work on the
# register stack and keep every integer register.
#
# _reduce: ST(0) is an argument that FSIN, FCOS, FPTAN or FSINCOS left out
# of range (C2 set); it becomes its remainder modulo 2 pi, so that the
# instruction can be repeated. Needs one free stack register.
#
# _inline_pow: ST(0) = x, ST(1) = y, x zero, negative or unordered (a
# positive x is done in line); both are replaced by x to the power y as C
# defines it: y = 0 gives 1, NaN gives NaN, zero to a positive power 0 and to
# a negative power infinity (signed by x for an odd y), a negative x to an
# integer power the power of |x| (negated for an odd y), else NaN. Needs
# two free stack registers.
        .intel_syntax noprefix
        .data
one:    .long   0x3F800000
half:   .long   0x3F000000

        .text
        .globl  __reduce
__reduce:
        push    eax
        fldpi
        fadd    st(0), st(0)            # 2pi x
        fxch    st(1)                   # x 2pi
1:      fprem1
        fnstsw  ax
        test    ah, 4                   # C2: only a partial remainder yet
        jnz     1b
        fstp    st(1)
        pop     eax
        ret

# ST(0) = x, ST(1) = y, left as they are; ECX = 0 when y is no integer, 1 for
# an even one, 2 for an odd one.
classify:
        fld     st(1)                   # y x y
        fld     st(0)
        frndint                         # [y] y x y
        fcomp   st(1)                   # y x y
        fnstsw  ax
        sahf
        jp      2f
        jne     2f
        fmul    dword ptr [half]        # y/2 x y
        fld     st(0)
        frndint
        fcompp                          # x y
        fnstsw  ax
        sahf
        mov     ecx, 1
        je      3f
        mov     ecx, 2
        ret
2:      fstp    st(0)
        xor     ecx, ecx
3:      ret

        .globl  __inline_pow
__inline_pow:
        push    eax
        push    ecx
        fld     st(1)                   # y x y
        ftst
        fnstsw  ax
        fstp    st(0)
        sahf
        jp      .Lunordered
        je      .Lone
        ftst                            # x
        fnstsw  ax
        sahf
        jp      .Lunordered
        je      .Lzero
        call    classify
        test    ecx, ecx
        jz      .Lnan
        fld     st(1)                   # y x y
        fld     st(1)                   # x y x y
        fabs
        fyl2x                           # y*log2|x| x y
        fld     st(0)
        frndint                         # n t x y
        fxch    st(1)
        fsub    st(0), st(1)            # f n x y
        f2xm1
        fadd    dword ptr [one]         # 2^f n x y
        fscale
        fstp    st(1)                   # |x|^y x y
        cmp     ecx, 2
        jne     .Lout
        fchs
        jmp     .Lout
.Lzero:
        call    classify
        fld     st(0)                   # x x y
        cmp     ecx, 2
        je      4f
        fabs
4:      fld     st(2)                   # y x' x y
        ftst
        fnstsw  ax
        fstp    st(0)
        sahf
        ja      .Lout                   # 0 to a positive power
        fld1
        fdiv    st(0), st(1)            # 1/x' x' x y
        fstp    st(1)
        jmp     .Lout
.Lone:
        fld1
        jmp     .Lout
.Lunordered:
        fld     st(0)
        fadd    st(0), st(2)            # x + y: NaN
        jmp     .Lout
.Lnan:
        fld     st(0)
        fsqrt                           # the root of a negative x: NaN
.Lout:
        fstp    st(1)
        fstp    st(1)
        pop     ecx
        pop     eax
        ret
