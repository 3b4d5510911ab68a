# Builds a CMake project into 32-bit x86 Windows programs with this tree's
# tools, and runs its tests under Wine:
#     cmake -S project -B out -G Ninja -DCMAKE_TOOLCHAIN_FILE=<this tree>/cmake/qz-windows-x86.cmake
#     cmake --build out && ctest --test-dir out
# The tools are those of build/ at the tree's root, or of the folder QZ_BUILD
# names (on cmake's command line or in the environment). Every compile and
# link runs with the variables examples/env.sh sets, whatever the shell
# holds; rules of their own are in qz-windows-x86-rules.cmake.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86)

get_filename_component(QZ_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT QZ_BUILD)
  if(DEFINED ENV{QZ_BUILD})
    set(QZ_BUILD "$ENV{QZ_BUILD}")
  else()
    set(QZ_BUILD "${QZ_ROOT}/build")
  endif()
endif()
# The test projects cmake makes while it configures read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QZ_BUILD)

set(CMAKE_C_COMPILER "${QZ_BUILD}/qzcomp")
set(CMAKE_CXX_COMPILER "${QZ_BUILD}/qzcomp")
set(CMAKE_AR "${QZ_BUILD}/qzlink" CACHE FILEPATH "The librarian")
set(QZ_MINGW /usr/i686-w64-mingw32/lib)

# As examples/env.sh sets them: the tools on PATH (qzcomp starts qzlink),
# the tree's headers and Wine's, the defines Wine's headers and the Microsoft
# spellings need, the libraries every link takes, and MinGW-w64's folder,
# where -lNAME finds libNAME.a.
set(QZ_ENVIRONMENT
    "PATH=${QZ_BUILD}:/usr/bin:/bin"
    "QZCWinx86Includes=${QZ_ROOT}/include:/usr/include/wine/wine/msvcrt:/usr/include/wine/wine/windows"
    "QZCWinx86Options=-D_MSC_VER=1300 -D_MSVCR_VER=0 -D__forceinline=__inline -D__int8=char -D__int16=short -D__int32=int -D__alignof=__alignof__ -D__assume(e)=((void)0) -DInt32x32To64(a\\,b)=((__int64)(long)(a)*(__int64)(long)(b))"
    "QZWinx86LibraryFiles=${QZ_BUILD}/runtime/qzrt.lib:${QZ_MINGW}/libmsvcrt.a:${QZ_MINGW}/libkernel32.a:${QZ_MINGW}/libuser32.a"
    "QZWinx86Libraries=${QZ_MINGW}")
# Every compile and link, cmake's own tests of the compiler among them, and
# the compiler's identification, which runs it directly. That sees the
# _MSC_VER of Wine's headers, as every source does, and names the compiler
# MSVC 13.0: projects choose the Microsoft code paths and files (cJSON's
# tests their own setUp, which other compilers take from a weak symbol), and
# test the flags they would add for Microsoft's compiler, which qzcomp
# refuses.
foreach(setting ${QZ_ENVIRONMENT})
  string(FIND "${setting}" "=" at)
  string(SUBSTRING "${setting}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${setting}" ${at} -1 value)
  set(ENV{${name}} "${value}")
endforeach()
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env ${QZ_ENVIRONMENT})
  set(CMAKE_${lang}_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env ${QZ_ENVIRONMENT})
endforeach()

# Tests run under Wine, which says nothing of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;WINEDEBUG=-all;wine")

set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/qz-windows-x86-rules.cmake")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
