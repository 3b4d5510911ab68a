# Precompiled headers: a header precompiled and then included gives the object
# that including the header's text gives; damaged, foreign and misplaced
# files are refused with a message, exit 1 and no object; a failed write
# leaves no file.
import atexit
import os
import shutil
import tempfile

from e2e import Case, Contains, Absent, Exact

# Run inside each case's folder (as `python3 tool.py ...`): edits a .vlh
# field by field and compares objects apart from the COFF time stamp.
TOOL = r'''
import struct, sys, zlib

HEADER = 69848
FIELDS = {"magic": (0, "<I"), "version": (4, "<H"), "subVersion": (8, "<H"), "targetCode": (10, "<B"),
          "cplusplus": (12, "<B"), "wcharSize": (17, "<B"), "boolSize": (18, "<B"),
          "textLength": (44, "<I"), "textOffset": (48, "<I"), "imageSize": (52, "<I"),
          "storedImageSize": (56, "<I"), "imagePosition": (60, "<I"), "fixupCount": (64, "<I"),
          "fixupBytes": (68, "<I"), "fixupPosition": (72, "<I"), "fixedRefBytes": (76, "<I"),
          "fixedRefPosition": (80, "<I"), "sourceFileList": (204, "<I"), "backEndBytes": (208, "<I"),
          "backEndPosition": (212, "<I"), "classList": (116, "<I"), "imageChecksum": (140, "<I"),
          "fileChecksum": (144, "<I"), "optionList": (148, "<I"), "bodiesAtEnd": (152, "<I"),
          "idAtEnd": (156, "<I"), "dataAtEnd": (160, "<I")}

def get(data, name):
    at, fmt = FIELDS[name]
    return struct.unpack_from(fmt, data, at)[0]

def put(data, name, value):
    at, fmt = FIELDS[name]
    struct.pack_into(fmt, data, at, value)

def first_bucket(data, base, count):
    for i in range(count):
        v = struct.unpack_from("<I", data, base + 4 * i)[0]
        if v:
            return base + 4 * i, v
    raise SystemExit("no bucket in use")

def runs(data, pos, stored):
    out, r = bytearray(), pos
    while r < pos + stored:
        c = data[r]; r += 1
        if c >= 224:
            out += bytes(c - 223)
        else:
            out += data[r:r + c + 1]; r += c + 1
    return out

# An edited file gets sums that fit it, so that the check after the sums
# is what refuses it.
def stamp(data):
    pos, stored = get(data, "imagePosition"), get(data, "storedImageSize")
    if pos + stored > len(data) or pos < 148:
        return data
    image = data[pos:pos + stored] if stored == get(data, "imageSize") else runs(data, pos, stored)
    put(data, "imageChecksum", zlib.crc32(bytes(image)))
    head = bytearray(data[:pos])
    struct.pack_into("<I", head, 144, 0)
    put(data, "fileChecksum", zlib.crc32(bytes(head) + bytes(data[pos + stored:])))
    return data

def expand(data):
    pos, stored, size = get(data, "imagePosition"), get(data, "storedImageSize"), get(data, "imageSize")
    out, r = bytearray(), pos
    while r < pos + stored:
        c = data[r]; r += 1
        if c >= 224:
            out += bytes(c - 223)
        else:
            out += data[r:r + c + 1]; r += c + 1
    assert len(out) == size
    grow = size - stored
    for f in ("fixupPosition", "fixedRefPosition", "backEndPosition"):
        put(data, f, get(data, f) + grow)
    put(data, "storedImageSize", size)
    return data[:pos] + out + data[pos + stored:]

# Each section's name, contents and relocation count, sorted: the objects
# hold the same code and data when these agree, whatever order it was
# emitted in. Debug records number their types in the order they were
# read, so of those only the sizes are compared.
def sections(data):
    count, optional = struct.unpack_from("<H", data, 2)[0], struct.unpack_from("<H", data, 16)[0]
    out = []
    for i in range(count):
        at = 20 + optional + 40 * i
        name = data[at:at + 8]
        size, pos = struct.unpack_from("<II", data, at + 16)
        relocs = struct.unpack_from("<H", data, at + 32)[0]
        out.append((name, size if name.startswith(b".debug$") or not pos else data[pos:pos + size], relocs))
    return sorted(out)

def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "same":
        a, b = open(path, "rb").read(), open(sys.argv[3], "rb").read()
        if len(a) != len(b) or a[:4] != b[:4] or a[8:] != b[8:]:
            at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i] and not 4 <= i < 8), None)
            raise SystemExit("objects differ (sizes %d, %d; first difference at %r)" % (len(a), len(b), at))
        return
    if command == "samesections":   # the same sections, in any order
        a, b = (sections(open(f, "rb").read()) for f in (path, sys.argv[3]))
        if a != b:
            raise SystemExit("sections differ: %r" % sorted(set(a) ^ set(b))[:4])
        return
    data = bytearray(open(path, "rb").read())
    args = sys.argv[3:]
    if command == "set":
        name, value = args[0], int(args[1], 0)
        put(data, name, value)
    elif command == "add":
        put(data, args[0], get(data, args[0]) + int(args[1], 0))
    elif command == "truncate":
        data = data[:int(args[0], 0) if int(args[0], 0) >= 0 else len(data) + int(args[0], 0)]
    elif command == "expand":
        data = expand(data)
    elif command == "poke":   # poke SECTION OFFSET VALUE: a u32 inside a section
        base = get(data, args[0]) if args[0] in FIELDS else int(args[0], 0)
        struct.pack_into("<I", data, base + int(args[1], 0), int(args[2], 0) & 0xFFFFFFFF)
    elif command == "bucket":   # bucket names|macros|scope VALUE: the first bucket in use
        base, count = {"names": (216, 8192), "macros": (32984, 8192), "scope": (65752, 1024)}[args[0]]
        at, old = first_bucket(data, base, count)
        struct.pack_into("<I", data, at, int(args[1], 0) if args[1] != "name" else
                         struct.unpack_from("<I", data, first_bucket(data, 216, 8192)[0])[0])
    elif command == "record":   # record FIELD OFFSET VALUE SIZE: bytes of the record a header field names
        if get(data, "storedImageSize") != get(data, "imageSize"):
            data = expand(data)
        at, size = get(data, "imagePosition") + get(data, args[0]) + int(args[1], 0), int(args[3])
        data[at:at + size] = (int(args[2], 0) & ((1 << 8 * size) - 1)).to_bytes(size, "little")
    elif command == "flip":   # flip N: N positions spread over the stored image, one file each
        n = int(args[0])
        pos, stored = get(data, "imagePosition"), get(data, "storedImageSize")
        for i in range(n):
            copy = bytearray(data)
            at = pos + (stored * i) // n
            copy[at] ^= 0x5A
            open("flip%d.vlh" % i, "wb").write(copy)
        return
    elif command == "damage":   # damage SECTION [OFFSET]: one byte changed, sums left
        base = get(data, args[0]) if args[0] in FIELDS else int(args[0], 0)
        data[base + (int(args[1], 0) if len(args) > 1 else 0)] ^= 0x01
        open(path, "wb").write(data)
        return
    elif command == "flipfix":   # flipfix N: as flip, each file with sums that fit it
        n = int(args[0])
        pos, stored = get(data, "imagePosition"), get(data, "storedImageSize")
        for i in range(n):
            copy = bytearray(data)
            copy[pos + (stored * i) // n] ^= 0x5A
            open("flip%d.vlh" % i, "wb").write(stamp(copy))
        return
    else:
        raise SystemExit("unknown command " + command)
    if command != "truncate":
        data = stamp(data)
    open(path, "wb").write(data)

main()
'''

HEADER = """\
#ifndef W_H
#define W_H
#define SQUARE(x) ((x) * (x))
#define LIMIT 10
#define SHOW(...) printf(__VA_ARGS__)
#define STR(x) #x
#define CAT(a, b) a##b
typedef unsigned int uint;
enum color { RED, GREEN = 5, BLUE };
enum { ANON_A = -3, ANON_B };
struct point { int x, y; struct point *next; unsigned flags : 3; signed wide : 9; };
typedef struct point point_t;
union word { uint whole; unsigned char bytes[4]; };
typedef int (*binop)(int, int);
struct table { const char *name; binop op; struct { short lo, hi; } range; double scale; };
extern int counter;
extern const char *names[];
extern struct table tables[2];
int add(int a, int b);
int __stdcall swap16(int);
int old_style();
int printf(const char *, ...);
long long big(long long, unsigned char, float, long double);
extern volatile const int *const probe;
#endif
"""

BODY = """\
int counter = 3;
const char *names[] = {"a", "b", STR(LIMIT)};
int add(int a, int b) { return a + b; }
int sub(int a, int b) { return a - b; }
struct table tables[2] = {{"add", add, {1, 2}, 1.5}, {"sub", sub, {3, 4}, 2.5}};
int __stdcall swap16(int v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }
int old_style() { return LIMIT; }
int main(void)
{
    point_t p = {1, 2, 0, 5, -7};
    union word w;
    enum color c = BLUE;
    int CAT(to, tal) = 0, i;
    w.whole = 0x01020304;
    for (i = 0; i < 2; ++i)
        total += tables[i].op(SQUARE(p.x + p.y), tables[i].range.hi) + (int)tables[i].scale;
    switch (c) {
    case RED: total += 1; break;
    case BLUE: total += p.flags + p.wide + ANON_B; break;
    default: goto out;
    }
    SHOW("%d %d %s %d %d\\n", total, w.bytes[0], names[2], swap16(0x1234), old_style());
out:
    return add(p.x, counter) - 4;
}
"""

ONCE_HEADER = "#pragma once\n#define ONCE_VALUE 7\ntypedef struct { int a[ONCE_VALUE]; } seven;\n"
ONCE_BODY = "seven s;\nint main(void) { return sizeof s.a / sizeof s.a[0] - ONCE_VALUE; }\n"

CPP_HEADER = """\
#define K 4
enum E { A, B = K };
typedef int (*fp)(int);
int over(int);
int over(double);
extern "C" int cfun(const char *);
extern int tab[K];
"""
CPP_BODY = """\
int tab[K];
int over(int a) { return a + B; }
int over(double d) { return (int)d; }
extern "C" int cfun(const char *s) { return *s; }
int main() { fp p = over; return p(1) + over(2.0) + cfun("x") + tab[A]; }
"""

