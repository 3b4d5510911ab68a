// A block that declares the same global `extern` more than once (as a
// macro expanded twice or a header's declaration repeated would), an inner
// block that declares it again, and arrays declared with and without their
// bound: every name is the one global, and a block sees the bound either
// declaration gives.
int printf(const char *, ...);

int counter = 3;
int table[3] = {10, 20, 30};
extern int later[];

static int bump(int by)
{
    extern int counter;
    extern int table[3];
    extern int counter;
    extern int table[];
    {
        extern int counter;
        counter += by;
    }
    return counter + table[2] + (int)sizeof table;
}

static int sizes(void)
{
    extern int later[5];
    return (int)sizeof later + later[4];
}

int main(void)
{
    extern int counter;
    extern int counter;
    extern int later[];
    int first = bump(4);
    int second = bump(10);
    printf("%d %d %d %d\n", first, second, counter, table[0]);
    printf("%d %d\n", sizes(), later[1]);
    return 0;
}

int later[5] = {1, 2, 3, 4, 5};
