/* Loads an image through dbghelp and prints what it finds for each name
   given after the image: "sym NAME RVA tag TAG", for a function each
   statement "line RVA FILE:LINE" and each local "local NAME OFFSET".
   Built with clang for i686-pc-windows-msvc against MinGW's libdbghelp.a
   and libkernel32.a, without a C runtime. */
typedef void *HANDLE;
typedef unsigned long DWORD;
typedef int BOOL;
typedef unsigned long long DWORD64;
typedef struct {
    DWORD SizeOfStruct, TypeIndex;
    DWORD64 Reserved[2];
    DWORD Index, Size;
    DWORD64 ModBase;
    DWORD Flags;
    DWORD64 Value, Address;
    DWORD Register, Scope, Tag, NameLen, MaxNameLen;
    char Name[1];
} SYMBOL_INFO;
typedef struct {
    DWORD SizeOfStruct;
    void *Key;
    DWORD LineNumber;
    char *FileName;
    DWORD64 Address;
} IMAGEHLP_LINE64;
typedef struct {
    DWORD64 InstructionOffset, ReturnOffset, FrameOffset, StackOffset, BackingStoreOffset, FuncTableEntry, Params[4],
        Reserved[5];
    BOOL Virtual;
    DWORD Reserved2;
} IMAGEHLP_STACK_FRAME;
typedef BOOL(__stdcall *ENUMCB)(SYMBOL_INFO *, DWORD, void *);
__declspec(dllimport) BOOL __stdcall SymInitialize(HANDLE, const char *, BOOL);
__declspec(dllimport) DWORD __stdcall SymSetOptions(DWORD);
__declspec(dllimport) DWORD64 __stdcall SymLoadModule64(HANDLE, HANDLE, const char *, const char *, DWORD64, DWORD);
__declspec(dllimport) BOOL __stdcall SymFromName(HANDLE, const char *, SYMBOL_INFO *);
__declspec(dllimport) BOOL __stdcall SymGetLineFromAddr64(HANDLE, DWORD64, DWORD *, IMAGEHLP_LINE64 *);
__declspec(dllimport) BOOL __stdcall SymSetContext(HANDLE, IMAGEHLP_STACK_FRAME *, void *);
__declspec(dllimport) BOOL __stdcall SymEnumSymbols(HANDLE, DWORD64, const char *, ENUMCB, void *);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE, const void *, DWORD, DWORD *, void *);
__declspec(dllimport) void __stdcall ExitProcess(unsigned);
__declspec(dllimport) char *__stdcall GetCommandLineA(void);

static void out(const char *s)
{
    DWORD n = 0, l = 0;
    while (s[l])
        l++;
    WriteFile(GetStdHandle((DWORD)-11), s, l, &n, 0);
}

static void hex(unsigned long v)
{
    char b[11];
    int i;
    b[0] = '0';
    b[1] = 'x';
    for (i = 0; i < 8; i++)
        b[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
    b[10] = 0;
    out(b);
}

static void dec(long v)
{
    char b[16];
    int i = 15, negative = v < 0;
    unsigned long u = negative ? 0ul - (unsigned long)v : (unsigned long)v;
    b[i] = 0;
    do
        b[--i] = (char)('0' + u % 10);
    while (u /= 10);
    if (negative)
        b[--i] = '-';
    out(b + i);
}

static BOOL __stdcall local(SYMBOL_INFO *s, DWORD size, void *context)
{
    (void)size;
    (void)context;
    out("local ");
    out(s->Name);
    out(" ");
    dec((long)(int)s->Address);
    out("\n");
    return 1;
}

static char *word(char **p, char *to)
{
    char *start = to;
    while (**p == ' ')
        ++*p;
    while (**p && **p != ' ')
        *to++ = *(*p)++;
    *to = 0;
    return *start ? start : 0;
}

int mainCRTStartup(void)
{
    HANDLE process = (HANDLE)1;
    char *p = GetCommandLineA(), image[512], name[256];
    union {
        SYMBOL_INFO s;
        char room[sizeof(SYMBOL_INFO) + 256];
    } u;
    DWORD64 base;
    if (*p == '"') {
        for (p++; *p && *p != '"'; p++)
            ;
        if (*p)
            p++;
    } else
        while (*p && *p != ' ')
            p++;
    if (!word(&p, image))
        ExitProcess(4);
    SymSetOptions(0x2 | 0x10);
    if (!SymInitialize(process, 0, 0))
        ExitProcess(2);
    base = SymLoadModule64(process, 0, image, 0, 0, 0);
    if (!base)
        ExitProcess(3);
    while (word(&p, name)) {
        u.s.SizeOfStruct = sizeof(SYMBOL_INFO);
        u.s.MaxNameLen = 200;
        if (!SymFromName(process, name, &u.s)) {
            out("sym ");
            out(name);
            out(" missing\n");
            continue;
        }
        out("sym ");
        out(name);
        out(" ");
        hex((unsigned long)(u.s.Address - base));
        out(" tag ");
        dec((long)u.s.Tag);
        out("\n");
        if (u.s.Tag == 5) {
            DWORD64 a, end = u.s.Address + u.s.Size;
            IMAGEHLP_STACK_FRAME frame;
            char *f = (char *)&frame;
            unsigned k;
            for (a = u.s.Address; a < end; a++) {
                DWORD displacement = 0;
                IMAGEHLP_LINE64 line;
                line.SizeOfStruct = sizeof line;
                if (SymGetLineFromAddr64(process, a, &displacement, &line) && displacement == 0) {
                    out("line ");
                    hex((unsigned long)(a - base));
                    out(" ");
                    out(line.FileName);
                    out(":");
                    dec((long)line.LineNumber);
                    out("\n");
                }
            }
            for (k = 0; k < sizeof frame; k++)
                f[k] = 0;
            frame.InstructionOffset = u.s.Address + 1;
            if (SymSetContext(process, &frame, 0))
                SymEnumSymbols(process, 0, 0, local, 0);
        }
    }
    ExitProcess(0);
    return 0;
}
