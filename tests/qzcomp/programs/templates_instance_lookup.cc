// Argument-dependent lookup with arguments that are class-template
// instances: the functions of the namespace the template is declared in are
// found, from a plain call and from a template's body, where the instance's
// function declared after the template is a better match than the
// template's own overloads.
extern "C" int printf(const char *, ...);

namespace geo {
template <class T> struct Vec {
    T x, y;
};
int length(Vec<int> v) { return v.x + v.y; }
template <class T> T dot(Vec<T> a, Vec<T> b) { return a.x * b.x + a.y * b.y; }
struct Plain {
    int k;
};
int length(Plain p) { return p.k; }
}  // namespace geo

template <int N> struct Depth {};
template <class T> int rank(T) { return 1; }
template <class T> int ranked(T t) { return rank(t); }
template <int N> int count(Depth<N>) { return N + count(Depth<N - 1>()); }
int rank(Depth<0>) { return 3; }
int count(Depth<0>) { return 0; }

template <class T> int measure(T t) { return length(t); }

int main()
{
    geo::Vec<int> v = {3, 4};
    geo::Vec<double> w = {0.5, 2.0};
    geo::Plain p = {9};
    printf("%d %d %g\n", length(v), length(p), dot(w, w));
    printf("%d %d\n", measure(v), measure(p));
    printf("%d %d %d %d\n", ranked(1), ranked(Depth<0>()), ranked(Depth<1>()), count(Depth<4>()));
    return 0;
}
