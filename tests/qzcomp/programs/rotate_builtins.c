/* __rol and __ror rotate a value in the width of its type, by a constant
   or by a count known only at run time. clang has no such forms: its build
   takes them as functions of the same meaning. */
int printf(const char *, ...);

#ifdef __clang__
static unsigned rotl(unsigned x, int n, int width)
{
    unsigned mask = width == 32 ? ~0u : (1u << width) - 1;
    n %= width;
    x &= mask;
    return n ? ((x << n) | (x >> (width - n))) & mask : x;
}
#define __rol(x, n) rotl((x), (n), (int)sizeof(x) * 8)
#define __ror(x, n) rotl((x), (int)sizeof(x) * 8 - (n), (int)sizeof(x) * 8)
#endif

unsigned word = 0x80000001u;
unsigned short half = 0x8001;
unsigned char byte = 0x81;
int count = 3;

int main(void)
{
    unsigned w = word;
    printf("%x %x %x %x\n", __rol(word, count), __ror(word, count), __rol(w, 4), __ror(w, 1));
    printf("%x %x %x %x\n", (unsigned)__rol(half, count), (unsigned)__ror(half, 1), (unsigned)__rol(byte, count),
           (unsigned)__ror(byte, 2));
    w = __rol(w, count) + 1;
    printf("%x\n", w);
    return 0;
}
