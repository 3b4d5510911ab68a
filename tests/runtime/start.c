/* Start-up of the test programs: runs main and exits with its result. */
int main(void);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void mainCRTStartup(void) { ExitProcess((unsigned int)main()); }

/* Data the hand-built functions share with their C twins. */
int g_value = 7;
int g_array[8] = {1, 2, 3, 4, 5, 6, 7, 8};
