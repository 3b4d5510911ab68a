import glob
import os

from e2e import Case, Contains, Exact, wine_prefix

# Programs built in the environment examples/env.sh sets and nothing else,
# as a user builds them: MinGW-w64's libraries through -lNAME, the macros
# that stand for Microsoft spellings, what the runtime library gives that
# Wine's headers declare and msvcrt.dll lacks, the C++ operators a program
# may replace, a wmain program, and SQLite's amalgamation with its shell.

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
ENV = f"QZ_BUILD='{{bin}}' . '{ROOT}/examples/env.sh' && "
WINEPREFIX = wine_prefix()
CORPUS = os.environ.get("QZ_CORPUS", "/var/cache/qz-corpus")


def program(name, source, text, printed, flags="", args="", status=0):
    """`source` built with `flags` by qzcomp alone and run with `args`."""
    return Case(name=name, argv=["bash", "-c", ENV + f"qzcomp {flags} {source} -o t.exe && wine t.exe {args}"],
                files={source: text.encode()}, env={"WINEPREFIX": WINEPREFIX}, status=status,
                stdout=Exact(printed.replace("\n", "\r\n")), timeout=180)


LIBRARIES = r"""#include <winsock2.h>
#include <windows.h>
#include <math.h>
#include <stdio.h>
int main(void)
{
    WSADATA data;
    printf("%d %d %g\n", WSAStartup(0x202, &data), IsWindow(0), sqrt(2.25));
    return 0;
}
"""

SPELLINGS = r"""#include <stdio.h>
int half(int x)
{
    __assume(x > 0);
    return x / 2;
}
int main(void)
{
    __int8 a = -1;
    unsigned __int16 b = 65535;
    __int32 c = half(10);
    printf("%d %u %d %d %d %d\n", a, b, c, (int)sizeof(__int16), (int)__alignof(double), (int)__alignof(__int8));
    return 0;
}
"""

MISSING = r"""#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
int gmtime_s(struct tm *out, const time_t *time);
int main(void)
{
    struct tm when;
    time_t t = 365 * 86400 + 3600;
    float f;
    printf("%x %lx %llx\n", _byteswap_ushort(0x1234), _byteswap_ulong(0x12345678ul),
           _byteswap_uint64(0x0102030405060708ull));
    errno = 0;
    f = strtof("2.5e3x", 0);
    printf("%g %d\n", f, errno);
    f = strtof("1e39", 0);
    printf("%d %d\n", f > 3.4e38f, errno);
    errno = 0;
    f = strtof("1e-50", 0);
    printf("%g %d\n", f, errno);
    printf("%d ", gmtime_s(&when, &t));
    printf("%d-%d-%d %d\n", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour);
    printf("%d ", gmtime_s(&when, 0));
    printf("%d\n", when.tm_year);
    return 0;
}
"""

# The program's own operator new and delete replace the library's; the
# array forms still come from the library.
OWN_OPERATORS = r"""#include <stdio.h>
#include <stdlib.h>
#include <new.h>
static int news, deletes;
void *operator new(size_t size) { ++news; return malloc(size); }
void operator delete(void *block) { ++deletes; free(block); }
struct Box {
    explicit Box(int v) : v(v) {}
    virtual ~Box() {}
    int v;
};
int main()
{
    Box *box = new Box(3);
    delete box;
    int *row = new int[4];
    delete[] row;
    char room[sizeof(Box)];
    Box *placed = new (room) Box(5);
    printf("%d %d %d %d\n", news, deletes, placed->v, (void *)placed == (void *)room);
    placed->~Box();
    return 0;
}
"""

WIDE = r"""#include <stdio.h>
#include <wchar.h>
int wmain(int argc, wchar_t **argv)
{
    printf("%d %ls\n", argc, argv[argc - 1]);
    return 0;
}
"""

# Functions given to atexit and static objects' destructors run in the
# reverse order of their registrations, whether main returns or calls exit.
EXIT_LIST = r"""#include <stdio.h>
#include <stdlib.h>
struct Noisy {
    const char *name;
    explicit Noisy(const char *name) : name(name) {}
    ~Noisy() { printf("~%s\n", name); }
};
Noisy first("first");
static void bye() { printf("bye\n"); }
Noisy second("second");
int main(int argc, char **argv)
{
    static Noisy local("local");
    atexit(bye);
    printf("main\n");
    if (argc > 1)
        exit(3);
    return 0;
}
"""

CASES = [
    program("-lws2_32, -luser32 and -lm find MinGW-w64's libraries", "t.c", LIBRARIES, "0 0 1.5\n",
            "-lang c99 -lws2_32 -luser32 -lm"),
    program("the Microsoft spellings the environment defines", "t.c", SPELLINGS, "-1 65535 5 2 8 1\n"),
    program("what Wine's headers declare and msvcrt.dll lacks", "t.c", MISSING,
            "3412 78563412 807060504030201\n2500 0\n1 34\n0 34\n0 1971-1-1 1\n22 -1\n"),
    program("a program's own operator new and delete replace the library's", "t.cpp", OWN_OPERATORS,
            "1 1 5 1\n"),
    program("a wmain program gets its wide arguments", "t.c", WIDE, "2 word\n", args="word"),
    *[program(f"the exit list runs when main {how}", "t.cpp", EXIT_LIST, "main\nbye\n~local\n~second\n~first\n",
              args=args, status=status) for how, args, status in [("returns", "", 0), ("calls exit", "x", 3)]],
    Case(name="a -D value with an escaped comma defines a macro of two parameters",
         argv=["bash", "-c", ENV + "qzcomp -E -D'MAX(a\\,b)=((a)>(b)?(a):(b))' t.c | grep 'int'"],
         files={"t.c": b"int x = MAX(3, 4);\n"}, stdout=Exact("int x = ((3)>(4)?(3):(4));\n")),
]

SQLITE = sorted(glob.glob(os.path.join(CORPUS, "sqlite3-*", "amalgamation", "sqlite3.c")))
if SQLITE:
    src = os.path.dirname(SQLITE[-1])
    CASES.append(Case(name="SQLite's amalgamation and shell",
                      argv=["bash", "-c", ENV + f"qzcomp -lang c99 -I'{src}' '{src}/shell.c' '{src}/sqlite3.c' "
                            "-o sqlite3.exe && echo 'create table t(a); insert into t values (2), (3); "
                            "select sum(a) * 7 from t;' | wine sqlite3.exe"],
                      env={"WINEPREFIX": WINEPREFIX}, stdout=Exact("35\r\n"), timeout=600))
else:
    CASES.append(Case(name="SQLite's amalgamation and shell", argv=["true"],
                      check=lambda work, proc: f"SQLite's sources are missing under {CORPUS}: .ci/setup fetches them"))
