// Temporaries of classes with a destructor but no constructor, whose
// value-initialisation leaves nothing to fill: a member function called on
// one yields its own value, not the temporary's address, and one bound to
// a reference (of its own class or a base) lives as long as the reference.
extern "C" int printf(const char *, ...);

static int destroyed;

struct Convert {
    operator int() { return 7; }
    ~Convert() { ++destroyed; }
};
struct Member {
    int five() const { return 5; }
    ~Member() { ++destroyed; }
};
struct Base {
    void show(const char *what) const { printf("%s: destroyed %d\n", what, destroyed); }
    ~Base() { ++destroyed; }
};
struct Derived : Base {};
struct Filled : Base {
    int v;
};

int converted() { return Convert(); }
int called() { return Member().five() + Member().five(); }

int main()
{
    int a = Convert(), b = converted(), c = (int)Convert(), d = Convert().operator int();
    printf("%d %d %d %d %d destroyed %d\n", a, b, c, d, called(), destroyed);
    destroyed = 0;
    {
        const Base &own = Base();
        own.show("own");
        const Base &base = Derived();
        base.show("base");
        const Base &filled = Filled();
        filled.show("filled");
        const Derived &derived = Derived();
        derived.show("derived");
    }
    printf("after the block: destroyed %d\n", destroyed);
    return 0;
}
