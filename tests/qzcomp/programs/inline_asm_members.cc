/* Inline assembler in C++ member functions: `this`, members through a
   class name, and a C++ local.
   clang-flags: -fasm-blocks */
extern "C" int printf(const char *, ...);

struct Counter {
    int base;
    int step;
    int next()
    {
        int r;
        __asm {
            mov ecx, this
            mov eax, [ecx]Counter.base
            add eax, [ecx]Counter.step
            mov [ecx]Counter.base, eax
            mov r, eax
        }
        return r;
    }
};

static int scaled(int v)
{
    int r = 0;
    __asm {
        mov eax, v
        lea eax, [eax + eax*4]
        mov r, eax
    }
    return r;
}

int main()
{
    Counter c = {10, 3};
    c.next();
    printf("%d %d %d\n", c.next(), c.base, scaled(7));
    return 0;
}
