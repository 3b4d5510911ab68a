// Exceptions while objects are destroyed or only partly built: a destructor
// whose body throws still destroys its members and bases; a function-try
// block on a destructor sees them destroyed and may return; an element's
// destructor that throws leaves the others destroyed; a brace-initialised
// aggregate or array that throws half-way destroys what it built, last
// first, and parts the list leaves out are constructed by default; a
// temporary built without a constructor under a condition is destroyed
// only where it was built.
// Static arrays of such aggregates are built likewise and destroyed whole
// at exit.
// clang-flags: -std=c++98 -fno-threadsafe-statics
extern "C" int printf(const char *, ...);

int throwAt = -1, made = 0;

struct Part {
    int id;
    Part() : id(0) { made_(); }
    Part(int i) : id(i) { made_(); }
    ~Part() { printf("~Part(%d)\n", id); }
    void made_() {
        if (++made == throwAt) {
            printf("Part(%d) throws\n", id);
            throw made;
        }
        printf("Part(%d)\n", id);
    }
};

// Destroyed by a destructor that throws 7 when its id is 7.
struct Fragile {
    int id;
    Fragile(int i) : id(i) {}
    ~Fragile() {
        printf("~Fragile(%d)\n", id);
        if (id == 7)
            throw 7;
    }
};

struct Base {
    ~Base() { printf("~Base\n"); }
};

struct Thrower : Base {
    Part first, second;
    Thrower() : first(1), second(2) {}
    ~Thrower() {
        printf("~Thrower throws\n");
        throw 5;
    }
};

struct Guarded : Base {
    Part member;
    int mode;
    Guarded(int m) : member(3), mode(m) {}
    ~Guarded();
};

Guarded::~Guarded() try {
    printf("~Guarded body\n");
    if (mode)
        throw mode;
} catch (int e) {
    printf("~Guarded handler sees %d\n", e);
    if (mode == 1)
        return;
}

struct Row {
    Fragile cells[3];
    Base base;
    ~Row() { printf("~Row\n"); }
};

struct Pair {
    Part left[2], right;
};

struct Plain {
    ~Plain() { printf("~Plain\n"); }
};

void conditionalTemporaries(int argc)
{
    try {
        (argc ? Plain() : throw 0);
        printf("after the first\n");
        (argc ? throw 1 : Plain());
    } catch (int e) {
        printf("caught %d\n", e);
    }
}

struct Mixed {
    int before;
    Part part;
    int after;
};

Pair globalPairs[2] = {{{40, 41}}};

void destructors()
{
    throwAt = -1;
    try {
        Thrower t;
    } catch (int e) {
        printf("caught %d\n", e);
    }
    for (int mode = 0; mode < 3; ++mode) {
        printf("-- guarded %d\n", mode);
        try {
            Guarded g(mode);
        } catch (int e) {
            printf("caught %d\n", e);
        }
    }
    try {
        Row row = {{6, 7, 8}};
        printf("row built\n");
    } catch (int e) {
        printf("caught %d\n", e);
    }
}

void aggregates(int at)
{
    throwAt = at;
    made = 0;
    printf("-- throw at %d\n", at);
    try {
        Part plain[3] = {10, 11};
        Pair pairs[2] = {{{20, 21}, 22}};
        Pair partial[2] = {{{23, 24}}};
        Mixed mixed = {1, 30, 2};
        printf("built %d %d\n", mixed.before, mixed.after);
    } catch (int e) {
        printf("caught %d\n", e);
    }
}

int main()
{
    destructors();
    conditionalTemporaries(1);
    conditionalTemporaries(0);
    for (int at = 0; at <= 17; ++at)
        aggregates(at);
    throwAt = -1;
    static Pair kept[1] = {{{50}}};
    printf("kept %d\n", kept[0].left[0].id);
    return 0;
}
