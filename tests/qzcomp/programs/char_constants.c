/* Character constants: int in C, multi-character ones, wide ones as the
   unsigned short of wchar_t, in expressions and in #if alike. */
int printf(const char *, ...);

#if L'\400' && L'\xffff' > 0
#define WIDE_IN_IF 1
#else
#define WIDE_IN_IF 0
#endif

int main(void)
{
    int r = 0;
    printf("%d %d %d\n", (int)sizeof('a'), (int)sizeof('ab'), (int)sizeof(L'a'));
    printf("%d %d %d\n", '\377', 'ab', (int)L'\xffff');
    r += L'\xffff' > 0;
    r += '\377' < 0;
    r += L'\400' == 256;
    r += WIDE_IN_IF;
    return r;
}
