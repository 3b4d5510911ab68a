// A rethrown exception caught again inside the handler that owns it stays
// alive until that handler ends and is destroyed once; one that leaves the
// handler takes its destruction to the handler that catches it next.
extern "C" int printf(const char *, ...);

static int made, destroyed;

struct Ex {
    int id;
    Ex(int i) : id(i) { ++made; }
    Ex(const Ex &o) : id(o.id) { ++made; }
    ~Ex()
    {
        ++destroyed;
        printf("~Ex(%d)\n", id);
    }
};

static void caughtInside()
{
    try {
        throw Ex(1);
    } catch (Ex &outer) {
        try {
            throw;
        } catch (Ex &inner) {
            printf("inner %d\n", inner.id);
        }
        printf("outer %d still alive\n", outer.id);
    }
}

// (The handler that rethrows is in a function of its own: clang's build of
// a rethrow to an enclosing try block of the same function fails under
// Wine.)
static void rethrowsFirst()
{
    try {
        throw Ex(2);
    } catch (Ex &first) {
        printf("first %d\n", first.id);
        throw;
    }
}

static void leavesHandler()
{
    try {
        rethrowsFirst();
    } catch (Ex &last) {
        printf("last %d\n", last.id);
    }
}

static void byValue()
{
    try {
        throw Ex(3);
    } catch (Ex) {
        try {
            throw;
        } catch (Ex) {
            printf("by value inner\n");
        }
    }
}

int main()
{
    caughtInside();
    printf("made %d destroyed %d\n", made, destroyed);
    leavesHandler();
    printf("made %d destroyed %d\n", made, destroyed);
    byValue();
    printf("balanced %d\n", made == destroyed);
    return made == destroyed ? 0 : 1;
}
