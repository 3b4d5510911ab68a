/* Loops that compute nothing but their own counters, next to loops that
   look alike but must stay: what each leaves behind must be what the
   source says. */
int printf(const char *, ...);

/* Being volatile, each store to it must really happen, even in a loop with no other effect. */
static volatile int sink;
int global_counter;
int touched;

static int used_after(void) { int i; for (i = 0; i < 100; i++) ; return i; }
static int dead_after(void) { int i; for (i = 0; i < 100; i++) ; return 7; }
/* Leaves the larger of n and 0: 17 gives 17, while 0 and -4 both give 0. */
static int unknown_bound(int n) { int i; for (i = 0; i < n; i++) ; return i; }
static int unknown_dead(int n) { int i; for (i = 0; i < n; i++) ; return 3; }
/* The failing test still decrements, so any n from 0 up leaves -1, not 0. */
static int countdown(int n) { while (n--) ; return n; }
static int countdown_dead(int n) { while (n--) ; return 1; }
/* j ends at 5 + 10 * 3 = 35 and i at 10, so the result is 3510. */
static int two_counters(void) { int i, j = 5; for (i = 0; i < 10; i++) j += 3; return j * 100 + i; }
/* 3 still passes the test, so the last step goes to 0. */
static int down_by_three(void) { int i; for (i = 30; i > 2; i -= 3) ; return i; }
/* The counter wraps: 250, 253, then 256 becomes 0, and from there it climbs by threes to 255, the
   first value to fail the test. A trip count worked out without the wrap would be wrong. */
static int narrow(void) { unsigned char c; for (c = 250; c < 254; c += 3) ; return c; }
/* The last store must survive the loop: n - 1, or the old value of touched when n is not positive. */
static int with_store(int n) { int i; for (i = 0; i < n; i++) touched = i; return i; }
static int with_call(int n) { int i; for (i = 0; i < n; i++) sink = i; return i; }
/* Counter and bound meet halfway: from 10 both reach 5, giving 5005. */
static int bound_changes(int n) { int i; for (i = 0; i < n; i++) n--; return i * 1000 + n; }
/* Needs an even n that is not negative, since i steps over odd values. */
static int not_equal(int n) { int i = 0; for (; i != n; i += 2) ; return i; }
static int never_runs(void) { int i, work = 0; for (i = 0; i < 0; i++) work += 11; return work * 10 + i; }
/* The body runs before the first test, so work is 11 and i is 1, giving 111; the next function
   gives 131 likewise. */
static int runs_once(void) { int i = 0, work = 0; do { work += 11; } while (++i < 1); return work * 10 + i; }
static int runs_once_post(void) { int i = 0, work = 0; do { work += 13; i++; } while (i < 1); return work * 10 + i; }
static int never_runs_work(void) { int i; for (i = 0; i < 0; i++) sink = i + 100; return i; }
static int runs_once_work(void) { int i = 0; do { sink = i + 200; } while (++i < 1); return i; }
/* Both counters are read after the loops, 7 and 9, giving 79. */
static int nested(void) { int i, j, k = 0; for (i = 0; i < 7; i++) for (j = 0; j < 9; j++) ; k = i * 10 + j; return k; }
static int nested_dead(int n) { int i, j; for (i = 0; i < n; i++) for (j = 0; j < n; j++) ; return 2; }
/* The counter is a global, so its final 50 has to be in memory after the loop. */
static int global_loop(void) { for (global_counter = 0; global_counter < 50; global_counter++) ; return global_counter; }
/* i is needed on one path only: 5 gives 20 + 5 = 25, while 1 returns itself. */
static int after_loop_used_in_branch(int n) {
    int i;
    for (i = 0; i < 20; i++) ;
    if (n > 3)
        return i + n;
    return n;
}
/* One variable counts three loops, and each final value is used. For n = 9, s is 12 + 9 = 21 and
   the last loop stops at 43, giving 21043; for -2 the middle loop adds 0, giving 12043. */
static int reused(int n) {
    int i, s = 0;
    for (i = 0; i < 12; i++) ;
    s += i;
    for (i = 0; i < n; i++) ;
    s += i;
    for (i = 3; i < 40; i += 4) ;
    return s * 1000 + i;
}

int main(void)
{
    printf("used after: %d\n", used_after());
    printf("dead after: %d\n", dead_after());
    printf("unknown bound: %d %d %d\n", unknown_bound(17), unknown_bound(0), unknown_bound(-4));
    printf("unknown dead: %d\n", unknown_dead(1000));
    printf("countdown: %d %d\n", countdown(9), countdown(0));
    printf("countdown dead: %d\n", countdown_dead(12));
    printf("two counters: %d\n", two_counters());
    printf("down by three: %d\n", down_by_three());
    printf("narrow: %d\n", narrow());
    printf("with store: %d %d\n", with_store(6), touched);
    printf("with call: %d %d\n", with_call(5), sink);
    printf("bound changes: %d\n", bound_changes(10));
    printf("not equal: %d\n", not_equal(14));
    printf("never runs: %d\n", never_runs());
    printf("runs once: %d %d\n", runs_once(), runs_once_post());
    /* Clears what with_call() stored, so the 0 printed next shows that the loop body never ran. */
    sink = 0;
    printf("never runs work: %d %d\n", never_runs_work(), sink);
    printf("runs once work: %d %d\n", runs_once_work(), sink);
    printf("nested: %d %d\n", nested(), nested_dead(30));
    printf("global loop: %d %d\n", global_loop(), global_counter);
    printf("used in branch: %d %d\n", after_loop_used_in_branch(5), after_loop_used_in_branch(1));
    printf("reused: %d %d\n", reused(9), reused(-2));
    return 0;
}
