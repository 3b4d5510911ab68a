// A class template's constants that call a function on a dependent operand:
// the call takes the overloads seen where the template is written and those
// the argument's namespace or class gives where it is used, not a plain
// overload declared after the template.
extern "C" int printf(const char *, ...);
template <class T> char test(T);
template <class T> struct check {
    static T const t;
    enum { value = sizeof(test(t)), twice = 2 * value };
    int arr[sizeof(test(t))];
    int get(int x = value) { return x; }
};
double test(int);
namespace N {
struct X {};
int test(X);
}
struct Y {};
short test(Y);
int main()
{
    printf("%d %d %d\n", (int)check<int>::value, (int)check<N::X>::value, (int)check<Y>::value);
    printf("%d %d %d\n", (int)check<int>::twice, (int)check<N::X>::twice, (int)check<Y>::twice);
    printf("%d %d %d\n", (int)sizeof(check<int>().arr), (int)sizeof(check<N::X>().arr), (int)sizeof(check<Y>().arr));
    check<int> c;
    check<N::X> d;
    printf("%d %d\n", c.get(), d.get());
    return 0;
}
