// A block that declares the same global `extern` more than once (as a
// macro expanded twice or a header's declaration repeated would), and an
// inner block that declares it again: every name is the one global.
int printf(const char *, ...);

int counter = 3;
int table[3] = {10, 20, 30};

static int bump(int by)
{
    extern int counter;
    extern int table[3];
    extern int counter;
    extern int table[3];
    {
        extern int counter;
        counter += by;
    }
    return counter + table[2];
}

int main(void)
{
    extern int counter;
    extern int counter;
    int first = bump(4);
    int second = bump(10);
    printf("%d %d %d %d\n", first, second, counter, table[0]);
    return 0;
}
