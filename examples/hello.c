/* The first program: a line of text and a value computed in 64-bit
   arithmetic, which calls into the runtime library's helpers. */
#include <stdio.h>

static unsigned long long factorial(int n)
{
    unsigned long long f = 1;
    while (n > 1)
        f *= n--;
    return f;
}

int main(void)
{
    printf("Hello from qz! 20! = %I64u\n", factorial(20));
    return 0;
}
