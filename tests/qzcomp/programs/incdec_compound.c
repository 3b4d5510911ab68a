/* ++ and -- before and after, on locals, globals, array elements and through pointers,
   and every compound assignment. */
int g = 10;

int main(void)
{
    int x = 5, y, a[3] = {1, 2, 3};
    int *p = a;
    unsigned u = 7;
    y = x++;            /* 5 */
    y += ++x;           /* 12 */
    y += g--;           /* 12 + 10 */
    y -= --g;           /* 22 - 8 */
    *p++ += 4;          /* a[0] = 5 */
    ++*p;               /* a[1] = 3 */
    p[1] *= 3;          /* a[2] = 9 */
    y *= 2;             /* 28 */
    y /= 3;             /* 9 */
    y %= 5;             /* 4 */
    y <<= 4;            /* 64 */
    y >>= 1;            /* 32 */
    y |= 3;             /* 35 */
    y &= ~1;            /* 34 */
    y ^= 0x10;          /* 50 */
    u -= 9;             /* wraps */
    {
        /* the arithmetic is done in the promoted types: signed ints here */
        unsigned char c = 50;
        unsigned short h = 7;
        volatile short n = -5;
        int i = -7;
        c /= n;         /* 246 */
        h %= i;         /* 7 */
        i >>= 1u;       /* -4 */
        y += c + h + i; /* 50 + 249 */
    }
    return y + a[0] + a[1] + a[2] + (int)(u >> 28) + g;
}
