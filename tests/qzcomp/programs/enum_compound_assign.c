/* In C an enumeration object takes every compound assignment as its
   underlying integer type: locals, parameters, statics, globals, members,
   bit-fields and objects reached through a pointer. */
int printf(const char *, ...);

typedef enum { A = 512, B = 3 } E;
typedef enum { NEG = -5, P = 100 } S;

E g;
static E sg;
struct T {
    E e;
    E bf : 12;
    S sb : 8;
} t;

static E param(E q)
{
    q |= A;
    q += B;
    return q;
}

int main(void)
{
    E l = B, *p = &l;
    struct T *pt = &t;
    l |= A; l -= 1; l <<= 1; l ^= B; l *= 2; l /= 3; l %= 100; l &= 0x7f;
    g = B; g += A;
    sg = A; sg >>= 2; sg += 1.5;
    t.e = B; t.e *= B;
    t.bf = 5; t.bf |= A; t.bf += 2;
    pt->sb = NEG; pt->sb -= 3; pt->sb *= 2;
    *p += 1;
    printf("%d %d %d %d %d %d %d %d\n", param(B), l, g, sg, t.e, t.bf, t.sb, *p);
    return 0;
}
