from e2e import LLD_LINK, MINGW, QZLINK, Case, Exact, wine_prefix

# The runtime library the build makes (build/runtime/qzrt.lib) as programs
# link it. Every unit that includes Wine's <windows.h> keeps the header's
# static __wine_memory_barrier_acq_rel, which calls _ReadWriteBarrier: a
# compiler barrier the header names with "#pragma intrinsic" and qzcomp
# calls; lld-link refuses the object unless the library defines it. A C++
# unit's static object is built from .CRT$XCU and destroyed through the
# exit list, which only the library's start-up object walks: nothing names
# that object but the entry symbol.

WINE = "/usr/include/wine/wine"
COMPILE = (f"qzcomp -c -I- -I{WINE}/msvcrt -I{WINE}/windows -D_MSC_VER=1300 -D_MSVCR_VER=0 "
           "-D__forceinline=__inline")
LIBRARIES = f"{{bin}}/runtime/qzrt.lib {MINGW}/libmsvcrt.a {MINGW}/libkernel32.a"
WINEPREFIX = wine_prefix()

WINDOWS = r"""#include <windows.h>
#include <stdio.h>
int main(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    printf("page %lu\n", info.dwPageSize);
    return 0;
}
"""

STATIC_OBJECT = r"""#include <stdio.h>
struct Noisy {
    Noisy() { printf("built\n"); }
    ~Noisy() { printf("destroyed\n"); }
};
static Noisy noisy;
int main() { printf("main\n"); return 0; }
"""

LINKERS = [("lld-link", LLD_LINK + " /out:t.exe"), ("qzlink", QZLINK + " -o t.exe")]
PROGRAMS = [("windows.h", "t.c", WINDOWS, "page 4096\n"),
            ("a static object", "t.cpp", STATIC_OBJECT, "built\nmain\ndestroyed\n")]

CASES = [
    Case(name=f"runtime: {linker} links a qzcomp unit with {what} against the library",
         argv=["sh", "-c", f"{COMPILE} {source} -o t.obj && {link} t.obj {LIBRARIES} && wine t.exe"],
         files={source: text.encode()}, env={"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all"},
         stdout=Exact(printed.replace("\n", "\r\n")), timeout=180)
    for what, source, text, printed in PROGRAMS
    for linker, link in LINKERS
]
