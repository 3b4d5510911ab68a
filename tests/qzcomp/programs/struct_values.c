/* Structure values that are not objects: calls, assignments, ?: and comma
   expressions, used as arguments, return values and sources of assignments,
   for a structure that comes back in EDX:EAX (8 bytes), one returned
   through a hidden argument (12 bytes) and one that is copied as a long
   block (5000 bytes); and a 70000-byte argument, whose stack block is
   allocated page by page. */
int printf(const char *, ...);

struct s8 { int a, b; };
struct s12 { int a, b, c; };
/* The padding brings the size to exactly 5000 bytes, so the last byte of pad is the last byte of
   the structure and shows whether a copy reached its end. */
struct s5000 { int a, b, c; char pad[4988]; };

/* Defines the globals, helpers and S_run for one structure type; #S labels its output. The sizeof
   tests choose which parts are filled and summed, and the third int is reached through an int
   pointer because s8 has no member c. For larger types the last byte holds k as a char, so k must
   stay within char range for the sums to hold. S_sum(S_make(k)) is therefore 3k for s8, 6k for s12
   and 7k for s5000. The rest of pad is left unset and is never read by S_sum. */
#define FORMS(S)                                                                                 \
    static struct S S##_global, S##_other;                                                      \
    static int S##_calls;                                                                        \
    static struct S S##_make(int k)                                                              \
    {                                                                                            \
        struct S r;                                                                              \
        r.a = k;                                                                                 \
        r.b = k * 2;                                                                             \
        if (sizeof r > 8)                                                                        \
            ((int *)&r)[2] = k * 3;                                                              \
        if (sizeof r > 12)                                                                       \
            ((char *)&r)[sizeof r - 1] = (char)k;                                                \
        S##_calls++;                                                                             \
        return r;                                                                                \
    }                                                                                            \
    static int S##_sum(struct S s)                                                               \
    {                                                                                            \
        int t = s.a + s.b;                                                                       \
        if (sizeof s > 8)                                                                        \
            t += ((int *)&s)[2];                                                                 \
        if (sizeof s > 12)                                                                       \
            t += ((char *)&s)[sizeof s - 1];                                                     \
        return t;                                                                                \
    }                                                                                            \
    static int S##_sum2(int before, struct S s, int after) { return before * 100000 + S##_sum(s) + after * 1000; } \
    static struct S S##_pass(struct S s) { return s; }                                           \
    static struct S S##_assigned(void) { return (S##_other = S##_global); }                      \
    static struct S S##_chosen(int c) { return c ? S##_make(c) : S##_global; }                   \
    static struct S S##_comma(int c) { return (S##_calls += c, S##_make(c + 1)); }               \
    static void S##_run(void)                                                                    \
    {                                                                                            \
        struct S x = S##_make(1), y = S##_make(2), s;                                            \
        int c = 1;                                                                               \
        S##_global = S##_make(7);                                                                \
        printf(#S " call arg %d %d\n", S##_sum(S##_make(3)), S##_sum2(4, S##_make(5), 6));      \
        printf(#S " nested %d\n", S##_sum(S##_pass(S##_pass(S##_make(9)))));                     \
        s = c ? x : y;                                                                           \
        printf(#S " cond %d", S##_sum(s));                                                       \
        s = !c ? x : y;                                                                          \
        printf(" %d", S##_sum(s));                                                               \
        printf(" arg %d %d\n", S##_sum(c ? x : y), S##_sum(c ? S##_make(11) : y));               \
        printf(#S " assign ret %d", S##_sum(S##_assigned()));                                    \
        printf(" other %d", S##_sum(S##_other));                                                 \
        printf(" arg %d", S##_sum(s = x));                                                       \
        printf(" chain %d", S##_sum(s = y = S##_make(12)));                                      \
        printf(" %d\n", S##_sum(y));                                                             \
        printf(#S " comma %d", S##_sum((c++, x)));                                               \
        printf(" %d", c);                                                                        \
        s = (c--, S##_make(13));                                                                 \
        printf(" %d %d", S##_sum(s), S##_sum(S##_comma(4)));                                     \
        printf(" chosen %d %d\n", S##_sum(S##_chosen(0)), S##_sum(S##_chosen(14)));              \
        printf(#S " member %d %d", S##_make(15).b, (c ? x : y).a);                               \
        printf(" %d\n", (s = y).a);                                                              \
        printf(#S " calls %d\n", S##_calls);                                                     \
    }

/* S_sum2 puts a structure between two ints, so a misplaced argument shows in separate digits:
   S_sum2(4, S_make(5), 6) for s8 is 400000 + 15 + 6000 = 406015. In S_run the order of statements
   matters. The chained assignment leaves y equal to S_make(12), which the later (s = y).a reads as
   12, and c goes from 1 to 2 and back to 1 through the comma expressions, so (c ? x : y).a reads x
   and gives 1. */
FORMS(s8)
FORMS(s12)
FORMS(s5000)

struct huge { int first; char middle[69992]; int last; };
/* Static storage starts zeroed, and main sets just the two end members before passing the whole
   structure by value. */
static struct huge huge_global;

/* Reads the first and last int of the argument, which lie 69996 bytes apart, so a block that is
   cut short or shifted changes the result. */
static int ends(struct huge h) { return h.first * 10 + h.last; }
static struct huge huge_make(int k)
{
    /* The middle array stays unset, which is harmless because ends never looks at it. */
    struct huge h;
    h.first = k;
    h.last = k + 1;
    return h;
}

int main(void)
{
    /* The final count is 16 for each type: twelve calls of S_make, plus the 4 that S_comma(4) adds
       to the counter directly. An operand evaluated twice, or an unselected arm that runs, would
       raise it. */
    s8_run();
    /* Here the third int takes part as well, so the nested S_pass line prints 54 where s8 prints
       27. */
    s12_run();
    /* The last byte adds another k, so the same nested line prints 63. */
    s5000_run();
    huge_global.first = 3;
    huge_global.last = 4;
    /* Prints 34 from 3 * 10 + 4 and 56 from 5 * 10 + 6, the first from a named object and the
       second from a call result passed straight on. */
    printf("huge %d %d\n", ends(huge_global), ends(huge_make(5)));
    return 0;
}
