/* Increments and compound stores whose value is read once and whose
   variable is never read again, of every scalar kind, and arms that only
   update their variable (taken as conditional assignments). */
int printf(const char *, ...);

#pragma opt_generateconditionalassignments on

enum colour { RED = 1, GREEN, BLUE };
int table[5] = {3, 1, 4, 1, 5};

static int step(int v) { return (v & 3) + 1; }

int narrow(int a)
{
    signed char c = (signed char)a;
    unsigned char u = (unsigned char)a;
    signed char d = (signed char)(a >> 8);
    short s = (short)a;
    unsigned short w = (unsigned short)a;
    return (c += 100) * 7 + (u *= 3) + (s *= 8) * 5 + (w ^= 0x8001) + (++d);
}

int divisions(int a)
{
    int x = a, y = a;
    unsigned z = (unsigned)a;
    return (x /= 7) * 1000 + (y %= 5) * 10 + (int)(z >>= 3) % 97;
}

int pointers(int a)
{
    int *p = table + (a & 3);
    int *q = table + 4;
    enum colour k = (enum colour)(a & 1 ? RED : GREEN);
    return *(++p) * 100 + *(--q) * 10 + (++k);
}

/* Products exact in float: clang's build keeps the x87's width in the
   value of a float assignment, where C rounds it. */
double floating(int a)
{
    float f = (float)(a & 0xffff);
    double d = a;
    float g = (float)(a & 0xfff) / 8;
    long double l = a;
    return (f *= 0.5f) + (d /= 3) + (double)(l -= 0.25L) + (++g);
}

long long wide(int a)
{
    long long x = a;
    long long z = a;
    unsigned long long y = (unsigned)a;
    return (x *= 1000003) + (long long)(y <<= 20) + (z += a);
}

int calls(int a)
{
    unsigned char x = (unsigned char)a;
    int y = a / 2;
    return (x >>= step(a)) + (y -= step(a + 1)) * 3;
}

int arms(int a, int b)
{
    int x = b;
    unsigned char c = (unsigned char)b;
    double d = b;
    if (a > 3)
        x += 5;
    if (a & 1)
        c *= 3;
    if (a < 0)
        ++x;
    else
        --x;
    if (a & 2)
        d /= 4;
    return x * 1000 + c + (int)(d * 8);
}

int main(void)
{
    static const int values[] = {0, 1, -1, 7, -9, 100, 255, -128, 32767, 0x7fffffff, -0x7fffffff - 1};
    unsigned i;
    for (i = 0; i < sizeof values / sizeof values[0]; ++i) {
        int a = values[i];
        printf("%d %d %d %.6f %lld %d %d\n", narrow(a), divisions(a), pointers(a), floating(a), wide(a), calls(a),
               arms(a, a / 3));
    }
    return 0;
}
