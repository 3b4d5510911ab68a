/* Structure copies of 32, 40 and 160 bytes through vector registers, with
   x87 values live around them and x87 code after them.
   extra-setting: -proc PII -inst mmx */
int printf(const char *, ...);
#pragma mmx_sse_block_moves on
struct S32 { int v[8]; };
struct S160 { char c[3]; int v[39]; short tail; };
struct S40 { double d[5]; };
static struct S32 g32, h32;
static struct S160 g160, h160;
int main(void)
{
    struct S32 a;
    struct S160 b;
    struct S40 c, e;
    int i;
    double sum = 0.5;
    for (i = 0; i < 8; ++i) g32.v[i] = i * 7 + 1;
    for (i = 0; i < 39; ++i) g160.v[i] = i * i - 5;
    g160.c[0] = 'x'; g160.c[2] = 'z'; g160.tail = -3;
    for (i = 0; i < 5; ++i) c.d[i] = i * 1.25;
    {
        double before = c.d[3] * 3.0;
        a = g32;
        h32 = a;
        b = g160;
        h160 = b;
        e = c;
        sum += before + e.d[4] / 3.0;
    }
    for (i = 0; i < 8; ++i) sum += h32.v[i];
    for (i = 0; i < 39; ++i) sum += h160.v[i] * 0.5;
    printf("%c%c %d %a %a\n", h160.c[0], h160.c[2], h160.tail, sum, e.d[2]);
    return 0;
}
