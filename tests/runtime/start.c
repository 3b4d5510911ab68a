/* Start-up of the test programs: runs the start-up functions whose
   addresses the objects put between .CRT$XCA and .CRT$XCZ, then main as a
   C runtime would, with the command line and environment msvcrt parsed; at
   exit (main's return or a call of exit) it runs the exit list, last in
   first, and exits with the status.
   The tests start their programs without arguments, so argc is 1. */
int main(int argc, char **argv, char **envp);
int __getmainargs(int *argc, char ***argv, char ***envp, int wildcards, int *startInfo);
__declspec(dllimport, noreturn) void __stdcall ExitProcess(unsigned int code);

typedef void (*StartUp)(void);
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) static StartUp firstStartUp = 0;
__declspec(allocate(".CRT$XCZ")) static StartUp lastStartUp = 0;

/* One exit list for both kinds of entry: a destructor registered with its
   object (__register_global_object, whose caller provides the three-word
   record: next, destructor, object) and a function given to atexit. */
typedef struct ExitRecord {
    struct ExitRecord *next;
    void *destructor;
    void *object;
} ExitRecord;
typedef void(__thiscall *Destructor)(void *);

static ExitRecord *exitList;
static ExitRecord atexitRecords[64];
static unsigned atexitCount;

void *__register_global_object(void *object, void *destructor, ExitRecord *record)
{
    record->next = exitList;
    record->destructor = destructor;
    record->object = object;
    exitList = record;
    return object;
}

int atexit(void (*function)(void))
{
    if (atexitCount == sizeof atexitRecords / sizeof atexitRecords[0])
        return -1;
    ExitRecord *record = &atexitRecords[atexitCount++];
    record->next = exitList;
    record->destructor = (void *)function;
    record->object = 0;
    exitList = record;
    return 0;
}

/* Runs the exit list and ends the process, after main returns or from a
   call of exit. A record leaves the list before it runs, so an entry that
   calls exit does not run again. */
void exit(int status)
{
    while (exitList) {
        ExitRecord *record = exitList;
        exitList = record->next;
        if (record->object)
            ((Destructor)record->destructor)(record->object);
        else
            ((void (*)(void))record->destructor)();
    }
    ExitProcess((unsigned int)status);
}

/* msvcrt's headers declare atexit and exit dllimport, so a program calls
   them through these import pointers: they lead to the ones above, not to
   msvcrt's, whose own list would run only from msvcrt's exit. So the
   functions given to atexit run among the static objects' destructors, in
   the reverse order of registration, whichever way the program ends. */
int (*_imp__atexit)(void (*)(void)) = atexit;
void (*_imp__exit)(int) = exit;

void mainCRTStartup(void)
{
    int argc, startInfo = 0;
    char **argv, **envp;
    __getmainargs(&argc, &argv, &envp, 0, &startInfo);
    for (StartUp *p = &firstStartUp + 1; p < &lastStartUp; ++p)
        if (*p)
            (*p)();
    exit(main(argc, argv, envp));
}

/* Microsoft's compilers, clang among them, reference this from every object
   that uses floating point; the C runtime defines it. */
int _fltused = 0x9875;

/* Data the hand-built functions share with their C twins. */
int g_value = 7;
int g_array[8] = {1, 2, 3, 4, 5, 6, 7, 8};