CLASS_HEADER = """\
namespace ns { int f(int); enum E { A, B }; struct In { int v; }; }
struct S { int a; double d; int get() const; static int count; static int make(int); };
class V { public: virtual ~V(); virtual int run(int); int x; };
class D : public V { public: int run(int); int iv; };
struct W : virtual S { int w; };
using ns::f;
"""
CLASS_BODY = """\
int ns::f(int v) { return v + ns::B; }
int S::count = 2;
int S::get() const { return a + count; }
int S::make(int v) { return v * 2; }
V::~V() {}
int V::run(int v) { return v + x; }
int D::run(int v) { return v * 3 + iv; }
ns::In inner = {3};
int main()
{
    D d; d.x = 1; d.iv = 2; V *p = &d; S s; s.a = 4; W w; w.w = 1; w.a = 2;
    return p->run(2) + s.get() + f(1) + S::make(3) + w.a + w.w + inner.v;
}
"""

DEFAULTS_HEADER = """\
int f(int a = 3, double d = 1.5, const char *s = "hi");
struct P { int g(int v = -2) const; static int h(long = sizeof(double)); };
extern int gl;
int k(int *p = &gl, int q = 2 * 3 + 1);
"""
DEFAULTS_BODY = """\
int gl = 4;
int f(int a, double d, const char *s) { return a + (int)d + *s; }
int P::g(int v) const { return v; }
int P::h(long v) { return (int)v; }
int k(int *p, int q) { return *p + q; }
int main() { P p; return f() + f(1) + p.g() + P::h() + k(); }
"""

# Inline bodies kept packed: loops, switch, goto, strings, calls between
# them, one never used, one whose address is taken.
INLINE_HEADER = """\
typedef struct { int a; short b[3]; } rec;
static __inline int sq(int x) { return x * x; }
__inline int sum(int n) { int s = 0, i; for (i = 0; i < n; ++i) s += sq(i); return s; }
static __inline const char *name(int k)
{
    switch (k) { case 1: return "one"; case 2: case 3: return "few"; case 10: break; default: k = -k; }
    if (k < 0)
        goto neg;
    do k >>= 1; while (k > 4);
    return "many";
neg:
    return "neg";
}
static __inline int unused(int a) { while (a > 3) a -= sq(a); return a; }
static __inline int field(const rec *r, int i) { return r->a + r->b[i % 3] + sq(2); }
static __inline long long wide(long long v, double d) { return v * 3 + (long long)(d * 2.0); }
"""
INLINE_BODY = """\
int printf(const char *, ...);
int (*fp)(int) = sum;
int main(void)
{
    rec r = {3, {1, 2, 3}};
    printf("%d %d %s %s %s %d\\n", sq(3), sum(4), name(2), name(-1), name(40), field(&r, 4));
    return (int)wide(2, 1.5) + fp(2);
}
"""

CPP_INLINE_HEADER = """\
struct S {
    int a;
    S() : a(2) {}
    int get() const { return a; }
    int sum(int n) const { int s = 0; for (int i = 0; i < n; ++i) s += a * i; return s; }
    static int twice(int v) { return 2 * v; }
};
inline int over(int v) { return v + 1; }
inline int over(double d) { return (int)d - 1; }
"""
CPP_INLINE_BODY = "int main() { S s; return s.get() + s.sum(3) + S::twice(4) + over(1) + over(2.5); }\n"

# Inline functions whose locals are destroyed: their exception actions are
# kept with the body.
DTOR_HEADER = """\
struct D { ~D(); int v; };
struct A { A(); ~A(); int x; };
struct B { D a; D b; B() { a.v = 1; b.v = 2; } };
inline int withd(int x) { D d; d.v = x; return d.v; }
inline int witharr(int n) { A a[3]; return a[n % 3].x + n; }
"""
DTOR_BODY = """\
D::~D() {}
A::A() : x(1) {}
A::~A() {}
int main() { B b; return withd(1) + witharr(2) + b.a.v; }
"""

# Static functions of a header are generated where it is loaded, as its text
# generates them where they are defined: used and unused ones, one calling
# an inline function defined before it, one an inline function calls.
STATIC_HEADER = """\
static __inline int sq(int x) { return x * x; }
static void barrier(void) { }
static int helper(int v) { int s = 0; while (v > 0) { s += sq(v); --v; } return s; }
static const char *label(int k) { switch (k) { case 0: return "zero"; case 1: return "one"; } return "other"; }
static int unused_static(int a) { return a * 7; }
int printf(const char *, ...);
static __inline int later(int v) { barrier(); return helper(v) + 1; }
"""
STATIC_BODY = """\
static int own(int v) { return v - 1; }
int main(void) { printf("%d %s %d\\n", helper(3), label(1), later(2)); return own(1); }
"""

# Inline and static functions holding assembler: locals and arguments,
# jumps to C and assembler labels, a global object; Wine's windows.h, whose
# NtCurrentTeb is one of them.
ASM_HEADER = """\
extern int shared_word;
static __inline int scaled(int v) { int r; __asm { mov eax, v
    lea eax, [eax + eax*4]
    mov r, eax } return r; }
static __inline int clip(int v) { __asm { cmp v, 100
    jle done
    mov v, 100 } done: return v; }
static __inline int loops(int n) { int s = 0; __asm { mov ecx, n
    xor eax, eax
  again: add eax, ecx
    dec ecx
    jnz again
    mov s, eax
    add shared_word, eax } return s; }
static int stored(int v) { __asm { mov eax, v
    mov shared_word, eax } return shared_word; }
"""
ASM_BODY = "int shared_word = 2;\nint main(void) { return scaled(3) + clip(250) + loops(4) + stored(7) + shared_word; }\n"
WINE = "/usr/include/wine/wine"
WINDOWS = f"-I- -I. -D_MSC_VER=1300 -DFORCEINLINE=__inline -I{WINE}/msvcrt -I{WINE}/windows"
WINDOWS_HEADER = "#include <windows.h>\n#include <winternl.h>\n"
WINDOWS_BODY = """\
int main(void) { TEB *teb = NtCurrentTeb();
    return (DWORD)(ULONG_PTR)teb->ClientId.UniqueThread == GetCurrentThreadId(); }
"""

# Data defined in a header, among its static functions: values, strings,
# pointers to other objects, a tentative definition; in C++ namespace-scope
# statics and constants.
DATA_HEADER = """\
static int x = 3;
static int y;
static const char *const names[] = {"a", "b"};
static int helper(int v) { return v + x; }
static int *px = &y;
static int table[4] = {1, 2, 3, 4};
static int after(int v) { return table[v & 3] + *px; }
static double ratio = 2.5;
"""
DATA_BODY = "static int z;\nint main(void) { y = 4; return helper(1) + after(2) + (int)ratio + names[1][0] + z; }\n"
CPP_DATA_HEADER = """\
namespace N { static int count = 2; const int limits[3] = {1, 2, 3}; }
static const char *title = "t";
struct P { int a, b; };
static P origin = {1, 2};
inline int pick(int i) { return N::limits[i % 3] + origin.b; }
"""
CPP_DATA_BODY = "int main() { return pick(N::count) + title[0]; }\n"

# Literals of the header's static functions take their unique names where
# the load generates the functions; the header's later pooled data keep the
# names the text gives them, behind those.
LITERAL_HEADER = """\
int puts(const char *);
static int greet(void) { return puts("hello there"); }
static const char *msg = "s";
"""
LITERALS_HEADER = """\
int puts(const char *);
static const char *first = "before";
static int greet(int k) { return puts(k ? "hello" : "there") + puts("again"); }
static const char *const pair[] = {"one", "two"};
static int quiet(void) { return 0; }
static int other(void) { return puts("other") + puts("hello"); }
static const char *last = "two";
static const char *more = "after";
"""
# Blocks a static function shares with data the header defines after it:
# the text creates them in the function, ahead of the data's own.
SHARED_HEADER = """\
int puts(const char *);
static int f(void) { return puts("x") + puts("z"); }
static const char *m = "x";
static int g(void) { return puts("y") + puts("w"); }
static const char *q = "y";
static const char *r = "x";
static const char *t = "t";
"""
# Static locals of a later static function: their link names carry the
# unique numbers the text gives them, behind an earlier function's.
LOCALS_HEADER = """\
int puts(const char *);
static int f(void) { static int z = 4; return puts("a") + z; }
struct P { int a; };
static struct P arr[2] = {{1}, {2}};
static int g(void) { static int cnt; static const char *m = "gm"; return puts(m) + ++cnt + puts("x"); }
static const char *q = "x";
"""
LOCALS_BODY = "int main(void) { return f() + g() + q[0] + arr[1].a; }\n"
SHARED_BODY = "int main(void) { return f() + g() + m[0] + q[0] + r[0] + t[0]; }\n"
LITERALS_BODY = "int main(void) { return greet(1) + quiet() + other() + first[0] + pair[1][0] + last[0] + more[0]; }\n"

# Pointer types the file stores once when they are alike: the ones that
# differ in a qualifier of any level, in being a reference, or in what they
# end at stay apart, as overloads and their mangled names show.
POINTERS_HEADER = """\
struct A { int v; }; struct B { int v; };
int f(int *); int f(const int *); int f(int *const *); int f(int **); int f(volatile int *);
int f(const int *const *); int f(A *); int f(B *); int f(A **); int f(const A *);
int g(int &); int g(const int &); int g(int *&); int g(A &);
typedef int *ip; typedef const int *cip;
int h(ip, cip, ip *, cip *);
inline int use(int *p, const int *q) { ip r = p; cip s = q; return f(r) + f(s) + h(r, s, &r, &s); }
"""
POINTERS_BODY = """\
int f(int *) { return 1; } int f(const int *) { return 2; } int f(int *const *) { return 3; }
int f(int **) { return 4; } int f(volatile int *) { return 5; } int f(const int *const *) { return 6; }
int f(A *) { return 7; } int f(B *) { return 8; } int f(A **) { return 9; } int f(const A *) { return 10; }
int g(int &) { return 11; } int g(const int &) { return 12; } int g(int *&) { return 13; } int g(A &) { return 14; }
int h(ip, cip, ip *, cip *) { return 15; }
int main() { int i = 0; int *p = &i; const int *c = &i; volatile int *vp = &i; int *const *pc = &p;
    const int *const *cc = &c; A a; B b; A *pa = &a; const A *ca = &a;
    return f(p) + f(c) + f(pc) + f(&p) + f(vp) + f(cc) + f(&a) + f(&b) + f(&pa) + f(ca)
        + g(i) + g(1) + g(p) + g(a) + use(p, c); }
"""

# Friends a header's classes name keep their access in the loading compile.
FRIEND_HEADER = """\
class Box;
int peek(const Box &b);
class Box {
    int secret;
    friend int peek(const Box &b);
    friend class Opener;
public:
    Box(int v) : secret(v) {}
};
class Opener { public: int open(const Box &b) { return b.secret + 1; } };
"""
FRIEND_BODY = "int peek(const Box &b) { return b.secret; }\nint main() { Box b(4); Opener o; return peek(b) + o.open(b); }\n"

