/* Inline assembler blocks in C functions: locals and parameters, asm
   labels and jumps, calls into C, string instructions, the x87, members,
   SIZE/LENGTH/TYPE, emitted bytes, '$', macros inside a block and comments,
   macros whose text is read as assembler.
   clang's assembler has neither "db" nor '$', so its build spells those
   lines as the bytes they stand for.
   clang-flags: -fasm-blocks */
int printf(const char *, ...);

typedef struct pair { int a; int b; } pair_t;

static int add3(int x, int y)
{
    int r;
    __asm {
        mov eax, x
        add eax, y
        add eax, 3
        mov r, eax
    }
    return r;
}

/* The one-line form, two on one line and the parenthesised form. */
static int oneLine(int x)
{
    int r;
    __asm mov eax, x __asm shl eax, 2
    __asm mov r, eax
    return r;
}

static int sumTo(int n)
{
    int s;
    __asm {
        xor eax, eax
        mov ecx, n
        test ecx, ecx
        jz done
    again:
        add eax, ecx
        dec ecx
        jnz again
    done:
        mov s, eax
    }
    return s;
}

static int square(int v) { return v * v; }

static int callC(int v)
{
    int r;
    __asm {
        push v
        call square
        add esp, 4
        mov r, eax
    }
    return r;
}

static void copyBytes(char *dst, const char *src, int n)
{
    __asm {
        mov esi, src
        mov edi, dst
        mov ecx, n
        cld
        rep movsb
    }
}

static double root(double v)
{
    double r;
    __asm {
        fld v
        fsqrt
        fstp r
    }
    return r;
}

static int members(struct pair *p)
{
    struct pair s;
    int r;
    s.a = 40;
    s.b = 2;
    __asm {
        mov ebx, p
        mov eax, [ebx]pair_t.b
        add eax, s.a
        add eax, s.b
        mov r, eax
    }
    return r;
}

static int sizes(void)
{
    int arr[10];
    int r;
    arr[0] = 0;
    __asm {
        mov eax, SIZE arr
        add eax, LENGTH arr
        add eax, TYPE arr
        mov r, eax
    }
    return r + arr[0];
}

static int emitted(void)
{
    int r;
    __asm {
        mov eax, 1
        _emit 0x40
#ifdef __clang__
        _emit 0x40
        _emit 0x40
        _emit 0x40
#else
        db 0x40, 0x40
        db 0x40
#endif
        mov r, eax
    }
    return r;
}

/* A short jump over the three bytes of the add. */
static int dollar(void)
{
    int r;
    __asm {
        mov eax, 1
#ifdef __clang__
        _emit 0xEB
        _emit 0x03
#else
        jmp short $+5
#endif
        add eax, 10
        add eax, 100
        mov r, eax
    }
    return r;
}

#define ADD_TO_EAX(n) __asm add eax, n
static int viaMacro(int x)
{
    int r;
    __asm {
        mov eax, x
        ADD_TO_EAX(7)
        mov r, eax
    }
    return r;
}

/* A macro's text read as assembler: a ';' comment in it, several asm
   statements from one C macro (the comment swallows the rest of its line,
   the second statement too), and a function-like macro named last in an
   expansion that takes its arguments from the line. */
#define LOAD_NOTED(v) mov eax, v ; the comment ends the line: add eax, 1000
#define ADD_THEN ADD_TO_EAX
#define TWO_STATEMENTS(v) __asm mov eax, v __asm add eax, eax
#define NOTED_FIRST(v) __asm mov eax, v ; noted __asm add eax, 100
static int macroText(int x)
{
    int r, s;
    __asm {
        LOAD_NOTED(x)
        ADD_THEN(2)
        mov r, eax
    }
    TWO_STATEMENTS(x)
    __asm mov s, eax
    r = r * 100 + s;
    NOTED_FIRST(x)
    __asm mov s, eax
    return r * 100 + s;
}

static unsigned ebxKept(unsigned v)
{
    unsigned r;
    __asm {
        mov ebx, v
        not ebx
        mov r, ebx
    }
    return r;
}

/* Comments inside a block under the pragmas that make ';' and '#' start
   one. */
#pragma asmsemicolcomment on
static int semicolonComment(int x)
{
    int r;
    __asm {
        mov eax, x ; not a second instruction: mov eax, 99
        add eax, 1
        mov r, eax
    }
    return r;
}
#pragma asmsemicolcomment off
#pragma asmpoundcomment on
static int poundComment(int x)
{
    int r;
    __asm {
        mov eax, x # the rest of the line: mov eax, 99
        add eax, 2
        mov r, eax
    }
    return r;
}
#pragma asmpoundcomment off

/* Register locals and parameters named in a block, and an array local
   indexed by a register: the array's address moves below the saved EBX
   as every local does. */
static int viaRegister(register int *p, register int n)
{
    register int sum = 0;
    __asm {
        mov ecx, n
        mov edx, p
    again:
        add sum, ecx
        mov eax, [edx]
        add sum, eax
        dec ecx
        jnz again
    }
    return sum;
}

static int arrayLocal(void)
{
    int a[4];
    int r;
    a[0] = 1;
    a[1] = 20;
    a[2] = 300;
    a[3] = 4000;
    __asm {
        mov ebx, 2
        mov eax, a[ebx*4]
        add eax, a[4]
        add eax, [a+12]
        mov r, eax
    }
    return r;
}

int main(void)
{
    char buf[8];
    struct pair p = { 1, 100 };
    copyBytes(buf, "asm ok", 7);
    printf("%d %d %d %d %d\n", add3(4, 5), oneLine(3), sumTo(10), sumTo(0), callC(9));
    printf("%s %.3f %d %d\n", buf, root(2.0), members(&p), sizes());
    printf("%d %d %u %d\n", emitted(), viaMacro(5), ebxKept(0x0F0F0F0Fu), dollar());
    printf("%d %d %d\n", semicolonComment(4), poundComment(4), macroText(3));
    printf("%d %d\n", viaRegister(&p.a, 3), arrayLocal());
    return 0;
}
