/* Start-up of the test programs: runs main as a C runtime would, with one
   argument (the program's name) and an empty environment, and exits with its
   result. Programs that read argc see the same value on every run. */
int main(int argc, char **argv, char **envp);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static char programName[] = "test";
static char *arguments[] = {programName, 0};
static char *environment[] = {0};

void mainCRTStartup(void) { ExitProcess((unsigned int)main(1, arguments, environment)); }

/* Microsoft's compilers, clang among them, reference this from every object
   that uses floating point; the C runtime defines it. */
int _fltused = 0x9875;

/* Data the hand-built functions share with their C twins. */
int g_value = 7;
int g_array[8] = {1, 2, 3, 4, 5, 6, 7, 8};
