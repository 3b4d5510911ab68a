/* Locals, globals and statics read and written in several functions. */
int counter;
static int hidden = 5;
int table[4] = {3, 1, 4, 1};

static int bump(int by)
{
    static int calls;
    calls++;
    counter += by;
    return calls;
}

int main(void)
{
    int a = 2, b = 3, c;
    c = a * b + hidden;
    bump(c);
    bump(table[2]);
    return counter * 3 + bump(0);
}
