// Functions of one name declared in one block are overloads the block sees
// together, declared again without harm; a block inside declares its own,
// which hide the outer ones.
extern "C" int printf(const char *, ...);

int pick(int) { return 1; }
int pick(double) { return 2; }
int pick(char) { return 3; }

static int together()
{
    int pick(int);
    int pick(double);
    int pick(int);
    return pick(7) * 10 + pick(2.5);
}

static int hidden()
{
    int pick(int);
    {
        int pick(double);
        return pick(7);
    }
}

int main()
{
    printf("%d %d\n", together(), hidden());
    return 0;
}
