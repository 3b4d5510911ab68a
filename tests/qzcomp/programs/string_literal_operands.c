/* Equal string literals are one value to the optimizer, which may read them
   once; literals that differ in a byte stay two values. */
static int twice(int i) { return "abcdef"[i] * 3 + "abcdef"[i]; }
static int differ(int i) { return "abcdef"[i] - "abcdeg"[i]; }
static int wide(int i) { return L"xy"[i] + "xy"[i]; }

int main(void)
{
    volatile int two = 2;
    int i = two, r = 0;
    if (twice(i) != 'c' * 4)
        r |= 1;
    if (differ(i + 3) != 'f' - 'g' || differ(i) != 0)
        r |= 2;
    if (wide(i - 1) != 'y' * 2)
        r |= 4;
    return r;
}
