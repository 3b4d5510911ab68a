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

int main(void)
{
    int r = 0, i;
    int a = 3, b = 0;
    for (i = -8; i <= 100; i++)
        r += classify(i);
    r += (a && b) + (a || b) * 2 + (!a || a > 2) * 4 + (a > 1 && a < 5 && !b) * 8;
    return r & 0xFF;
}
