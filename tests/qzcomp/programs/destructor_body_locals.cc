// A destructor's own locals are destroyed when its body ends, before the
// members and bases; a return ahead of a local's declaration leaves without
// destroying it, one after it destroys it first, both then destroy the
// members; also in the deleting form and with a base.
extern "C" int printf(const char *, ...);

struct Noisy {
    const char *name;
    Noisy(const char *n) : name(n) {}
    ~Noisy() { printf("~%s\n", name); }
};

struct Base {
    ~Base() { printf("~Base\n"); }
};

struct Holder : Base {
    Noisy member;
    int mode;
    Holder(int m) : member("member"), mode(m) {}
    ~Holder();
};

Holder::~Holder()
{
    if (mode == 0)
        return;
    Noisy local("local");
    if (mode == 1)
        return;
    Noisy later("later");
    printf("body end\n");
}

char storage[64];

struct Virtual {
    static void *operator new(unsigned int) { return storage; }
    static void operator delete(void *) { printf("freed\n"); }
    Noisy member;
    Virtual() : member("virtual member") {}
    virtual ~Virtual()
    {
        Noisy local("virtual local");
        printf("virtual body\n");
    }
};

int main()
{
    for (int m = 0; m < 3; ++m) {
        printf("mode %d\n", m);
        Holder h(m);
    }
    delete new Virtual;
    return 0;
}
