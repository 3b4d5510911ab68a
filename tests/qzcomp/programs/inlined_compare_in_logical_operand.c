/* A compare computed into a register by an inlined function, as the
   operand of ||, && or ?: after a conditional store: the register's SETcc
   and the later test of it share the flags of the compare, and nothing in
   between may write them. Flag and result as int and as _Bool, with one and
   with two branches before. */
/* qz-flags: -dialect c99 */
int printf(const char *, ...);

static __inline int at_end(int *pos, int len) { return *pos >= len; }
static __inline int at_end_chosen(int *pos, int len) { return *pos >= len ? 1 : 0; }
static __inline _Bool at_end_bool(int *pos, int len) { return *pos >= len; }

static int or_int(int *pos, int len, int c)
{
    int seen = 0;
    if (c == '\n') {
        ++*pos;
        seen = 1;
    }
    return seen || at_end(pos, len);
}

static int or_not_bool(int *pos, int len, int c)
{
    _Bool seen = 0;
    if (c == '\n') {
        ++*pos;
        seen = 1;
    } else if (c == '\r') {
        *pos += 2;
        seen = 1;
    }
    return seen || !at_end(pos, len);
}

static _Bool and_bool(int *pos, int len, int c)
{
    _Bool seen = 0;
    if (c == '\n') {
        ++*pos;
        seen = 1;
    } else {
        seen = *pos > 3;
    }
    return seen && at_end_chosen(pos, len);
}

static int conditional(int *pos, int len, int c)
{
    int seen = 0;
    if (c == '\n') {
        ++*pos;
        seen = 1;
    }
    if (c == '\t')
        seen = 0;
    return (seen || at_end(pos, len)) ? 4 : 6;
}

static int or_bool_result(int *pos, int len, int c)
{
    _Bool seen = 0;
    if (c == '\n') {
        ++*pos;
        seen = 1;
    }
    return seen || at_end_bool(pos, len);
}

int main(void)
{
    static const struct { int pos, len, c; } cases[] = {
        {0, 1, 'x'}, {0, 1, '\n'}, {0, 1, '\r'}, {2, 5, '\t'}, {4, 5, 'y'}, {0, 2, '\n'}, {5, 5, 'z'},
    };
    int k;
    for (k = 0; k < 7; k++) {
        int p, r[5], after[5];
        p = cases[k].pos; r[0] = or_int(&p, cases[k].len, cases[k].c); after[0] = p;
        p = cases[k].pos; r[1] = or_not_bool(&p, cases[k].len, cases[k].c); after[1] = p;
        p = cases[k].pos; r[2] = and_bool(&p, cases[k].len, cases[k].c); after[2] = p;
        p = cases[k].pos; r[3] = conditional(&p, cases[k].len, cases[k].c); after[3] = p;
        p = cases[k].pos; r[4] = or_bool_result(&p, cases[k].len, cases[k].c); after[4] = p;
        printf("%d: %d %d, %d %d, %d %d, %d %d, %d %d\n", k, r[0], after[0], r[1], after[1], r[2], after[2], r[3],
               after[3], r[4], after[4]);
    }
    return 0;
}
