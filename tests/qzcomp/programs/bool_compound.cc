/* Compound assignments into bool store 0 or 1, with the target's address
   evaluated once, and the target read after the effects of the value, as
   for the other types; and the -O2 dataflow around them. */
extern "C" int printf(const char *, ...);

static int calls;
static bool flags[4];

static bool *pick(int i)
{
    ++calls;
    return &flags[i & 3];
}

struct S {
    bool b : 1;
    int n;
};

// Sets the target and gives a value of its own.
static bool setting(bool &target, bool to, bool gives)
{
    target = to;
    return gives;
}

int main(void)
{
    bool b = 0;
    int i;
    struct S s = {0, 0};
    b |= 2;
    printf("%d\n", b);
    b += 1;
    printf("%d\n", b);
    b *= 4;
    printf("%d\n", b);
    b -= 1;
    printf("%d\n", b);
    b &= 0;
    printf("%d\n", b);
    b ^= 256;
    printf("%d\n", b);
    for (i = 0; i < 6; i++)
        *pick(i) += i;
    printf("%d %d %d %d calls %d\n", flags[0], flags[1], flags[2], flags[3], calls);
    *pick(1) -= 1;
    *pick(2) ^= 3;
    printf("%d %d calls %d\n", flags[1], flags[2], calls);
    s.b |= 6;
    s.n = s.b + 2;
    printf("%d %d\n", s.b, s.n);
    s.b >>= 1;
    printf("%d\n", s.b);
    b = false;
    b |= setting(b, true, false);
    printf("%d", b);
    b &= setting(b, false, true);
    printf(" %d", b);
    b ^= setting(b, true, true);
    printf(" %d", b);
    *pick(3) = false;
    *pick(3) |= setting(flags[3], true, false);
    printf(" %d calls %d\n", flags[3], calls);
    return 0;
}
