/* Arrays, pointer arithmetic, pointers to pointers, and subscripts of both sides. */
static int sum(const int *p, int n)
{
    int s = 0;
    const int *end = p + n;
    while (p < end)
        s += *p++;
    return s;
}

static void fill(int *a, int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = i * i;
}

int main(void)
{
    int a[10];
    int *q = a;
    int **pp = &q;
    char text[] = "hello";
    fill(a, 10);
    (*pp)[3] = 100;
    return sum(a, 10) - 200 + 2[a] + (text[1] - 'e') + (int)(&a[7] - &a[2]);
}
