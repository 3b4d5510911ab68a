#include "BackEnd/x86/Linker/UnmangleX86.h"
int UnmangleX86_Main(int, char **) { return 1; }
