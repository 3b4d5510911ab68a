/* Objects declared dllimport: data read, written and addressed through its
   import-table cell (msvcrt's _fmode and __argc), and the addresses of
   imported functions (kernel32's GetCurrentProcessId, msvcrt's abs) taken,
   compared and called. */
int printf(const char *, ...);
__declspec(dllimport) extern int _fmode;
__declspec(dllimport) extern int __argc;
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId(void);
__declspec(dllimport) int __cdecl abs(int);

typedef unsigned long(__stdcall *Pid)(void);
static Pid pick(void) { return GetCurrentProcessId; }
static int *where(void) { return &_fmode; }

int main(void)
{
    Pid p = GetCurrentProcessId;
    int (*a)(int) = abs;
    int saved = _fmode;
    _fmode = 0x8000;
    *where() += 1;
    printf("%d %d %d\n", p() == GetCurrentProcessId(), pick() == p, a(-5) + abs(-2));
    printf("%x %d %d\n", _fmode, __argc, where() == &_fmode);
    _fmode = saved;
    return 0;
}
