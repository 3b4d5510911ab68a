/* x87 code after MMX code in inline assembler that leaves the unit in MMX
   mode: the compiler switches back (EMMS) before the x87 code runs.
   extra-setting: -proc PII -inst mmx */
int printf(const char *, ...);
static double scale(double v) { return v * 1.5 + 0.25; }
int main(void)
{
    unsigned long long a = 0x0102030405060708ULL, b = 0x1010101010101010ULL, c;
    double x = 2.0, y;
    int i;
    for (i = 0; i < 3; ++i) {
        __asm {
            movq mm0, a
            paddb mm0, b
            movq c, mm0
        }
#ifdef __clang__
        __asm emms   /* ours puts it in by itself */
#endif
        y = x * 3.0 + scale(x);   /* x87 code right after the MMX code */
        a = c;
        x = y / 4.0;
    }
    printf("%llx %a\n", c, x);
    return 0;
}
