// new-type-ids that are pointers to members: to data members, with a
// const after the member-pointer operator, an array of them, a member of
// a class named through its namespace, and a parenthesized pointer to a
// member function.
extern "C" int printf(const char *, ...);
extern "C" void *malloc(unsigned int);
extern "C" void free(void *);
void *operator new(unsigned int size) { return malloc(size); }
void *operator new[](unsigned int size) { return malloc(size); }
void operator delete(void *p) { free(p); }
void operator delete[](void *p) { free(p); }
struct A {
    int x, y;
    int twice() { return x * 2; }
};
namespace N { struct B { int z; }; }
int main()
{
    int A::**pp = new int A::*(&A::y);
    int A::*const *cp = new int A::*const(&A::x);
    int N::B::**np = new int N::B::*[2];
    int (A::**fp)() = new (int (A::*)())(&A::twice);
    np[1] = &N::B::z;
    A a = {3, 4};
    N::B b = {5};
    printf("%d %d %d %d\n", a.**pp, a.**cp, b.*np[1], (a.**fp)());
    delete pp;
    delete cp;
    delete[] np;
    delete fp;
    return 0;
}
