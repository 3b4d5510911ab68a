// The classes both units of eh_units.cc throw and destroy.
struct Shared {
    int code;
    Shared(int c) : code(c) {}
};
struct Noisy {
    const char *name;
    Noisy(const char *n) : name(n) { printf("enter %s\n", name); }
    ~Noisy() { printf("leave %s\n", name); }
};
