// A function declared in a block hides the members of the class (and of
// its bases) that a member function's body would otherwise find, however
// many bases declare the name.
extern "C" int printf(const char *, ...);

struct Left { int foo() { return 1; } };
struct Right { int foo() { return 2; } };
struct One : Left {
    int call() { int foo(); return foo(); }
};
struct Both : Left, Right {
    int call() { int foo(); return foo() * 10; }
    int member() { return Left::foo() + Right::foo(); }
};

int foo() { return 7; }

int main()
{
    One o;
    Both b;
    printf("%d %d %d\n", o.call(), b.call(), b.member());
    return 0;
}
