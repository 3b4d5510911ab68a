/* Naked functions: the body's assembler is the whole function, with no
   prologue, epilogue or stores of register parameters around it; the
   caller's conventions hold only as the assembler keeps them.
   clang-flags: -fasm-blocks */
int printf(const char *, ...);

__declspec(naked) int seven(void)
{
    __asm {
        mov eax, 7
        ret
    }
}

/* the parameters sit above the return address */
__declspec(naked) int sum3(int a, int b, int c)
{
    __asm {
        mov eax, [esp + 4]
        add eax, [esp + 8]
        add eax, [esp + 12]
        ret
    }
}

/* with the frame the program builds itself */
__declspec(naked) int twice(int a)
{
    __asm {
        push ebp
        mov ebp, esp
        mov eax, [ebp + 8]
        add eax, eax
        pop ebp
        ret
    }
}

/* register parameters stay in their registers */
__declspec(naked) int __fastcall difference(int a, int b)
{
    __asm {
        mov eax, ecx
        sub eax, edx
        ret
    }
}

/* a callee-popped convention pops its own arguments */
__declspec(naked) int __stdcall product(int a, int b)
{
    __asm {
        mov eax, [esp + 4]
        imul eax, [esp + 8]
        ret 8
    }
}

/* the x87 result is left where the convention wants it */
__declspec(naked) double half(double x)
{
    __asm {
        fld qword ptr [esp + 4]
        fld1
        fld1
        faddp st(1), st
        fdivp st(1), st
        ret
    }
}

int main(void)
{
    int i, total = 0;
    for (i = 0; i < 4; ++i)
        total += sum3(i, twice(i), difference(10, i)) + product(i, 3);
    printf("%d %d %d %d %d\n", seven(), sum3(1, 2, 3), twice(21), difference(50, 8), product(6, 7));
    printf("%d %g %g\n", total, half(5.0), half(-0.5));
    return 0;
}
