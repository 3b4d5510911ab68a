/* Wine's windows.h whole, with NtCurrentTeb's inline assembler: the thread
   block it reads names the thread the system call does.
   clang-flags: -fasm-blocks -nostdinc
   qz-flags: -I-
   both-flags: -D_MSC_VER=1300 -DFORCEINLINE=__inline -I/usr/include/wine/wine/msvcrt -I/usr/include/wine/wine/windows */
#include <windows.h>
#include <winternl.h>

int printf(const char *, ...);

int main(void)
{
    TEB *teb = NtCurrentTeb();
    printf("%d %d\n", (DWORD)(ULONG_PTR)teb->ClientId.UniqueThread == GetCurrentThreadId(),
           teb->Tib.Self == &teb->Tib);
    return 0;
}
