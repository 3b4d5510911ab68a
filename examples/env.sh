# Sets up a shell to build Windows programs with the tools of this tree:
#     . examples/env.sh
# (bash or zsh; from another shell or a makefile, set the same variables by
# hand). QZ_BUILD names the build folder if it is not build/ beside examples/.
QZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/.." && pwd)
QZ_BUILD=${QZ_BUILD:-$QZ_ROOT/build}
MINGW=/usr/i686-w64-mingw32/lib

# The tools; qzcomp finds qzlink along PATH when it links.
export PATH=$QZ_BUILD:$PATH

# The tree's headers of what the compiler's own features need (<typeinfo.h>
# for typeid, <new.h> for placement new), then Wine's C library and Windows
# headers, searched for <...> includes.
export QZCWinx86Includes=$QZ_ROOT/include:/usr/include/wine/wine/msvcrt:/usr/include/wine/wine/windows
# Wine's headers ask which compiler reads them and which C library they
# describe (msvcrt.dll, not the later UCRT). Microsoft spellings that are no
# keywords here become what they stand for: __forceinline, the sized integer
# types, __alignof, and __assume, whose hint is dropped; and Int32x32To64,
# which Microsoft's <winnt.h> defines and Wine's does not (a comma in an
# option is written \,).
export QZCWinx86Options="-D_MSC_VER=1300 -D_MSVCR_VER=0 -D__forceinline=__inline -D__int8=char -D__int16=short -D__int32=int -D__alignof=__alignof__ -D__assume(e)=((void)0) -DInt32x32To64(a\,b)=((__int64)(long)(a)*(__int64)(long)(b))"
# The libraries every link takes: the runtime library the build makes, then
# MinGW-w64's import libraries of the system DLLs.
export QZWinx86LibraryFiles=$QZ_BUILD/runtime/qzrt.lib:$MINGW/libmsvcrt.a:$MINGW/libkernel32.a:$MINGW/libuser32.a
# Where -lNAME finds libNAME.a (-lm, -lws2_32, -luser32), as with MinGW's gcc.
export QZWinx86Libraries=$MINGW
# Wine says nothing of its own on the terminal.
export WINEDEBUG=-all