# Using-directives at namespace scope, exception specifications, member
# pointer types and class UUIDs a header declares.
CPP_MISC_HEADER = """\
namespace lib { int twice(int v); struct Pair { int a, b; int sum() const { return a + b; } }; }
namespace outer { namespace inner { inline int three() { return 3; } } using namespace inner; }
using namespace lib;
using namespace outer;
struct Oops { int code; };
int risky(int v) throw(Oops, int);
int safe(int v) throw();
struct Holder { int (Pair::*method)() const; int Pair::*field; };
inline int through(const Pair &p, const Holder &h) { return (p.*h.method)() + p.*h.field; }
struct _GUID { unsigned long a; unsigned short b, c; unsigned char d[8]; };
struct __declspec(uuid("12345678-9abc-def0-1234-56789abcdef0")) Iface { int id; };
inline int sized(Pair *p) throw() { return p ? p->a : 0; }
"""
CPP_MISC_BODY = """\
int lib::twice(int v) { return 2 * v; }
int risky(int v) throw(Oops, int) { if (v < 0) throw Oops(); return v; }
int safe(int v) throw() { return v + 1; }
int main() { Pair p = {1, 2}; Holder h = {&Pair::sum, &Pair::b};
    const unsigned char *g = (const unsigned char *)&__uuidof(Iface);
    return twice(through(p, h)) + three() + risky(1) + safe(2) + sized(&p) + g[0]; }
"""

# A Direct-to-SOM class over the tests' SOM root class: release order, call
# style, the class data written by the using compile.
SOM_OPTIONS = "-lang c++ -I" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime")
SOM_HEADER = """\
#include "somobj.hh"
class Shape : virtual public SOMObject {
#pragma SOMReleaseOrder(area, scale)
    long size;
public:
    Shape();
    virtual long area(Environment *ev);
    virtual void scale(Environment *ev, long by);
};
"""
SOM_BODY = """\
Shape::Shape() { size = 2; }
long Shape::area(Environment *) { return size * size; }
void Shape::scale(Environment *, long by) { size *= by; }
int main() { Environment ev = {0, 0}; Shape *s = new Shape; s->scale(&ev, 3); return (int)s->area(&ev); }
"""

# Inline functions whose bodies hold exception actions of every kind a C++
# body makes: handlers (of a type and of every exception), exception
# specifications, a placement new whose deallocation the handler calls, a
# static local guarded for threads; a type the header's specification names
# is thrown again by the source.
EH_HEADER = """\
typedef unsigned int size_t;
struct E { int code; E(int c) : code(c) {} ~E() {} };
struct A { A(int); ~A(); int x; };
int may(int v);
inline int guarded(int v) { try { return may(v); } catch (E &e) { return e.code; } catch (...) { return -1; } }
inline int limited(int v) throw(int, E) { return may(v) + 1; }
inline int none(int v) throw() { return may(v) + 2; }
inline void *operator new(size_t, void *p, int) throw() { return p; }
inline void operator delete(void *, void *, int) throw() {}
inline A *place(void *m) { return new (m, 1) A(3); }
inline A *make(int v) { A *p = new A(v); return p; }
#pragma thread_safe_init on
inline int counter() { static A c(may(4)); return ++c.x; }
"""
EH_BODY = """\
A::A(int v) : x(v) {} A::~A() {}
int may(int v) { if (v < 0) throw E(v); if (v == 0) throw 5; return v; }
int main() { char buf[16]; A *a = make(1); int r = a->x; delete a;
    return r + place(buf)->x + guarded(-3) + guarded(0) + guarded(4) + limited(2) + none(3) + counter(); }
"""

# Function templates with instances the header reads, instances it only
# deduces (the overload not chosen), and instances only the loading unit makes.
TEMPLATE_HEADER = """\
template<class T> T biggest(T a, T b) { return a > b ? a : b; }
template<class T, int N> int count_of(T (&)[N]) { return N; }
template<typename T> inline T twice(const T& v) { T r = v; r += v; return r; }
template<class T> void swap_them(T* a, T* b) { T t = *a; *a = *b; *b = t; }
template<class T> T sum_to(T n) { T s = 0; for (T i = 1; i <= n; ++i) s += i; return s; }
template<class T> const char* kind_of(T) { return "other"; }
inline const char* kind_of(int) { return "int"; }
inline int use_biggest() { return biggest(7, 9) + (int)biggest(1.5, 0.5); }
static inline long widen(long v) { return twice(v) + sum_to(v); }
inline const char* chosen() { return kind_of(1); }
template<class T> T pick(T a, int) { return a; }
template<class T> T pick(T a, long) { return a + 1; }
inline int picked() { return pick(5, 1); }
"""
TEMPLATE_BODY = """\
extern "C" int puts(const char*);
int main() {
    int a[5]; double x = 1.5, y = 2.5;
    swap_them(&x, &y);
    puts(kind_of(1)); puts(kind_of('c')); puts(kind_of(x)); puts(chosen());
    return biggest(3, 4) + count_of(a) + (int)twice(x) + (int)biggest(x, y) + use_biggest() + (int)widen(3) +
           sum_to(5) + (int)sum_to(3u) + picked() + pick(2, 2L) + (int)kind_of<int>(3)[0];
}
"""

# Class templates: instances the header makes and instances only the loading
# unit makes, a partial and an explicit specialisation, dependent bases,
# member templates, out-of-class and static members (one defined after an
# instance was made), defaults read at their first use, friends.
CLASS_TEMPLATE_HEADER = """\
template<class T> struct Box { T v; Box(T x) : v(x) {} T get() const { return v; } T scaled(T k = 2) const;
                               static int made; };
template<class T> T Box<T>::scaled(T k) const { return v * k; }
template<class T> int Box<T>::made = 5;
template<class T, int N = 4> struct Arr { T a[N]; int size() const { return N; }
    T sum() const { T s = 0; for (int i = 0; i < N; ++i) s += a[i]; return s; } };
template<class T> struct Box<T*> { T* p; int ptr() const { return 1; } };
template<> struct Box<char> { char c; int special() const { return 9; } };
template<class T> struct Holder : Box<T> { Holder(T x) : Box<T>(x) {} T twice() const { return this->get() * 2; } };
template<class T> struct Conv { T v; template<class U> U as() const { return (U)v; }
    template<class U> Conv(const Conv<U>& o) : v((T)o.v) {} Conv(T x) : v(x) {} };
template<class K, class V> struct Pair { K k; V v; struct Node { K key; Node* next; }; Node* head;
                                         enum { Size = sizeof(K) + sizeof(V) }; };
inline int use_box() { Box<int> b(3); Arr<int> a; a.a[0] = 1; return b.get() + b.scaled() + a.size(); }
inline int use_conv() { Conv<short> c(4); return c.as<long>() + Box<char>().special(); }
template<class T> struct Counted { static int count; int bump() { return ++count; } int later() const; };
inline int use_counted() { Counted<int> c; return c.bump(); }
template<class T> int Counted<T>::count = 1;
template<class T> int Counted<T>::later() const { return count * 10; }
template<class T> struct Friendly { T v; friend T peek(const Friendly& f) { return f.v; }
                                    template<class U> friend U conv(const Friendly<U>&); };
template<class U> U conv(const Friendly<U>& f) { return f.v + 1; }
template<class T> T same(T v) { return v; }
template<> inline double same<double>(double v) { return v * 2; }
"""
CLASS_TEMPLATE_BODY = """\
extern "C" int printf(const char*, ...);
template<class T> struct Box<T&> { int ref() const { return 2; } };
int main() {
    Box<double> d(2.5); Arr<char, 4> a; Box<int*> bp; Holder<long> h(7); Conv<int> c(3); Conv<double> cd(c);
    Pair<int, short> p; p.head = 0; Box<int&> br; Arr<int> ai = {{1, 2, 3, 4}};
    Counted<int> ci; Counted<char> cc; Friendly<int> f = {5};
    printf("%d %d %d %d %d %d %d %d %d\\n", use_box(), (int)d.get(), a.size(), bp.ptr(), (int)h.twice(), c.as<int>(),
           (int)cd.as<float>(), (int)Pair<int, short>::Size, br.ref());
    printf("%d %d %d %d %d %d %d %d\\n", use_conv(), use_counted(), ci.later(), cc.bump(), peek(f), conv(f), same(3),
           (int)same(1.5));
    return Box<long>::made + (int)d.scaled(3) + ai.sum();
}
"""

# An inline virtual function, generated once its class's table refers to it;
# a static function whose handlers and specification the load generates.
VIRTUAL_HEADER = """\
struct Error { int code; Error(int c) : code(c) {} ~Error() {} };
struct Holder { Holder(); ~Holder(); int value; virtual int get() const { return value; } };
int risky(int v) throw(int, Error);
inline int caught(int v) { Holder h; try { return risky(v) + h.get(); } catch (Error &e) { return e.code; } }
static int kept(int v) throw(Error) { Holder h; try { return caught(v); } catch (int) { return h.value; } }
"""
VIRTUAL_BODY = """\
Holder::Holder() : value(3) {} Holder::~Holder() {}
int risky(int v) throw(int, Error) { if (v < 0) throw Error(v); return v; }
struct More : Holder { int get() const { return value + 1; } };
int main() { More m; Holder *h = &m; return caught(2) + h->get() + kept(-1); }
"""

# The compiler's predefined macros are those of the compile that loads the
# header, not of the one that wrote it.
PREDEF_HEADER = "#define OWN 2\n"
PREDEF_BODY = """\
long version = __STDC_VERSION__;
#ifdef __STDC__
int stdc = __STDC__ + __SOM_ENABLED__;
#endif
int main(void) { return OWN + (int)(version % 7); }
"""

# Explicit instantiations: one the header's next declaration generates, one
# left at its end for the loading unit's first declaration to generate,
# with a virtual and an out-of-class member and literals to number.
EXPLICIT_HEADER = """\
extern "C" int puts(const char*);
template<class T> struct W { T v; T f() const { puts("W::f"); return v + 1; } int g() { return 2; } };
template struct W<int>;
static int after_it(int v) { puts("after"); return v * 3; }
template<class T> struct V { T v; virtual T f() const { return v + 1; } T g(); };
template<class T> T V<T>::g() { puts("V::g"); return v * 2; }
template struct V<long>;
"""
EXPLICIT_BODY = """\
static int first(int v) { puts("first"); return v; }
int main() { W<int> w = {3}; W<char> c = {1}; V<long> v; v.v = 4;
    int r = first(1); r += w.f(); r += c.f(); r += after_it(2); return r + v.g(); }
"""

