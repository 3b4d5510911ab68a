/* Addresses of labels: a threaded interpreter over a static table filled on
   the first call, a table of label differences, a table in an automatic
   array, and a label whose address is taken before its definition. The
   values the interpreter keeps live across the computed jumps. */
int printf(const char *, ...);

enum { ADD, SUB, MUL, JNZ, HALT };

static int run(const unsigned char *code, int acc)
{
    static void *op[] = { &&add, &&sub, &&mul, &&jnz, &&halt };
    const unsigned char *pc = code;
    int steps = 0;
    goto *op[*pc++];
add:
    acc += *pc++;
    steps++;
    goto *op[*pc++];
sub:
    acc -= *pc++;
    steps++;
    goto *op[*pc++];
mul:
    acc *= *pc++;
    steps++;
    goto *op[*pc++];
jnz:
    /* jump back by the operand while acc is not zero */
    if (acc) {
        pc -= *pc;
        goto *op[*pc++];
    }
    pc++;
    goto *op[*pc++];
halt:
    return acc * 1000 + steps;
}

/* Offsets from one label, as position-independent tables hold them. */
static int classify(int k)
{
    static const int offset[] = { (char *)&&small - (char *)&&base, (char *)&&large - (char *)&&base,
                                  (char *)&&base - (char *)&&base };
    int r = 0;
    goto *((char *)&&base + offset[k]);
small:
    r += 1;
large:
    r += 10;
base:
    return r;
}

static int automatic(int n)
{
    void *next[2];
    int total = 0;
    next[0] = &&again;
    next[1] = &&out;
again:
    total += n;
    n--;
    goto *next[n <= 0];
out:
    return total;
}

static int later(int x)
{
    void *p = &&target;
    if (x > 0)
        goto *p;
    return -1;
target:
    return x * 2;
}

int main(void)
{
    static const unsigned char square[] = { MUL, 3, ADD, 4, HALT };
    static const unsigned char countdown[] = { SUB, 1, JNZ, 3, ADD, 7, HALT };
    printf("%d %d\n", run(square, 5), run(countdown, 4));
    printf("%d %d %d\n", classify(0), classify(1), classify(2));
    printf("%d %d\n", automatic(4), automatic(0));
    printf("%d %d\n", later(21), later(0));
    printf("%d\n", &&equal == &&equal);
equal:
    return 0;
}
