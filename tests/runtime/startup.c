/* What the program entries (main_entry.c, wmain_entry.c) share: the
   start-up functions whose addresses the objects put between .CRT$XCA and
   .CRT$XCZ, run before main as a C runtime would, and the exit list, run
   last in first after it, when main returns or the program calls exit.
   Each entry is a member of its own, so that a program takes the one its
   main function asks for. */
typedef int(__cdecl *OnExit)(void);
__declspec(dllimport) OnExit __cdecl _onexit(OnExit function);
__declspec(dllimport) void __cdecl exit(int status);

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

/* Wine's headers declare atexit as an msvcrt import: its import-table slot
   is this one, so that the functions a program gives it join the same list
   as its static objects' destructors and run in the reverse order of all
   registrations. */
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

int (*const importedAtexit)(void (*)(void)) __asm__("__imp__atexit") = atexit;

static int __cdecl RunExitList(void)
{
    while (exitList) {
        ExitRecord *record = exitList;
        exitList = record->next;
        if (record->object)
            ((Destructor)record->destructor)(record->object);
        else
            ((void (*)(void))record->destructor)();
    }
    return 0;
}

/* msvcrt's exit runs the list, whether main returned or the program
   called exit, then flushes the streams and ends the process. */
void __rt_run_start_ups(void)
{
    _onexit(RunExitList);
    for (StartUp *p = &firstStartUp + 1; p < &lastStartUp; ++p)
        if (*p)
            (*p)();
}

void __rt_exit(int status) { exit(status); }

/* Microsoft's compilers, clang among them, reference this from every object
   that uses floating point; the C runtime defines it. */
int _fltused = 0x9875;

/* Data the hand-built functions share with their C twins. */
int g_value = 7;
int g_array[8] = {1, 2, 3, 4, 5, 6, 7, 8};
