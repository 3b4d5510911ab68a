/* Code read by pointer analysis: comparisons of pointers to single objects,
   strong and weak updates through pointers, stores to locals whose address
   escaped, calls that write through pointers they were given, pointers kept
   in integers, structure members and arrays, loops that move pointers, and
   a store to a global before a recursive call that reads it, and calls of
   functions whose annotations say what they modify and where they leave
   pointers, also through one representative two parameters or a table's
   elements share, and arguments past the named parameters. */
#pragma opt_pointer_analysis on
int printf(const char *, ...);

static int ga, gb;
static int *gp, *one_pointer;

static int compare_globals(int c)
{
    int *p = &ga, *q = &gb;
    if (c)
        p = &ga;
    return (p == q) * 10 + (p != q) * 2 + (p == &ga);
}

static int compare_locals(int c)
{
    int x = 1, y = 2;
    int *p = &x, *q = c ? &x : &y;
    int *r = &y;
    return (p == r) + (q == p) * 4 + (*q + *p) * 16;
}

static int compare_params(int *a, int *b) { return a == b; }

static void set_through(int **pp, int *v) { *pp = v; }

static int escaped_local(void)
{
    int x = 1;
    int *p = &x;
    int **pp = &p;
    int y = 5;
    set_through(pp, &y);
    *p = 7;
    return x * 100 + y + (p == &x) * 1000;
}

/* The memory a parameter points to may be a global's. */
static int through_parameter(int **a)
{
    gp = &ga;
    *a = &gb;
    return gp == &ga;
}

static int *pointer_of(int **a) { return *a; }

static int after_call(void)
{
    int x = 0, y = 0;
    int *p = &x;
    int **pp = &p;
    gp = &ga;
    set_through(&gp, &gb);
    return (gp == &ga) + (pointer_of(pp) == &y) * 2 + (p == &x) * 4;
}

static int weak_update(int c)
{
    int a = 1, b = 2;
    int *p = c ? &a : &b;
    *p = 9;
    a += 1;
    return a * 10 + b;
}

static int strong_update(void)
{
    int a = 1, b = 2;
    int *p = &a;
    p = &b;
    *p = 30;
    return a + b;
}

static void store_via(int *p, int v) { *p = v; }

static int call_writes_local(void)
{
    int x = 3;
    store_via(&x, 11);
    return x;
}

static int through_integer(void)
{
    int x = 4, y = 8;
    unsigned long n = (unsigned long)&x;
    int *p = (int *)n, *q = &y;
    *p = 40;
    return x + y + (p == q);
}

struct pair { int *first; int *second; int value; };

static int members(int c)
{
    int x = 1, y = 2, z = 3;
    struct pair s;
    s.first = &x;
    s.second = &y;
    if (c)
        s.second = &z;
    *s.second += 10;
    *s.first = 5;
    s.value = *s.second;
    return s.value * 10 + x + y + z;
}

static int arrays(void)
{
    int v[4] = {1, 2, 3, 4};
    int *ptrs[4];
    int i, sum = 0;
    for (i = 0; i < 4; i++)
        ptrs[i] = &v[3 - i];
    for (i = 0; i < 4; i++)
        *ptrs[i] *= i + 1;
    for (i = 0; i < 4; i++)
        sum = sum * 10 + v[i];
    return sum;
}

static int moving_pointer(void)
{
    int a[6] = {1, 2, 3, 4, 5, 6};
    int *p = a, *end = a + 6, sum = 0;
    while (p != end) {
        sum += *p;
        p += 2;
        if (p == end)
            break;
    }
    return sum;
}

/* Two declarations of one global are one object. */
int *shared_pointer;
static int redeclared(void)
{
    shared_pointer = &ga;
    {
        extern int *shared_pointer;
        shared_pointer = &gb;
    }
    return shared_pointer == &ga;
}

static int depth;
static int recurse(int n)
{
    int seen;
    depth = n;
    if (n == 0)
        return 0;
    seen = depth;
    recurse(n - 1);
    return seen * 10 + depth;
}

