// In C++ an assignment is an lvalue, a bit-field's too: another assignment
// may take it as its target. The field's storage is addressed once, however
// the address is reached.
extern "C" int printf(const char *, ...);

struct B {
    int lo : 3;
    int m : 7;
    unsigned u : 5;
    long long w : 40;
};

static B cells[3];
static int calls;

static B *pick(int i)
{
    ++calls;
    return &cells[i];
}

int main()
{
    B b = {-1, 1, 2, 5};
    (b.m = 3) += 4;
    (b.u += 1) *= 2;
    (b.w = 1) <<= 35;
    (b.m -= 50) /= 3;
    (pick(1)->m = 20) -= 5;
    (pick(2)->u |= 9) ^= 3;
    ((pick(1)->w += 7), pick(2)->m) = -9;
    printf("%d %d %u %lld\n", b.lo, b.m, b.u, b.w);
    printf("%d %u %lld %d %u %d\n", cells[1].m, cells[1].u, cells[1].w, cells[2].m, cells[2].u, calls);
    return 0;
}
