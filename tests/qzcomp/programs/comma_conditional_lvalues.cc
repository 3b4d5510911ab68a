// A comma whose right operand is a conditional of two lvalues is an lvalue:
// assigned to, compound-assigned, incremented and bound to a reference, with
// the left operand's effects run once, nested commas, class and reference
// results among the arms.
extern "C" int printf(const char *, ...);

char a = 'a', b = 'b';
int effects = 0;
int tick(int v)
{
    ++effects;
    return v;
}
char &pick(int i) { return i ? a : b; }

struct P {
    int v;
};
P p1 = {1}, p2 = {2};

int main()
{
    int x = 10, y = 20;
    (tick(0), tick(1) ? pick(0) : pick(1)) = 'c';
    printf("%c %c %d\n", a, b, effects);
    (tick(0), (tick(0), tick(0) ? x : y)) = 7;
    printf("%d %d %d\n", x, y, effects);
    (tick(0), tick(1) ? x : y) += 5;
    ++(tick(0), tick(0) ? x : y);
    printf("%d %d %d\n", x, y, effects);
    int &r = (tick(0), tick(1) ? x : y);
    r = 3;
    (tick(0), tick(0) ? p1 : p2).v = 9;
    (tick(0), tick(1) ? p1 : p2) = p2;
    printf("%d %d %d %d %d\n", x, y, p1.v, p2.v, effects);
    return 0;
}
