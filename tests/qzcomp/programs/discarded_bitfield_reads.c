/* A bit-field read whose value nothing takes still evaluates the address of
   its storage: the call that yields it runs, inlined or not. */
int printf(const char *, ...);

struct B {
    int m : 7;
    unsigned u : 3;
};

static struct B cells[3];
static int calls;

static struct B *pick(int i)
{
    ++calls;
    return &cells[i];
}

int main(void)
{
    pick(0)->m;
    (void)pick(1)->u;
    calls += 10, pick(2)->m;
    printf("%d\n", calls);
    return 0;
}
