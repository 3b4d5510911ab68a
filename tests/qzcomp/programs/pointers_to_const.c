// A pointer to const data is itself a variable: a callee that moves it
// through its address, or an inlined body that moves a global one, changes
// what the caller reads next. Only a pointer that is itself const (or a
// const object) keeps its value.
int printf(const char *, ...);

static int advance(const char **f, int *width)
{
    *width = 2;
    ++*f;
    return 10;
}

static int readAfterCall(const char *s)
{
    const char *fmt = s;
    int width;
    int n = advance(&fmt, &width);
    return n + *fmt + width;
}

const char *cursor = "abc";

static int stepCursor(const char *p)
{
    cursor++;
    return *p * 100 + *cursor;
}

const char *const fixed = "xyz";
static const int table[3] = {7, 8, 9};

static int readsFixed(const char *p) { return *p + *fixed + table[2]; }

int main(void)
{
    printf("%d\n", readAfterCall("pq"));
    printf("%d\n", stepCursor(cursor));
    printf("%d\n", stepCursor(cursor));
    printf("%d\n", readsFixed(fixed + 1));
    return 0;
}