static int global_pointer(void)
{
    int local = 6;
    gp = &local;
    *gp = 60;
    gp = &ga;
    *gp = 7;
    return local + ga;
}

union pun { int *p; unsigned long n; };

static int union_pointer(void)
{
    int x = 2;
    union pun u;
    u.n = (unsigned long)&x;
    *u.p = 20;
    return x;
}

static int swap_targets(int c)
{
    int a = 1, b = 2;
    int *p = &a, *q = &b, *t;
    if (c) {
        t = p;
        p = q;
        q = t;
    }
    *p = 100;
    return a + b + (p == &a) * 1000;
}

/* Other compilers read no summaries. */
#ifdef __QUORZL__
#define SUMMARY(items) __attribute__((function_summary items))
#else
#define SUMMARY(items)
#endif

static int ha, hb;
static int *hp;

static void bump_hb(void) SUMMARY((function_modifies(hb)));
static void bump_hb(void) { hb++; }

static void point_at_hb(int **q) SUMMARY((
    entry_points_to(q, (__parameter_representative(1))),
    function_modifies(__parameter_representative(1)),
    exit_points_to(__parameter_representative(1), (hb))));
static void point_at_hb(int **q) { *q = &hb; }

static int *give_ha(void) SUMMARY((exit_points_to(__return_value, (ha)), function_modifies()));
static int *give_ha(void) { return &ha; }

static int annotated(void)
{
    int kept, set, *r;
    hp = &ha;
    bump_hb();
    kept = hp == &ha;
    point_at_hb(&hp);
    set = hp == &hb;
    *hp += 5;
    r = give_ha();
    *r = 3;
    return kept + set * 2 + hb * 10 + ha * 100 + (r == &ha) * 1000;
}

/* Two levels down: the callee sets what the pointer its argument points
   to points to, and leaves the rest alone. */
static void point_below_at_hb(int ***q) SUMMARY((
    entry_points_to(q, (__parameter_representative(1))),
    entry_points_to(__parameter_representative(1), (__parameter_representative(2))),
    function_modifies(__parameter_representative(2)),
    exit_points_to(__parameter_representative(2), (hb))));
static void point_below_at_hb(int ***q) { **q = &hb; }

static int annotated_deep(void)
{
    int *p = &ha, *r = &ha, **pp = &p, set, kept;
    point_below_at_hb(&pp);
    set = p == &hb;
    pp = &r;
    point_below_at_hb(&pp);
    kept = p == &hb;
    *p += 7;
    *r += 1;
    return set + kept * 2 + (r == &hb) * 4 + hb * 10;
}

/* Two parameters whose annotations name one representative may still
   point to two different places: a store through one says nothing about
   what the other reads. */
static int shared_representative(int **p, int **q) SUMMARY((
    entry_points_to(p, (__parameter_representative(3))),
    entry_points_to(q, (__parameter_representative(3)))));
static int shared_representative(int **p, int **q)
{
    *p = &ha;
    return (*q == &ha) + (*p == &ha) * 2;
}

static int annotated_shared(void)
{
    int *a = &hb, *b = &hb;
    int apart = shared_representative(&a, &b);
    int same = shared_representative(&a, &a);
    return apart + same * 10 + (a == &ha) * 100 + (b == &hb) * 1000;
}

/* One representative for every element of a table: two elements may point
   to two different places. */
static int shared_by_elements(int ***t) SUMMARY((
    entry_points_to(t, (__parameter_representative(4))),
    entry_points_to(__parameter_representative(4)[], (__parameter_representative(5)))));
static int shared_by_elements(int ***t)
{
    *t[0] = &ha;
    return (*t[1] == &ha) + (*t[0] == &ha) * 2;
}

static int annotated_table(void)
{
    int *a = &hb, *b = &hb;
    int **table[2];
    table[0] = &a;
    table[1] = &b;
    return shared_by_elements(table) + (b == &hb) * 10;
}

