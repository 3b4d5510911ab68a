/* Floating constants where the inline assembler reads memory come from
   the constant pool, as wide as the operand's size says; without a size
   they are doubles. clang takes no floating literal there, so its build
   reads the same values from named objects. */
int printf(const char *, ...);

#ifdef __clang__
static const double half = 1.5, quarter = 0.25, third = 1.0 / 3;
static const float single = 2.5f;
#endif

static double sum(void) {
    double r;
#ifdef __clang__
    __asm {
        fld qword ptr half
        fadd dword ptr single
        fmul qword ptr quarter
        fstp r
    }
#else
    __asm {
        fld 1.5
        fadd dword ptr 2.5
        fmul 0.25
        fstp r
    }
#endif
    return r;
}

static double narrow(void) {
    double r;
#ifdef __clang__
    __asm {
        fld qword ptr third
        fstp dword ptr r
        fld dword ptr r
        fstp r
    }
#else
    /* A third stored as a float loses what the double keeps. */
    __asm {
        fld dword ptr 0.333333333333333333
        fstp r
    }
#endif
    return r;
}

int main(void) {
    printf("%.17g %.17g\n", sum(), narrow());
    return 0;
}
