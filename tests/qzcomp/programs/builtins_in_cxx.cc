// The "__builtin_" spellings of library functions in C++, where nothing is
// declared implicitly: without any declaration of the library function,
// after one (the spelling takes its type), results used as values of their
// library type, calls inside a template with dependent arguments, and a
// spelling no intrinsic expands (it calls the library function).
extern "C" int printf(const char *, ...);
extern "C" unsigned strlen(const char *);

struct Cell { char bytes[6]; int tag; };

template <class T> unsigned fill(T &object, int value)
{
    __builtin_memset((void *)&object, value, sizeof object);
    return (unsigned)__builtin_memcmp(&object, &object, sizeof object);
}

template <class T> int lengthOf(const T *text) { return (int)__builtin_strlen(text); }

static int checksum(const unsigned char *p, int n)
{
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum = sum * 31 + p[i];
    return sum;
}

int main()
{
    char buffer[24];
    const char *hello = "hello, world";
    void *end = __builtin_memcpy(buffer, hello, 6);
    char *copied = __builtin_strcpy(buffer + 6, "builtins");
    printf("%s|%s|%d\n", (char *)end, copied, (int)__builtin_strlen(buffer));
    printf("%d %d %d\n", __builtin_memcmp(buffer, hello, 5), __builtin_strcmp(copied, "builtins") == 0,
           __builtin_strcmp(hello, copied) < 0);
    const char *comma = (const char *)__builtin_memchr(hello, ',', __builtin_strlen(hello));
    printf("comma at %d\n", comma ? (int)(comma - hello) : -1);
    __builtin_memmove(buffer + 1, buffer, 10);
    printf("%.11s\n", buffer);

    Cell cell;
    unsigned same = fill(cell, 0x5a);
    printf("%u %d %d\n", same, cell.tag, checksum((const unsigned char *)&cell, (int)sizeof cell));
    printf("%d %d\n", lengthOf(hello), lengthOf("four"));

    const wchar_t wide[] = L"wide text";
    printf("%d\n", (int)__builtin_wcslen(wide));

    int n = -17;
    long long big = -123456789012LL;
    printf("%d %ld %lld\n", __builtin_abs(n), __builtin_labs(-40L), __builtin_llabs(big));
    printf("%.3f\n", __builtin_fabs(-2.25));

    char *scratch = (char *)__builtin_alloca(32);
    __builtin_memset(scratch, 'q', 31);
    scratch[31] = 0;
    printf("%d %c\n", (int)strlen(scratch), scratch[30]);

    if (__builtin_strlen("") != 0)
        __builtin_abort();
    return 0;
}
