// Template arguments that make a function template's own type one no
// declaration could name leave that template out of the call: the other
// overload is chosen. Each pair's first template fails for the arguments
// given; the second (or a plain function) takes the call. The arguments
// that make a sound type are called too, so the first one is seen chosen
// where it can be.
extern "C" int printf(const char *, ...);

struct S { int m; typedef int type; };
typedef int F();
typedef int A2[2];
int fn() { return 7; }

// A pointer to a reference.
template <class T> int p(T *) { return 1; }
template <class T> int p(long) { return 2; }
// The same, with the other arguments deduced.
template <class T, class U> int pd(U, T *) { return 1; }
template <class T, class U> int pd(U, long) { return 2; }
// A pointer to a reference as the result.
template <class T> T *rp(long) { return 0; }
template <class T> char rp(int) { return 2; }
// A reference to void.
template <class T> int rv(T &) { return 1; }
template <class T> int rv(long) { return 2; }
template <class T> int rcv(const T &) { return 1; }
template <class T> int rcv(long) { return 2; }
// A reference to a reference is the reference.
template <class T> int rr(T &) { return 1; }
template <class T> int rr(long) { return 2; }
// A parameter of type void.
template <class T> int pv(T) { return 1; }
template <class T> int pv(long) { return 2; }
// Arrays of references, of functions and of void.
template <class T> int ar(T (*)[3]) { return 1; }
template <class T> int ar(long) { return 2; }
template <class T> int ap(T[3]) { return 1; }
template <class T> int ap(long) { return 2; }
template <class T, int N> int an(T (*)[N]) { return 1; }
template <class T, int N> int an(long) { return 2; }
// An array of a negative bound.
template <int N> int neg(char (*)[N]) { return 1; }
template <int N> int neg(long) { return 2; }
template <int N> int nd(int (*)[N] = 0) { return 1; }
template <int N> int nd() { return 2; }
// Functions returning an array or a function.
template <class T> int fa(T (*)()) { return 1; }
template <class T> int fa(long) { return 2; }
template <class T> int fp(T g()) { return 1; }
template <class T> int fp(long) { return 2; }
// A pointer to a member of what is no class.
template <class T> int mp(int T::*) { return 1; }
template <class T> int mp(long) { return 2; }
// A member type of what is no class, or of a class without it.
template <class T> int qx(typename T::type) { return 1; }
template <class T> int qx(long) { return 2; }
template <class T> int qy(typename T::other) { return 1; }
template <class T> int qy(long) { return 2; }
// Deduced, not given: the qualified name fails after deduction.
template <class T> int dq(T, typename T::type *) { return 1; }
int dq(int, long) { return 2; }
// A non-type argument for a type parameter and the other way round.
template <class T> int nk(long) { return 2; }
template <int N> int nk(int) { return 1; }
template <int N> int kn(int) { return 1; }
template <class T> int kn(long) { return 2; }
// The same among member templates; `W` names a class template.
template <class T> struct W {};
struct Kinds {
    template <int N> int k(int) const { return N; }
    template <class T> int k(T *) const { return 100 + int(sizeof(T)); }
    template <template <class> class C> int k(long) const { return 7; }
};
// The size of an incomplete class in a class template's default argument
// that the signature names.
struct Undefined;
template <class T, int N = sizeof(T)> struct Sized { Sized(int) {} };
template <class T> struct Plain { Plain(int) {} };
template <class T> int sz(Sized<T>) { return 1; }
template <class T> int sz(Plain<T>) { return 2; }
// The address of an overload set: the template that fails is no match.
template <class T> int ad(T *) { return 1; }
template <class T> int ad(long) { return 2; }

int main()
{
    int i = 0;
    S s = {0};
    printf("pointer to a reference: %d %d %d %d\n", p<int &>(0), p<int>((int *)0), pd<int &>(1, 0),
           pd<int>(1, (int *)0));
    printf("result a pointer to a reference: %d %d\n", (int)sizeof(rp<int &>(0)), (int)sizeof(rp<int>(0L)));
    printf("reference to void: %d %d %d\n", rv<void>(0), rcv<void>(0), rv<int>(i));
    printf("reference to a reference: %d %d\n", rr<int &>(i), rr<const int &>(i));
    printf("parameter of type void: %d %d\n", pv<void>(0), pv<char>('c'));
    printf("array of references: %d %d %d\n", ar<int &>(0), ap<int &>(0), an<int &, 2>(0));
    printf("array of functions: %d %d\n", ar<F>(0), an<F, 2>(0));
    printf("array of void: %d %d\n", ar<void>(0), an<void, 2>(0));
    printf("array of a negative bound: %d %d %d %d\n", neg<-1>(0), neg<2>((char (*)[2])0), nd<-1>(),
           nd<2>((int (*)[2])0));
    printf("function returning an array: %d %d\n", fa<A2>(0), fp<A2>(0));
    printf("function returning a function: %d %d\n", fa<F>(0), fp<F>(0));
    printf("function returning an int: %d %d\n", fa<int>(&fn), fp<int>(&fn));
    printf("member of no class: %d %d\n", mp<int>(0), mp<S>(&S::m));
    printf("member type of no class: %d %d %d\n", qx<int>(0), qx<S>(0), qy<S>(0));
    printf("deduced then failed: %d %d\n", dq(1, 0), dq(s, (int *)0));
    printf("argument of the wrong kind: %d %d %d %d\n", nk<int>(0), kn<3>(0), nk<3>(0), kn<int>(0));
    printf("size of an incomplete class: %d %d\n", sz<Undefined>(0), sz<int>(Sized<int>(0)));
    Kinds kinds;
    printf("arguments of three kinds: %d %d %d\n", kinds.k<3>(1), kinds.k<double>(0), kinds.k<W>(0));
    int (*fl)(long) = &ad<int &>;
    int (*fi)(int *) = &ad<int>;
    printf("address of an overload set: %d %d\n", fl(0), fi(0));
    return 0;
}
