/* Shifts and division of both signednesses, by constants and by variables. */
static int check(int cond, int bit) { return cond ? 0 : 1 << bit; }

int main(void)
{
    volatile int n = -17, d = 5, s = 3;
    volatile unsigned un = 0xFFFFFFF0u, ud = 7;
    int bad = 0;
    bad |= check(n / d == -3, 0);
    bad |= check(n % d == -2, 1);
    bad |= check(n / 4 == -4, 2);
    bad |= check(n % 4 == -1, 3);
    bad |= check(un / ud == 613566754u, 4);
    bad |= check(un % ud == 2u, 5);
    bad |= check(un / 16 == 0x0FFFFFFFu, 6);
    bad |= check((n >> s) == -3, 7);
    bad |= check((un >> s) == 0x1FFFFFFEu, 8);
    bad |= check((n << s) == -136, 9);
    bad |= check(n / -1 == 17, 10);
    bad |= check(-n / d == 3, 11);
    bad |= check((int)(un / 3) == 1431655760, 12);
    return bad ? bad : 42;
}
