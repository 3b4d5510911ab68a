// The classes both units of static_objects.cc use.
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

extern K other;
int otherLocal();
