/* The "__builtin_" spellings of library functions in C without their
   library declarations: each takes the library function's type, so the
   results that are no int (pointers, doubles) are the function's. */
int printf(const char *, ...);

static double half(double x) { return x / 2; }

int main(void)
{
    char buffer[32];
    const char *text = "builtin spellings";
    const char *space;
    char *end, *set, *copy, *room;
    double x;

    end = __builtin_memcpy(buffer, text, 8);
    set = __builtin_memset(buffer + 8, '-', 4);
    buffer[12] = 0;
    printf("%s %d %d\n", end, (int)(set - buffer), (int)__builtin_strlen(buffer));
    space = __builtin_memchr(text, ' ', __builtin_strlen(text));
    printf("space at %d\n", space ? (int)(space - text) : -1);
    copy = __builtin_strcpy(buffer, "copied");
    printf("%s %d\n", copy, copy == buffer);
    x = half(-7.5);
    printf("%g %g %d\n", __builtin_fabs(x), __builtin_fabs(3.25), __builtin_abs(-12));
    room = __builtin_alloca(16);
    __builtin_memmove(room, text, 8);
    room[8] = 0;
    printf("%s\n", room);
    return 0;
}
