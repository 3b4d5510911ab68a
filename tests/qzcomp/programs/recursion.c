/* Recursion, mutual recursion and a deep call chain. */
static int is_odd(unsigned n);

static int is_even(unsigned n) { return n == 0 ? 1 : is_odd(n - 1); }
static int is_odd(unsigned n) { return n == 0 ? 0 : is_even(n - 1); }

static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static int ackermann(int m, int n)
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

static int depth(int n) { return n == 0 ? 0 : 1 + depth(n - 1); }

int main(void)
{
    /* The exit status is 44 + 0 + 1 + 9 + 2 = 56: fib(12) is 144, ackermann(2, 3) is 9, and
       depth(5000) returns 5000, which leaves 2 modulo 7. */
    return fib(12) % 100 + is_even(1001) * 2 + is_odd(777) + ackermann(2, 3) + depth(5000) % 7;
}
