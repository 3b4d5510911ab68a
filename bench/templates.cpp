// A generated unit with many class-template instances: a container template
// with a nested iterator and out-of-class members, instantiated over many
// element types, each instance named through nested ids
// (`Box<Wrap<Tn>>::Inner<Tn>`) and its members called. Compiled once with
// `qzcomp -c` and once with `clang -c -O0`; prints both times and their
// ratio. Usage: bench_templates [folder of qzcomp] [instances].
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"

namespace {

// Each i gets its own struct, so Box, Wrap, the iterator and Inner are instantiated anew for it,
// while the templates themselves are written once.
void WriteSource(const std::string &path, int instances)
{
    std::ofstream c(path);
    c << "template <class T> struct Wrap { T value; T get() const { return value; } };\n"
         "template <class T> struct Box {\n"
         "    T items[4];\n"
         "    int count;\n"
         "    struct iterator {\n"
         "        T *p;\n"
         "        T &operator*() const { return *p; }\n"
         "        iterator &operator++() { ++p; return *this; }\n"
         "        bool operator!=(const iterator &o) const { return p != o.p; }\n"
         "    };\n"
         "    template <class U> struct Inner { U u; T t; int size() const { return sizeof(U) + sizeof(T); } };\n"
         "    Box() : count(0) {}\n"
         "    void add(const T &v);\n"
         "    iterator begin() { iterator i; i.p = items; return i; }\n"
         "    iterator end() { iterator i; i.p = items + count; return i; }\n"
         "    static int made;\n"
         "};\n"
         "template <class T> void Box<T>::add(const T &v) { if (count < 4) items[count++] = v; }\n"
         "template <class T> int Box<T>::made = sizeof(T);\n";
    for (int i = 0; i < instances; ++i) {
        // Sizes run from 1 to 5 ints, so a[0] exists in each type while the element size varies:
        // T7 has 7 % 5 + 1 = 3 ints.
        c << "struct T" << i << " { int a[" << (i % 5 + 1) << "]; };\n";
        // A member's body is instantiated only where it is used, so the function calls add, the
        // iterator operators, get and Inner::size. With 4-byte ints, use7 would return 12 from
        // made, plus 7 from one pass of the loop, plus 12 + 12 from size: 43.
        c << "int use" << i << "()\n{\n"
          << "    Box<Wrap<T" << i << "> > b;\n"
          << "    Wrap<T" << i << "> w;\n"
          << "    w.value.a[0] = " << i << ";\n"
          << "    b.add(w);\n"
          << "    int s = Box<Wrap<T" << i << "> >::made;\n"
          << "    for (Box<Wrap<T" << i << "> >::iterator it = b.begin(); it != b.end(); ++it)\n"
          << "        s += (*it).get().a[0];\n"
          << "    Box<Wrap<T" << i << "> >::Inner<T" << i << "> in;\n"
          << "    return s + in.size();\n}\n";
    }
}

// Each direct call of pick selects a different template. Plain values fit only the first. Pointers
// fit the first too, with T = Fi *, but the pointer form is more specialised and wins. Two Wraps
// select the third in the same way, which then calls the first on the values inside.
void WriteFunctionSource(const std::string &path, int instances)
{
    std::ofstream c(path);
    c << "template <class T> struct Wrap { T value; };\n"
         "template <class T> T pick(T a, T b) { return a.v < b.v ? b : a; }\n"
         "template <class T> T *pick(T *a, T *b) { return a->v < b->v ? b : a; }\n"
         "template <class T> T pick(const Wrap<T> &a, const Wrap<T> &b) { return pick(a.value, b.value); }\n"
         "template <class T, int N> int total(const T (&a)[N]) { int s = 0; for (int i = 0; i < N; ++i) s += a[i].v;"
         " return s; }\n"
         "template <class T> void swapOf(T &a, T &b) { T t = a; a = b; b = t; }\n";
    for (int i = 0; i < instances; ++i) {
        c << "struct F" << i << " { int v; int pad[" << (i % 3) + 1 << "]; };\n";
        // At least two elements are needed for a[0] and a[1]. total deduces N from the array type:
        // for F5, 5 % 4 + 2 = 3 selects total<F5, 3>.
        c << "int call" << i << "()\n{\n"
          << "    F" << i << " a[" << (i % 4) + 2 << "];\n"
          << "    a[0].v = " << i << "; a[1].v = 1;\n"
          << "    Wrap<F" << i << "> w, x;\n"
          << "    w.value = a[0]; x.value = a[1];\n"
          << "    swapOf(a[0], a[1]);\n"
          << "    return pick(a[0], a[1]).v + pick(&a[0], &a[1])->v + pick(w, x).v + total(a);\n}\n";
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // This is the folder, to which "/qzcomp" is added. The commands first change into the work
    // folder, so a folder given here has to be an absolute path.
    std::string bin = argc > 1 ? argv[1] : bench::OwnDirectory() + "/..";
    int instances = argc > 2 ? std::atoi(argv[2]) : 2000;
    char dir[] = "/tmp/qz-bench-templates-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so dir must be a writable array and is copied
    // into work only afterwards.
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = dir, quiet = " > /dev/null 2>&1";
    WriteSource(work + "/t.cpp", instances);
    const double qz = bench::TimeCommand("cd " + work + " && " + bin + "/qzcomp -c t.cpp -o qz.obj" + quiet, 1);
    const double clang = bench::TimeCommand(
        "cd " + work + " && clang --target=i686-pc-windows-msvc -fno-exceptions -fno-rtti -c -O0 t.cpp -o clang.obj" +
            quiet,
        1);
    std::printf("%d instances with nested ids: qzcomp %.3fs, clang -O0 %.3fs, ratio %.2f\n", instances, qz, clang,
                qz / clang);
    WriteFunctionSource(work + "/f.cpp", instances);
    const double fqz = bench::TimeCommand("cd " + work + " && " + bin + "/qzcomp -c f.cpp -o qz.obj" + quiet, 1);
    const double fclang = bench::TimeCommand(
        "cd " + work + " && clang --target=i686-pc-windows-msvc -fno-exceptions -fno-rtti -c -O0 f.cpp -o clang.obj" +
            quiet,
        1);
    std::printf("%d function-template instance sets chosen by overloading: qzcomp %.3fs, clang -O0 %.3fs, "
                "ratio %.2f\n",
                instances, fqz, fclang, fqz / fclang);
    // Removes the sources and objects together; the fixed pattern has no spaces, so the path needs
    // no quotes.
    std::system(("rm -rf " + work).c_str());
    return 0;
}