# Function templates read where they are defined and kept packed
# (-iso_templates on): the program's templates, and its plain functions made
# static, become the header; its main the source.
PACKED_PROGRAM = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "qzcomp", "programs",
                                   "templates_packed.cc")).read()
PACKED_HEADER = PACKED_PROGRAM[:PACKED_PROGRAM.index("\nint main")].replace(
    "\nint calls", "\nstatic int calls").replace("\nvoid note", "\nstatic void note")
PACKED_BODY = PACKED_PROGRAM[PACKED_PROGRAM.index("\nint main"):]
PACKED = "-lang c++ -iso_templates on"

# Packed function templates whose types name the body's locals: arrays
# whose bounds the call gives (of a parameter's type, rows of a non-type
# parameter's length) and the type of a dependent expression.
PACKED_LOCALS_HEADER = """\
#pragma c99 on
extern "C" int printf(const char *, ...);
template <class T> int sum(int n) {
    T a[n]; for (int i = 0; i < n; ++i) a[i] = T(i);
    T s = 0; for (int i = 0; i < n; ++i) s += a[i]; return (int)s + (int)sizeof(a);
}
template <class T, int N> int rows(int n) { T m[n][N]; m[n - 1][N - 1] = T(n); return (int)m[n - 1][N - 1] + (int)sizeof(m); }
template <class T> unsigned typed(T t) { __typeof__(t + 1) x = t; __typeof__(t) *p = &t; return sizeof(x) + 10 * sizeof(*p); }
"""
PACKED_LOCALS_BODY = """\
int main() {
    printf("%d %d %d %d %u %u\\n", sum<int>(4), sum<double>(3), rows<char, 3>(2), rows<double, 2>(3), typed('a'), typed(2.5));
    return 0;
}
"""

# Member bodies of a class template read where they are defined
# (-iso_templates on): inline members, a constructor's base and member
# initializers, a destructor, a static member and a member defined outside
# the class call g(1) where only g(long) is declared. The source declares a
# better g(int) after the header; the instances it makes still call
# g(long), as the header's text and clang's build do.
BOUND_HEADER = """\
extern "C" int printf(const char *, ...);
inline int g(long) { return 1; }
struct Base { int b; Base(int v) : b(v) {} };
template<class T> struct X : Base {
    T v;
    X() : Base(g(1)), v(T(g(1) * 2)) {}
    ~X() { printf("~X %d\\n", g(1)); }
    int in() const { return g(1) + 10 * (int)v + 100 * b; }
    int out() const;
    static int st() { return g(1); }
};
template<class T> int X<T>::out() const { return g(1) * 1000; }
inline int made() { X<short> s; return s.in() + s.out(); }
"""
BOUND_BODY = """\
inline int g(int) { return 2; }
int main() { X<char> x; printf("%d %d %d %d\\n", x.in(), x.out(), X<char>::st(), made()); return x.in() % 7; }
"""

# A static function assigning a class with a base: the copy assignments
# the compiler declares are defined before the function is generated, which
# expands them, as the header's text does (not called out of line, the
# base's left undefined).
IMPLICIT_HEADER = """\
extern "C" int printf(const char *, ...);
struct Base { int id; short tag; };
struct Shape : Base { int kind; };
static int copied(Shape *p, const Shape *q) { *p = *q; return p->id * 10 + p->kind; }
"""
IMPLICIT_BODY = """\
int main() { Shape a, b; b.id = 4; b.tag = 1; b.kind = 2; printf("%d\\n", copied(&a, &b)); return a.tag; }
"""

# Local classes: members, a nested class, a virtual function and its table,
# a constructor and destructor, and one name in two functions.
LOCAL_HEADER = """\
extern "C" int puts(const char*);
inline int f() {
    struct L { int x; int get() const { return x; } struct In { int z; int w() const { return z * 2; } }; };
    L l; l.x = 1; L::In i; i.z = 3; return l.get() + i.w();
}
struct Base { virtual int v() const { return 1; } };
inline int g(int n) {
    struct D : Base { int k; D(int q) : k(q) { puts("D"); } ~D() { puts("~D"); } int v() const { return k; } };
    D d(n); const Base& b = d; return b.v();
}
static int h(int v) { struct M { int y; } m = {v}; return m.y * 2; }
inline int f2() { struct L { int q; } l = {5}; return l.q; }
inline int f3() { struct L { int x; }; L l; l.x = 1; return l.x; }
"""
LOCAL_BODY = "int main() { return f() + g(2) + h(3) + f2() + f3(); }\n"

# Parameters that ask for registers, in member functions the class defines
# and in one the loading unit defines for a class template's instance.
REGISTERS_HEADER = """\
struct A {
  float m(register float x __asm__("xmm4"), float n) { return x * n + 1; }
  int k(register int y __asm__("esi"), int n) { int s = 0; for (int i = 0; i < n; ++i) s += y * i; return s; }
};
template<class T> struct C { T v; int later(register int y __asm__("edi"), int n) const; };
inline int made() { C<int> c; return sizeof c; }
"""
REGISTERS_BODY = """\
template<class T> int C<T>::later(int y, int n) const { int s = 0; while (n--) s += y * n; return s; }
int main() { A a; C<int> c; return (int)a.m(1, 2) + a.k(3, 4) + c.later(5, 6) + made(); }
"""
REGISTERS = "-lang c++ -gccext on -w possible -inst sse"

# Static functions calling inline functions the header defines after them:
# each is generated where it stands, with only the bodies defined before it
# to expand (the others called out of line, and generated where they are
# defined, after the data in between); a local class's member is read after
# the function that holds it.
ORDER_HEADER = """\
extern int puts(const char *);
inline int later(int);
static int h(int v) { return later(v) + 1; }
static const char *msg = "between";
inline int later(int v) { static int calls; puts("later"); return v * 3 + ++calls; }
static int k(int v) { return later(v) * 2 + msg[0]; }
inline int never(int v) { return v; }
"""
ORDER_BODY = "int main(void) { return h(2) + k(1); }\n"
CPP_ORDER_HEADER = """\
extern "C" int puts(const char *);
inline int later(int);
static int h(int v) { struct M { int y; int g() const { puts("g"); return y * 2; } } m = {v}; return m.g() + later(v); }
static const char *msg = "between";
inline int later(int v) { puts(msg); return v * 3; }
static int k(int v) { return later(v) + h(v); }
"""
CPP_ORDER_BODY = "int main() { return h(2) + k(1); }\n"

# Options the header's pragmas leave set hold after it, one that changes
# the lexer's configuration among them.
PRAGMA_HEADER = """\
#pragma gcc_extensions on
#pragma dollar_identifiers on
#pragma warn_unusedvar on
#pragma warn_unusedvar reset
static int a$b = 2;
struct P { int a, b; };
"""
PRAGMA_BODY = "struct P p = { .b = 2, .a = 1 };\nint main(void) { typeof(p) q = p; return q.a + a$b; }\n"

# What the header's pragmas leave on their stacks: pack levels, one named;
# a whole-record push; an option's saves, which `reset` after the header
# takes back to the header's value; the optimization level its handler set.
PRAGMA_STACKS_HEADER = """\
#pragma pack(push, outer, 2)
struct A { char c; int i; };
#pragma pack(push, 1)
struct B { char c; int i; };
#pragma push
#pragma pack(4)
#pragma enumsalwaysint off
#pragma enumsalwaysint on
#pragma enumsalwaysint off
#pragma optimization_level 2
"""
PRAGMA_STACKS_BODY = """\
enum small { S1, S2 };
struct C { char c; int i; };
int f(int a) { int s = 0, i; for (i = 0; i < a; ++i) s += i * a; return s; }
#pragma enumsalwaysint reset
enum again { T1, T2 };
#pragma pop
struct D { char c; int i; };
#pragma pack(pop)
struct E { char c; int i; };
#pragma pack(pop, outer)
struct F { char c; int i; };
#pragma optimization_level reset
int g(int a) { int s = 0, i; for (i = 0; i < a; ++i) s += i * a; return s; }
int sizes[] = { sizeof(struct A), sizeof(struct B), sizeof(struct C), sizeof(struct D), sizeof(struct E),
                sizeof(struct F), sizeof(enum small), sizeof(enum again) };
int main(void) { return sizes[0] + f(3) + g(2); }
"""

# Member classes defined outside their class template, one of its instances
# made before the definitions and others in the loading unit.
MEMBER_CLASS_HEADER = """\
extern "C" int puts(const char *);
struct Root { int b; };
template<class T> struct A { struct In; union U; struct Der; static const int N = sizeof(T) * 2; };
inline int early() { A<short> a; return sizeof a; }
template<class T> struct A<T>::In { T v; int g() const { puts("In::g"); return sizeof(v) + N; } };
template<class T> union A<T>::U { T t; char c[sizeof(T)]; };
template<class T> struct A<T>::Der : Root { T d; int h() const { return b + (int)d; } };
inline int made() { A<char>::In i; i.v = 2; return i.g(); }
"""
MEMBER_CLASS_BODY = """\
int main() { A<int>::In i; i.v = 1; A<short>::U u; u.t = 3; A<long>::Der d; d.b = 1; d.d = 2;
    return i.g() + sizeof u + d.h() + made() + early(); }
"""

# A member class template defined outside its class template: for an
# instance the header completed before the definition, for one the header
# makes after it and for ones only the loading unit makes.
MEMBER_TEMPLATE_HEADER = """\
template<class T> struct A { template<class U> struct In; };
inline int early() { return sizeof(A<short>); }
template<class T> template<class U> struct A<T>::In { T t; U u; int g() const { return sizeof(T) * 10 + sizeof(U); } };
inline int made() { A<char>::In<int> i; return i.g(); }
"""
MEMBER_TEMPLATE_BODY = """\
int main() { A<int>::In<char> i; A<short>::In<short> s; return i.g() + s.g() + made() + early(); }
"""

