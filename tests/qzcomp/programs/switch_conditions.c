/* switch with dense and sparse cases, && and || in conditions and values. */
static int classify(int v)
{
    switch (v) {
    case 0: return 1;
    case 1:
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    case 5: return 16;
    case 100: return 32;
    case -7: return 64;
    default: return 0;
    }
}

/* Case ranges of unsigned values past the signed maximum. */
static int range(unsigned long long v, unsigned u)
{
    int r = 0;
    switch (v) {
    case 1000000000000000000ULL ... 9999999999999999999ULL: r = 1; break;
    default: r = 2; break;
    }
    switch (u) {
    case 0x7FFFFFF0u ... 0x80000010u: r += 10; break;
    case 0xFFFFFFFFu: r += 20; break;
    }
    return r;
}

int main(void)
{
    int r = 0, i;
    int a = 3, b = 0;
    for (i = -8; i <= 100; i++)
        r += classify(i);
    r += (a && b) + (a || b) * 2 + (!a || a > 2) * 4 + (a > 1 && a < 5 && !b) * 8;
    if (range(1000000000000000000ULL, 0x80000000u) != 11 || range(5, 0xFFFFFFFFu) != 22 ||
        range(9999999999999999999ULL, 0x7FFFFFF0u) != 11 || range(10000000000000000000ULL, 3) != 2)
        r = 1;
    /* A constant selector picks its case at compile time, in its own type. */
    switch (9999999999999999999ULL) {
    case 1000000000000000000ULL ... 9999999999999999999ULL: r += 3; break;
    default: r += 5; break;
    }
    switch (0x80000000u) {
    case 0x7FFFFFF0u ... 0x80000010u: r += 7; break;
    default: r += 11; break;
    }
    return r & 0xFF;
}
