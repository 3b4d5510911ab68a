// Bases named through a namespace by a template-id, in the base clause and
// in the constructor's initialisers, of a plain class and a class template.
extern "C" int printf(const char *, ...);

namespace N {
template <class T> struct X { T v; X(T a) : v(a) {} T get() const { return v; } };
namespace M { template <class T, int K> struct Scaled { T w; Scaled(T a) : w(a * K) {} }; }
}

struct Z : N::X<int> { Z() : N::X<int>(2) {} };
struct W : N::X<int>, N::M::Scaled<short, 3> { W(int a) : N::X<int>(a), N::M::Scaled<short, 3>(short(a + 1)) {} };
template <class T> struct Y : N::X<T> { Y(T a) : N::X<T>(a + 1) {} T twice() const { return this->get() * 2; } };

int main()
{
    Z z;
    W w(4);
    Y<int> y(5);
    Y<long> yl(10);
    printf("%d %d %d %d %ld\n", z.get(), w.get(), w.w, y.twice(), yl.twice());
    return 0;
}
