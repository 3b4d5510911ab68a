import glob
import os

from e2e import Case, Contains, wine_prefix

# CMake projects through the toolchain file cmake/qz-windows-x86.cmake, as
# a user runs them: configure, build, ctest. The example project of the
# tree (a C library, a C and a C++ program, their tests); a change to a
# header it includes builds its users again; cJSON's own project with its
# Unity tests, which name their programs ./name.

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
TOOLCHAIN = f"{ROOT}/cmake/qz-windows-x86.cmake"
CORPUS = os.environ.get("QZ_CORPUS", "/var/cache/qz-corpus")
WINEPREFIX = wine_prefix()
ENV = {"WINEPREFIX": WINEPREFIX}


def configure(source, *options):
    return (f"cmake -S '{source}' -B out -G Ninja -DCMAKE_TOOLCHAIN_FILE='{TOOLCHAIN}' -DQZ_BUILD='{{bin}}' "
            + " ".join(options) + " > configure.log || (cat configure.log && false)")


BUILD = "cmake --build out > build.log || (cat build.log && false)"
TEST = "ctest --test-dir out --output-on-failure"


def cjson_source():
    found = sorted(glob.glob(os.path.join(CORPUS, "cjson-*", "CMakeLists.txt")))
    return os.path.dirname(found[-1]) if found else None


CASES = [
    Case(name="the example project builds and passes its tests",
         argv=["sh", "-c", " && ".join([configure(f"{ROOT}/examples/cmake"), BUILD, TEST])], env=ENV,
         stdout=Contains("100% tests passed, 0 tests failed out of 2"),
         expect_files={"out/stats.lib": Contains("!<arch>\n"), "out/summary.exe": Contains("PE\0\0"),
                       "out/shelves.exe": Contains("PE\0\0"),
                       "out/CMakeFiles/stats.dir/stats/stats.c.obj": Contains(".text")},
         timeout=600),
    # A copy of the project, whose header is then changed.
    Case(name="a changed header builds the objects that include it again",
         argv=["sh", "-c", " && ".join([f"cp -R '{ROOT}/examples/cmake' project", configure("project"), BUILD,
                                        "sleep 1", "touch project/include/stats/stats.h",
                                        "cmake --build out"])], env=ENV,
         stdout=Contains("Building C object CMakeFiles/stats.dir/stats/stats.c.obj",
                         "Building C object CMakeFiles/summary.dir/summary.c.obj",
                         "Building CXX object CMakeFiles/shelves.dir/shelves.cpp.obj"),
         timeout=600),
]

CJSON = cjson_source()
if CJSON:
    CASES.append(Case(name="cJSON's own project builds and passes its tests",
                      argv=["sh", "-c", " && ".join([configure(CJSON, "-DENABLE_CUSTOM_COMPILER_FLAGS=OFF"), BUILD,
                                                     TEST])], env=ENV,
                      stdout=Contains("100% tests passed, 0 tests failed out of 19"), timeout=900))
else:
    CASES.append(Case(name="cJSON's own project builds and passes its tests", argv=["true"],
                      check=lambda work, proc: f"cJSON's sources are missing under {CORPUS}: .ci/setup fetches them"))