# Templates inside instances: a member class template of a class template's
# instance, a member function template of a partial specialisation's
# instance, local classes in a class template's member and in a function
# template; instances made by the header and by the loading unit.
INSTANCE_TEMPLATES_HEADER = """\
template<class T> struct A { template<class U> struct B { U u; T t; int f() const { return sizeof(U) + sizeof(T); } }; };
inline int use_member() { A<int>::B<char> b; return b.f(); }
template<class T> struct P { T v; };
template<class T> struct P<T*> { T* p; template<class U> int g(U) { return sizeof(U); } };
inline int use_partial() { P<int*> p; return p.g(1); }
template<class T> struct S { int f() const { struct L { T x; int get() const { return (int)x + 1; } } l = {T()};
                                            return l.get(); } };
inline int use_local() { S<int> s; return s.f(); }
template<class T> inline int lf(T v) { struct L { T x; int get() const { return (int)x; } } l = {v}; return l.get(); }
inline int use_lf() { return lf(4L); }
"""
# The header's last instance holds a local class whose member the text
# reads only once the loading unit's first declaration has ended: that
# declaration calls it out of line, the next one expands it.
INSTANCE_TEMPLATES_BODY = """\
int main() { A<long>::B<short> b; P<char*> p; S<char> s;
    return use_member() + use_partial() + use_local() + b.f() + p.g(2.0) + s.f() + lf(3) + lf('c') + use_lf(); }
int later() { return use_lf() + lf(5L); }
"""

# Bodies the header's end reads (members of local classes of the instances
# its last declaration made), with a static local and literals: the
# loading unit reads them where its first declaration ends, after that
# declaration's own literals and calls.
HELD_BODIES_HEADER = """\
extern "C" int puts(const char*);
template<class T> inline int lf(T v) { struct L { T x; int get() const { static int n; puts("get"); return (int)x + ++n; } }
                                       l = {v}; return l.get(); }
template<class T> inline int lg(T v) { struct M { T y; int h() const { puts("h"); return (int)y * 2; } } m = {v};
                                       return m.h(); }
inline int use() { return lf(3) + lg(2); }
"""
HELD_BODIES_BODY = """\
int first() { puts("first"); return use(); }
int main() { puts("main"); return use() + first(); }
"""

# (what, header, source after the first include, options of both compiles,
#  options of the using compile only)
# A member function of an instance that a header makes is read when the
# header is written; from the header's text it is read at its first use,
# after the function that uses it, which then cannot expand it inline, and
# it is emitted later. The rows where the loading unit first uses such a
# member compare their code out of line, section by section in any order.
FIRST_USE = " -inline off"

