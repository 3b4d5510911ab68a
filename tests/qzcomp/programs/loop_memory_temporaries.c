/* Variables in memory that loops read and write by name, kept in
   temporaries while a loop runs, next to loops where another way to the
   same memory (a pointer, a call, an address taken, a member) must see
   every store. */
int printf(const char *, ...);

int counter, limit = 7, other;
short narrow_counter;
struct pair { int a, b; } pr;
static volatile int sink;

static void bump(void) { counter += 100; }
static int by_name(int n) { int i; for (i = 0; i < n; i++) counter++; return counter; }
static int read_only(int n) { int i, s = 0; for (i = 0; i < n; i++) s += limit; return s; }
/* The call to bump() adds 100 behind the loop's back, so counter must be stored before it and
   reloaded after. Starting from 5, three passes give 308. */
static int with_call(int n) { int i; for (i = 0; i < n; i++) { counter++; bump(); } return counter; }
/* When p is &counter, both statements hit the same int, so each pass adds 2 and four passes add 8.
   When p is &other, counter gains only 4. */
static int through_pointer(int *p, int n) { int i; for (i = 0; i < n; i++) { counter++; *p += 1; } return counter; }
static int address_taken(int n) {
    int local = 3, i, *q = &local;
    for (i = 0; i < n; i++) { local += 2; *q += 1; }
    return local;
}
/* The store happens by name and the read through q, so the loop's total must be back in memory
   before the return: 5 + 4 * 3 = 17. */
static int addressed_only_by_name(int n) {
    int local = 5, i, *q = &local;
    for (i = 0; i < n; i++) local += 3;
    return *q;
}
static int members(int n) { int i; for (i = 0; i < n; i++) { pr.a++; pr.b += pr.a; } return pr.a * 1000 + pr.b; }
/* Pass 820 brings the sum to 32800, which a 16-bit short wraps to -32736. other must add that
   narrowed value, not the wider sum. */
static int two_sizes(int n) { int i; for (i = 0; i < n; i++) { narrow_counter += 40; other += narrow_counter; } return other; }
static int early_exit(int n) {
    int i;
    for (i = 0; i < n; i++) {
        counter += 2;
        /* From 0 the break is taken at 52, on pass 26. The final value has to reach memory on this
           exit as well as on the loop's normal one. */
        if (counter > 50)
            break;
    }
    return counter;
}
static int exit_shared(int c, int n) {
    int i;
    if (c)
        for (i = 0; i < n; i++)
            counter += 3;
    /* Reached both from the loop and from the path that skips it, so with c equal to 0 counter
       must come through unchanged. */
    return counter;
}
static int top_tested(int n) {
    int i = 0;
    for (;;) {
        if (i >= n)
            break;
        other += 5;
        i++;
    }
    return other;
}
/* The loop opens the function, with no statement ahead of it. From 3 it stops at 41, and a further
   call still makes one pass, giving 43. */
static int at_start(void) {
    do
        counter += 2;
    while (counter < 40);
    return counter;
}
static int from_switch(int k, int n) {
    int i = 0;
    switch (k) {
    case 1:
        /* Falls through into case 2, so the loop is entered with i at 2 or at 0: for n = 5, three
           passes or five. */
        i = 2;
    case 2:
        for (; i < n; i++)
            other += 7;
        break;
    default:
        other = -1;
    }
    return other;
}
static int nested(int n) {
    int i, j;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j++)
            other += i ^ j;
    return other;
}

int main(void)
{
    printf("by name: %d %d\n", by_name(5), by_name(0));
    printf("read only: %d\n", read_only(6));
    printf("with call: %d\n", with_call(3));
    printf("through pointer: %d %d\n", through_pointer(&counter, 4), counter);
    printf("through other pointer: %d %d\n", through_pointer(&other, 4), other);
    printf("address taken: %d %d\n", address_taken(4), addressed_only_by_name(4));
    printf("members: %d\n", members(5));
    printf("two sizes: %d %d\n", two_sizes(1000), narrow_counter);
    /* Earlier calls leave counter at 320, which would make early_exit break on its first pass. */
    counter = 0;
    printf("early exit: %d %d\n", early_exit(10), early_exit(100));
    counter = 1;
    printf("exit shared: %d %d %d\n", exit_shared(0, 4), exit_shared(1, 4), exit_shared(1, 0));
    other = 2;
    printf("top tested: %d %d\n", top_tested(3), top_tested(0));
    counter = 3;
    printf("at start: %d %d\n", at_start(), at_start());
    other = 0;
    printf("from switch: %d %d %d\n", from_switch(1, 5), from_switch(2, 5), from_switch(3, 5));
    other = 0;
    printf("nested: %d\n", nested(9));
    return 0;
}
