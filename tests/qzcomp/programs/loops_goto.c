/* while, do-while, for, break, continue, nested loops and goto out of them. */
int main(void)
{
    int i, j, n = 0;
    for (i = 0; i < 10; i++) {
        if (i == 3)
            continue;
        if (i == 8)
            break;
        n += i;
    }
    i = 0;
    do
        n += 2;
    while (++i < 4);
    while (n > 40)
        n -= 7;
    for (i = 0; i < 5; i++)
        for (j = 0; j < 5; j++)
            if (i * j == 6)
                goto found;
    return 1;
found:
    n += i * 10 + j;
    {
        int k = 0;
    again:
        if (++k < 5)
            goto again;
        n += k;
    }
    return n;
}