SAME = [
    ("declarations, macros, enums, typedefs and structures", HEADER, BODY, "", ""),
    ("with debug information", HEADER, BODY, "-g", ""),
    ("optimized", HEADER, BODY, "-O2", ""),
    # A macro the command line defines stays behind the header's.
    ("a command-line macro behind the stored one", HEADER, BODY, "", "-DLIMIT=3 -DEXTRA=1"),
    ("a #pragma once header included again", ONCE_HEADER, '#include "w.h"\n' + ONCE_BODY, "", ""),
    ("an empty header", "", "int main(void) { return 0; }\n", "", ""),
    ("C++: overloads, C linkage, enumerations", CPP_HEADER, CPP_BODY, "-lang c++", ""),
    ("C++: namespaces, classes, virtual functions and bases, static members", CLASS_HEADER, CLASS_BODY,
     "-lang c++", ""),
    ("C++ classes with debug information", CLASS_HEADER, CLASS_BODY, "-lang c++ -g", ""),
    ("C++ default arguments", DEFAULTS_HEADER, DEFAULTS_BODY, "-lang c++", ""),
    ("inline functions with loops, switch and goto", INLINE_HEADER, INLINE_BODY, "", ""),
    ("inline functions with debug information", INLINE_HEADER, INLINE_BODY, "-g", ""),
    ("inline functions optimized", INLINE_HEADER, INLINE_BODY, "-O2", ""),
    # The end of the header turns deferred generation off; the loading
    # unit keeps its own.
    ("inline functions generated deferred", INLINE_HEADER, INLINE_BODY, "-inline deferred", ""),
    ("C++ inline members generated deferred, optimized", CPP_INLINE_HEADER, CPP_INLINE_BODY,
     "-lang c++ -inline deferred -O2", ""),
    ("C++ inline members, constructors and overloads", CPP_INLINE_HEADER, CPP_INLINE_BODY, "-lang c++", ""),
    ("C++ inline members with debug information", CPP_INLINE_HEADER, CPP_INLINE_BODY, "-lang c++ -g", ""),
    ("C++ inline functions with destroyed locals", DTOR_HEADER, DTOR_BODY, "-lang c++", ""),
    ("C++ destroyed locals with debug information", DTOR_HEADER, DTOR_BODY, "-lang c++ -g", ""),
    ("static functions", STATIC_HEADER, STATIC_BODY, "", ""),
    ("static functions with debug information", STATIC_HEADER, STATIC_BODY, "-g", ""),
    ("static functions optimized", STATIC_HEADER, STATIC_BODY, "-O2 -g", ""),
    ("data among static functions", DATA_HEADER, DATA_BODY, "", ""),
    ("data with debug information", DATA_HEADER, DATA_BODY, "-g", ""),
    ("data optimized", DATA_HEADER, DATA_BODY, "-O2", ""),
    ("a static function's literal before the data's own", LITERAL_HEADER,
     "int main(void) { return greet() + msg[0]; }\n", "", ""),
    ("literals of static functions among pooled data", LITERALS_HEADER, LITERALS_BODY, "", ""),
    ("literals of static functions among pooled data with debug information", LITERALS_HEADER, LITERALS_BODY,
     "-g", ""),
    ("literals of static functions among pooled data optimized", LITERALS_HEADER, LITERALS_BODY, "-O2", ""),
    ("literals static functions share with later data", SHARED_HEADER, SHARED_BODY, "", ""),
    ("literals static functions share with later data, with debug information", SHARED_HEADER, SHARED_BODY,
     "-g", ""),
    ("static locals of a static function behind another's literals", LOCALS_HEADER, LOCALS_BODY, "", ""),
    ("static locals of static functions with debug information", LOCALS_HEADER, LOCALS_BODY, "-g", ""),
    ("C++ pointer and reference types alike and not", POINTERS_HEADER, POINTERS_BODY, "-lang c++", ""),
    ("C++ pointer and reference types with debug information", POINTERS_HEADER, POINTERS_BODY, "-lang c++ -g",
     ""),
    ("pointer types each stored, with debug information", "#pragma faster_pch_gen on\n" + HEADER, BODY, "-g", ""),
    ("C++ namespace-scope data and constants", CPP_DATA_HEADER, CPP_DATA_BODY, "-lang c++", ""),
    ("C++ friend functions and classes", FRIEND_HEADER, FRIEND_BODY, "-lang c++", ""),
    ("a Direct-to-SOM class", SOM_HEADER, SOM_BODY, SOM_OPTIONS, ""),
    ("C++ inline function that allocates and deletes", "struct A { ~A(); int x; };\n"
     "inline int f() { A *p = new A; delete p; return 0; }\n", "A::~A() {}\nint main() { return f(); }\n",
     "-lang c++", ""),
    ("C++ using-directives, throw lists, member pointers and UUIDs", CPP_MISC_HEADER, CPP_MISC_BODY,
     "-lang c++", ""),
    ("C++ using-directives and throw lists with debug information", CPP_MISC_HEADER, CPP_MISC_BODY,
     "-lang c++ -g", ""),
    ("functions holding assembler", ASM_HEADER, ASM_BODY, "", ""),
    ("functions holding assembler with debug information", ASM_HEADER, ASM_BODY, "-g", ""),
    ("functions holding assembler optimized and expanded", ASM_HEADER, ASM_BODY, "-O2 -inline all", ""),
    ("C++ inline functions with handlers, specifications, placement new and guarded statics", EH_HEADER,
     EH_BODY, "-lang c++", ""),
    ("C++ exception actions with debug information", EH_HEADER, EH_BODY, "-lang c++ -g", ""),
    ("C++ exception actions optimized", EH_HEADER, EH_BODY, "-lang c++ -O2", ""),
    ("C++ inline virtual functions and a static function with handlers", VIRTUAL_HEADER, VIRTUAL_BODY,
     "-lang c++", ""),
    ("C++ inline virtual functions with debug information", VIRTUAL_HEADER, VIRTUAL_BODY, "-lang c++ -g", ""),
    ("predefined macros of the loading compile's options", PREDEF_HEADER, PREDEF_BODY, "", "-lang c99"),
    ("C++ function templates and their instances", TEMPLATE_HEADER, TEMPLATE_BODY, "-lang c++", ""),
    ("C++ function templates with debug information", TEMPLATE_HEADER, TEMPLATE_BODY, "-lang c++ -g", ""),
    ("C++ function templates optimized", TEMPLATE_HEADER, TEMPLATE_BODY, "-lang c++ -O2", ""),
    ("C++ function templates optimized with debug information", TEMPLATE_HEADER, TEMPLATE_BODY,
     "-lang c++ -O2 -g", ""),
    ("C++ function template instances out of line", TEMPLATE_HEADER, TEMPLATE_BODY, "-lang c++ -inline off", ""),
    ("C++ a member template of a class and a specialised function template",
     "struct S { template<class T> int f(T) { return 1; } };\n"
     "template<class T> int f(T) { return 1; }\ntemplate<> inline int f<int>(int) { return 2; }\n",
     "int main() { S s; return s.f(1) + s.f('c') + f(1) + f(2.0); }\n", "-lang c++", ""),
    ("C++ names of dependent members in class templates",
     "template<class T> struct D { int f(int v = T::value) const { return v; }\n"
     "                             int g(const T& t) const { return t.size() + T::value; } };\n"
     "struct K { enum { value = 3 }; int size() const { return 2; } };\n"
     "inline int use_d() { D<K> d; return d.f(); }\n",
     "int main() { D<K> d; K k; return use_d() + d.f(1) + d.g(k); }\n", "-lang c++" + FIRST_USE, ""),
    ("C++ member pointers into a class a template parameter gives",
     "template<class C, class T> struct M { T C::*p; M(T C::*q) : p(q) {} T get(C &c) const { return c.*p; } };\n"
     "struct K { int a, b; };\ninline int use_m() { K k = {1, 2}; M<K, int> m(&K::b); return m.get(k); }\n",
     "int main() { K k = {3, 4}; M<K, int> m(&K::a); return use_m() + m.get(k); }\n", "-lang c++", ""),
    ("C++ class templates in a namespace, defaults naming earlier parameters, template template parameters",
     "namespace N { template<class T, class U = T*> struct W { T x; U p; int f() const { return sizeof(U); } }; }\n"
     "template<template<class> class C, class T> struct Use { C<T> c; int g() const { return c.get(); } };\n"
     "template<class T> struct G { T v; T get() const { return v; } };\n"
     "typedef N::W<char> WC;\ninline int h() { Use<G, int> u; u.c.v = 4; return u.g() + WC().f(); }\n",
     "int main() { N::W<short> w; Use<G, char> u; u.c.v = 1; return h() + w.f() + u.g(); }\n", "-lang c++", ""),
    ("C++ class templates with virtual members, members defined out of class, recursion, dependent enumerators",
     "template<class T> struct X { T a; X(); ~X(); virtual int v() { return 1; } operator T() const { return a; } };\n"
     "template<class T> X<T>::X() : a() {}\ntemplate<class T> X<T>::~X() {}\n"
     "inline int g() { X<int> x; return x.v(); }\n"
     "template<int N> struct F { enum { v = N * F<N-1>::v }; };\ntemplate<> struct F<0> { enum { v = 1 }; };\n"
     "inline int f5() { return F<5>::v; }\n"
     "template<class T> struct Q { enum { v = T::value }; int f() const { return v; } };\n"
     "struct Val { enum { value = 7 }; };\n",
     "struct Der : X<long> { int v() { return 2; } };\n"
     "int main() { X<char> a; Der d; X<long>* p = &d; Q<Val> q; return g() + f5() + (char)a + p->v() + q.f() + F<3>::v; }\n",
     "-lang c++ -g" + FIRST_USE, ""),
    # A template template parameter whose default is the parameter before it.
    ("C++ a template template parameter defaulting to an earlier one",
     "template<class T> struct One { T v; int tag() const { return 1; } };\n"
     "template<class T> struct Two { T v; int tag() const { return 2; } };\n"
     "template<class T, template<class> class A, template<class> class B = A, class U = B<T> >\n"
     "struct C { A<T> a; B<T> b; U u; int tags() const { return a.tag() * 100 + b.tag() * 10 + u.tag(); } };\n",
     "int main() { C<int, One> x; C<char, Two, One> y; return x.tags() + y.tags(); }\n", "-lang c++", ""),
    ("C++ class templates whose defaults call overloaded functions",
     "inline int g(int) { return 1; }\ninline int g(double) { return 2; }\n"
     "struct M { static int pick(long) { return 4; } };\n"
     "template<class T> struct X { int f(int v = g(T())) const { return v; }\n"
     "                             int h(int w = M::pick(T())) const { return w; } };\n"
     "inline int ux() { X<int> x; return x.f() + x.h(); }\n",
     "int main() { X<double> d; X<char> c; return ux() + d.f() + c.h() + d.h(2); }\n", "-lang c++", ""),
    # The instance the loading unit makes reads the default as the template
    # read it, not the better overload declared after the header.
    ("C++ a class template's default bound where the template is defined",
     "inline int h(long) { return 1; }\ntemplate<class T> struct X { int f(int v = h(1)) const { return v; } };\n",
     "inline int h(int) { return 2; }\nint main() { X<char> c; return c.f(); }\n", "-lang c++", ""),
    # The default of an instance the header made is read at its first use.
    ("C++ a default of the header's instance read in the loading unit",
     "template<class T> struct D { T v; T sc(T k = 3) const { return v * k; } };\n"
     "inline int dm() { D<int> d = {2}; return d.v; }\n",
     "int main() { D<int> d = {2}; return dm() + d.sc(); }\n", "-lang c++" + FIRST_USE, ""),
    # An instance the header made gets a member the loading unit defines.
    ("C++ a member defined after the header for an instance the header made",
     "template<class T> struct C { T v; int own() const { return 1; } int later() const; };\n"
     "inline int made() { C<int> c; return c.own(); }\n",
     "template<class T> int C<T>::later() const { return sizeof(T) + 2; }\n"
     "int main() { C<int> c; return made() + c.later(); }\n", "-lang c++", ""),
    ("C++ class templates and their instances", CLASS_TEMPLATE_HEADER, CLASS_TEMPLATE_BODY,
     "-lang c++" + FIRST_USE, ""),
    ("C++ class templates with debug information", CLASS_TEMPLATE_HEADER, CLASS_TEMPLATE_BODY,
     "-lang c++ -g" + FIRST_USE, ""),
    ("C++ class templates optimized", CLASS_TEMPLATE_HEADER, CLASS_TEMPLATE_BODY, "-lang c++ -O2" + FIRST_USE, ""),
    ("C++ class templates optimized with debug information", CLASS_TEMPLATE_HEADER, CLASS_TEMPLATE_BODY,
     "-lang c++ -O2 -g" + FIRST_USE, ""),
    ("C++ packed function templates", PACKED_HEADER, PACKED_BODY, PACKED, ""),
    ("C++ packed function templates with debug information", PACKED_HEADER, PACKED_BODY, PACKED + " -g", ""),
    ("C++ packed function templates optimized", PACKED_HEADER, PACKED_BODY, PACKED + " -O2", ""),
    ("C++ packed function templates optimized with debug information", PACKED_HEADER, PACKED_BODY,
     PACKED + " -O2 -g", ""),
    ("C++ class template members read where defined, a better overload after the header", BOUND_HEADER,
     BOUND_BODY, PACKED, ""),
    ("C++ class template members read where defined, a better overload after the header, optimized with debug "
     "information", BOUND_HEADER, BOUND_BODY, PACKED + " -O2 -g", ""),
    ("C++ class template members read where defined, a better overload after the header, out of line",
     BOUND_HEADER, BOUND_BODY, PACKED + " -inline off", ""),
    ("C++ packed function templates with variable-length arrays and __typeof__", PACKED_LOCALS_HEADER,
     PACKED_LOCALS_BODY, PACKED, ""),
    ("C++ packed function templates with variable-length arrays and __typeof__, optimized with debug information",
     PACKED_LOCALS_HEADER, PACKED_LOCALS_BODY, PACKED + " -O2 -g", ""),
    ("C++ a static function assigning a class with a base", IMPLICIT_HEADER, IMPLICIT_BODY, "-lang c++", ""),
    ("C++ a static function assigning a class with a base, with debug information", IMPLICIT_HEADER,
     IMPLICIT_BODY, "-lang c++ -g", ""),
    ("C++ local classes", LOCAL_HEADER, LOCAL_BODY, "-lang c++", ""),
    ("C++ local classes with debug information", LOCAL_HEADER, LOCAL_BODY, "-lang c++ -g", ""),
    ("C++ local classes optimized", LOCAL_HEADER, LOCAL_BODY, "-lang c++ -O2", ""),
    ("C++ local classes out of line with debug information", LOCAL_HEADER, LOCAL_BODY,
     "-lang c++ -inline off -g", ""),
    ("C++ explicit instantiations", EXPLICIT_HEADER, EXPLICIT_BODY, "-lang c++", ""),
    ("C++ explicit instantiations with debug information", EXPLICIT_HEADER, EXPLICIT_BODY, "-lang c++ -g", ""),
    ("C++ explicit instantiations optimized", EXPLICIT_HEADER, EXPLICIT_BODY, "-lang c++ -O2", ""),
    ("C++ explicit instantiations optimized with debug information", EXPLICIT_HEADER, EXPLICIT_BODY,
     "-lang c++ -O2 -g", ""),
    ("C++ parameters asking for registers", REGISTERS_HEADER, REGISTERS_BODY, REGISTERS, ""),
    ("C++ parameters asking for registers, optimized with debug information", REGISTERS_HEADER, REGISTERS_BODY,
     REGISTERS + " -O2 -g", ""),
    ("C++ parameters asking for registers, out of line", REGISTERS_HEADER, REGISTERS_BODY,
     REGISTERS + " -O2 -inline off", ""),
    ("static functions calling inline functions defined after them", ORDER_HEADER, ORDER_BODY, "", ""),
    ("static functions calling later inline functions, with debug information", ORDER_HEADER, ORDER_BODY,
     "-g", ""),
    ("static functions calling later inline functions, optimized", ORDER_HEADER, ORDER_BODY, "-O2", ""),
    ("static functions calling later inline functions, optimized with debug information", ORDER_HEADER,
     ORDER_BODY, "-O2 -g", ""),
    ("C++ static functions calling local class members and later inline functions", CPP_ORDER_HEADER,
     CPP_ORDER_BODY, "-lang c++", ""),
    ("C++ later inline functions and local class members, optimized with debug information", CPP_ORDER_HEADER,
     CPP_ORDER_BODY, "-lang c++ -O2 -g", ""),
    ("C++ templates inside instances and local classes of templates", INSTANCE_TEMPLATES_HEADER,
     INSTANCE_TEMPLATES_BODY, "-lang c++", ""),
    ("C++ templates inside instances, optimized with debug information", INSTANCE_TEMPLATES_HEADER,
     INSTANCE_TEMPLATES_BODY, "-lang c++ -O2 -g", ""),
    ("C++ templates inside instances, read where defined", INSTANCE_TEMPLATES_HEADER, INSTANCE_TEMPLATES_BODY,
     "-lang c++ -iso_templates on", ""),
    ("C++ templates inside instances, read where defined, optimized with debug information",
     INSTANCE_TEMPLATES_HEADER, INSTANCE_TEMPLATES_BODY, "-lang c++ -iso_templates on -O2 -g", ""),
    ("C++ templates inside instances out of line", INSTANCE_TEMPLATES_HEADER, INSTANCE_TEMPLATES_BODY,
     "-lang c++ -inline off -g", ""),
    ("C++ bodies the header's end reads", HELD_BODIES_HEADER, HELD_BODIES_BODY, "-lang c++", ""),
    ("C++ bodies the header's end reads, optimized with debug information", HELD_BODIES_HEADER, HELD_BODIES_BODY,
     "-lang c++ -O2 -g", ""),
    ("C++ bodies the header's end reads, out of line", HELD_BODIES_HEADER, HELD_BODIES_BODY,
     "-lang c++ -inline off", ""),
    ("C++ bodies the header's end reads, after a first declaration without code", HELD_BODIES_HEADER,
     "struct Q { int q; };\n" + HELD_BODIES_BODY, "-lang c++", ""),
    ("options the header's pragmas set", PRAGMA_HEADER, PRAGMA_BODY, "", ""),
    ("options the header's pragmas set, with debug information", PRAGMA_HEADER, PRAGMA_BODY, "-g", ""),
    ("the pragmas' pack, push and save stacks", PRAGMA_STACKS_HEADER, PRAGMA_STACKS_BODY, "", ""),
    ("the pragmas' stacks, optimized with debug information", PRAGMA_STACKS_HEADER, PRAGMA_STACKS_BODY,
     "-O1 -g", ""),
    ("C++: the pragmas' stacks", PRAGMA_STACKS_HEADER, PRAGMA_STACKS_BODY, "-lang c++", ""),
    ("C++ member classes defined outside their class template", MEMBER_CLASS_HEADER, MEMBER_CLASS_BODY,
     "-lang c++" + FIRST_USE, ""),
    ("C++ member classes outside their template, optimized with debug information", MEMBER_CLASS_HEADER,
     MEMBER_CLASS_BODY, "-lang c++ -O2 -g" + FIRST_USE, ""),
    ("C++ member class templates defined outside their class template", MEMBER_TEMPLATE_HEADER,
     MEMBER_TEMPLATE_BODY, "-lang c++", ""),
    ("Wine's windows.h", WINDOWS_HEADER, WINDOWS_BODY, WINDOWS, ""),
    ("Wine's windows.h with debug information", WINDOWS_HEADER, WINDOWS_BODY, WINDOWS + " -g", ""),
    ("Wine's windows.h in C++", WINDOWS_HEADER, WINDOWS_BODY, WINDOWS + " -lang c++", ""),
    ("Wine's windows.h optimized", WINDOWS_HEADER, WINDOWS_BODY, WINDOWS + " -O2", ""),
]


