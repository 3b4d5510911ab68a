/* Start-up of the Lua interpreter under test: main gets the command line
   that msvcrt parsed, and the process exits with main's result. */
int main(int argc, char **argv);
int __getmainargs(int *argc, char ***argv, char ***env, int wildcards, int *startInfo);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* The C library's marker that a program uses floating point. */
int _fltused = 0x9875;

void mainCRTStartup(void)
{
    int argc, startInfo = 0;
    char **argv, **env;
    __getmainargs(&argc, &argv, &env, 0, &startInfo);
    ExitProcess((unsigned int)main(argc, argv));
}
