// Under either exception model a local, a member and an array element of a
// class with a virtual base are destroyed whole when an exception leaves
// their scope: the virtual base too.
extern "C" int printf(const char *, ...);

struct C {
    int id;
    C() : id(0) {}
    ~C() { printf("~C %d\n", id); }
};
struct W : virtual C {
    int w;
    W() : w(1) { id = 1; }
    ~W() { printf("~W\n"); }
};
struct Thrower {
    Thrower() { throw 2; }
};
struct Holder {
    W member;
    Thrower t;
};
static void boom() { throw 1; }

int main()
{
    try {
        W local;
        boom();
    } catch (int n) {
        printf("caught %d\n", n);
    }
    try {
        Holder h;
    } catch (int n) {
        printf("caught %d\n", n);
    }
    try {
        W array[2];
        boom();
    } catch (int n) {
        printf("caught %d\n", n);
    }
    return 0;
}
