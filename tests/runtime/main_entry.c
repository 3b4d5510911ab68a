/* The entry of a program whose main function is main: main runs with the
   command line and environment msvcrt parsed, after the start-up functions,
   and its result is the exit status once the exit list has run. The tests
   start their programs without arguments, so argc is 1. */
int main(int argc, char **argv, char **envp);
int __getmainargs(int *argc, char ***argv, char ***envp, int wildcards, int *startInfo);
void __rt_run_start_ups(void);
void __rt_exit(int status);

void mainCRTStartup(void)
{
    int argc, startInfo = 0;
    char **argv, **envp;
    __getmainargs(&argc, &argv, &envp, 0, &startInfo);
    __rt_run_start_ups();
    __rt_exit(main(argc, argv, envp));
}
