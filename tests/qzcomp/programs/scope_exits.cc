// Automatic objects end where control leaves their block: falling out of
// it, break, continue, goto out of it and return, with or without a value;
// an object of a loop body lives for one iteration. Arrays of class objects
// are destroyed last element first. A statement expression in the range of
// an object does not end it.
extern "C" int printf(const char *, ...);

struct K {
    int id;
    K(int i) : id(i) { printf("K(%d)\n", id); }
    ~K() { printf("~K(%d)\n", id); }
};

struct E {
    static int made;
    int id;
    E() : id(++made) { printf("E(%d)\n", id); }
    ~E() { printf("~E(%d)\n", id); }
};
int E::made = 0;

static void fallThrough() {
    K a(1);
    {
        K b(2);
        printf("inner\n");
    }
    printf("outer\n");
}

static void loops() {
    for (int i = 0; i < 4; ++i) {
        K k(10 + i);
        if (i == 1)
            continue;
        if (i == 3)
            break;
        printf("body %d\n", i);
    }
    int n = 0;
    while (n < 2) {
        K w(20 + n);
        ++n;
    }
    do {
        K d(30);
    } while (0);
}

static int early(int x) {
    K a(40);
    if (x > 0) {
        K b(41);
        return x * 2;
    }
    K c(42);
    return -1;
}

static void jumps(int x) {
    K a(50);
    {
        K b(51);
        if (x)
            goto out;
        printf("not jumped\n");
    }
out:
    printf("after out\n");
    for (;;) {
        K c(52);
        {
            K d(53);
            if (x++ > 2)
                goto done;
        }
    }
done:
    printf("done\n");
}

static void voidReturn(int x) {
    K a(60);
    if (x)
        return;
    K b(61);
}

static void switches(int x) {
    switch (x) {
    case 1: {
        K a(70);
        break;
    }
    case 2: {
        K b(71);
        printf("two\n");
    }
    default:
        printf("default\n");
    }
}

// A statement expression inside the range of an object leaves it alone.
static int statementExpression() {
    K a(80);
    int v = ({
        int t = a.id;
        t + 1;
    });
    return v;
}

static void arrays() {
    E small[3];
    {
        E big[10];
        printf("big %d..%d\n", big[0].id, big[9].id);
    }
    printf("small %d..%d\n", small[0].id, small[2].id);
}

extern "C" int main() {
    fallThrough();
    loops();
    printf("early %d\n", early(3));
    printf("early %d\n", early(0));
    jumps(0);
    jumps(1);
    voidReturn(1);
    voidReturn(0);
    switches(1);
    switches(2);
    switches(3);
    arrays();
    printf("statement expression %d\n", statementExpression());
    return 0;
}