def same_object(what, header, body, both, use_only):
    script = (f"qzcomp {both} -precompile w.vlh w.h && "
              f"printf '#include \"w.vlh\"\\n' > t.c && cat body.c >> t.c && "
              f"qzcomp {both} {use_only} -c t.c -o p.obj && "
              f"printf '#include \"w.h\"\\n' > t.c && cat body.c >> t.c && "
              f"qzcomp {both} {use_only} -c t.c -o n.obj && "
              f"python3 tool.py {'samesections' if FIRST_USE in both else 'same'} p.obj n.obj")
    return Case(name="same object with the PCH: " + what, argv=["sh", "-c", script],
                files={"w.h": header, "body.c": body, "tool.py": TOOL}, clean_env=False, timeout=120)


CASES = [same_object(*row) for row in SAME]

# The program built with the PCH runs as the one built from the text does.
RUNTIME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "runtime")
MINGW = "/usr/i686-w64-mingw32/lib"
WINEPREFIX = tempfile.mkdtemp(prefix="qz-e2e-wine-")
atexit.register(shutil.rmtree, WINEPREFIX, True)


def wine_runs(name, header, body, options, output):
    script = []
    objects = []
    for file in ("start.c", "stack_alloc.s", "longlong.c"):
        script.append(f"clang --target=i686-pc-windows-msvc -c '{RUNTIME}/{file}' -o {file}.obj")
        objects.append(f"{file}.obj")
    script.append(f"qzcomp {options} -precompile w.vlh w.h")
    for kind, include in (("p", "w.vlh"), ("n", "w.h")):
        script.append(f"printf '#include \"{include}\"\\n' > t.c && cat body.c >> t.c && "
                      f"qzcomp {options} -c t.c -o {kind}.obj")
        script.append(f"qzlink -nostdlib -nodefaultlibs -subsystem console -main _mainCRTStartup -o {kind}.exe "
                      f"{kind}.obj {' '.join(objects)} {MINGW}/libmsvcrt.a {MINGW}/libkernel32.a")
    script.append("{{ wine p.exe; echo \"status $?\"; wine n.exe; echo \"status $?\"; }} | tr -d '\\r'")
    return Case(name="the programs built with and without the PCH run alike under Wine: " + name,
                argv=["sh", "-c", " && ".join(script)], files={"w.h": header, "body.c": body},
                env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"}, clean_env=False, timeout=240,
                stdout=Exact(output * 2))


CASES.append(wine_runs("C", HEADER, BODY, "", "15 4 LIMIT 13330 10\nstatus 0\n"))
CASES.append(wine_runs("C++ function templates", TEMPLATE_HEADER, TEMPLATE_BODY, "-lang c++",
                       "int\nother\nother\nint\nstatus 178\n"))
CASES.append(wine_runs("C++ class templates", CLASS_TEMPLATE_HEADER, CLASS_TEMPLATE_BODY, "-lang c++",
                       "13 2 4 1 14 3 3 6 2\n13 2 10 2 5 6 3 3\nstatus 22\n"))
CASES.append(wine_runs("C++ local classes", LOCAL_HEADER, LOCAL_BODY, "-lang c++", "D\n~D\nstatus 21\n"))
CASES.append(wine_runs("C++ a static function assigning a class with a base", IMPLICIT_HEADER, IMPLICIT_BODY,
                       "-lang c++", "42\nstatus 1\n"))
CASES.append(wine_runs("C++ class template members read where defined, a better overload after the header",
                       BOUND_HEADER, BOUND_BODY, PACKED, "~X 1\n121 1000 1 1121\n~X 1\nstatus 2\n"))
CASES.append(wine_runs("static functions calling later inline functions", ORDER_HEADER, ORDER_BODY, "",
                       "later\nlater\nstatus 116\n"))
CASES.append(wine_runs("C++ static functions calling later inline functions", CPP_ORDER_HEADER, CPP_ORDER_BODY,
                       "-lang c++", "g\nbetween\nbetween\ng\nbetween\nstatus 18\n"))
CASES.append(wine_runs("C++ member classes defined outside their class template", MEMBER_CLASS_HEADER,
                       MEMBER_CLASS_BODY, "-lang c++", "In::g\nIn::g\nstatus 21\n"))
CASES.append(wine_runs("C++ member class templates defined outside their class template", MEMBER_TEMPLATE_HEADER,
                       MEMBER_TEMPLATE_BODY, "-lang c++", "status 78\n"))
CASES.append(wine_runs("C++ bodies the header's end reads", HELD_BODIES_HEADER, HELD_BODIES_BODY, "-lang c++",
                       "main\nget\nh\nfirst\nget\nh\nstatus 17\n"))
CASES.append(wine_runs("C++ explicit instantiations", EXPLICIT_HEADER, EXPLICIT_BODY, "-lang c++",
                       "first\nW::f\nW::f\nafter\nV::g\nstatus 21\n"))

CASES.append(Case(name="same object through -prefix",
                  argv=["sh", "-c", "qzcomp -precompile w.vlh w.h && qzcomp -prefix w.vlh -c body.c -o p.obj && "
                        "qzcomp -prefix w.h -c body.c -o n.obj && python3 tool.py same p.obj n.obj"],
                  files={"w.h": HEADER, "body.c": BODY, "tool.py": TOOL}, clean_env=False))

# A second apart: the file holds the headers' modification times, not the
# time they were read.
CASES.append(Case(name="one header precompiled in two processes gives identical files",
                  argv=["sh", "-c", "qzcomp -precompile a.vlh w.h && sleep 1.1 && qzcomp -precompile b.vlh w.h && "
                        "cmp a.vlh b.vlh"],
                  files={"w.h": HEADER}, clean_env=False))

CASES.append(Case(name="the expanded form of a PCH loads to the same object",
                  argv=["sh", "-c", "qzcomp -precompile w.vlh w.h && qzcomp -c t.c -o p.obj && "
                        "python3 tool.py expand w.vlh && qzcomp -c t.c -o e.obj && python3 tool.py same p.obj e.obj"],
                  files={"w.h": HEADER, "t.c": '#include "w.vlh"\n' + BODY, "tool.py": TOOL}, clean_env=False))

CASES.append(Case(name="-E echoes the loaded header and expands its macros",
                  argv=["sh", "-c", "qzcomp -precompile w.vlh w.h && qzcomp -E t.c"],
                  files={"w.h": HEADER, "t.c": '#include "w.vlh"\nint v = SQUARE(LIMIT);\n'}, clean_env=False,
                  stdout=Contains('#include "w.vlh"', "int v = ((10) * (10));")))

# ---- refused files ------------------------------------------------------------

ILLEGAL = "illegal data in precompiled header (w.vlh)"
VERSION = "illegal precompiled header version (w.vlh)"
TARGET = "illegal precompiled header compiler flags or target"

# (what, edits of w.vlh, the message)
REFUSED = [
    ("a file cut inside the header", ["truncate 100"], ILLEGAL),
    ("a file cut inside the image", ["truncate 69900"], ILLEGAL),
    ("a file without its last byte", ["truncate -1"], ILLEGAL),
    ("an older version", ["set version 1064"], VERSION),
    ("another layout", ["add subVersion 1"], VERSION),
    ("another target", ["set targetCode 4"], TARGET),
    ("another wchar_t size", ["set wcharSize 4"], "('wchar_t' size"),
    ("another bool size", ["set boolSize 9"], "('bool' size"),
    ("a C++ header in a C compile", ["set cplusplus 1"], "('C++' header in a C"),
    ("an image size that the runs do not fill", ["add imageSize 4"], ILLEGAL),
    ("a stored size past the runs", ["add storedImageSize 1"], ILLEGAL),
    ("a text block that is not where the image says", ["add textLength 4"], ILLEGAL),
    ("one fix-up more than the stream holds", ["add fixupCount 1"], ILLEGAL),
    ("a fix-up stream a byte shorter", ["add fixupBytes -1"], ILLEGAL),
    ("a fix-up outside the image", ["poke fixupPosition 0 0xF0FFFF7F"], ILLEGAL),
    ("a reference table that does not end", ["add fixedRefBytes -4"], ILLEGAL),
    ("a reference to a fixed record past the table", ["poke fixedRefPosition 4 200"], ILLEGAL),
    ("a reference outside the image", ["poke fixedRefPosition 8 0x7FFFFFF0"], ILLEGAL),
    ("a name bucket outside the image", ["bucket names 0x7FFFFFF0"], ILLEGAL),
    ("a macro bucket at an odd offset", ["bucket macros 0x11"], ILLEGAL),
    ("a scope bucket at a name, not a name entry", ["bucket scope name"], ILLEGAL),
    ("a source list outside the image", ["set sourceFileList 0x7FFFFFF0"], ILLEGAL),
    ("a list this compiler does not store", ["set classList 4"], ILLEGAL),
    ("an option list outside the image", ["set optionList 0x7FFFFFF0"], ILLEGAL),
    ("an option list at a name, not a list", ["set optionList 4"], ILLEGAL),
    ("back-end data that does not fill its section", ["poke backEndPosition 0 5"], ILLEGAL),
    ("back-end data past the file", ["add backEndBytes 1"], ILLEGAL),
    # Left without fitting sums: the sums refuse them.
    ("a damaged image byte", ["damage imagePosition 40"], ILLEGAL),
    ("a damaged fix-up byte", ["damage fixupPosition 0"], ILLEGAL),
    ("a damaged text byte", ["damage textOffset 1"], ILLEGAL),
    ("a damaged bucket head", ["damage 40000"], ILLEGAL),
]


