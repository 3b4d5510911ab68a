// Virtual calls on an object named through a cast to its base, a base
// reference or a member: only an object of the function's own class is
// called directly.
extern "C" int printf(const char *, ...);

struct B {
    virtual int run() { return 1; }
};
struct D : B {
    int run() { return 2; }
};
struct Holder {
    int pad;
    D member;
};

int main() {
    D d;
    B b;
    Holder h;
    printf("%d %d %d\n", static_cast<B &>(d).run(), ((B &)d).run(), b.run());
    printf("%d %d\n", static_cast<B &>(h.member).run(), h.member.run());
    B *array[1] = {&d};
    printf("%d\n", array[0]->run());
    return 0;
}