/* Two parameters may point to one pointer: a store through the second
   changes what the first reads. */
int two_parameters(int **a, int **b)
{
    *a = &ha;
    *b = &hb;
    return (*a == &ha) + (*b == &hb) * 2;
}

/* A callee given one pointer through both of its parameters: what it sets
   through the second is what the caller's pointer holds, and a pointer
   passed through the first alone is left alone. */
static void set_second(int **q, int **r) SUMMARY((
    entry_points_to(q, (__parameter_representative(6))),
    entry_points_to(r, (__parameter_representative(7))),
    function_modifies(__parameter_representative(7)),
    exit_points_to(__parameter_representative(7), (hb))));
static void set_second(int **q, int **r) { (void)q; *r = &hb; }

static int annotated_same_argument(void)
{
    int *p = &ha, *s = &ha, *t = &ha;
    set_second(&p, &p);
    set_second(&s, &t);
    return (p == &hb) + (s == &ha) * 2 + (t == &hb) * 4 + (p == &ha) * 8;
}

/* A representative named by a global's entry stands for what that global
   points to at the call; one the result slot names is what an argument
   pointed to. */
static int **gpp;
static void set_through_global(void) SUMMARY((
    entry_points_to(gpp, (__parameter_representative(8))),
    function_modifies(__parameter_representative(8)),
    exit_points_to(__parameter_representative(8), (hb))));
static void set_through_global(void) { *gpp = &hb; }

static int *same_pointer(int *q) SUMMARY((
    entry_points_to(q, (__parameter_representative(9))),
    exit_points_to(__return_value, (__parameter_representative(9))),
    function_modifies()));
static int *same_pointer(int *q) { return q; }

static int annotated_global_and_result(void)
{
    int *x = &ha, *y = &ha, *r;
    gpp = &x;
    set_through_global();
    r = same_pointer(&hb);
    *r += 2;
    return (x == &hb) + (y == &ha) * 2 + (r == &hb) * 4 + (r == &ha) * 8 + hb * 16;
}

/* Arguments past the named parameters bind nothing. */
static void set_first_of_many(int **q, ...) SUMMARY((
    entry_points_to(q, (__parameter_representative(10))),
    function_modifies(__parameter_representative(10)),
    exit_points_to(__parameter_representative(10), (hb))));
static void set_first_of_many(int **q, ...) { *q = &hb; }

static int annotated_variadic(void)
{
    int *p = &ha, *s = &ha;
    set_first_of_many(&p, &s, 3);
    return (p == &hb) + (s == &ha) * 2;
}

int main(void)
{
    int one = 1, other = 1;
    printf("%d %d\n", compare_globals(0), compare_globals(1));
    printf("%d %d\n", compare_locals(0), compare_locals(1));
    printf("%d %d\n", compare_params(&one, &one), compare_params(&one, &other));
    printf("%d\n", escaped_local());
    printf("%d %d\n", through_parameter(&gp), through_parameter(&one_pointer));
    printf("%d\n", after_call());
    printf("%d %d\n", weak_update(0), weak_update(1));
    printf("%d\n", strong_update());
    printf("%d\n", call_writes_local());
    printf("%d\n", through_integer());
    printf("%d %d\n", members(0), members(1));
    printf("%d\n", arrays());
    printf("%d\n", moving_pointer());
    printf("%d\n", recurse(3));
    printf("%d\n", redeclared());
    printf("%d\n", global_pointer());
    printf("%d\n", union_pointer());
    printf("%d %d\n", swap_targets(0), swap_targets(1));
    printf("%d\n", annotated());
    printf("%d\n", annotated_deep());
    printf("%d\n", annotated_shared());
    printf("%d\n", annotated_table());
    {
        int *p = &ha, *q = &ha;
        printf("%d %d\n", two_parameters(&p, &p), two_parameters(&p, &q));
    }
    printf("%d\n", annotated_same_argument());
    printf("%d\n", annotated_global_and_result());
    printf("%d\n", annotated_variadic());
    return 0;
}