def refused(what, edits, message, source='#include "w.vlh"\nint main(void) { return LIMIT; }\n', opts="",
            header=HEADER, both=""):
    steps = " && ".join([f"qzcomp {both} -precompile w.vlh w.h"] +
                        [f"python3 tool.py {e.split()[0]} w.vlh {' '.join(e.split()[1:])}" for e in edits] +
                        [f"qzcomp {both} {opts} -c t.c -o t.obj"])
    return Case(name="refused: " + what, argv=["sh", "-c", steps], status=1,
                files={"w.h": header, "t.c": source, "tool.py": TOOL}, clean_env=False,
                stderr=Contains(message), expect_files={"t.obj": Absent()})


CASES += [refused(*row) for row in REFUSED]
# The record of what the header's pragmas leave: its first option field
# (place, width), and its count.
for what, edit in (("a pragma option at no option's place", "record optionList 12 0xFFFF 2"),
                   ("a pragma option wider than its field", "record optionList 14 4 1"),
                   ("more pragma options than their record holds", "record optionList 8 0x10000 4")):
    CASES.append(refused(what, [edit], ILLEGAL, source='#include "w.vlh"\nint main(void) { return 0; }\n',
                         header=PRAGMA_STACKS_HEADER))
# The places the bodies the header's end reads take their numbers from.
CASES.append(refused("unique numbers of held bodies past the header's", ["set idAtEnd 0x7FFFFFF0"], ILLEGAL,
                     source='#include "w.vlh"\nint main() { return use(); }\n', both="-lang c++",
                     header=HELD_BODIES_HEADER))
# A warning the header's pragmas turned off and on again: its saves, which
# each `reset` after the header takes back, as the text's would.
CASES.append(Case(name="the warnings a header's pragmas set and saved hold after it as after its text",
                  argv=["sh", "-c", "qzcomp -precompile w.vlh w.h && "
                        "printf '#include \"w.vlh\"\\n' > t.c && cat body.c >> t.c && qzcomp -c t.c >p.txt 2>&1; "
                        "printf '#include \"w.h\"\\n' > t.c && cat body.c >> t.c && qzcomp -c t.c >n.txt 2>&1; "
                        "diff p.txt n.txt && grep -o 'bogus[0-9]' p.txt | tr '\\n' ' ' && echo"],
                  files={"w.h": "#pragma warn_illpragma on\n#pragma warning off (10186)\n#pragma warning off (10186)\n"
                                "#pragma warning on (10186)\n",
                         "body.c": "#pragma bogus1\n#pragma warning reset (10186)\n#pragma bogus2\n"
                                   "#pragma warning reset (10186)\n#pragma bogus3\nint main(void) { return 0; }\n"},
                  clean_env=False, stdout=Exact("bogus1 \n")))
CASES.append(Case(name="refused: a header that changed after the file was written",
                  argv=["sh", "-c", "qzcomp -precompile w.vlh w.h && qzcomp -c t.c -o a.obj && "
                        "touch -d 2001-02-03 w.h && qzcomp -c t.c -o t.obj"], status=1,
                  files={"w.h": HEADER, "t.c": '#include "w.vlh"\nint main(void) { return LIMIT; }\n'},
                  clean_env=False, stderr=Contains("illegal data in precompiled header (w.vlh: '", "/w.h'"),
                  expect_files={"t.obj": Absent()}))
CASES.append(refused("a C header in a C++ compile", [], "('C' header in a C++", opts="-lang c++"))
CASES.append(Case(name="a loaded header's friends grant access to them alone",
                  argv=["sh", "-c", "qzcomp -lang c++ -precompile w.vlh w.h && qzcomp -lang c++ -c t.cc -o t.obj"],
                  status=1, files={"w.h": FRIEND_HEADER,
                                   "t.cc": '#include "w.vlh"\nint sneak(const Box &b) { return b.secret; }\n'},
                  stderr=Contains("illegal access from 'Box' to protected/private member 'Box::secret'"),
                  expect_files={"t.obj": Absent()}))
CASES.append(refused("a PCH after a declaration", [], "illegal use of precompiled header",
                     source='int before;\n#include "w.vlh"\nint main(void) { return LIMIT; }\n'))

# Damaged bytes anywhere in the image: a message or a good load, never a
# crash or a hang.
FLIPS = 48
# With sums that fit, the damage reaches the record checks.
for language, header, body, opts, flip, *flips in (("C", HEADER, BODY, "", "flipfix"),
                                           ("C++", CLASS_HEADER, CLASS_BODY, "-lang c++", "flip"),
                                           ("C inline bodies", INLINE_HEADER, INLINE_BODY, "", "flipfix"),
                                           ("C static functions", STATIC_HEADER, STATIC_BODY, "", "flipfix"),
                                           ("C++ destroyed locals", DTOR_HEADER, DTOR_BODY, "-lang c++", "flipfix"),
                                           ("C++ exception actions", EH_HEADER, EH_BODY, "-lang c++", "flipfix"),
                                           ("C assembler", ASM_HEADER, ASM_BODY, "", "flipfix"),
                                           ("C data definitions", DATA_HEADER, DATA_BODY, "", "flipfix"),
                                           ("C pragma options", PRAGMA_HEADER, PRAGMA_BODY, "", "flipfix"),
                                           ("C pragma stacks", PRAGMA_STACKS_HEADER, PRAGMA_STACKS_BODY, "",
                                            "flipfix", 100),
                                           ("C++ member classes of class templates", MEMBER_CLASS_HEADER,
                                            MEMBER_CLASS_BODY, "-lang c++", "flipfix", 100),
                                           ("C bodies defined after static functions", ORDER_HEADER, ORDER_BODY,
                                            "", "flipfix", 100),
                                           ("C++ friends", FRIEND_HEADER, FRIEND_BODY, "-lang c++", "flipfix"),
                                           ("C++ using-directives, throw lists, member pointers", CPP_MISC_HEADER,
                                            CPP_MISC_BODY, "-lang c++", "flipfix"),
                                           ("Direct-to-SOM", SOM_HEADER, SOM_BODY, SOM_OPTIONS, "flipfix"),
                                           # Class records whose sums fit, more densely: a class's kind,
                                           # its table, its destructor and the members the compiler makes.
                                           ("C++ classes", CLASS_HEADER, CLASS_BODY, "-lang c++", "flipfix", 400),
                                           ("C++ function templates", TEMPLATE_HEADER, TEMPLATE_BODY, "-lang c++",
                                            "flipfix", 200),
                                           ("C++ class templates", CLASS_TEMPLATE_HEADER, CLASS_TEMPLATE_BODY,
                                            "-lang c++", "flipfix", 200),
                                           ("C++ explicit instantiations", EXPLICIT_HEADER, EXPLICIT_BODY,
                                            "-lang c++", "flipfix", 100),
                                           ("C++ local classes", LOCAL_HEADER, LOCAL_BODY, "-lang c++", "flipfix",
                                            100),
                                           ("C++ templates inside instances", INSTANCE_TEMPLATES_HEADER,
                                            INSTANCE_TEMPLATES_BODY, "-lang c++", "flipfix", 100),
                                           ("C++ packed function templates", PACKED_HEADER, PACKED_BODY, PACKED,
                                            "flipfix", 200),
                                           # Member bodies with constructor initializers as written.
                                           ("C++ class template members read where defined", BOUND_HEADER,
                                            BOUND_BODY, PACKED, "flipfix", 200),
                                           # The destructors exception actions name.
                                           ("C++ inline virtual functions and handlers", VIRTUAL_HEADER,
                                            VIRTUAL_BODY, "-lang c++", "flipfix", 57)):
    count = flips[0] if flips else FLIPS
    CASES.append(Case(
        name="%s: bytes damaged across the image (%s): refused or loaded, never a crash" % (language, flip),
        argv=["sh", "-c", "qzcomp %s -precompile w.vlh w.h && python3 tool.py %s w.vlh %d && "
              "for i in $(seq 0 %d); do cp flip$i.vlh w.vlh; qzcomp %s -c t.c -o t.obj >out.txt 2>&1; s=$?; "
              "if [ $s -gt 1 ]; then echo \"flip $i: status $s\"; cat out.txt; exit 2; fi; "
              "grep -q 'AddressSanitizer\\|runtime error\\|internal compiler error' out.txt && "
              "{{ cat out.txt; exit 3; }}; done; exit 0" % (opts, flip, count, count - 1, opts)],
        files={"w.h": header, "t.c": '#include "w.vlh"\n' + body, "tool.py": TOOL}, clean_env=False, timeout=300))

# ---- refused writes -----------------------------------------------------------

# Pointer-analysis summaries are optimizer state the file keeps of no
# object: refused by name, not left out.
CASES.append(Case(name="a function's summary annotations are not precompiled (no file)",
                  argv=["qzcomp", "-precompile", "w.vlh", "w.h"], status=1,
                  files={"w.h": "extern int b;\nvoid g(void) __attribute__((function_summary(function_modifies(b))));\n"},
                  stderr=Contains("'g' has a function_summary annotation, which a precompiled header cannot"),
                  expect_files={"w.vlh": Absent()}))
# Pragmas whose effect lasts in state the file does not hold.
for pragma, line in (("code_seg", '#pragma code_seg("mine")\n'),
                     ("calling_convention", "#pragma calling_convention(__stdcall)\n")):
    CASES.append(Case(name="a header leaving #pragma %s in effect is not precompiled (no file)" % pragma,
                      argv=["qzcomp", "-precompile", "w.vlh", "w.h"], status=1,
                      files={"w.h": line + "extern int x;\n"},
                      stderr=Contains("the lasting effect of #pragma %s in a precompiled header" % pragma,
                                      "implemented"),
                      expect_files={"w.vlh": Absent()}))
CASES.append(Case(name="a folder that does not exist: the creating message, exit 1",
                  argv=["qzcomp", "-precompile", "nowhere/w.vlh", "w.h"], status=1, files={"w.h": HEADER},
                  stderr=Contains("### Error while creating precompiled headerfile (OSErr 2) ###"),
                  expect_files={"nowhere": Absent()}))
# A file-size limit fails the write as a full disk does.
CASES.append(Case(name="a write that fails part-way: the writing message, exit 1, no file left",
                  argv=["sh", "-c", "trap '' XFSZ; ulimit -f 40; qzcomp -precompile w.vlh w.h; s=$?; "
                        "ls; test $s = 1 && ! ls | grep -q vlh"],
                  files={"w.h": HEADER}, clean_env=False,
                  stderr=Contains("### Error while writing precompiled headerfile (OSErr 27) ###")))


# The runner fills {...} fields of text files; these files are given as they are.
for case in CASES:
    case.files = {name: text.encode() if isinstance(text, str) else text for name, text in case.files.items()}
