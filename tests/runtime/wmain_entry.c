/* The entry of a program whose main function is wmain (SQLite's shell is
   one under Microsoft's compilers): as main_entry.c, with the wide command
   line and environment. */
typedef unsigned short wchar;
int wmain(int argc, wchar **argv, wchar **envp);
int __wgetmainargs(int *argc, wchar ***argv, wchar ***envp, int wildcards, int *startInfo);
void __rt_run_start_ups(void);
void __rt_exit(int status);

void wmainCRTStartup(void)
{
    int argc, startInfo = 0;
    wchar **argv, **envp;
    __wgetmainargs(&argc, &argv, &envp, 0, &startInfo);
    __rt_run_start_ups();
    __rt_exit(wmain(argc, argv, envp));
}
