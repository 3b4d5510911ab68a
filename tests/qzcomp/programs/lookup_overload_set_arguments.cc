// Calls found through the namespaces of their arguments when an argument
// is a set of overloaded functions: the namespaces of the parameter and
// result types of each function in the set are searched; a function a
// using-declaration brings into the set is the one whose address is passed.
extern "C" int printf(const char *, ...);
namespace M {
struct T { };
int use(int (*)(T)) { return 7; }
int use(long) { return 8; }
}
namespace K {
struct U { };
int visit(int (*)(U, int)) { return 3; }
}
namespace N {
struct A { };
int f2(float v) { return int(v) + 40; }
int call(int (*f)(float)) { return f(2.0f); }
}
using N::f2;
template <class T> int f2(N::A, T) { return 0; }
int call(int (*)(int)) { return 0; }
int g(M::T) { return 0; }
int g(M::T, int) { return 0; }
int h(K::U, int) { return 0; }
int h(double) { return 0; }
int main()
{
    printf("%d %d %d\n", use(g), use(&g), visit(h));
    printf("%d %d\n", call(f2), call(&f2));
    return 0;
}
